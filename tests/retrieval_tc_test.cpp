// tc= expansion: what counts as a reference, the bound of 32 nested
// lookups, the joined entry's length, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "termcap.h"

namespace {

using tt::bad_entry;
using tt::loop;
using tt::too_long;
using tt::tripwire;

// The folder's one database file.
tt::Files db(std::string text) { return {{"db", std::move(text)}}; }

// TERMPATH the database file, and TERMCAP `termcap` (unset: nullopt).
tt::Env termcap(std::optional<std::string> termcap) {
  tt::Env env = tt::path_env("db");
  env.termcap = std::move(termcap);
  return env;
}

// Fields f0:f1:... of exactly len characters.
std::string fields(std::size_t len, char last = 'z') {
  std::string s;
  for (int i = 0; s.size() < len; ++i) s += "f" + std::to_string(i) + ":";
  s.resize(len);
  if (len > 0) s.back() = last;
  return s;
}

TEST(RetrievalTc, ConsoleSizeComesFirst) {
  struct Case {
    int cols, lines;
    std::string entry;
    int co, li;
  };
  const Case cases[] = {
      {80, 25, "ansi:co#80:li#25:bs:co#80:", 80, 25},
      {132, 43, "ansi:co#132:li#43:bs:co#80:", 132, 43},
  };
  tt::TempDir dir;
  const std::string db = dir.write("db", "ansi|A:bs:co#80:\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.lines));
    const tt::Outcome o = tt::isolated(
        tt::path_env(db),
        [] {
          char bp[1024];
          const int r = tgetent(bp, "ansi");
          return std::to_string(r) + "|" + bp + "|" + std::to_string(tgetnum("co")) + "|" +
                 std::to_string(tgetnum("li"));
        },
        c.cols, c.lines);
    EXPECT_EQ(o.out, "1|" + c.entry + "|" + std::to_string(c.co) + "|" + std::to_string(c.li));
    EXPECT_EQ(o.err, "");
  }
}

// Each TERMCAP entry is looked up under the name x; the database starts
// with a tripwire, so standard error also tells whether it was searched.
TEST(RetrievalTc, WhatCountsAsAReference) {
  const tt::Files d = db(tripwire() + "ansi|A:bs:\n|e:empty:\n");
  const std::string searched = too_long;
  tt::expect_lookups({
      {__LINE__, d, termcap("x:tc=ansi:"), "x", 1, "x:bs:", searched},
      {__LINE__, d, termcap("x:am:tc=ansi:"), "x", 1, "x:am:bs:", searched},
      {__LINE__, d, termcap("x:tc=ansi"), "x", 1, "x:bs:", searched},
      // The whole field goes; "j" is too short for a field, "jk" is not.
      {__LINE__, d, termcap("x:tc=ansi::"), "x", 1, "x:bs:", searched},
      {__LINE__, d, termcap("x:tc=ansi:j"), "x", 1, "x:bs:", searched},
      {__LINE__, d, termcap("x:tc=ansi:jk"), "x", 1, "x:tc=ansi:jk", ""},
      // The third character is not examined: "tcansi" names "nsi".
      {__LINE__, d, termcap("x:tc#ansi:"), "x", 1, "x:bs:", searched},
      {__LINE__, d, termcap("x:tcXansi:"), "x", 1, "x:bs:", searched},
      {__LINE__, d, termcap("x:tcansi:"), "x", 0, "x:tcansi:", searched},
      {__LINE__, d, termcap("x:tc=ans"), "x", 0, "x:tc=ans", searched},
      // Not the last field, or not "tc".
      {__LINE__, d, termcap("x:tc=ansi:am:"), "x", 1, "x:tc=ansi:am:", ""},
      {__LINE__, d, termcap("x:TC=ansi:"), "x", 1, "x:TC=ansi:", ""},
      {__LINE__, d, termcap("x:Tc=ansi:"), "x", 1, "x:Tc=ansi:", ""},
      {__LINE__, d, termcap("x:tC=ansi:"), "x", 1, "x:tC=ansi:", ""},
      {__LINE__, d, termcap("x: tc=ansi:"), "x", 1, "x: tc=ansi:", ""},
      {__LINE__, d, termcap("x:am:"), "x", 1, "x:am:", ""},
      {__LINE__, d, termcap("x:am"), "x", 1, "x:am", ""},
      // The empty name.
      {__LINE__, d, termcap("x:tc=:"), "x", 1, "x:empty:", searched},
      {__LINE__, d, termcap("x:tc="), "x", 1, "x:empty:", searched},
      {__LINE__, d, termcap("x:tc:"), "x", 1, "x:empty:", searched},
      {__LINE__, d, termcap("x:tc"), "x", 1, "x:empty:", searched},
      {__LINE__, d, termcap("x:am:tc"), "x", 1, "x:am:empty:", searched},
      // Bad entries: no ':' at or before the third-to-last character.
      {__LINE__, d, termcap("x:"), "x", 0, "x:", bad_entry},
      {__LINE__, d, termcap("x::"), "x", 0, "x::", bad_entry},
      {__LINE__, d, termcap("x:y"), "x", 0, "x:y", bad_entry},
      {__LINE__, d, termcap("x"), "x", 0, "x", bad_entry},
      {__LINE__, d, termcap("x:ab"), "x", 1, "x:ab", ""},
  });
}

TEST(RetrievalTc, BadFoundEntries) {
  const tt::Env env = tt::path_env("db");
  tt::expect_lookups({
      {__LINE__, db("ansi:\n"), env, "ansi", 0, "ansi:co#80:li#24:tc=ansi:", bad_entry},
      {__LINE__, db("ansi::\n"), env, "ansi", 0, "ansi:co#80:li#24:tc=ansi:", bad_entry},
      {__LINE__, db("abc:x\n"), env, "abc", 0, "abc:co#80:li#24:tc=abc:", bad_entry},
      {__LINE__, db("ab\n"), env, "ab", 0, "ab:co#80:li#24:tc=ab:", bad_entry},
      {__LINE__, db("a:\n"), env, "a", 0, "a:co#80:li#24:tc=a:", bad_entry},
      {__LINE__, db("ansi:am:\n"), env, "ansi", 1, "ansi:co#80:li#24:am:", ""},
      {__LINE__, db("ansi:am\n"), env, "ansi", 1, "ansi:co#80:li#24:am", ""},
      // Bad at the end of a chain: every level fails.
      {__LINE__, db("ansi:a:tc=b:\nb:b:tc=c:\nc:\n"), env, "ansi", 0,
       "ansi:co#80:li#24:tc=ansi:", bad_entry},
  });
}

// tc= names of up to 63 characters resolve; a longer one fails like a name
// that is not found, and is never looked up cut short.
TEST(RetrievalTc, ReferenceNamesUpTo63Characters) {
  const std::string n63 = "abcdefghijklmnopqrstuvwxyz-" + std::string(36, 'n');
  const std::string n64 = n63 + "p", n65 = n64 + "q";
  ASSERT_EQ(n63.size(), 63u);
  const tt::Files d = db(n63 + ":short:\n" + n64 + ":long:\n" + "a|" + n65 + ":longer:\n" +
                         "via63:v:tc=" + n63 + ":\n" + "via64:v:tc=" + n64 + ":\n" +
                         "rxvt-unicode-256color|rxvt with 256 colours:c256:tc=rxvt-unicode:\n"
                         "rxvt-unicode:bs:\n");
  tt::expect_lookups({
      {__LINE__, d, termcap("x:tc=" + n63 + ":"), "x", 1, "x:short:", ""},
      {__LINE__, d, termcap("x:tc=" + n64 + ":"), "x", 0, "x:tc=" + n64 + ":", ""},
      {__LINE__, d, termcap("x:tc=" + n65), "x", 0, "x:tc=" + n65, ""},
      {__LINE__, d, termcap("x:tc=via63:"), "x", 1, "x:v:short:", ""},
      {__LINE__, d, termcap("x:tc=via64:"), "x", 0, "x:tc=via64:", ""},
      {__LINE__, d, termcap("x:tc=rxvt-unicode-256color:"), "x", 1, "x:c256:bs:", ""},
  });
}

// Chains written far end first, so that every lookup reads the file from
// its start past entries it does not want.
std::string chain(const std::string &prefix, int entries, const std::string &end = "") {
  std::string db;
  for (int i = entries - 1; i >= 0; --i) {
    const std::string me = prefix + std::to_string(i);
    db += me + ":" + me + "=" + std::to_string(i) + ":";
    if (i + 1 < entries) {
      db += "tc=" + prefix + std::to_string(i + 1) + ":";
    } else if (!end.empty()) {
      db += "tc=" + end + ":";
    }
    db += "\n";
  }
  return db;
}

std::string chain_fields(const std::string &prefix, int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += prefix + std::to_string(i) + "=" + std::to_string(i) + ":";
  return s;
}

TEST(RetrievalTc, AtMost32NestedLookups) {
  // p: 32 entries; q: 33; s: one entry naming itself; a and b name each other.
  const tt::Files d =
      db(chain("p", 32) + chain("q", 33) + "s:s:tc=s:\na:a:tc=b:\nb:b:tc=a:\n");
  const tt::Env unset = termcap(std::nullopt);
  tt::expect_lookups({
      // The built entry's own reference is the first lookup.
      {__LINE__, d, unset, "p0", 1, "p0:co#80:li#24:" + chain_fields("p", 0, 32), ""},
      {__LINE__, d, unset, "q0", 0, "q0:co#80:li#24:tc=q0:", loop},
      {__LINE__, d, unset, "q1", 1, "q1:co#80:li#24:" + chain_fields("q", 1, 33), ""},
      // A TERMCAP entry's reference is the first of the 32.
      {__LINE__, d, termcap("x:tc=p0:"), "x", 1, "x:" + chain_fields("p", 0, 32), ""},
      {__LINE__, d, termcap("x:tc=q1:"), "x", 1, "x:" + chain_fields("q", 1, 33), ""},
      {__LINE__, d, termcap("x:tc=q0:"), "x", 0, "x:tc=q0:", loop},
      {__LINE__, d, unset, "s", 0, "s:co#80:li#24:tc=s:", loop},
      {__LINE__, d, unset, "a", 0, "a:co#80:li#24:tc=a:", loop},
  });
}

// Whatever way a call fails, the next one starts from a clean state.
TEST(RetrievalTc, FailuresLeaveNoStateBehind) {
  tt::TempDir dir;
  const std::string db = dir.write(
      "db", chain("p", 32) + chain("q", 33) + chain("r", 20, "missing") + chain("t", 20, "bad") +
                "bad:\n");
  std::string err;
  EXPECT_EQ(tt::load_each(tt::path_env(db), {"q0", "p0", "r0", "p0", "t0", "p0", "q0", "q0", "p0"},
                          &err),
            "010101001");
  EXPECT_EQ(err, std::string(loop) + bad_entry + loop + loop);
}

// The joined entry holds at most 1023 characters.  The built entry's part
// before the reference, big:co#80:li#24:, is 16 characters.
TEST(RetrievalTc, JoinedEntryIsCutAt1023) {
  const std::string r1007 = fields(1007);
  const std::string r1008 = fields(1008);
  const std::string r1019 = fields(1019);
  const std::string mid = fields(600, ':');
  const std::string huge = fields(1000);
  const tt::Env env = tt::path_env("db");
  // The NUL right after the text, and nothing written past the buffer: the
  // rows check both.
  tt::expect_lookups({
      // 1023 and 1024 characters joined; a found entry of 1023.
      {__LINE__, db("big:" + r1007 + "\n"), env, "big", 1, "big:co#80:li#24:" + r1007, ""},
      {__LINE__, db("big:" + r1008 + "\n"), env, "big", 1,
       "big:co#80:li#24:" + r1008.substr(0, 1007), too_long},
      {__LINE__, db("big:" + r1019 + "\n"), env, "big", 1,
       "big:co#80:li#24:" + r1019.substr(0, 1007), too_long},
      // Cut once inside the lookup, then again when joined to the caller's.
      {__LINE__, db("big:" + mid + "tc=huge:\nhuge:" + huge + "\n"), env, "big", 1,
       "big:co#80:li#24:" + (mid + huge).substr(0, 1007), std::string(too_long) + too_long},
  });
}

// After a failure the caller's buffer holds what tgetent first put there,
// and not one byte more has been written to it.
TEST(RetrievalTc, FailureLeavesTheCallersBufferAsWritten) {
  const tt::Files d =
      db(chain("q", 33) + chain("r", 3, "missing") + chain("t", 3, "bad") + "bad:\n");
  const tt::Env unset = termcap(std::nullopt);
  const std::vector<tt::Lookup> rows = {
      // Not found, or a bad entry, at the end of a chain; too many lookups.
      {__LINE__, d, unset, "r0", 0, "r0:co#80:li#24:tc=r0:", ""},
      {__LINE__, d, unset, "t0", 0, "t0:co#80:li#24:tc=t0:", bad_entry},
      {__LINE__, d, unset, "q0", 0, "q0:co#80:li#24:tc=q0:", loop},
      // A TERMCAP entry: too many lookups, bad.
      {__LINE__, d, termcap("x:am:tc=q0:"), "x", 0, "x:am:tc=q0:", loop},
      {__LINE__, d, termcap("x:"), "x", 0, "x:", bad_entry},
  };
  for (const tt::Lookup &row : rows) {
    // Not one byte written after the first text's NUL.
    const tt::Guarded g = tt::expect_lookup(row);
    EXPECT_TRUE(g.untouched_from(row.entry.size() + 1)) << "line " << row.line;
  }
}

// With the descriptor limit set so that exactly one more file can be open,
// chains through several files still resolve: no file stays open while a
// reference is looked up.
TEST(RetrievalTc, OneDatabaseFileOpenAtATime) {
  tt::TempDir dir;
  const std::string db1 = dir.write("db1", "ansi:a:tc=b:\n" + chain("p", 32));
  const std::string db2 = dir.write("db2", "b:b:tc=c:\n");
  const std::string db3 = dir.write("db3", "c:c:\n");
  const tt::Outcome o = tt::isolated(tt::path_env(db1 + " " + db2 + " " + db3), [] {
    const int lowest = dup(0);
    close(lowest);
    const rlimit one_more{static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
    if (setrlimit(RLIMIT_NOFILE, &one_more) != 0) return std::string("setrlimit");
    char bp[1024];
    std::string s = std::to_string(tgetent(bp, "ansi")) + "|" + bp + "|";
    s += std::to_string(tgetent(bp, "p0"));
    return s;
  });
  EXPECT_EQ(o.out, "1|ansi:co#80:li#24:a:b:c:|1");
}

}  // namespace
