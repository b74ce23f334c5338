// The database scan: lines, continuation, comments, the 1023-character cut,
// the order of files, reads in 1024-byte blocks, and name matching.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "termcap.h"

namespace {

constexpr char too_long[] = "Termcap entry too long\n";
constexpr char bad_entry[] = "Bad termcap entry\n";

// Looks `name` up through TERMCAP x:tc=name: so that the joined entry is
// "x:" and the found entry's fields: short enough for any entry the scan
// can produce, and with no console size in front.
tt::Loaded find_in(const std::string &db, const std::string &name) {
  tt::Env env = tt::path_env(db);
  env.termcap = "x:tc=" + name + ":";
  return tt::load(env, "x");
}

// "ansi:" and numbered fields, exactly len characters.
std::string long_line(std::size_t len, const std::string &names = "ansi") {
  std::string s = names + ":";
  for (int i = 0; s.size() < len; ++i) s += "f" + std::to_string(i) + ":";
  s.resize(len);
  return s;
}

// Database text of exactly n bytes (n >= 2) that carries no entry: comment
// lines of at most 1023 characters.
std::string filler(std::size_t n) {
  std::string s;
  while (n > 0) {
    const std::size_t line = n > 1024 ? (n - 1024 >= 2 ? 1024 : 1000) : n;
    s += "#" + std::string(line - 2, 'c') + "\n";
    n -= line;
  }
  return s;
}

struct Case {
  const char *what;
  std::string db;
  std::string name;
  int result;
  std::string entry;
  std::string err;
};

void run_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tt::TempDir dir;
    const tt::Loaded l = find_in(dir.write("db", c.db), c.name);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, c.err);
  }
}

