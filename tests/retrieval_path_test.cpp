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

constexpr char too_long[] = "Termcap entry too long\n";

// A database line that makes any scan of its file say so on standard error.
std::string tripwire() { return "#" + std::string(1100, 'w') + "\n"; }

struct File {
  std::string path;  // relative to the test folder
  std::string content;
};

void write_all(const tt::TempDir &dir, const std::vector<File> &files) {
  for (const File &f : files) dir.write(f.path, f.content);
}

// --- HOME --------------------------------------------------------------------

TEST(RetrievalPath, HomeNamesThePerUserFile) {
  struct Case {
    std::optional<std::string> home;
    std::string right;               // the file that must be searched
    std::vector<std::string> wrong;  // files that must not be
  };
  const Case cases[] = {
      {"h", "h/.termcap", {"h.termcap", ".termcap"}},
      {"h/", "h/.termcap", {".termcap"}},
      {"h\\", "h\\.termcap", {"h\\/.termcap", ".termcap"}},
      {"h:", "h:.termcap", {"h:/.termcap", ".termcap"}},
      {"c:/home", "c:/home/.termcap", {".termcap"}},
      {"c:", "c:.termcap", {"c:/.termcap", ".termcap"}},
      // Blanks and semicolons in HOME belong to the directory name.
      {"my home;x", "my home;x/.termcap", {"my", "home", "x/.termcap", ".termcap"}},
      {"a b ", "a b /.termcap", {"a", "b", ".termcap"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    tt::TempDir dir;
    for (const std::string &w : c.wrong) dir.write(w, "ansi:no:\n");
    dir.write(c.right, "ansi:ok:\n");
    tt::Env env;
    env.home = c.home;
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, "ansi");
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.entry, "ansi:co#80:li#24:ok:");
    EXPECT_EQ(l.err, "");
  }
}

// Without a home there is no per-user file: a .termcap in the current folder
// (which may be anyone's) is never read, and the system database answers.
TEST(RetrievalPath, NoHomeMeansNoPerUserFile) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database " << TERMCAP_TEST_SYSTEM_DATABASE
                 << " is not there to read";
  tt::TempDir dir;
  // Read at all, the decoy says so on standard error; chosen, it turns
  // clear into a title change.
  dir.write(".termcap", tripwire() + "vt100|evil:cl=\\E]0;pwned\\007EVIL:\n");
  const tt::Loaded system = tt::load(tt::path_env(TERMCAP_TEST_SYSTEM_DATABASE), "vt100");
  ASSERT_EQ(system.result, 1);
  for (const std::optional<std::string> &home : {std::optional<std::string>(""),
                                                  std::optional<std::string>()}) {
    SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
    tt::Env env;
    env.home = home;
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, "vt100");
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.entry, system.entry);
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(tt::load(env, "evil").result, 0);
  }
}

// HOME, '/', ".termcap", ' ', the system file: the per-user name is kept
// only when it fits whole within 511 characters, and a name cut short is
// never opened.
TEST(RetrievalPath, LongHomeKeepsOnlyWholeNames) {
  struct Case {
    std::string home;  // relative to the test folder, which is the cwd
    int result;
    std::vector<std::string> wrong;
  };
  const std::string h502 = tt::long_path(502);  // + "/.termcap" is 511
  const std::string h503 = tt::long_path(503);  // + "/.termca" is 511
  const std::string h502s = tt::long_path(502) + "/";
  // A blank inside HOME is no place to cut: cutting there would open "a".
  const std::string blank503 = "a " + tt::long_path(501);
  const std::string blank520 = "a " + tt::long_path(518);
  const std::string h600 = tt::long_path(600);
  const Case cases[] = {
      {h502, 1, {}},
      {h503, 0, {h503 + "/.termca"}},
      {h502s, 1, {}},
      {blank503, 0, {"a", blank503 + "/.termca"}},
      {blank520, 0, {"a", blank520.substr(0, 511)}},
      {h600, 0, {h600.substr(0, 511)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.home.size()) + " characters");
    tt::TempDir dir;
    for (const std::string &w : c.wrong) dir.write(w, "ansi:no:\n");
    dir.write(c.home + (c.home.back() == '/' ? "" : "/") + ".termcap", "ansi:ok:\n");
    tt::Env env;
    env.home = c.home;
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, "ansi");
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.result == 1 ? "ansi:co#80:li#24:ok:" : "ansi:co#80:li#24:tc=ansi:");
    EXPECT_EQ(l.err, "");
  }
}

// --- TERMPATH ------------------------------------------------------------------

TEST(RetrievalPath, TermpathSplitsAtRunsOfBlanksAndSemicolons) {
  struct Case {
    std::string termpath;
    std::vector<File> files;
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
    std::vector<File> files;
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
  tt::TempDir dir;
  const std::string n600 = tt::long_path(600);
  dir.write(n600, "ansi:am:\n");
  dir.write(n600.substr(0, 511), "ansi:am:\n");
  tt::Env env = tt::path_env(n600);
  env.cwd = dir.root();
  const tt::Loaded l = tt::load(env, "ansi");
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.entry, "ansi:co#80:li#24:tc=ansi:");
  EXPECT_EQ(l.err, "");
}

