// The worst inputs a caller, its environment or a database file can hand
// the library, each with the clean result it must give.  Every case runs in
// a child process, so a crash or a sanitizer report fails that case alone
// (through the child's exit status), and standard error is compared byte for
// byte.
#include <gtest/gtest.h>
#include <limits.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"
#include "termcap.h"

namespace {

using tt::bad_entry;
using tt::too_long;

// Reserves the full length up front, so that building inputs of 100,000 and more characters does
// not keep reallocating. With n 0 the result is empty.
std::string repeat(std::string_view s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

// The entry buffer with canaries on both sides.
struct GuardedEntry {
  // The three arrays are char only, so they follow each other without padding, and a write of up
  // to 32 bytes past either end of bp lands in a canary.
  char before[32];
  char bp[1024];
  char after[32];
  // Fills bp as well as the canaries. A fresh bp therefore holds no NUL, and a tgetent that leaves
  // it unwritten or unterminated is caught by intact().
  GuardedEntry() { memset(this, 0x5a, sizeof *this); }
  // One index serves both canaries because they have the same size. The search for a NUL matters
  // to load(), which reads bp as a C string afterwards and would run on without one.
  bool intact() const {
    for (size_t i = 0; i < sizeof before; ++i)
      if (before[i] != 0x5a || after[i] != 0x5a) return false;
    return memchr(bp, '\0', sizeof bp) != nullptr;
  }
};

// "result|entry", or a note that the buffer was overrun.
std::string load(const char *name) {
  static GuardedEntry g;  // lives on while queries follow
  // The name is passed on untouched, null included, because one case relies on that.
  const int r = tgetent(g.bp, name);
  if (!g.intact()) return "buffer overrun";
  return std::to_string(r) + "|" + g.bp;
}

// Every call of the output function: the first characters, then the count.
std::string sent;
// Counts each call, while sent keeps only the first 16 characters; the largest case makes
// 429,496,730 calls, too many to store.
long long calls = 0;
int record(int c) {
  if (sent.size() < 16) sent += static_cast<char>(c);
  ++calls;
  return c;
}
// Runs one tputs and returns what record() saw. "50X" at speed 13 has a delay of 500 tenths, and
// (500 + 5) / 10 gives 50 pads, so the result is X, fifteen P and "|51".
std::string puts_with(const char *s, int affcnt, short speed, char pad = 'P') {
  ospeed = speed;
  PC = pad;
  // Cleared on each call, so a case may call this several times and join the results.
  sent.clear();
  calls = 0;
  tputs(s, affcnt, record);
  return sent + "|" + std::to_string(calls);
}

// Turns a null result into visible text, since a std::string must not be built from a null
// pointer. It also copies the bytes, which tgoto's results need: the next tgoto call writes over
// the same buffer.
std::string bytes(const char *s) { return s == nullptr ? "(null)" : std::string(s); }

// For failure messages only; the comparison itself uses the full strings.
std::string abbreviated(const std::string &s) {
  if (s.size() <= 200) return s;
  return s.substr(0, 200) + "... (" + std::to_string(s.size()) + " bytes)";
}

// One row of the table: call runs in the child under env, and its return value must equal out
// while standard error must equal err.
struct Case {
  std::string label;
  tt::Env env;
  std::function<std::string()> call;
  std::string out;
  std::string err;
};

TEST(Hostile, EveryInputGivesItsCleanResult) {
  tt::TempDir dir;
  // The doubled backslash puts a backslash and an E into the file; tgetstr later returns that pair
  // as the single escape character \033.
  const std::string entry_text = "ansi|pc|ansi console:am:bs:co#80:cm=\\E[%i%d;%dH:";
  const std::string db = dir.write("db", entry_text + "\n");
  const std::string missing = dir.path("missing");
  const std::string folder = dir.mkdir("folder");
  const std::string empty = dir.write("empty", "");
  // 4096 bytes are four times 1024, and the case expects four messages; the 10 MB file below is
  // 10,240 times 1024 and expects 10,240.
  const std::string nuls = dir.write("nuls", std::string(4096, '\0'));
  const std::string huge = dir.write("huge", std::string(10 << 20, 'a'));
  std::string junk;
  // A fixed seed and wrapping unsigned arithmetic make the junk the same on every run, so a
  // failure can be repeated.
  unsigned state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>(state >> 16);
    // Line feeds come only from the counter below, and a backslash could join a line to the next
    // one, which would swallow the entry after the junk.
    if (c == '\n' || c == '\\') c = '#';
    // Each line is 99 junk characters and a line feed. 65,536 bytes make 655 such lines and 36
    // characters left over.
    junk += i % 100 == 99 ? '\n' : c;
  }
  const std::string tripwire_db = dir.write("tripwire", tt::tripwire());
  // The first line feed ends the unfinished last junk line, so that the entry starts a line of its
  // own.
  const std::string junk_file = dir.write("junk", junk + "\n" + entry_text + "\n");
  // Everything that an empty name could match: a blank line, whose
  // expansion fails with a message, and names fields holding an empty name.
  const std::string empty_names = dir.write("empty_names", "\n\n|e:am:co#80:\na||b:am:\na|:am:\n");
  // The name asked for, then the console size, then the entry's own fields. That is why co#80
  // appears twice: the first is the size, the second comes from the file.
  const std::string found = "1|ansi:co#80:li#24:am:bs:co#80:cm=\\E[%i%d;%dH:";
  // A failed lookup still leaves text in the buffer: the name, the size and a tc reference to the
  // name.
  const std::string not_found = "0|ansi:co#80:li#24:tc=ansi:";

  const std::string long_name(10000, 'n');
  // "ansi:" and 40,000 times "am:" are 120,005 characters, cut to exactly 100,000. The name
  // matches, so the case expects the first 1023 characters, which with the NUL fill the buffer.
  const std::string long_termcap = ("ansi:" + repeat("am:", 40000)).substr(0, 100000);
  // 30 + 1 + 969 names make 1,000, with db as number 31; the next string moves it to number 32. No
  // file m exists in the directory, so only the position of db decides the result.
  const std::string names_31st = repeat("m ", 30) + "db " + repeat("m ", 969);
  const std::string names_32nd = repeat("m ", 31) + "db " + repeat("m ", 968);
  // Far longer than the 11 characters tgoto has room for in its step-back text.
  const std::string long_bc(1000, 'b');
  const std::string long_up(1000, 'u');

  auto path = [](const std::string &p) { return tt::path_env(p); };
  // Sets the working directory to the one holding the test files, so that the relative names db
  // and m are looked up there.
  auto in_dir = [&](tt::Env e) {
    e.cwd = dir.root();
    return e;
  };
  auto with_termcap = [](std::string termcap, std::optional<std::string> termpath) {
    tt::Env e;
    e.termcap = std::move(termcap);
    e.termpath = std::move(termpath);
    return e;
  };
  auto with_home = [&](std::string home) {
    tt::Env e;
    e.home = std::move(home);
    e.cwd = folder;  // holds no .termcap
    return e;
  };
  // Builds a call that loads the ansi entry and then runs the queries in the same process. The
  // inner lambda copies `then`, because it is run long after this parameter is gone.
  auto after_load = [](std::function<std::string()> then) {
    return [then] {
      // The load is a statement of its own: within a single sum the compiler could run the queries
      // before it.
      std::string r = load("ansi") + "|";
      return r + then();
    };
  };

  // The closures refer to strings and lambdas of this function, so the table must be used before
  // it returns, as the loop below does.
  const std::vector<Case> cases = {
      // Database files.
      {"missing file", path(missing), [] { return load("ansi"); }, not_found, ""},
      {"folder as database file", path(folder), [] { return load("ansi"); }, not_found, ""},
      {"folder, then the real file", path(folder + " " + db), [] { return load("ansi"); }, found, ""},
      {"empty file", path(empty), [] { return load("ansi"); }, not_found, ""},
      {"file of NUL bytes", path(nuls), [] { return load("ansi"); }, not_found, repeat(too_long, 4)},
      {"10 MB without a line feed", path(huge), [] { return load("ansi"); }, not_found,
       repeat(too_long, 10240)},
      {"binary junk, then the entry", path(junk_file), [] { return load("ansi"); }, found, ""},

      // Environment.
      {"TERMPATH of 1,000 names, file 31st", in_dir(path(names_31st)), [] { return load("ansi"); },
       found, ""},
      {"TERMPATH of 1,000 names, file 32nd", in_dir(path(names_32nd)), [] { return load("ansi"); },
       not_found, ""},
      {"TERMPATH of 100,000 characters, one name", in_dir(path("db" + std::string(99998, 'x'))),
       [] { return load("ansi"); }, not_found, ""},
      {"TERMPATH of 100,000 characters, file first", in_dir(path("db;" + std::string(99997, 'x'))),
       [] { return load("ansi"); }, found, ""},
      // The per-user file is left out whole; the system database stays.
      {"HOME of 10,000 characters", with_home("/" + std::string(9999, 'h')),
       [] { return load("vt100").substr(0, 20); }, "1|vt100:co#80:li#24:", ""},
      {"TERMCAP entry of 100,000 characters", with_termcap(long_termcap, missing),
       [] { return load("ansi"); }, "1|" + long_termcap.substr(0, 1023), too_long},
      {"TERMCAP entry of 100,000 characters for another name", with_termcap(std::string(100000, 'x'), db),
       [] { return load("ansi"); }, found, ""},
      {"TERMCAP file names of 100,000 characters", with_termcap("/" + std::string(99999, 'f'), db),
       [] { return load("ansi"); }, not_found, ""},

      // Terminal and capability names.
      {"terminal name of 10,000 characters", path(db), [&] { return load(long_name.c_str()); },
       "0|" + long_name.substr(0, 1023), ""},
      {"TERMCAP entry named by 10,000 characters", with_termcap(long_name + ":am:", db),
       [&] { return load(long_name.c_str()); }, "0|" + long_name.substr(0, 1023),
       std::string(too_long) + bad_entry},
      {"terminal name holding '|'", path(db), [] { return load("ansi|pc"); },
       "1|ansi|pc:co#80:li#24:am:bs:co#80:cm=\\E[%i%d;%dH:", ""},
      // A name with ':' loads nothing, opens no file (the tripwire stays
      // silent) and hands none of its fields to the queries.
      {"terminal name holding ':'", path(tripwire_db + " " + db), [] {
         char area[64], *ap = area;
         // The name is itself a well-formed entry, so a library that copied it into the buffer
         // could answer am and cm from it. The result and the empty buffer give "0|", then come 0,
         // (null) and -1.
         std::string r = load("ansi:am:cm=\\E[%i%d;%dH") + "|";
         r += std::to_string(tgetflag("am")) + bytes(tgetstr("cm", &ap));
         return r + std::to_string(tgetnum("co"));
       },
       "0||0(null)-1", ""},
      {"terminal name holding ':', TERMCAP entry of it", with_termcap("x:am:co#80:", db), [] {
         std::string r = load("x:am") + "|";
         return r + std::to_string(tgetflag("am")) + std::to_string(tgetnum("co"));
       },
       "0||0-1", ""},
      {"terminal name of a lone ':'", path(tripwire_db), [] { return load(":"); }, "0|", ""},
      // The empty name (TERM=) alike, whatever the files and TERMCAP hold,
      // also after an entry was loaded into the same buffer.
      {"empty terminal name", path(tripwire_db + " " + empty_names + " " + nuls), [] {
         std::string r = load("");
         return r + std::to_string(tgetflag("am")) + std::to_string(tgetnum("co"));
       },
       "0|0-1", ""},
      {"empty terminal name, TERMCAP entry of it", with_termcap("|x:am:co#80:", tripwire_db), [] {
         std::string r = load("x") + "|";
         // The second load must undo the first: the buffer becomes empty, and am and co, present a
         // moment ago, now answer 0 and -1.
         r += load("");
         return r + std::to_string(tgetflag("am")) + std::to_string(tgetnum("co"));
       },
       "1||x:am:co#80:|0|0-1", ""},
      {"capability names of 10,000 characters", path(db), after_load([] {
         char area[1024], *ap = area;
         // Only the first two characters of a capability name count, so these 10,000 characters
         // still find co and cm, while zz finds nothing.
         const std::string co = "co" + std::string(9998, 'x');
         const std::string cm = "cm" + std::string(9998, 'x');
         const std::string zz(10000, 'z');
         std::string r = std::to_string(tgetnum(co.c_str())) + "|";
         r += bytes(tgetstr(cm.c_str(), &ap)) + "|";
         r += std::to_string(tgetnum(zz.c_str()));
         r += std::to_string(tgetflag(zz.c_str()));
         return r + bytes(tgetstr(zz.c_str(), &ap));
       }),
       found + "|80|\033[%i%d;%dH|-10(null)", ""},
      {"capability names holding '|' or ':'", path(db), after_load([] {
         char area[1024], *ap = area;
         // Each name takes in a separator. ":c" and "m:" do occur in the loaded text, across the
         // edge of a field, so a plain substring search would wrongly find them.
         std::string r = std::to_string(tgetflag("i|"));
         r += std::to_string(tgetflag("|p"));
         r += std::to_string(tgetnum(":c"));
         r += std::to_string(tgetflag("m:"));
         return r + bytes(tgetstr("c:", &ap));
       }),
       found + "|00-10(null)", ""},

      // Cursor addressing.
      {"tgoto format of 10,000 characters", {}, [] {
         // Three ways to overflow the 63 usable bytes: ordinary characters, numbers and literal
         // percent signs, each with its own check in tgoto.
         const std::string plain(10000, 'x'), codes = repeat("%d", 5000), percents = repeat("%%", 5000);
         std::string r = bytes(tgoto(plain.c_str(), 1, 2));
         r += bytes(tgoto(codes.c_str(), 1, 2));
         return r + bytes(tgoto(percents.c_str(), 1, 2));
       },
       "OOPSOOPSOOPS", ""},
      {"tgoto result of 63 and 64 bytes", {}, [] {
         // 63 characters and the NUL fill the 64-byte buffer exactly; the 64th character finds no
         // room and the whole expansion fails.
         const std::string fits(63, 'x'), over(64, 'x');
         std::string r = bytes(tgoto(fits.c_str(), 1, 2)) + "|";
         return r + bytes(tgoto(over.c_str(), 1, 2));
       },
       std::string(63, 'x') + "|OOPS", ""},
      {"BC and UP of 1,000 characters", {}, [&] {
         BC = const_cast<char *>(long_bc.c_str());
         UP = const_cast<char *>(long_up.c_str());
         std::string r = bytes(tgoto("%r%.", 0, 5));
         r += bytes(tgoto("%.", 7, 0)) + "|";
         // Numbers in digits never need BC or UP, and the raw bytes 66 and 65 are no hazard, so
         // the long texts do no harm here.
         r += bytes(tgoto("%d;%d", 3, 4)) + "|";
         return r + bytes(tgoto("%.%.", 65, 66));
       },
       "OOPSOOPS|4;3|BA", ""},

      // Padded output: a delay of 100 digits saturates at INT_MAX tenths,
      // and lines affected INT_MAX keep it there: (INT_MAX + m / 2) / m pads,
      // 1,073,742 at ospeed 1 (m 2000) and 429,496,729 at ospeed 14 (m 5),
      // the most that any input can ask for (about a second of calls).
      {"tputs delay of 100 digits, INT_MAX lines, no speed", {},
       [] { return puts_with((std::string(100, '9') + "*X").c_str(), INT_MAX, 0); }, "X|1", ""},
      {"tputs delay of 100 digits, INT_MAX lines, ospeed 1", {},
       [] { return puts_with((std::string(100, '9') + "*X").c_str(), INT_MAX, 1); },
       "XPPPPPPPPPPPPPPP|1073743", ""},
      {"tputs delay of 100 digits, INT_MAX lines, ospeed 14", {},
       [] { return puts_with((std::string(100, '9') + "*X").c_str(), INT_MAX, 14); },
       "XPPPPPPPPPPPPPPP|429496730", ""},
      {"tputs delay of 100 digits, INT_MIN lines", {},
       [] { return puts_with((std::string(100, '9') + "*X").c_str(), INT_MIN, 14); }, "X|1", ""},
      {"tputs with ospeed negative and above 14", {}, [] {
         std::string r;
         // The first four speeds lie outside 1 to 14 and send the text without pads; 13 comes last
         // to show that padding still works after them.
         for (short speed : {-1, SHRT_MIN, 15, SHRT_MAX, 13}) r += puts_with("50X", 1, speed);
         return r;
       },
       "X|1X|1X|1X|1XPPPPPPPPPPPPPPP|51", ""},

      // Null pointers a caller could plausibly pass.
      {"queries before any tgetent", {}, [] {
         char area[16], *ap = area;
         std::string r = std::to_string(tgetnum("co"));
         r += std::to_string(tgetflag("am"));
         r += bytes(tgetstr("cm", &ap));
         return r + (ap == area ? "" : "moved");
       },
       "-10(null)", ""},
      {"null entry buffer", path(db), [] {
         // Calls tgetent directly, as load() always passes a buffer. The queries still answer from
         // the entry: 80 and 1 after the result 1.
         std::string r = std::to_string(tgetent(nullptr, "ansi")) + "|";
         r += std::to_string(tgetnum("co"));
         return r + std::to_string(tgetflag("am"));
       },
       "1|801", ""},
      {"null terminal name", path(db), [] {
         std::string r = load(nullptr) + "|";
         r += std::to_string(tgetnum("co"));
         return r + std::to_string(tgetflag("am"));
       },
       "0||-10", ""},
      {"null capability name and area", path(db), after_load([] {
         char *nowhere = nullptr;
         char area[16], *ap = area;
         std::string r = std::to_string(tgetnum(nullptr));
         r += std::to_string(tgetflag(nullptr));
         r += bytes(tgetstr(nullptr, &ap));
         // cm exists in the entry, so the null results here and on the next line come from the
         // missing area alone: first no pointer to it, then a pointer that is null.
         r += bytes(tgetstr("cm", nullptr));
         r += bytes(tgetstr("cm", &nowhere));
         return r + (ap == area ? "" : "moved");
       }),
       found + "|-10(null)(null)(null)", ""},
      {"null tgoto format", {}, [] { return bytes(tgoto(nullptr, 1, 2)); }, "OOPS", ""},
      {"null BC and UP", {}, [] {
         BC = nullptr;
         UP = nullptr;
         std::string r = bytes(tgoto("%r%.%.", 4, 5)) + "|";
         return r + bytes(tgoto("%.%.", 0, 10));
       },
       "\x05\x05\b|\n\x01\b", ""},
      {"null string and output function for tputs", {}, [] {
         tputs("50X", 1, nullptr);
         return puts_with(nullptr, 1, 13);
       },
       "|0", ""},
  };

  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const tt::Outcome o = tt::isolated(c.env, c.call);
    EXPECT_EQ(o.status, 0);
    // Compares inside EXPECT_TRUE rather than with EXPECT_EQ, which would print both strings whole
    // on a failure.
    EXPECT_TRUE(o.out == c.out) << "out: " << abbreviated(o.out) << "\nwant: " << abbreviated(c.out);
    EXPECT_TRUE(o.err == c.err) << "err: " << abbreviated(o.err) << "\nwant: " << abbreviated(c.err);
  }
}

}  // namespace