TEST(RetrievalScan, JoinsLinesAndPassesOverComments) {
  run_cases({
      {"continuation keeps leading blanks", "ansi|A:\\\n  :bs:\n", "ansi", 1, "x:  :bs:", ""},
      {"continuation keeps a leading tab", "ansi|pc:\\\n\t:am:bs:\n", "ansi", 1, "x:\t:am:bs:", ""},
      {"several continuations", "ansi:\\\na:\\\nb:\\\n\tc:\n", "ansi", 1, "x:a:b:\tc:", ""},
      {"comment", "#ansi:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"continued comment", "#c:\\\nansi:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"'#' behind a blank is no comment", " #c|ansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"two backslashes, an empty line", "ansi:a:\\\\\n\n:ok:\n", "ansi", 1, "x:a::ok:", ""},
      // The one-backslash line keeps the entry ending in a backslash, so
      // the empty line after it continues the entry too.
      {"two backslashes, a backslash line, an empty line", "ansi:a:\\\\\n\\\n\n:ok:\n", "ansi", 1,
       "x:a::ok:", ""},
      {"the same in an entry passed over", "vt:\\\\\n\\\n\nansi:no:\nansi:ok:\n", "ansi", 1,
       "x:ok:", ""},
      {"names field continued", "an\\\nsi|A:ok:\n", "ansi", 1, "x:ok:", ""},
      {"name on a continuation line", "vt:am:\\\nansi:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"backslash inside a line stays", "ansi:s=a\\b:\n", "ansi", 1, "x:s=a\\b:", ""},
      {"empty lines between", "\n\nansi:ok:\n\n", "ansi", 1, "x:ok:", ""},
      {"last line without a line feed", "vt:am:\nansi:ok:", "ansi", 0, "x:tc=ansi:", ""},
      {"continued into the unended last line", "vt:am:\nansi:ok:\\\n:bs:", "ansi", 0,
       "x:tc=ansi:", ""},
      {"first match wins", "ansi:one:\nansi:two:\n", "ansi", 1, "x:one:", ""},
      {"entry without ':' is all names", "a|b\n", "b", 0, "x:tc=b:", bad_entry},
      // Line ends written as CR LF.
      {"CR LF", "vt:no:\r\nansi:ok:\r\n", "ansi", 1, "x:ok:", ""},
      {"backslash CR LF continues", "ansi:ok:\\\r\n\t:bs:\r\n", "ansi", 1, "x:ok:\t:bs:", ""},
      {"CR elsewhere is a character", "ansi:a\rb:\r\n", "ansi", 1, "x:a\rb:", ""},
      {"only the CR before LF goes", "ansi:ok:\r\r\n", "ansi", 1, "x:ok:\r", ""},
      {"CR LF empty line ends a comment", "#c\r\n\r\nansi:ok:\r\n", "ansi", 1, "x:ok:", ""},
  });
}

TEST(RetrievalScan, EmptyNameMatchesEmptyNamesButNoComment) {
  run_cases({
      {"entry starting with '|'", "#|:no:\nvt:no:\n|e:ok:\n", "", 1, "x:ok:", ""},
      {"two '|' in a row", "vt:no:\na||b:ok:\n", "", 1, "x:ok:", ""},
      {"'|' right before ':'", "vt:no:\na|:ok:\n", "", 1, "x:ok:", ""},
      {"entry starting with ':'", "vt:no:\n:ok:\n", "", 1, "x:ok:", ""},
      // The empty line is found first and cannot be expanded.
      {"empty line", "vt:no:\n\n|e:ok:\n", "", 0, "x:tc=:", bad_entry},
  });
}

// A line of 1023 characters fits; the 1024th character is dropped with a
// message, and what follows it on the line is an entry of its own.
TEST(RetrievalScan, OverLongLinesAreCut) {
  const std::string l1023 = long_line(1023);
  const std::string cut = "x:" + l1023.substr(5);
  run_cases({
      {"1023: found whole", l1023 + "\n|e:ok:\n", "ansi", 1, cut, ""},
      {"1023: no empty entry after it", l1023 + "\n|e:ok:\n", "", 1, "x:ok:", ""},
      {"1024: cut", l1023 + "Q\n|e:ok:\n", "ansi", 1, cut, too_long},
      {"1024: its line feed ends an empty entry", l1023 + "Q\n|e:ok:\n", "", 0, "x:tc=:",
       std::string(too_long) + bad_entry},
      {"longer: the rest is an entry", l1023 + "Qvt:ok:\n", "vt", 1, "x:ok:", too_long},
      {"longer: the cut part is found", l1023 + "Qvt:ok:\n", "ansi", 1, cut, too_long},
      {"rest is too long again", l1023 + "Q" + long_line(1023, "w") + "Qvt:ok:\n", "vt", 1,
       "x:ok:", std::string(too_long) + too_long},
      {"a message for each long line passed",
       long_line(1100, "a") + "\n" + long_line(1024, "b") + "\nvt:ok:\n", "vt", 1, "x:ok:",
       std::string(too_long) + too_long},
      {"continued line counts whole", long_line(600) + "\\\n" + long_line(600, ":") + "\n",
       "ansi", 1, "x:" + (long_line(600) + long_line(600, ":")).substr(5, 1018), too_long},
      // 506 characters, then a line of 517 and a backslash: the backslash
      // is the 1024th character, so it is cut, not taken as a continuation.
      // The first line puts the line of 517 inside the second block.
      {"cut at a continuing backslash",
       "f:" + std::string(600, 'z') + "\n" + "vt:" + std::string(503, 'a') + "\\\n" +
           std::string(517, 'b') + "\\\nansi:ok:\n",
       "ansi", 1, "x:ok:", too_long},
      {"CR LF after 1023 characters", l1023 + "\r\n|e:ok:\n", "", 1, "x:ok:", ""},
      {"CR as the 1024th character", l1023 + "\rvt:ok:\n", "vt", 1, "x:ok:", too_long},
  });
}

TEST(RetrievalScan, SearchesFilesInOrderAndNeverGoesBack) {
  struct FileCase {
    const char *what;
    std::string termpath;  // names in the test folder, which is the cwd
    std::vector<std::pair<std::string, std::string>> files;
    int result;
    std::string entry;
  };
  const FileCase cases[] = {
      {"first missing, second holds it", "missing db2", {{"db2", "ansi:ok:\n"}}, 1,
       "ansi:co#80:li#24:ok:"},
      {"a directory is passed over", "dir db2", {{"dir/f", ""}, {"db2", "ansi:ok:\n"}}, 1,
       "ansi:co#80:li#24:ok:"},
      {"first file wins", "db1 db2", {{"db1", "ansi:one:\n"}, {"db2", "ansi:two:\n"}}, 1,
       "ansi:co#80:li#24:one:"},
      {"no file opens", "missing other", {}, 0, "ansi:co#80:li#24:tc=ansi:"},
      {"only a directory", "dir", {{"dir/f", "ansi:no:\n"}}, 0, "ansi:co#80:li#24:tc=ansi:"},
      {"not in any file", "db1 db2", {{"db1", "vt:am:\n"}, {"db2", "\n"}}, 0,
       "ansi:co#80:li#24:tc=ansi:"},
      // A reference is looked up from the start of the file where the
      // referring entry stands, then in the later files only.
      {"reference to an earlier file", "db1 db2",
       {{"db1", "base:no:\n"}, {"db2", "ansi:ok:tc=base:\n"}}, 0, "ansi:co#80:li#24:tc=ansi:"},
      {"reference to a later file", "db1 db2 db3",
       {{"db1", "base:no:\n"}, {"db2", "ansi:ok:tc=base:\n"}, {"db3", "base:yes:\n"}}, 1,
       "ansi:co#80:li#24:ok:yes:"},
      {"reference higher up in the same file", "missing db2",
       {{"db2", "base:yes:\nansi:ok:tc=base:\n"}}, 1, "ansi:co#80:li#24:ok:yes:"},
      {"chain moving through three files", "db1 db2 db3",
       {{"db1", "ansi:a:tc=b:\nc:no:\n"}, {"db2", "b:b:tc=c:\n"}, {"db3", "c:c:\nb:no:\n"}}, 1,
       "ansi:co#80:li#24:a:b:c:"},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.what);
    tt::TempDir dir;
    for (const auto &[path, content] : c.files) dir.write(path, content);
    tt::Env env = tt::path_env(c.termpath);
    env.cwd = dir.root();
    const tt::Loaded l = tt::load(env, "ansi");
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, "");
  }
}

