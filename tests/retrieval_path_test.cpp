// The list of database files that tgetent builds from TERMCAP, TERMPATH and
// HOME, and the TERMCAP entry case.  The list is observed through the files
// that get searched: each candidate path holds an entry of its own (or a
// decoy for a path that must not be searched), and lookups report which
// ones were found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "termcap.h"

namespace {

using tt::bad_entry;
using tt::too_long;
using tt::tripwire;

void write_all(const tt::TempDir &dir, const tt::Files &files) {
  for (const tt::File &f : files) dir.write(f.path, f.content);
}

// The entries that the lookups of "ansi" find: in the right file, and none.
const std::string ok = "ansi:co#80:li#24:ok:";
const std::string none = "ansi:co#80:li#24:tc=ansi:";

tt::Env home(std::optional<std::string> h) {
  tt::Env env;
  env.home = std::move(h);
  return env;
}

// The file that must be searched, holding ansi:ok:, after files that must
// not be, each holding ansi:no:.
tt::Files right_after_wrong(const std::string &right, const std::vector<std::string> &wrong) {
  tt::Files files;
  for (const std::string &w : wrong) files.push_back({w, "ansi:no:\n"});
  files.push_back({right, "ansi:ok:\n"});
  return files;
}

// --- HOME --------------------------------------------------------------------

TEST(RetrievalPath, HomeNamesThePerUserFile) {
  tt::expect_lookups({
      {__LINE__, right_after_wrong("h/.termcap", {"h.termcap", ".termcap"}), home("h"), "ansi", 1,
       ok, ""},
      {__LINE__, right_after_wrong("h/.termcap", {".termcap"}), home("h/"), "ansi", 1, ok, ""},
      {__LINE__, right_after_wrong("h\\.termcap", {"h\\/.termcap", ".termcap"}), home("h\\"),
       "ansi", 1, ok, ""},
      {__LINE__, right_after_wrong("h:.termcap", {"h:/.termcap", ".termcap"}), home("h:"), "ansi",
       1, ok, ""},
      {__LINE__, right_after_wrong("c:/home/.termcap", {".termcap"}), home("c:/home"), "ansi", 1,
       ok, ""},
      {__LINE__, right_after_wrong("c:.termcap", {"c:/.termcap", ".termcap"}), home("c:"), "ansi",
       1, ok, ""},
      // Blanks and semicolons in HOME belong to the directory name.
      {__LINE__, right_after_wrong("my home;x/.termcap", {"my", "home", "x/.termcap", ".termcap"}),
       home("my home;x"), "ansi", 1, ok, ""},
      {__LINE__, right_after_wrong("a b /.termcap", {"a", "b", ".termcap"}), home("a b "), "ansi",
       1, ok, ""},
  });
}

// Without a home there is no per-user file: a .termcap in the current folder
// (which may be anyone's) is never read, and the system database answers.
TEST(RetrievalPath, NoHomeMeansNoPerUserFile) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database " << TERMCAP_TEST_SYSTEM_DATABASE
                 << " is not there to read";
  // Read at all, the decoy in the folder says so on standard error;
  // chosen, it turns clear into a title change.
  const tt::Files decoy = {{".termcap", tripwire() + "vt100|evil:cl=\\E]0;pwned\\007EVIL:\n"}};
  const tt::Loaded system = tt::load(tt::path_env(TERMCAP_TEST_SYSTEM_DATABASE), "vt100");
  ASSERT_EQ(system.result, 1);
  const std::string evil = "evil:co#80:li#24:tc=evil:";
  tt::expect_lookups({
      {__LINE__, decoy, home(""), "vt100", 1, system.entry, ""},
      {__LINE__, decoy, home(""), "evil", 0, evil, ""},
      {__LINE__, decoy, home(std::nullopt), "vt100", 1, system.entry, ""},
      {__LINE__, decoy, home(std::nullopt), "evil", 0, evil, ""},
  });
}

