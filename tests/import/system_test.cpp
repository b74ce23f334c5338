// tcap import --system in a tree of its own: the tool, the library and the
// system database copied where an installed tree has them, and a compiled
// folder made of entries copied from the machine's.  The imported file
// appears where the library of that tree looks for it, and the library, the
// tool's show, list and check all see it as written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first compiled file of `name` among the machine's folders, or "".
std::string machine_entry(const std::string &name) {
  for (const char *folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const std::string p = std::string(folder) + "/" + name[0] + "/" + name;
    if (fs::is_regular_file(p)) return p;
  }
  return "";
}

struct Tree {
  tt::TempDir dir{"termcap-system"};
  std::string tool, libdir, imported, compiled;

  Tree() {
    tool = dir.path(TERMCAP_TEST_BINDIR "/tcap");
    libdir = dir.path(TERMCAP_TEST_LIBDIR);
    imported = fs::path(dir.path(TERMCAP_TEST_IMPORTED_REL)).lexically_normal().string();
    fs::create_directories(fs::path(tool).parent_path());
    fs::create_directories(libdir);
    fs::create_directories(fs::path(dir.path(TERMCAP_TEST_DATABASE_REL)).parent_path());
    fs::copy_file(TCAP_COMMAND, tool);
    fs::copy_file(TERMCAP_LIBRARY_FILE, libdir + "/libtermcap.so.1");
    fs::copy_file(TERMCAP_TEST_SOURCE_DATABASE, dir.path(TERMCAP_TEST_DATABASE_REL));
    compiled = dir.mkdir("compiled");
  }
  // Copies the machine's compiled entry of `name` into the folder.
  bool add(const std::string &name) const {
    const std::string from = machine_entry(name);
    if (from.empty()) return false;
    fs::create_directories(compiled + "/" + name[0]);
    fs::copy_file(from, compiled + "/" + name[0] + "/" + name);
    return true;
  }
  Ran tcap(std::vector<std::string> args) const {
    args.insert(args.begin(), tool);
    return run_tool(args, "",
                    {{"LD_LIBRARY_PATH", libdir.c_str()}, {"TERMCAP", nullptr}, {"TERMPATH", nullptr}});
  }
};

TEST(ImportSystem, WritesIndexesAndIsFoundLast) {
  if (std::string(TERMCAP_TEST_IMPORTED_REL).empty())
    GTEST_SKIP() << "the build's imported database is not in its tree";
  const Tree t;
  if (!t.add("mintty") || !t.add("screen.xterm-256color") || !t.add("vt100"))
    GTEST_SKIP() << "the machine lacks mintty, screen.xterm-256color or vt100 (ncurses-term)";
  // A file that is no compiled entry is named, with why; nothing else is said.
  t.dir.write("compiled/x/broken", "not a compiled entry\n");
  const Ran r = t.tcap({"import", "--system", "-d", t.compiled});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tcap: " + t.compiled +
                       "/x/broken: bad magic number 067556, not a compiled terminfo entry\n");

  // The file and its index, readable by all, and no copy left beside them.
  struct stat st{};
  ASSERT_EQ(stat(t.imported.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::vector<std::string> folder;
  for (const auto &e : fs::directory_iterator(fs::path(t.imported).parent_path()))
    folder.push_back(e.path().filename().string());
  std::sort(folder.begin(), folder.end());
  EXPECT_EQ(folder, (std::vector<std::string>{"terminfo.dat", "terminfo.dat.cdb"}));
  const std::string text = read(t.imported);
  // Each entry's comment names its compiled file.
  const std::size_t comment = text.find("\n# mintty, from " + t.compiled + "/m/mintty\n");
  ASSERT_NE(comment, std::string::npos);
  const std::size_t entry = text.find("\nmintty|", comment);
  ASSERT_NE(entry, std::string::npos);
  EXPECT_GT(text.find("\n\n", comment), entry) << "a blank line between comment and entry";
  // vt100 is the system database's: not imported, whatever its compiled file says.
  EXPECT_EQ(text.find("\nvt100|"), std::string::npos);

  // The tool sees where the library finds it.
  const Ran show = t.tcap({"-T", "mintty", "show"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("\nfrom " + t.imported + ":"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(" (through " + t.imported + ".cdb)\nthe imported terminfo database; "
                          "converted from " + t.compiled + "/m/mintty (tcap import --system)\n"),
            std::string::npos)
      << show.out;
  const Ran list = t.tcap({"list"});
  EXPECT_NE(list.out.find("\tCygwin Terminal\t" + t.imported + ":"), std::string::npos);
  EXPECT_NE(list.out.find("\timported\n"), std::string::npos);
  EXPECT_EQ(list.out.find("termcap.dat:64\timported"), std::string::npos);
  const Ran check = t.tcap({"check", t.imported});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out + check.err, "");
  EXPECT_EQ(t.tcap({"-T", "screen.xterm-256color", "cols"}).status, 0);

  // Imported again without mintty: the file is replaced whole (a new file,
  // renamed over the old), and mintty is gone.
  fs::remove(t.compiled + "/m/mintty");
  ASSERT_EQ(t.tcap({"import", "--system", "-d", t.compiled}).status, 0);
  struct stat again{};
  ASSERT_EQ(stat(t.imported.c_str(), &again), 0);
  EXPECT_NE(again.st_ino, st.st_ino);
  EXPECT_EQ(t.tcap({"-T", "mintty", "cols"}).status, 3);
  EXPECT_EQ(t.tcap({"-T", "screen.xterm-256color", "cols"}).status, 0);
}

TEST(ImportSystem, TakesNoNamesNorOtherTargets) {
  const std::string usage =
      "tcap: import: --system takes no names, --all, --force or --into\n"
      "Try 'tcap --help' for more information.\n";
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--system", "mintty"}, {"--system", "--all"}, {"--all", "--system"},
           {"--system", "--force"}, {"--system", "--into", "f"}}) {
    std::vector<std::string> a = {TCAP_COMMAND, "import"};
    a.insert(a.end(), args.begin(), args.end());
    const Ran r = run_tool(a);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, usage);
  }
}

}  // namespace