// --- TERMCAP naming files ------------------------------------------------------------

TEST(RetrievalPath, TermcapNamingFilesIsTheWholeList) {
  struct Case {
    std::string termcap;  // "@" stands for the test folder
    std::vector<File> files;
    int result;
  };
  const Case cases[] = {
      {"@/db", {{"db", "ansi:ok:\n"}}, 1},
      {"@/missing @/db", {{"db", "ansi:ok:\n"}}, 1},
      {"@/missing", {}, 0},
      {"\\db", {{"\\db", "ansi:ok:\n"}}, 1},
      {"c:/db", {{"c:/db", "ansi:ok:\n"}}, 1},
      {"C:\\db", {{"C:\\db", "ansi:ok:\n"}}, 1},
      {"z:/missing;c:/db", {{"c:/db", "ansi:ok:\n"}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("TERMCAP '" + c.termcap + "'");
    tt::TempDir dir;
    write_all(dir, c.files);
    // Both would answer if they were consulted.
    dir.write("tp", "ansi:no:\n");
    dir.write(".termcap", "ansi:no:\n");
    tt::Env env;
    env.termcap = c.termcap;
    for (auto at = env.termcap->find('@'); at != std::string::npos; at = env.termcap->find('@'))
      env.termcap->replace(at, 1, dir.root());
    env.termpath = "tp";
    env.home = dir.root();
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, "ansi");
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.result == 1 ? "ansi:co#80:li#24:ok:" : "ansi:co#80:li#24:tc=ansi:");
    EXPECT_EQ(l.err, "");
  }
}

// A letter and ':' without a separator after them is the start of an entry
// (x:co#80:), and so is anything that is not a drive letter.
TEST(RetrievalPath, TermcapLikeADriveButNotOneIsAnEntry) {
  struct Case {
    std::string termcap;
    const char *name;
    int result;
    std::string entry;
  };
  const Case cases[] = {
      {"x:co#80:", "x", 1, "x:co#80:"},
      {"x:co#80:", "ansi", 1, "ansi:co#80:li#24:ok:"},
      {"1:/db", "ansi", 1, "ansi:co#80:li#24:ok:"},
      {":/db", "ansi", 1, "ansi:co#80:li#24:ok:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("TERMCAP '" + c.termcap + "'");
    tt::TempDir dir;
    // Would be searched if TERMCAP were taken for a file name.
    dir.write(c.termcap, "x:no:\nansi:no:\n");
    dir.write("tp", "ansi:ok:\n");
    tt::Env env = tt::path_env("tp");
    env.termcap = c.termcap;
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, c.name);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, "");
  }
}

// --- TERMCAP holding an entry --------------------------------------------------------