// A HOME whose .termcap does not fit the 511-character list beside the
// system database leaves the per-user file out, whole: no cut name is ever
// opened, and the system database is still searched.
TEST(RetrievalPath, LongHomeLeavesOutTheUserFileWhole) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database is not there to read";
  const tt::Loaded system = tt::load(tt::path_env(TERMCAP_TEST_SYSTEM_DATABASE), "ansi");
  ASSERT_EQ(system.result, 1);
  const std::string h502 = tt::long_path(502);  // + "/.termcap" is 511
  const std::string h503 = tt::long_path(503);  // + "/.termca" is 511
  const std::string h502s = tt::long_path(502) + "/";
  // A blank inside HOME is no place to cut: cutting there would open "a".
  const std::string blank503 = "a " + tt::long_path(501);
  const std::string blank520 = "a " + tt::long_path(518);
  const std::string h600 = tt::long_path(600);
  // Every name the list could hold but the system database's holds a decoy.
  auto decoys = [](const std::vector<std::string> &names) {
    tt::Files files;
    for (const std::string &n : names) files.push_back({n, "ansi:no:\n"});
    return files;
  };
  // HOME is relative to the folder, which is the working directory.
  tt::expect_lookups({
      {__LINE__, decoys({h502 + "/.termcap"}), home(h502), "ansi", 1, system.entry, ""},
      {__LINE__, decoys({h503 + "/.termcap", h503 + "/.termca"}), home(h503), "ansi", 1,
       system.entry, ""},
      {__LINE__, decoys({h502s + ".termcap"}), home(h502s), "ansi", 1, system.entry, ""},
      {__LINE__, decoys({"a", blank503 + "/.termcap", blank503 + "/.termca"}), home(blank503),
       "ansi", 1, system.entry, ""},
      {__LINE__, decoys({"a", blank520 + "/.termcap", blank520.substr(0, 511)}), home(blank520),
       "ansi", 1, system.entry, ""},
      {__LINE__, decoys({h600 + "/.termcap", h600.substr(0, 511)}), home(h600), "ansi", 1,
       system.entry, ""},
  });
}

// Over every HOME length up to past the limit, the system database is
// searched, and the per-user file with it as long as the two fit: short
// HOMEs find both, long ones the system database alone, never the per-user
// file alone.  (Where the step falls depends on the length of the system
// database's name; the tool's model checks the exact place.)
TEST(RetrievalPath, LongHomeKeepsTheSystemDatabase) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database is not there to read";
  tt::TempDir dir;
  bool both = false, system_alone = false;
  for (std::size_t len = 100; len <= 520; ++len) {
    const std::string h = tt::long_path(len);
    dir.write(h + "/.termcap", "useronly:am:\n");
    tt::Env env = home(h);
    env.cwd = dir.root();
    const std::string found = tt::load_each(env, {"vt100", "useronly"});
    if (found == "11") {
      both = true;
      ASSERT_FALSE(system_alone) << "HOME of " << len << " characters: the per-user file is "
                                 << "back after a shorter HOME left it out";
    } else if (found == "10") {  // vt100 alone: the system database alone
      system_alone = true;
    } else {
      FAIL() << "HOME of " << len << " characters: vt100 and the per-user entry give " << found;
    }
  }
  EXPECT_TRUE(both);
  EXPECT_TRUE(system_alone);
  // The case that was reported: a HOME of 450 characters.
  const std::string h450 = "/" + std::string(449, 'h');
  EXPECT_EQ(tt::load_each(home(h450), {"vt100"}), "1");
}

// --- TERMPATH ------------------------------------------------------------------

