// The database scan: lines, continuation, comments, the 1023-character cut,
// the order of files, reads in 1024-byte blocks, and name matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "termcap.h"

namespace {

using tt::bad_entry;
using tt::too_long;

// The folder's one database file.
tt::Files db(std::string text) { return {{"db", std::move(text)}}; }

// Looks `name` up in db through TERMCAP x:tc=name: (the row's name is x),
// so that the joined entry is "x:" and the found entry's fields: short
// enough for any entry the scan can produce, and with no console size in
// front.
tt::Env via_x(const std::string &name) {
  tt::Env env = tt::path_env("db");
  env.termcap = "x:tc=" + name + ":";
  return env;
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

// The rows again with `n` bytes of filler ahead of the text of their file.
void expect_after_filler(const std::vector<tt::Lookup> &rows, std::size_t n) {
  SCOPED_TRACE("after " + std::to_string(n) + " bytes of filler");
  for (tt::Lookup row : rows) {
    row.files[0].content.insert(0, filler(n));
    tt::expect_lookup(row);
  }
}

TEST(RetrievalScan, JoinsLinesAndPassesOverComments) {
  tt::expect_lookups({
      // A continuation keeps the next line's leading blanks and tabs.
      {__LINE__, db("ansi|A:\\\n  :bs:\n"), via_x("ansi"), "x", 1, "x:  :bs:", ""},
      {__LINE__, db("ansi|pc:\\\n\t:am:bs:\n"), via_x("ansi"), "x", 1, "x:\t:am:bs:", ""},
      {__LINE__, db("ansi:\\\na:\\\nb:\\\n\tc:\n"), via_x("ansi"), "x", 1, "x:a:b:\tc:", ""},
      {__LINE__, db("#ansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("#c:\\\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // '#' behind a blank is no comment.
      {__LINE__, db(" #c|ansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // Two backslashes, then an empty line.
      {__LINE__, db("ansi:a:\\\\\n\n:ok:\n"), via_x("ansi"), "x", 1, "x:a::ok:", ""},
      // The one-backslash line keeps the entry ending in a backslash, so
      // the empty line after it continues the entry too; also in an entry
      // passed over.
      {__LINE__, db("ansi:a:\\\\\n\\\n\n:ok:\n"), via_x("ansi"), "x", 1, "x:a::ok:", ""},
      {__LINE__, db("vt:\\\\\n\\\n\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // The names field continued; a name on a continuation line.
      {__LINE__, db("an\\\nsi|A:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:am:\\\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // A backslash inside a line stays.
      {__LINE__, db("ansi:s=a\\b:\n"), via_x("ansi"), "x", 1, "x:s=a\\b:", ""},
      {__LINE__, db("\n\nansi:ok:\n\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // The last line without a line feed, also when continued into.
      {__LINE__, db("vt:am:\nansi:ok:"), via_x("ansi"), "x", 0, "x:tc=ansi:", ""},
      {__LINE__, db("vt:am:\nansi:ok:\\\n:bs:"), via_x("ansi"), "x", 0, "x:tc=ansi:", ""},
      // The first match wins.
      {__LINE__, db("ansi:one:\nansi:two:\n"), via_x("ansi"), "x", 1, "x:one:", ""},
      // An entry without ':' is all names.
      {__LINE__, db("a|b\n"), via_x("b"), "x", 0, "x:tc=b:", bad_entry},
      // Line ends written as CR LF; a CR elsewhere is a character, and only
      // the CR right before the LF goes.
      {__LINE__, db("vt:no:\r\nansi:ok:\r\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("ansi:ok:\\\r\n\t:bs:\r\n"), via_x("ansi"), "x", 1, "x:ok:\t:bs:", ""},
      {__LINE__, db("ansi:a\rb:\r\n"), via_x("ansi"), "x", 1, "x:a\rb:", ""},
      {__LINE__, db("ansi:ok:\r\r\n"), via_x("ansi"), "x", 1, "x:ok:\r", ""},
      {__LINE__, db("#c\r\n\r\nansi:ok:\r\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
  });
}

// "tc=" names the empty name, which a tgetent refuses but a reference
// looks up.
TEST(RetrievalScan, EmptyReferenceMatchesEmptyNamesButNoComment) {
  tt::expect_lookups({
      {__LINE__, db("#|:no:\nvt:no:\n|e:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:no:\na||b:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:no:\na|:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:no:\n:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      // The empty line is found first and cannot be expanded.
      {__LINE__, db("vt:no:\n\n|e:ok:\n"), via_x(""), "x", 0, "x:tc=:", bad_entry},
  });
}

// A line of 1023 characters fits; the 1024th character is dropped with a
// message, and what follows it on the line is an entry of its own.
TEST(RetrievalScan, OverLongLinesAreCut) {
  const std::string l1023 = long_line(1023);
  const std::string cut = "x:" + l1023.substr(5);
  const std::string twice = std::string(too_long) + too_long;
  tt::expect_lookups({
      // 1023: found whole, and no empty entry after it.
      {__LINE__, db(l1023 + "\n|e:ok:\n"), via_x("ansi"), "x", 1, cut, ""},
      {__LINE__, db(l1023 + "\n|e:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      // 1024: cut, and its line feed ends an empty entry.
      {__LINE__, db(l1023 + "Q\n|e:ok:\n"), via_x("ansi"), "x", 1, cut, too_long},
      {__LINE__, db(l1023 + "Q\n|e:ok:\n"), via_x(""), "x", 0, "x:tc=:",
       std::string(too_long) + bad_entry},
      // Longer: the rest is an entry, and the cut part is found.
      {__LINE__, db(l1023 + "Qvt:ok:\n"), via_x("vt"), "x", 1, "x:ok:", too_long},
      {__LINE__, db(l1023 + "Qvt:ok:\n"), via_x("ansi"), "x", 1, cut, too_long},
      // The rest too long again; a message for each long line passed.
      {__LINE__, db(l1023 + "Q" + long_line(1023, "w") + "Qvt:ok:\n"), via_x("vt"), "x", 1,
       "x:ok:", twice},
      {__LINE__, db(long_line(1100, "a") + "\n" + long_line(1024, "b") + "\nvt:ok:\n"),
       via_x("vt"), "x", 1, "x:ok:", twice},
      // A continued line counts whole.
      {__LINE__, db(long_line(600) + "\\\n" + long_line(600, ":") + "\n"), via_x("ansi"), "x", 1,
       "x:" + (long_line(600) + long_line(600, ":")).substr(5, 1018), too_long},
      // 506 characters, then a line of 517 and a backslash: the backslash
      // is the 1024th character, so it is cut, not taken as a continuation.
      // The first line puts the line of 517 inside the second block.
      {__LINE__,
       db("f:" + std::string(600, 'z') + "\n" + "vt:" + std::string(503, 'a') + "\\\n" +
          std::string(517, 'b') + "\\\nansi:ok:\n"),
       via_x("ansi"), "x", 1, "x:ok:", too_long},
      // CR LF after 1023 characters; a CR as the 1024th character.
      {__LINE__, db(l1023 + "\r\n|e:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      {__LINE__, db(l1023 + "\rvt:ok:\n"), via_x("vt"), "x", 1, "x:ok:", too_long},
      // 1024 characters that end the file, without a line feed, in an entry
      // passed over: the block holds exactly one character too many.
      {__LINE__, db("a:" + std::string(1022, 'b')), via_x("vt"), "x", 0, "x:tc=vt:", too_long},
  });
}

// TERMPATH names files in the folder.  A reference is looked up from the
// start of the file where the referring entry stands, then in the later
// files only.
TEST(RetrievalScan, SearchesFilesInOrderAndNeverGoesBack) {
  const std::string ok = "ansi:co#80:li#24:ok:", none = "ansi:co#80:li#24:tc=ansi:";
  tt::expect_lookups({
      {__LINE__, {{"db2", "ansi:ok:\n"}}, tt::path_env("missing db2"), "ansi", 1, ok, ""},
      // A directory is passed over.
      {__LINE__, {{"dir/f", ""}, {"db2", "ansi:ok:\n"}}, tt::path_env("dir db2"), "ansi", 1, ok,
       ""},
      {__LINE__, {{"db1", "ansi:one:\n"}, {"db2", "ansi:two:\n"}}, tt::path_env("db1 db2"), "ansi",
       1, "ansi:co#80:li#24:one:", ""},
      {__LINE__, {}, tt::path_env("missing other"), "ansi", 0, none, ""},
      {__LINE__, {{"dir/f", "ansi:no:\n"}}, tt::path_env("dir"), "ansi", 0, none, ""},
      {__LINE__, {{"db1", "vt:am:\n"}, {"db2", "\n"}}, tt::path_env("db1 db2"), "ansi", 0, none,
       ""},
      // A reference to an earlier file, to a later one, higher up in the
      // same file, and a chain moving through three files.
      {__LINE__, {{"db1", "base:no:\n"}, {"db2", "ansi:ok:tc=base:\n"}},
       tt::path_env("db1 db2"), "ansi", 0, none, ""},
      {__LINE__, {{"db1", "base:no:\n"}, {"db2", "ansi:ok:tc=base:\n"}, {"db3", "base:yes:\n"}},
       tt::path_env("db1 db2 db3"), "ansi", 1, "ansi:co#80:li#24:ok:yes:", ""},
      {__LINE__, {{"db2", "base:yes:\nansi:ok:tc=base:\n"}}, tt::path_env("missing db2"), "ansi",
       1, "ansi:co#80:li#24:ok:yes:", ""},
      {__LINE__,
       {{"db1", "ansi:a:tc=b:\nc:no:\n"}, {"db2", "b:b:tc=c:\n"}, {"db3", "c:c:\nb:no:\n"}},
       tt::path_env("db1 db2 db3"), "ansi", 1, "ansi:co#80:li#24:a:b:c:", ""},
  });
}

// Files are read in blocks of 1024 bytes.  Each text is placed after
// 1024 - k bytes of filler, for every k that puts a block boundary inside it.
TEST(RetrievalScan, EntriesSpanningTwoBlocks) {
  const std::vector<tt::Lookup> rows = {
      {__LINE__, db("ansi|A|long name:am:bs:co#80:\n"), via_x("ansi"), "x", 1, "x:am:bs:co#80:",
       ""},
      // Near misses first.
      {__LINE__, db("ansi2:no:\nans:no:\n#ansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:",
       ""},
      {__LINE__, db("ansi:am:\\\n\t:bs:\\\n  :co#80:\n"), via_x("ansi"), "x", 1,
       "x:am:\t:bs:  :co#80:", ""},
      {__LINE__, db("#ansi:no:\\\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("ansi:a:\\\\\n\n:ok:\n"), via_x("ansi"), "x", 1, "x:a::ok:", ""},
      {__LINE__, db("vt:\\\\\n\\\n\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:no:\r\nansi:am:\r\n"), via_x("ansi"), "x", 1, "x:am:", ""},
      {__LINE__, db("ansi:am:\\\r\n:bs:\r\n"), via_x("ansi"), "x", 1, "x:am::bs:", ""},
      {__LINE__, db("ansi:a\rb:\r\n"), via_x("ansi"), "x", 1, "x:a\rb:", ""},
      {__LINE__, db("ansi:a:\r\r\n"), via_x("ansi"), "x", 1, "x:a:\r", ""},
      {__LINE__, db("ansi:a:\\\r\r\nvt:no:\n"), via_x("ansi"), "x", 1, "x:a:\\\r", ""},
      {__LINE__, db("an\\\nsi|A:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:am:\\\nansi:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      // The name's first character inside another name, as the last byte
      // of a block; a names field longer than 64 bytes.
      {__LINE__, db("xxa|ab:ok:\n"), via_x("ab"), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt|" + std::string(70, 'a') + "|ab:ok:\n"), via_x("ab"), "x", 1, "x:ok:", ""},
  };
  for (const tt::Lookup &row : rows) {
    for (std::size_t k = 0; k <= row.files[0].content.size(); ++k)
      expect_after_filler({row}, 1024 - k);
  }
}

// A continued line that ends in CR LF with the CR as the last byte of a
// block: the line after it continues the entry passed over, so the name on
// it is no entry's.
TEST(RetrievalScan, ContinuationWithItsCrAtTheEndOfABlock) {
  // A comment of 1018 bytes puts the CR of "a:bb\\\r\n" at offset 1023.
  const std::string text = filler(1018) + "a:bb\\\r\nvt100:am:\n";
  ASSERT_EQ(text.find('\r'), 1023u);
  tt::expect_lookups({
      {__LINE__, db(text), via_x("vt100"), "x", 0, "x:tc=vt100:", ""},
      {__LINE__, db(text + "vt100:ok:\n"), via_x("vt100"), "x", 1, "x:ok:", ""},
  });
}

// Entries at the length limit, starting at offsets that move the block
// boundary across their start, body, last character and line feed.
TEST(RetrievalScan, LongEntriesAcrossABlockBoundary) {
  const std::string l1023 = long_line(1023);
  const std::string cut = "x:" + l1023.substr(5);
  const std::string cont = long_line(700) + "\\\n" + long_line(323, ":") + "\n";
  const std::vector<tt::Lookup> rows = {
      {__LINE__, db(l1023 + "\n|e:ok:\n"), via_x("ansi"), "x", 1, cut, ""},
      {__LINE__, db(l1023 + "\n|e:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      // 1023 by continuation.
      {__LINE__, db(cont + "|e:ok:\n"), via_x("ansi"), "x", 1,
       "x:" + (long_line(700) + long_line(323, ":")).substr(5), ""},
      {__LINE__, db(l1023 + "\r\n|e:ok:\n"), via_x(""), "x", 1, "x:ok:", ""},
      // 1024 by a continuing backslash.
      {__LINE__, db(long_line(506, "vt") + "\\\n" + std::string(517, 'b') + "\\\nansi:ok:\n"),
       via_x("ansi"), "x", 1, "x:ok:", too_long},
      {__LINE__, db(l1023 + "Q\n|e:ok:\n"), via_x("ansi"), "x", 1, cut, too_long},
      {__LINE__, db(l1023 + "Q\n|e:ok:\n"), via_x(""), "x", 0, "x:tc=:",
       std::string(too_long) + bad_entry},
      // 1024 by a CR, and longer.
      {__LINE__, db(l1023 + "\rvt:ok:\n"), via_x("vt"), "x", 1, "x:ok:", too_long},
      {__LINE__, db(l1023 + "Qvt:ok:\n"), via_x("vt"), "x", 1, "x:ok:", too_long},
  };
  // Only the start modulo 1024 matters; 1025 stands for 1, which no
  // filler can take without an empty line that the empty name would find.
  for (const std::size_t start : {1025u, 1026u, 1027u, 500u, 1000u, 1022u, 1023u, 1024u})
    expect_after_filler(rows, start);
}

// The names field against a given name, through a TERMCAP entry: taken
// unchanged when it carries the name, otherwise the built entry.
TEST(RetrievalScan, NameMatching) {
  // TERMCAP `names`:am: and no database file.
  const auto in_termcap = [](const std::string &names) {
    tt::Env env = tt::path_env("/nonexistent/termcap");
    env.termcap = names + ":am:";
    return env;
  };
  const tt::Env console = in_termcap("ansi|pc|ANSI console");
  const std::string entry = "ansi|pc|ANSI console:am:";
  const std::string n600(600, 'n');
  tt::expect_lookups({
      {__LINE__, {}, console, "ansi", 1, entry, ""},
      {__LINE__, {}, console, "pc", 1, entry, ""},
      {__LINE__, {}, console, "ANSI console", 1, entry, ""},
      {__LINE__, {}, console, "ans", 0, "ans:co#80:li#24:tc=ans:", ""},
      {__LINE__, {}, console, "ansi2", 0, "ansi2:co#80:li#24:tc=ansi2:", ""},
      {__LINE__, {}, console, "Ansi", 0, "Ansi:co#80:li#24:tc=Ansi:", ""},
      {__LINE__, {}, console, "ANSI", 0, "ANSI:co#80:li#24:tc=ANSI:", ""},
      {__LINE__, {}, console, "console", 0, "console:co#80:li#24:tc=console:", ""},
      {__LINE__, {}, console, "am", 0, "am:co#80:li#24:tc=am:", ""},
      // A given name is never split: compared across the separators.
      {__LINE__, {}, console, "ansi|pc", 1, entry, ""},
      {__LINE__, {}, console, "pc|ANSI console", 1, entry, ""},
      {__LINE__, {}, console, "ansi|p", 0, "ansi|p:co#80:li#24:tc=ansi|p:", ""},
      // A name with ':' is refused before any comparison: no entry carries
      // it, and no field of it is loaded.
      {__LINE__, {}, console, "ANSI console:am", 0, "", ""},
      {__LINE__, {}, in_termcap("x:y"), "x:y", 0, "", ""},
      {__LINE__, {}, in_termcap("x:y"), "x:z", 0, "", ""},
      {__LINE__, {}, in_termcap("|x"), "x", 1, "|x:am:", ""},
      // So is the empty name, also where TERMCAP's names field holds one.
      {__LINE__, {}, console, "", 0, "", ""},
      {__LINE__, {}, in_termcap("|x"), "", 0, "", ""},
      {__LINE__, {}, in_termcap("a||b"), "", 0, "", ""},
      {__LINE__, {}, in_termcap("a|"), "", 0, "", ""},
      {__LINE__, {}, in_termcap(""), "", 0, "", ""},
      {__LINE__, {}, in_termcap("#ansi"), "ansi", 0, "ansi:co#80:li#24:tc=ansi:", ""},
      {__LINE__, {}, in_termcap("#ansi"), "#ansi", 0, "#ansi:co#80:li#24:tc=#ansi:", ""},
      {__LINE__, {}, in_termcap(" ansi"), "ansi", 0, "ansi:co#80:li#24:tc=ansi:", ""},
      {__LINE__, {}, in_termcap(n600), n600, 1, n600 + ":am:", ""},
      {__LINE__, {}, in_termcap(n600), n600.substr(1), 0,
       (n600.substr(1) + ":co#80:li#24:tc=" + n600.substr(1) + ":").substr(0, 1023), ""},
  });
}

TEST(RetrievalScan, NameMatchingInFiles) {
  tt::expect_lookups({
      {__LINE__, db("ansi|pc|ANSI console:ok:\n"), via_x("pc"), "x", 1, "x:ok:", ""},
      {__LINE__, db("a|ANSI console:ok:\n"), via_x("ANSI console"), "x", 1, "x:ok:", ""},
      // Case counts; no prefix, no longer name, no capability.
      {__LINE__, db("Ansi:no:\nANSI:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("ansi2:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("an:no:\nansi:ok:\n"), via_x("ansi"), "x", 1, "x:ok:", ""},
      {__LINE__, db("vt:ansi:\n"), via_x("ansi"), "x", 0, "x:tc=ansi:", ""},
  });
  // Names fields longer than 64 bytes, after an entry and with more of the
  // file behind them: the name, or only its first character, stands in the
  // field's second 64 bytes or past them.
  const auto desc = [](int n) { return std::string(static_cast<size_t>(n), 'Q'); };
  const std::string rest = "#" + desc(200) + "\n";
  tt::expect_lookups({
      {__LINE__, db("a:no:\nq|" + desc(70) + "|pc:ok:\n" + rest), via_x("pc"), "x", 1, "x:ok:", ""},
      {__LINE__, db("a:no:\nq|" + desc(120) + "|pc:ok:\n" + rest), via_x("pc"), "x", 1, "x:ok:",
       ""},
      {__LINE__, db("a:no:\nq|" + desc(59) + "|pc:ok:\n" + rest), via_x("pc"), "x", 1, "x:ok:", ""},
      {__LINE__, db("a:no:\nq|" + desc(70) + "|pd:no:\npc:ok:\n" + rest), via_x("pc"), "x", 1,
       "x:ok:", ""},
      {__LINE__, db("a:no:\nq|" + desc(70) + "p:no:\nq|" + desc(70) + ":no:\npc:ok:\n" + rest),
       via_x("pc"), "x", 1, "x:ok:", ""},
      {__LINE__, db("a:no:\nq|" + desc(70) + "\\\n|pc:ok:\n" + rest), via_x("pc"), "x", 1,
       "x:ok:", ""},
  });
}

}  // namespace