// Run on a pseudo-terminal of 100 x 30: an entry taken from TERMCAP gets no
// console size, a built one does.  The database starts with a tripwire, so
// standard error tells whether it was searched at all.
TEST(RetrievalPath, TermcapEntryIsTakenUnchanged) {
  struct Case {
    std::optional<std::string> termcap;
    const char *name;
    int result;
    std::string entry;
    std::string err;
  };
  const std::string n600(600, 'n');
  const std::string scanned = too_long;
  const Case cases[] = {
      {"pc|ansi:co#132:", "ansi", 1, "pc|ansi:co#132:", ""},
      {"pc|ansi:co#132:", "pc", 1, "pc|ansi:co#132:", ""},
      // Matched, then refused as a bad entry.
      {"ansi", "ansi", 0, "ansi", "Bad termcap entry\n"},
      {n600 + ":am:", n600.c_str(), 1, n600 + ":am:", ""},
      {"ansi:am:tc=vt:", "ansi", 1, "ansi:am:db:", scanned},
      {"ansi:am:tc=nothere:", "ansi", 0, "ansi:am:tc=nothere:", scanned},
      // Not carrying the name: as if TERMCAP were unset.
      {"vt100:am:", "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      {"#ansi:am:", "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      {"", "ansi", 1, "ansi:co#100:li#30:db:", scanned},
      {"", "", 0, ":co#100:li#30:tc=:", scanned},
      {std::nullopt, "ansi", 1, "ansi:co#100:li#30:db:", scanned},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("TERMCAP '" + c.termcap.value_or("(unset)").substr(0, 40) + "'");
    tt::TempDir dir;
    const std::string db = dir.write("db", tripwire() + "ansi:db:\nvt:db:\n");
    tt::Env env = tt::path_env(db);
    env.termcap = c.termcap;
    const char *name = c.name;
    const tt::Outcome o = tt::isolated(
        env,
        [name] {
          char bp[1024];
          const int r = tgetent(bp, name);
          return std::to_string(r) + "|" + bp;
        },
        100, 30);
    EXPECT_EQ(o.out, std::to_string(c.result) + "|" + c.entry);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(RetrievalPath, OverLongTermcapEntryIsCutTo1023) {
  for (const std::size_t len : {1022u, 1023u, 1024u, 1025u, 3000u}) {
    SCOPED_TRACE(std::to_string(len) + " characters");
    std::string termcap = "ansi:";
    while (termcap.size() < len) termcap += "ab" + std::to_string(termcap.size()) + ":";
    termcap.resize(len);
    tt::Env env = tt::path_env("/nonexistent/termcap");
    env.termcap = termcap;
    const tt::Guarded g = tt::load_guarded(env, "ansi");
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.entry(), termcap.substr(0, 1023));
    EXPECT_EQ(g.err, len >= 1024 ? too_long : "");
    EXPECT_TRUE(g.untouched_from(1024));
  }
}

// --- The built entry ------------------------------------------------------------------

// A name too long for a tc= reference cannot resolve; its built entry may
// not even fit, and nothing may be written past the entry buffer.
TEST(RetrievalPath, LongNamesFailWithoutOverrunningTheBuffer) {
  for (const std::size_t len : {64u, 500u, 502u, 503u, 505u, 600u, 1023u, 1024u, 2000u}) {
    SCOPED_TRACE(std::to_string(len) + " characters");
    tt::TempDir dir;
    const std::string name(len, 'n');
    const std::string db = dir.write("db", name.substr(0, 63) + ":no:\n");
    tt::Env env = tt::path_env(db);
    env.termcap = "vt:am:";  // another terminal's entry: not taken
    const tt::Guarded g = tt::load_guarded(env, name.c_str());
    EXPECT_EQ(g.result, 0);
    const std::string built = name + ":co#80:li#24:tc=" + name + ":";
    EXPECT_EQ(g.entry(), built.substr(0, g.entry().size()));
    EXPECT_LE(g.entry().size(), 1023u);
    EXPECT_TRUE(g.untouched_from(1024));
    EXPECT_EQ(g.err, "");
  }
}

// Real terminal names run past 15 characters; up to 63 resolve, as the
// entry's own name and as an alias.
TEST(RetrievalPath, NamesOfUpTo63CharactersResolve) {
  tt::TempDir dir;
  const std::string n63(63, 'n');
  const std::string db = dir.write(
      "db", "n|" + n63 + ":ok:\n"
            "rxvt-unicode-256color|rxvt-unicode with 256 colours:am:\n"
            "k|konsole-256color|screen.xterm-256color:bs:\n");
  struct Case {
    std::string name, entry;
  };
  const Case cases[] = {
      {n63, n63 + ":co#80:li#24:ok:"},
      {"rxvt-unicode-256color", "rxvt-unicode-256color:co#80:li#24:am:"},
      {"konsole-256color", "konsole-256color:co#80:li#24:bs:"},
      {"screen.xterm-256color", "screen.xterm-256color:co#80:li#24:bs:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const tt::Loaded l = tt::load(tt::path_env(db), c.name.c_str());
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, "");
  }
}

TEST(RetrievalPath, EmptyNameBuildsAReferenceToTheEmptyName) {
  tt::TempDir dir;
  const std::string db = dir.write("db", "vt:no:\n|x:ok:\n");
  EXPECT_EQ(tt::load(tt::path_env(db), "").entry, ":co#80:li#24:ok:");
  const tt::Loaded none = tt::load(tt::path_env(dir.path("missing")), "");
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.entry, ":co#80:li#24:tc=:");
}

// With neither TERMCAP nor TERMPATH, the per-user file comes first, then the
// system database: in a build, the source tree's database, found beside the
// library as an installed one is.
TEST(RetrievalPath, DefaultListIsThePerUserFileThenTheSystemDatabase) {
  if (access(TERMCAP_TEST_SYSTEM_DATABASE, R_OK) != 0)
    GTEST_SKIP() << "the build's system database " << TERMCAP_TEST_SYSTEM_DATABASE
                 << " is not there to read";
  tt::TempDir dir;
  dir.mkdir("empty");
  dir.write("home/.termcap", "vt100:from-home:\n");
  const tt::Loaded system = tt::load(tt::path_env(TERMCAP_TEST_SYSTEM_DATABASE), "vt100");
  ASSERT_EQ(system.result, 1);
  ASSERT_NE(system.entry.find(":cm="), std::string::npos) << system.entry;

  tt::Env env;  // HOME unset: the system database alone
  env.cwd = dir.path("empty");
  const tt::Loaded l = tt::load(env, "vt100");
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.entry, system.entry);
  EXPECT_EQ(l.err, "");

  env.home = dir.path("home");
  EXPECT_EQ(tt::load(env, "vt100").entry, "vt100:co#80:li#24:from-home:");
  // A name that the per-user file lacks is still looked for in the system
  // database, and one that neither holds fails.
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