TEST(RetrievalPath, TermpathSplitsAtRunsOfBlanksAndSemicolons) {
  struct Case {
    std::string termpath;
    tt::Files files;
    std::vector<std::string> names;
    std::string found;
  };
  const Case cases[] = {
      {"a  ;;b ; ", {{"a", "na:am:\n"}, {"b", "nb:am:\n"}}, {"na", "nb"}, "11"},
      {"a;b c",
       {{"a", "na:am:\n"}, {"b", "nb:am:\n"}, {"c", "nc:am:\n"}},
       {"na", "nb", "nc"},
       "111"},
      // The first character always belongs to the first name.
      {";a", {{";a", "semi:am:\n"}, {"a", "plain:am:\n"}}, {"semi", "plain"}, "10"},
      {"  a",
       {{" ", "blank:am:\n"}, {"a", "plain:am:\n"}, {"  a", "whole:am:\n"}},
       {"blank", "plain", "whole"},
       "110"},
      // A tab is part of a name.
      {"\tx y",
       {{"\tx", "tabx:am:\n"}, {"x", "justx:am:\n"}, {"y", "y:am:\n"}},
       {"tabx", "justx", "y"},
       "101"},
      {"x\ty z",
       {{"x\ty", "xty:am:\n"}, {"x", "justx:am:\n"}, {"y", "justy:am:\n"}, {"z", "z:am:\n"}},
       {"xty", "justx", "justy", "z"},
       "1001"},
      // Set but empty: one empty name, and the default files are not searched.
      {"", {{".termcap", "dot:am:\n"}}, {"dot"}, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("TERMPATH '" + c.termpath + "'");
    tt::TempDir dir;
    write_all(dir, c.files);
    // TERMPATH, when set, replaces HOME's per-user file.
    dir.write("home/.termcap", "home:am:\n");
    tt::Env env = tt::path_env(c.termpath);
    env.home = dir.path("home");
    env.cwd = dir.root();
    std::vector<std::string> names = c.names;
    names.push_back("home");
    std::string err;
    EXPECT_EQ(tt::load_each(env, names, &err), c.found + "0");
    EXPECT_EQ(err, "");
  }
}

TEST(RetrievalPath, OnlyTheFirst31NamesAreSearched) {
  tt::TempDir dir;
  std::string termpath;
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    dir.write("f" + n, "e" + n + ":am:\n");
    termpath += (i % 2 ? " ; " : " ") + ("f" + n);
    names.push_back("e" + n);
  }
  tt::Env env = tt::path_env(termpath.substr(3));
  env.cwd = dir.root();
  EXPECT_EQ(tt::load_each(env, names), std::string(31, '1') + std::string(9, '0'));
}

// A list that does not fit 511 characters keeps the names that fit whole;
// the name the cut goes through is dropped, and its cut-short prefix (a
// real file here) is never opened.  Same rule for TERMPATH and a TERMCAP
// that names files.
TEST(RetrievalPath, OverLongListKeepsOnlyWholeNames) {
  struct Case {
    const char *what;
    std::string list;  // after the first name "one "
    tt::Files files;
    std::string found;  // for "one", "two", "three"
  };
  const std::string n507 = tt::long_path(507);  // "one " + n507 is 511
  const std::string n508 = tt::long_path(508);
  const std::string n600 = tt::long_path(600);
  const std::vector<Case> cases = {
      {"second name ends at 511", n507, {{n507, "two:am:\n"}}, "110"},
      {"second name ends at 511, more follows",
       n507 + " three",
       {{n507, "two:am:\n"}, {"three", "three:am:\n"}},
       "110"},
      {"a blank is the 512th character", n507 + " ", {{n507, "two:am:\n"}}, "110"},
      {"second name ends at 512",
       n508,
       {{n508, "two:am:\n"}, {n508.substr(0, 507), "two:am:\n"}},
       "100"},
      {"cut deep inside the second name",
       n600 + ";three",
       {{n600, "two:am:\n"}, {n600.substr(0, 507), "two:am:\n"}, {"three", "three:am:\n"}},
       "100"},
  };
  for (const bool via_termcap : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(via_termcap ? "TERMCAP: " : "TERMPATH: ") + c.what);
      tt::TempDir dir;
      write_all(dir, c.files);
      dir.write("one", "one:am:\n");
      tt::Env env;
      if (via_termcap) {
        // A leading backslash makes TERMCAP a list of files; here it is
        // simply the first character of a file name, of the same length.
        dir.write("\\on", "one:am:\n");
        env.termcap = "\\on " + c.list;
        env.termpath = "one";  // never consulted: it would find only "one"
      } else {
        env.termpath = "one " + c.list;
      }
      env.cwd = dir.root();
      EXPECT_EQ(tt::load_each(env, {"one", "two", "three"}), c.found);
    }
  }
}

TEST(RetrievalPath, OverLongSingleNameLeavesNothingToSearch) {
  const std::string n600 = tt::long_path(600);
  tt::expect_lookup({__LINE__, {{n600, "ansi:am:\n"}, {n600.substr(0, 511), "ansi:am:\n"}},
                     tt::path_env(n600), "ansi", 0, none, ""});
}

// --- TERMCAP naming files ------------------------------------------------------------