// Files are read in blocks of 1024 bytes.  Each text is placed after k
// bytes of filler, for every k that puts a block boundary inside it.
TEST(RetrievalScan, EntriesSpanningTwoBlocks) {
  struct Span {
    const char *what;
    std::string text;
    std::string entry;  // of x:tc=ansi:
  };
  const Span spans[] = {
      {"plain entry", "ansi|A|long name:am:bs:co#80:\n", "x:am:bs:co#80:"},
      {"near misses first", "ansi2:no:\nans:no:\n#ansi:no:\nansi:ok:\n", "x:ok:"},
      {"continuations", "ansi:am:\\\n\t:bs:\\\n  :co#80:\n", "x:am:\t:bs:  :co#80:"},
      {"continued comment", "#ansi:no:\\\nansi:no:\nansi:ok:\n", "x:ok:"},
      {"two backslashes", "ansi:a:\\\\\n\n:ok:\n", "x:a::ok:"},
      {"two backslashes, a backslash line", "vt:\\\\\n\\\n\nansi:no:\nansi:ok:\n", "x:ok:"},
      {"CR LF", "vt:no:\r\nansi:am:\r\n", "x:am:"},
      {"backslash CR LF", "ansi:am:\\\r\n:bs:\r\n", "x:am::bs:"},
      {"lone CR", "ansi:a\rb:\r\n", "x:a\rb:"},
      {"CR CR LF", "ansi:a:\r\r\n", "x:a:\r"},
      {"backslash CR CR LF", "ansi:a:\\\r\r\nvt:no:\n", "x:a:\\\r"},
      {"names field continued", "an\\\nsi|A:ok:\n", "x:ok:"},
      {"name on a continuation line", "vt:am:\\\nansi:no:\nansi:ok:\n", "x:ok:"},
  };
  for (const Span &s : spans) {
    for (std::size_t k = 0; k <= s.text.size(); ++k) {
      SCOPED_TRACE(std::string(s.what) + ", block boundary at offset " + std::to_string(k));
      tt::TempDir dir;
      const tt::Loaded l = find_in(dir.write("db", filler(1024 - k) + s.text), "ansi");
      EXPECT_EQ(l.result, 1);
      EXPECT_EQ(l.entry, s.entry);
      EXPECT_EQ(l.err, "");
    }
  }
}

