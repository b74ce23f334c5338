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

constexpr char too_long[] = "Termcap entry too long\n";
constexpr char bad_entry[] = "Bad termcap entry\n";
constexpr char loop[] = "Infinite tc= loop\n";

// A database line that makes any scan of its file say so on standard error.
std::string tripwire() { return "#" + std::string(1100, 'w') + "\n"; }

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
  struct Case {
    std::string termcap;
    int result;
    std::string entry;
    std::string err;  // besides the tripwire's
    bool searched;
  };
  const Case cases[] = {
      {"x:tc=ansi:", 1, "x:bs:", "", true},
      {"x:am:tc=ansi:", 1, "x:am:bs:", "", true},
      {"x:tc=ansi", 1, "x:bs:", "", true},
      {"x:tc=ansi::", 1, "x:bs:", "", true},       // the whole field goes
      {"x:tc=ansi:j", 1, "x:bs:", "", true},       // "j" is too short for a field
      {"x:tc=ansi:jk", 1, "x:tc=ansi:jk", "", false},  // "jk" is not
      {"x:tc#ansi:", 1, "x:bs:", "", true},        // the third character is not examined
      {"x:tcXansi:", 1, "x:bs:", "", true},
      {"x:tcansi:", 0, "x:tcansi:", "", true},     // names "nsi"
      {"x:tc=ans", 0, "x:tc=ans", "", true},
      // Not the last field, or not "tc".
      {"x:tc=ansi:am:", 1, "x:tc=ansi:am:", "", false},
      {"x:TC=ansi:", 1, "x:TC=ansi:", "", false},
      {"x:Tc=ansi:", 1, "x:Tc=ansi:", "", false},
      {"x:tC=ansi:", 1, "x:tC=ansi:", "", false},
      {"x: tc=ansi:", 1, "x: tc=ansi:", "", false},
      {"x:am:", 1, "x:am:", "", false},
      {"x:am", 1, "x:am", "", false},
      // The empty name.
      {"x:tc=:", 1, "x:empty:", "", true},
      {"x:tc=", 1, "x:empty:", "", true},
      {"x:tc:", 1, "x:empty:", "", true},
      {"x:tc", 1, "x:empty:", "", true},
      {"x:am:tc", 1, "x:am:empty:", "", true},
      // Bad entries: no ':' at or before the third-to-last character.
      {"x:", 0, "x:", bad_entry, false},
      {"x::", 0, "x::", bad_entry, false},
      {"x:y", 0, "x:y", bad_entry, false},
      {"x", 0, "x", bad_entry, false},
      {"x:ab", 1, "x:ab", "", false},
  };
  tt::TempDir dir;
  const std::string db = dir.write("db", tripwire() + "ansi|A:bs:\n|e:empty:\n");
  for (const Case &c : cases) {
    SCOPED_TRACE("TERMCAP '" + c.termcap + "'");
    tt::Env env = tt::path_env(db);
    env.termcap = c.termcap;
    const tt::Loaded l = tt::load(env, "x");
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, (c.searched ? too_long : "") + c.err);
  }
}

TEST(RetrievalTc, BadFoundEntries) {
  struct Case {
    std::string db;
    const char *name;
    int result;
    std::string err;
  };
  const Case cases[] = {
      {"ansi:\n", "ansi", 0, bad_entry},
      {"ansi::\n", "ansi", 0, bad_entry},
      {"abc:x\n", "abc", 0, bad_entry},
      {"ab\n", "ab", 0, bad_entry},
      {"a:\n", "a", 0, bad_entry},
      {"ansi:am:\n", "ansi", 1, ""},
      {"ansi:am\n", "ansi", 1, ""},
      // Bad at the end of a chain: every level fails.
      {"ansi:a:tc=b:\nb:b:tc=c:\nc:\n", "ansi", 0, bad_entry},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.db);
    tt::TempDir dir;
    const tt::Loaded l = tt::load(tt::path_env(dir.write("db", c.db)), c.name);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.err, c.err);
    if (c.result == 0) {
      EXPECT_EQ(l.entry, std::string(c.name) + ":co#80:li#24:tc=" + c.name + ":");
    }
  }
}