TEST(RetrievalPath, TermcapNamingFilesIsTheWholeList) {
  // TERMCAP naming files, in a folder where TERMPATH's file and HOME's
  // would both answer if they were consulted ("@" is the folder).
  const auto files = [](const std::string &termcap) {
    tt::Env env = tt::path_env("tp");
    env.termcap = termcap;
    env.home = "@";
    return env;
  };
  const tt::File tp = {"tp", "ansi:no:\n"}, dot = {".termcap", "ansi:no:\n"};
  tt::expect_lookups({
      {__LINE__, {{"db", "ansi:ok:\n"}, tp, dot}, files("@/db"), "ansi", 1, ok, ""},
      {__LINE__, {{"db", "ansi:ok:\n"}, tp, dot}, files("@/missing @/db"), "ansi", 1, ok, ""},
      {__LINE__, {tp, dot}, files("@/missing"), "ansi", 0, none, ""},
      {__LINE__, {{"\\db", "ansi:ok:\n"}, tp, dot}, files("\\db"), "ansi", 1, ok, ""},
      {__LINE__, {{"c:/db", "ansi:ok:\n"}, tp, dot}, files("c:/db"), "ansi", 1, ok, ""},
      {__LINE__, {{"C:\\db", "ansi:ok:\n"}, tp, dot}, files("C:\\db"), "ansi", 1, ok, ""},
      {__LINE__, {{"c:/db", "ansi:ok:\n"}, tp, dot}, files("z:/missing;c:/db"), "ansi", 1, ok, ""},
  });
}

// A letter and ':' without a separator after them is the start of an entry
// (x:co#80:), and so is anything that is not a drive letter.
TEST(RetrievalPath, TermcapLikeADriveButNotOneIsAnEntry) {
  // TERMCAP `t`, and a file of that name that would be searched if TERMCAP
  // were taken for a file name.
  const auto like = [](const std::string &t) {
    tt::Env env = tt::path_env("tp");
    env.termcap = t;
    return env;
  };
  const auto decoy = [](const std::string &t) {
    return tt::Files{{t, "x:no:\nansi:no:\n"}, {"tp", "ansi:ok:\n"}};
  };
  tt::expect_lookups({
      {__LINE__, decoy("x:co#80:"), like("x:co#80:"), "x", 1, "x:co#80:", ""},
      {__LINE__, decoy("x:co#80:"), like("x:co#80:"), "ansi", 1, ok, ""},
      {__LINE__, decoy("1:/db"), like("1:/db"), "ansi", 1, ok, ""},
      {__LINE__, decoy(":/db"), like(":/db"), "ansi", 1, ok, ""},
  });
}

// --- TERMCAP holding an entry --------------------------------------------------------