// Entries at the length limit, starting at offsets that move the block
// boundary across their start, body, last character and line feed.
TEST(RetrievalScan, LongEntriesAcrossABlockBoundary) {
  const std::string l1023 = long_line(1023);
  const std::string cut = "x:" + l1023.substr(5);
  const std::string cont = long_line(700) + "\\\n" + long_line(323, ":") + "\n";
  const std::vector<Case> cases = {
      {"1023", l1023 + "\n|e:ok:\n", "ansi", 1, cut, ""},
      {"1023, the empty name", l1023 + "\n|e:ok:\n", "", 1, "x:ok:", ""},
      {"1023 by continuation", cont + "|e:ok:\n", "ansi", 1,
       "x:" + (long_line(700) + long_line(323, ":")).substr(5), ""},
      {"1023 then CR LF", l1023 + "\r\n|e:ok:\n", "", 1, "x:ok:", ""},
      {"1024 by a continuing backslash", long_line(506, "vt") + "\\\n" + std::string(517, 'b') +
       "\\\nansi:ok:\n", "ansi", 1, "x:ok:", too_long},
      {"1024", l1023 + "Q\n|e:ok:\n", "ansi", 1, cut, too_long},
      {"1024, the empty name", l1023 + "Q\n|e:ok:\n", "", 0, "x:tc=:",
       std::string(too_long) + bad_entry},
      {"1024 by a CR", l1023 + "\rvt:ok:\n", "vt", 1, "x:ok:", too_long},
      {"longer", l1023 + "Qvt:ok:\n", "vt", 1, "x:ok:", too_long},
  };
  // Only the start modulo 1024 matters; 1025 stands for 1, which no
  // filler can take without an empty line that the empty name would find.
  for (const std::size_t start : {1025u, 1026u, 1027u, 500u, 1000u, 1022u, 1023u, 1024u}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", starting at " + std::to_string(start));
      tt::TempDir dir;
      const tt::Loaded l = find_in(dir.write("db", filler(start) + c.db), c.name);
      EXPECT_EQ(l.result, c.result);
      EXPECT_EQ(l.entry, c.entry);
      EXPECT_EQ(l.err, c.err);
    }
  }
}

// The names field against a given name, through a TERMCAP entry: taken
// unchanged when it carries the name, otherwise the built entry.
TEST(RetrievalScan, NameMatching) {
  struct Match {
    std::string names;
    std::string name;
    bool match;
  };
  const std::string n600(600, 'n');
  const Match cases[] = {
      {"ansi|pc|ANSI console", "ansi", true},
      {"ansi|pc|ANSI console", "pc", true},
      {"ansi|pc|ANSI console", "ANSI console", true},
      {"ansi|pc|ANSI console", "ans", false},
      {"ansi|pc|ANSI console", "ansi2", false},
      {"ansi|pc|ANSI console", "Ansi", false},
      {"ansi|pc|ANSI console", "ANSI", false},
      {"ansi|pc|ANSI console", "console", false},
      {"ansi|pc|ANSI console", "am", false},
      {"ansi|pc|ANSI console", "", false},
      // A given name is never split: compared across the separators.
      {"ansi|pc|ANSI console", "ansi|pc", true},
      {"ansi|pc|ANSI console", "pc|ANSI console", true},
      {"ansi|pc|ANSI console", "ANSI console:am", true},
      {"ansi|pc|ANSI console", "ansi|p", false},
      {"x:y", "x:y", true},
      {"x:y", "x:z", false},
      {"|x", "", true},
      {"|x", "x", true},
      {"a||b", "", true},
      {"a|", "", true},
      {"", "", true},
      {"ab", "", false},
      {"#ansi", "ansi", false},
      {"#ansi", "#ansi", false},
      {"#", "", false},
      {" ansi", "ansi", false},
      {n600, n600, true},
      {n600, n600.substr(1), false},
  };
  for (const Match &c : cases) {
    SCOPED_TRACE("'" + c.names.substr(0, 30) + "' for '" + c.name.substr(0, 30) + "'");
    tt::Env env = tt::path_env("/nonexistent/termcap");
    env.termcap = c.names + ":am:";
    const tt::Loaded l = tt::load(env, c.name.c_str());
    EXPECT_EQ(l.entry == *env.termcap, c.match) << l.entry;
    if (c.match) {
      EXPECT_EQ(l.result, 1);
    }
  }
}

TEST(RetrievalScan, NameMatchingInFiles) {
  run_cases({
      {"alias", "ansi|pc|ANSI console:ok:\n", "pc", 1, "x:ok:", ""},
      {"long last name", "a|ANSI console:ok:\n", "ANSI console", 1, "x:ok:", ""},
      {"case counts", "Ansi:no:\nANSI:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"no prefix", "ansi2:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"no longer name", "an:no:\nansi:ok:\n", "ansi", 1, "x:ok:", ""},
      {"not a capability", "vt:ansi:\n", "ansi", 0, "x:tc=ansi:", ""},
  });
}

}  // namespace
