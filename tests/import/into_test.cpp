// tcap import --into FILE: entries added to FILE only under the names that
// it does not carry yet, what is left out named on standard error, and FILE
// replaced whole (its mode and symbolic link kept) or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "compiled.hpp"
#include "run_tool.hpp"

namespace {

std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line of `file` that begins with `text`, counted from 1; 0 when none.
int line_of(const std::string &file, const std::string &text) {
  const std::string t = read(file);
  int line = 1;
  for (std::size_t p = 0; p < t.size(); p = t.find('\n', p) + 1, ++line) {
    if (t.compare(p, text.size(), text) == 0) return line;
    if (t.find('\n', p) == std::string::npos) break;
  }
  return 0;
}

std::vector<std::string> folder(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Compiled entries whose one capability is clear, and a system database
// that carries one of their names.
struct Fixture {
  tt::TempDir dir;
  std::string compiled, home, user, system;
  std::vector<Setting> env;
  std::string path;

  Fixture() {
    compiled = dir.mkdir("terminfo");
    put("n/newterm", "newterm|New terminal");
    put("o/other", "other|newterm|Other terminal");
    put("s/shipped", "shipped|Shipped terminal");
    system = dir.write("system.termcap", "shipped|shipped as shipped:cl=\\E[H\\E[2J:\n");
    home = dir.mkdir("home");
    user = home + "/.termcap";
    path = user + " " + system;
    env = {{"HOME", home.c_str()}, {"TERMPATH", path.c_str()}, {"TERMCAP", nullptr}};
  }
  void put(const std::string &file, const std::string &names) const {
    compiled::Spec s;
    s.names = names;
    s.strings = std::vector<std::optional<std::string>>(6);
    s.strings[5] = "\x1b[H\x1b[J";
    dir.write("terminfo/" + file, compiled::build(s));
  }
  Ran tcap(std::vector<std::string> args) const {
    args.insert(args.begin(), TCAP_COMMAND);
    return run_tool(args, "", env);
  }
  Ran import(std::vector<std::string> args) const {
    args.insert(args.begin(), {"import", "-d", compiled});
    return tcap(args);
  }
};

// The README's steps in order, twice: the file that they leave passes
// check, every name loads, and the second time adds nothing.
TEST(ImportInto, ReadmeStepsLeaveAFileThatChecks) {
  const Fixture f;
  const std::string step1 = "\"$0\" -T newterm longname >/dev/null 2>&1 || \"$0\" import -d " +
                            f.compiled + " --into ~/.termcap newterm";
  const Ran alone = f.import({"newterm"});
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Ran r = run_tool({"/bin/sh", "-c", step1, TCAP_COMMAND}, "", f.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (round == 1) {
      EXPECT_EQ(read(f.user), alone.out);  // the same bytes as on standard output
    }
    const std::string before = read(f.user);
    r = f.import({"--into", f.user, "--all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string at =
        " (line " + std::to_string(line_of(f.user, "newterm|New terminal:")) + ")\n";
    if (round == 1) {
      EXPECT_EQ(r.err, "tcap: " + f.compiled + "/n/newterm: left out, " + f.user +
                           " carries it: newterm" + at + "tcap: " + f.compiled +
                           "/o/other: names left out, " + f.user + " carries them: newterm" + at);
      EXPECT_EQ(read(f.user).substr(0, before.size() + 1), before + "\n");
      EXPECT_NE(read(f.user).find("# left out, names that " + f.user +
                                  " carries already: newterm (line "),
                std::string::npos);
      EXPECT_NE(read(f.user).find("# 1 names left out that the file added to carries already, "
                                  "1 entries\n# left out whole for that, named on standard "
                                  "error.\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(r.err, "tcap: " + f.compiled + "/n/newterm: left out, " + f.user +
                           " carries it: newterm" + at + "tcap: " + f.compiled +
                           "/o/other: left out, " + f.user + " carries it: other (line " +
                           std::to_string(line_of(f.user, "other|Other terminal:")) +
                           "), newterm" + at +
                           "tcap: nothing added to " + f.user + "\n");
      EXPECT_EQ(read(f.user), before);
    }
    const Ran checked = f.tcap({"check", f.user});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out + checked.err, "");
    for (const auto &[name, longname] : {std::pair{"newterm", "New terminal\n"},
                                         {"other", "Other terminal\n"},
                                         {"shipped", "shipped as shipped\n"}})
      EXPECT_EQ(f.tcap({"-T", name, "longname"}).out, longname) << name;
    EXPECT_EQ(folder(f.home), (std::vector<std::string>{".termcap", ".termcap.cdb"}));
  }
}

// A file of the user's own, through a symbolic link, mode 0600, its last
// line without a line feed: its names are kept out, its text kept as it
// was, its mode and the link kept; the file passes check afterwards.
TEST(ImportInto, OwnFileThroughALinkKeepsItsTextModeAndLink) {
  const Fixture f;
  const std::string own = "# mine\nmine|other|My own:cl=\\E[H:";
  const std::string real = f.dir.write("dotfiles/termcap", own);
  chmod(real.c_str(), 0600);
  ASSERT_EQ(symlink(real.c_str(), f.user.c_str()), 0);
  const Ran r = f.import({"--into", f.user, "other", "newterm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tcap: " + f.user + ":2: the file ends inside this entry; a line feed ends it "
                   "now\n"
                   "tcap: " + f.compiled + "/o/other: left out, " + f.user +
                       " carries it: other (line 2)\n");
  const std::string text = read(real);
  EXPECT_EQ(text.substr(0, own.size() + 2), own + "\n\n");
  EXPECT_NE(text.find("\nnewterm|New terminal:"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nother|"), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(lstat(f.user.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(folder(f.dir.path("dotfiles")), std::vector<std::string>{"termcap"});
  const Ran checked = f.tcap({"check", real});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out + checked.err, "");
}

// Each import that writes FILE leaves FILE.cdb current beside the name it
// was given, so that lookups of the new entries come through the index; one
// that cannot write the index says so, and the import stands.
TEST(ImportInto, LeavesTheIndexCurrent) {
  const Fixture f;
  const std::string index = f.user + ".cdb";
  f.put("f/fourth", "fourth|Fourth terminal");
  for (const char *name : {"newterm", "fourth"}) {
    SCOPED_TRACE(name);
    const Ran r = f.import({"--into", f.user, name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Ran shown = f.tcap({"show", "-T", name});
    EXPECT_NE(shown.out.find("\nfrom " + f.user + ":"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(" (through " + index + ")\n"), std::string::npos) << shown.out;
    const Ran checked = f.tcap({"check", f.user});
    EXPECT_EQ(checked.out + checked.err, "");
  }
  ASSERT_EQ(unlink(index.c_str()), 0);
  ASSERT_EQ(mkdir(index.c_str(), 0755), 0);
  f.put("t/third", "third|Third terminal");
  const Ran r = f.import({"--into", f.user, "third"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tcap: warning: " + index + " not written: " + index +
                       ": Is a directory; lookups scan " + f.user + "\n");
  EXPECT_EQ(f.tcap({"-T", "third", "longname"}).out, "Third terminal\n");
  EXPECT_EQ(folder(f.home), (std::vector<std::string>{".termcap", ".termcap.cdb"}));
}

// The warning that an imported entry hides one that loads already names
// the file the entry goes into, and only where the search reaches it.
TEST(ImportInto, HidingIsWarnedOfInTheFileSearched) {
  const Fixture f;
  const std::string mine = f.dir.root() + std::string("/mine.termcap");
  const std::string hides = "tcap: shipped already loads from " + f.system +
                            "; an entry imported into " + mine + " would hide that one\n";
  struct Case {
    const char *what;
    std::string termpath;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"FILE searched first", mine + " " + f.system, {"--into", mine, "shipped"}, hides},
      {"FILE not searched", f.system, {"--into", mine, "shipped"}, ""},
      {"standard output, no per-user file searched", f.system, {"shipped"}, ""},
      {"FILE searched last", f.system + " " + mine, {"--into", mine, "shipped"},
       "tcap: warning: shipped loads from " + f.system + ", which is searched before " + mine +
           ": the entry imported there is not seen\n"},
      {"FILE searched last, a new name", f.system + " " + mine, {"--into", mine, "newterm"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unlink(mine.c_str());
    std::vector<std::string> args = {TCAP_COMMAND, "import", "-d", f.compiled};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = run_tool(args, "", {{"HOME", f.home.c_str()},
                                      {"TERMPATH", c.termpath.c_str()},
                                      {"TERMCAP", nullptr}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

// A new file takes 0666 less the umask.
TEST(ImportInto, NewFileTakesTheUmask) {
  const Fixture f;
  const mode_t saved = umask(027);
  const Ran r = f.import({"--into", f.user, "newterm"});
  umask(saved);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(f.user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What cannot be added to is left as it is: status 5, one line naming it,
// no file left behind.
TEST(ImportInto, WhatCannotBeWrittenIsLeftAlone) {
  const Fixture f;
  const std::string no_folder = f.dir.path("none/termcap");
  const std::string a_folder = f.dir.mkdir("folder");
  const std::string fifo = f.dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string dangling = f.dir.path("dangling");
  ASSERT_EQ(symlink(f.dir.path("nothing").c_str(), dangling.c_str()), 0);
  const struct {
    std::string file;
    std::string err;  // the line, or its beginning when it ends in ": "
  } cases[] = {
      {no_folder, "tcap: cannot write " + no_folder + ": No such file or directory\n"},
      {dangling, "tcap: " + dangling +
                     ": a symbolic link to nothing that can be read (No such file or directory)\n"},
      {a_folder, "tcap: " + a_folder + ": "},
      {fifo, "tcap: " + fifo + ": "},
  };
  const std::vector<std::string> files = folder(f.dir.root());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const Ran r = f.import({"--into", c.file, "newterm"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    if (c.err.ends_with(": ")) {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(folder(f.dir.root()), files);
  }
  EXPECT_TRUE(folder(a_folder).empty());
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--into"}, std::vector<std::string>{"--into", ""}}) {
    const Ran r = f.import(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tcap: import: --into needs a file\nTry 'tcap --help' for more information.\n");
  }
}

}  // namespace