// Run on a pseudo-terminal of 100 x 30: an entry taken from TERMCAP gets no
// console size, a built one does.  The database starts with a tripwire, so
// standard error tells whether it was searched at all.
TEST(RetrievalPath, TermcapEntryIsTakenUnchanged) {
  const tt::Files db = {{"db", tripwire() + "ansi:db:\nvt:db:\n"}};
  const auto on_terminal = [](std::optional<std::string> termcap) {
    tt::Env env = tt::path_env("db");
    env.termcap = std::move(termcap);
    env.cols = 100;
    env.lines = 30;
    return env;
  };
  const std::string n600(600, 'n');
  const std::string scanned = too_long;
  const tt::Env pc = on_terminal("pc|ansi:co#132:");
  tt::expect_lookups({
      {__LINE__, db, pc, "ansi", 1, "pc|ansi:co#132:", ""},
      {__LINE__, db, pc, "pc", 1, "pc|ansi:co#132:", ""},
      // Matched, then refused as a bad entry.
      {__LINE__, db, on_terminal("ansi"), "ansi", 0, "ansi", bad_entry},
      {__LINE__, db, on_terminal(n600 + ":am:"), n600, 1, n600 + ":am:", ""},
      {__LINE__, db, on_terminal("ansi:am:tc=vt:"), "ansi", 1, "ansi:am:db:", scanned},
      {__LINE__, db, on_terminal("ansi:am:tc=nothere:"), "ansi", 0, "ansi:am:tc=nothere:",
       scanned},
      // Not carrying the name: as if TERMCAP were unset.
      {__LINE__, db, on_terminal("vt100:am:"), "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      {__LINE__, db, on_terminal("#ansi:am:"), "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      {__LINE__, db, on_terminal(""), "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      // The empty name is refused before TERMCAP or a file is read.
      {__LINE__, db, on_terminal(""), "", 0, "", ""},
      {__LINE__, db, on_terminal(std::nullopt), "ansi", 1, "ansi:co#100:li#30:db:", scanned},
  });
}

TEST(RetrievalPath, OverLongTermcapEntryIsCutTo1023) {
  for (const std::size_t len : {1022u, 1023u, 1024u, 1025u, 3000u}) {
    SCOPED_TRACE(std::to_string(len) + " characters");
    std::string termcap = "ansi:";
    while (termcap.size() < len) termcap += "ab" + std::to_string(termcap.size()) + ":";
    termcap.resize(len);
    tt::Env env = tt::path_env("/nonexistent/termcap");
    env.termcap = termcap;
    tt::expect_lookup(
        {__LINE__, {}, env, "ansi", 1, termcap.substr(0, 1023), len >= 1024 ? too_long : ""});
  }
}

// --- The built entry ------------------------------------------------------------------

// A name too long for a tc= reference cannot resolve; its built entry may
// not even fit, and nothing may be written past the entry buffer.
TEST(RetrievalPath, LongNamesFailWithoutOverrunningTheBuffer) {
  tt::Env env = tt::path_env("db");
  env.termcap = "vt:am:";  // another terminal's entry: not taken
  for (const std::size_t len : {64u, 500u, 502u, 503u, 505u, 600u, 1023u, 1024u, 2000u}) {
    SCOPED_TRACE(std::to_string(len) + " characters");
    const std::string name(len, 'n');
    const std::string built = name + ":co#80:li#24:tc=" + name + ":";
    tt::expect_lookup({__LINE__, {{"db", name.substr(0, 63) + ":no:\n"}}, env, name, 0,
                       built.substr(0, 1023), ""});
  }
}

// Real terminal names run past 15 characters; up to 63 resolve, as the
// entry's own name and as an alias.
TEST(RetrievalPath, NamesOfUpTo63CharactersResolve) {
  const std::string n63(63, 'n');
  const tt::Files db = {{"db", "n|" + n63 + ":ok:\n"
                               "rxvt-unicode-256color|rxvt-unicode with 256 colours:am:\n"
                               "k|konsole-256color|screen.xterm-256color:bs:\n"}};
  const tt::Env env = tt::path_env("db");
  tt::expect_lookups({
      {__LINE__, db, env, n63, 1, n63 + ":co#80:li#24:ok:", ""},
      {__LINE__, db, env, "rxvt-unicode-256color", 1, "rxvt-unicode-256color:co#80:li#24:am:", ""},
      {__LINE__, db, env, "konsole-256color", 1, "konsole-256color:co#80:li#24:bs:", ""},
      {__LINE__, db, env, "screen.xterm-256color", 1, "screen.xterm-256color:co#80:li#24:bs:", ""},
  });
}

// The empty name (TERM=) loads nothing and reads no file, whatever the
// files hold that it could match: a blank line (whose expansion would fail
// with a message) or a names field that holds an empty name.  The tripwire
// first in each file shows a read.
TEST(RetrievalPath, EmptyNameLoadsNothing) {
  const std::string trip = tt::tripwire();
  const tt::Files db = {{"db", trip + "vt:no:\n\n|x:ok:\na||b:ok:\n"},
                        {"home/.termcap", trip + "\n:ok:\n"}};
  tt::expect_lookups({
      {__LINE__, db, tt::path_env("db"), "", 0, "", ""},
      {__LINE__, db, tt::path_env("missing db"), "", 0, "", ""},
      {__LINE__, db, home("@/home"), "", 0, "", ""},
  });
}

// With neither TERMCAP nor TERMPATH, the per-user file comes first, then the
// system database: in a build, the source tree's database, found beside the
// library as an installed one is.
TEST(RetrievalPath, DefaultListIsThePerUserFileThenTheSystemDatabase) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database " << TERMCAP_TEST_SYSTEM_DATABASE
                 << " is not there to read";
  const tt::Loaded system = tt::load(tt::path_env(TERMCAP_TEST_SYSTEM_DATABASE), "vt100");
  ASSERT_EQ(system.result, 1);
  ASSERT_NE(system.entry.find(":cm="), std::string::npos) << system.entry;
  // HOME unset: the system database alone.  Set: its file first.
  const tt::Files user = {{"home/.termcap", "vt100:from-home:\n"}};
  tt::expect_lookups({
      {__LINE__, user, tt::Env(), "vt100", 1, system.entry, ""},
      {__LINE__, user, home("@/home"), "vt100", 1, "vt100:co#80:li#24:from-home:", ""},
  });
  // A name that the per-user file lacks is still looked for in the system
  // database, and one that neither holds fails.
  tt::TempDir dir;
  dir.write("home/.termcap", "vt100:from-home:\n");
  tt::Env env = home(dir.path("home"));
  env.cwd = dir.root();
  EXPECT_EQ(tt::load_each(env, {"vt100", "ansi", "no-such-terminal"}), "110");
}