// tc= names of up to 63 characters resolve; a longer one fails like a name
// that is not found, and is never looked up cut short.
TEST(RetrievalTc, ReferenceNamesUpTo63Characters) {
  tt::TempDir dir;
  const std::string n63 = "abcdefghijklmnopqrstuvwxyz-" + std::string(36, 'n');
  const std::string n64 = n63 + "p", n65 = n64 + "q";
  ASSERT_EQ(n63.size(), 63u);
  const std::string db = dir.write(
      "db",
      n63 + ":short:\n" + n64 + ":long:\n" + "a|" + n65 + ":longer:\n" +
      "via63:v:tc=" + n63 + ":\n" + "via64:v:tc=" + n64 + ":\n" +
      "rxvt-unicode-256color|rxvt with 256 colours:c256:tc=rxvt-unicode:\n"
      "rxvt-unicode:bs:\n");
  struct Case {
    std::string termcap;  // looked up as x
    int result;
    std::string entry;
  };
  const Case cases[] = {
      {"x:tc=" + n63 + ":", 1, "x:short:"},
      {"x:tc=" + n64 + ":", 0, "x:tc=" + n64 + ":"},
      {"x:tc=" + n65, 0, "x:tc=" + n65},
      {"x:tc=via63:", 1, "x:v:short:"},
      {"x:tc=via64:", 0, "x:tc=via64:"},
      {"x:tc=rxvt-unicode-256color:", 1, "x:c256:bs:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.termcap);
    tt::Env env = tt::path_env(db);
    env.termcap = c.termcap;
    const tt::Loaded l = tt::load(env, "x");
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, "");
  }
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
  tt::TempDir dir;
  // p: 32 entries; q: 33; s: one entry naming itself; a and b name each other.
  const std::string db = dir.write(
      "db", chain("p", 32) + chain("q", 33) + "s:s:tc=s:\na:a:tc=b:\nb:b:tc=a:\n");
  struct Case {
    std::optional<std::string> termcap;
    const char *name;
    int result;
    std::string entry;
    std::string err;
  };
  const Case cases[] = {
      // The built entry's own reference is the first lookup.
      {std::nullopt, "p0", 1, "p0:co#80:li#24:" + chain_fields("p", 0, 32), ""},
      {std::nullopt, "q0", 0, "q0:co#80:li#24:tc=q0:", loop},
      {std::nullopt, "q1", 1, "q1:co#80:li#24:" + chain_fields("q", 1, 33), ""},
      // A TERMCAP entry's reference is the first of the 32.
      {"x:tc=p0:", "x", 1, "x:" + chain_fields("p", 0, 32), ""},
      {"x:tc=q1:", "x", 1, "x:" + chain_fields("q", 1, 33), ""},
      {"x:tc=q0:", "x", 0, "x:tc=q0:", loop},
      {std::nullopt, "s", 0, "s:co#80:li#24:tc=s:", loop},
      {std::nullopt, "a", 0, "a:co#80:li#24:tc=a:", loop},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.termcap.value_or(c.name));
    tt::Env env = tt::path_env(db);
    env.termcap = c.termcap;
    const tt::Loaded l = tt::load(env, c.name);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.entry, c.entry);
    EXPECT_EQ(l.err, c.err);
  }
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
  struct Case {
    const char *what;
    std::string db;
    std::string entry;
    std::string err;
  };
  const std::string r1007 = fields(1007);
  const std::string r1008 = fields(1008);
  const std::string r1019 = fields(1019);
  const std::string mid = fields(600, ':');
  const std::string huge = fields(1000);
  const Case cases[] = {
      {"1023", "big:" + r1007 + "\n", "big:co#80:li#24:" + r1007, ""},
      {"1024", "big:" + r1008 + "\n", "big:co#80:li#24:" + r1008.substr(0, 1007), too_long},
      {"found entry of 1023", "big:" + r1019 + "\n", "big:co#80:li#24:" + r1019.substr(0, 1007),
       too_long},
      // Cut once inside the lookup, then again when joined to the caller's.
      {"cut at two levels", "big:" + mid + "tc=huge:\nhuge:" + huge + "\n",
       "big:co#80:li#24:" + (mid + huge).substr(0, 1007), std::string(too_long) + too_long},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tt::TempDir dir;
    const tt::Guarded g = tt::load_guarded(tt::path_env(dir.write("db", c.db)), "big");
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.entry(), c.entry);
    EXPECT_EQ(g.err, c.err);
    // The NUL right after the text, and nothing written past the buffer.
    EXPECT_EQ(g.raw.find('\0'), c.entry.size());
    EXPECT_TRUE(g.untouched_from(1024));
  }
}

// After a failure the caller's buffer holds what tgetent first put there,
// and not one byte more has been written to it.
TEST(RetrievalTc, FailureLeavesTheCallersBufferAsWritten) {
  struct Case {
    const char *what;
    std::optional<std::string> termcap;
    const char *name;
  };
  const Case cases[] = {
      {"not found at the end of a chain", std::nullopt, "r0"},
      {"bad entry at the end of a chain", std::nullopt, "t0"},
      {"too many lookups", std::nullopt, "q0"},
      {"TERMCAP entry, too many lookups", "x:am:tc=q0:", "x"},
      {"TERMCAP entry, bad", "x:", "x"},
  };
  tt::TempDir dir;
  const std::string db = dir.write(
      "db", chain("q", 33) + chain("r", 3, "missing") + chain("t", 3, "bad") + "bad:\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tt::Env env = tt::path_env(db);
    env.termcap = c.termcap;
    const tt::Guarded g = tt::load_guarded(env, c.name);
    EXPECT_EQ(g.result, 0);
    const std::string first =
        c.termcap ? *c.termcap : std::string(c.name) + ":co#80:li#24:tc=" + c.name + ":";
    EXPECT_EQ(g.entry(), first);
    EXPECT_TRUE(g.untouched_from(first.size() + 1));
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