TEST(RetrievalPath, NoDatabaseFileLeavesTheBuiltEntry) {
  tt::TempDir dir;
  dir.mkdir("empty");
  struct Case {
    const char *what;
    tt::Env env;
  };
  tt::Env missing = tt::path_env(dir.path("a") + " " + dir.path("b"));
  tt::Env empty = tt::path_env("");
  empty.cwd = dir.path("empty");
  const Case cases[] = {{"missing files", missing}, {"empty", empty}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const tt::Outcome o = tt::isolated(c.env, [] {
      char bp[1024];
      const int r = tgetent(bp, "ansi");
      // The buffer stays the current entry, so the console size answers.
      return std::to_string(r) + "|" + bp + "|" + std::to_string(tgetnum("co")) + "|" +
             std::to_string(tgetnum("li"));
    });
    EXPECT_EQ(o.out, "0|ansi:co#80:li#24:tc=ansi:|80|24");
    EXPECT_EQ(o.err, "");
  }
}

// --- Null arguments, and nothing kept between calls ---------------------------------------

TEST(RetrievalPath, NullNameFailsAndNullBufferUsesTheLibrarys) {
  tt::TempDir dir;
  const std::string db = dir.write("db", "ansi:am:bs:\nvt:xn:\n");
  const tt::Outcome o = tt::isolated(tt::path_env(db), [] {
    std::string s;
    char bp[1024];
    s += std::to_string(tgetent(bp, "ansi"));
    char other[1024] = {};
    s += std::to_string(tgetent(other, nullptr));
    s += std::to_string(tgetflag("am"));  // the old entry is no longer current
    s += std::to_string(tgetent(nullptr, "ansi"));
    s += std::to_string(tgetflag("am")) + std::to_string(tgetflag("bs")) +
         std::to_string(tgetnum("co"));
    s += std::to_string(tgetent(nullptr, "vt"));
    s += std::to_string(tgetflag("am")) + std::to_string(tgetflag("xn"));
    s += std::to_string(tgetent(nullptr, nullptr));
    return s;
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1"
                   "0"
                   "0"
                   "1"
                   "1180"
                   "1"
                   "01"
                   "0");
  EXPECT_EQ(o.err, "");
}

TEST(RetrievalPath, LibrarysOwnBufferHoldsAFullEntry) {
  tt::TempDir dir;
  // 16 + 1000 + 5 characters once expanded: all of the buffer but 2 bytes.
  std::string caps;
  for (int i = 0; caps.size() < 1000; ++i) caps += "c" + std::to_string(i % 10) + "#1:";
  const std::string db = dir.write("db", "big:" + caps + "zz#7:\n");
  const tt::Outcome o = tt::isolated(tt::path_env(db), [] {
    const int r = tgetent(nullptr, "big");
    return std::to_string(r) + "|" + std::to_string(tgetnum("zz")) + "|" +
           std::to_string(tgetnum("co"));
  });
  EXPECT_EQ(o.out, "1|7|80");
}

TEST(RetrievalPath, EnvironmentIsReadAfreshAtEveryCall) {
  tt::TempDir dir;
  const std::string a = dir.write("a", "ansi:from-a:\n");
  const std::string b = dir.write("b", "ansi:from-b:\n");
  dir.write("home/.termcap", "ansi:from-home:\n");
  tt::Env env;
  env.home = dir.path("home");
  const tt::Outcome o = tt::isolated(env, [&] {
    std::string s;
    char bp[1024];
    setenv("TERMPATH", a.c_str(), 1);
    tgetent(bp, "ansi");
    s += std::string(bp) + "|";
    setenv("TERMPATH", b.c_str(), 1);
    tgetent(bp, "ansi");
    s += std::string(bp) + "|";
    setenv("TERMCAP", "ansi:from-env:", 1);
    tgetent(bp, "ansi");
    s += std::string(bp) + "|";
    unsetenv("TERMCAP");
    unsetenv("TERMPATH");
    tgetent(bp, "ansi");
    return s + bp;
  });
  EXPECT_EQ(o.out,
            "ansi:co#80:li#24:from-a:|ansi:co#80:li#24:from-b:|ansi:from-env:|"
            "ansi:co#80:li#24:from-home:");
}

}  // namespace
