// The compiled terminfo reader, the translation of strings, and the import
// command on fixture folders of compiled entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support.hpp"
#include "compiled.hpp"
#include "run_tool.hpp"
#include "termcap.h"
#include "terminfo.hpp"
#include "import_entry.hpp"

using namespace std::string_literals;

namespace {

// Strings by index: {{5, "clear"}, ...}; the rest absent.
std::vector<std::optional<std::string>> strings_at(const std::map<int, std::string> &values) {
  std::vector<std::optional<std::string>> out(values.empty() ? 0 : values.rbegin()->first + 1);
  for (const auto &[i, v] : values) out[static_cast<std::size_t>(i)] = v;
  return out;
}

compiled::Spec sample() {
  compiled::Spec s;
  s.names = "sample|smp|a sample: terminal";
  s.flags = {0, 1, 0, 0, 1};  // am, xn
  s.numbers = {80, 8, 24};    // co, it, li
  s.strings = strings_at({{1, "\a"},
                          {5, "\x1b[H\x1b[2J$<50>"},
                          {6, "\x1b[K"},
                          {10, "\x1b[%i%p1%d;%p2%dH"},
                          {35, "\x1b[7m"},
                          {146, "a:b\\c^d\x7f\x80"},
                          {359, "\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m"}});
  return s;
}

// A compiled entry of the given names whose one capability is clear.
void put_clear_only(const tt::TempDir &dir, const std::string &file, const std::string &names) {
  compiled::Spec s = sample();
  s.names = names;
  s.strings = strings_at({{5, "\x1b[H\x1b[J"}});
  dir.write(file, compiled::build(s));
}

tcap::terminfo::Entry parse(const std::string &bytes, std::string *error) {
  tcap::terminfo::Entry e;
  *error = "";
  if (!tcap::terminfo::parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                             &e, error))
    e.names = "<failed>";
  return e;
}

// The import command, as a user runs it; by default no database file
// carries any name yet.
Ran import(std::vector<std::string> args,
           const std::vector<Setting> &env = {{"TERMPATH", "/nonexistent"}, {"TERMCAP", nullptr}},
           const std::string &out_file = "") {
  args.insert(args.begin(), {TCAP_COMMAND, "import"});
  return run_tool(args, out_file, env);
}

// --- The reader

TEST(CompiledReader, ReadsBothMagicsAndTheExtendedSection) {
  for (int magic : {0432, 01036}) {
    compiled::Spec s = sample();
    s.magic = magic;
    s.numbers = {80, 8, 24, -1, -2, magic == 01036 ? 70000 : 300};
    s.extended = {{'b', "AX", 0, ""},
                  {'n', "U8", 1, ""},
                  {'s', "E3", 0, "\x1b[3J"},
                  {'s', "kUP5", 0, "\x1b[1;5A"}};
    std::string error;
    const tcap::terminfo::Entry e = parse(compiled::build(s), &error);
    ASSERT_EQ(error, "") << magic;
    EXPECT_EQ(e.names, "sample|smp|a sample: terminal");
    EXPECT_EQ(e.wide_numbers, magic == 01036);
    EXPECT_EQ(e.flags, (std::vector<signed char>{0, 1, 0, 0, 1}));
    EXPECT_EQ(e.numbers, (std::vector<int>{80, 8, 24, -1, -2, magic == 01036 ? 70000 : 300}));
    ASSERT_EQ(e.strings.size(), 360u);
    EXPECT_TRUE(e.strings[10].present);
    EXPECT_EQ(e.strings[10].value, "\x1b[%i%p1%d;%p2%dH");
    EXPECT_FALSE(e.strings[11].present);
    ASSERT_EQ(e.extended.size(), 4u);
    EXPECT_EQ(e.extended[0].name, "AX");
    EXPECT_EQ(e.extended[1].name, "U8");
    EXPECT_EQ(e.extended[1].number, 1);
    EXPECT_EQ(e.extended[2].name, "E3");
    EXPECT_EQ(e.extended[2].value, "\x1b[3J");
    EXPECT_EQ(e.extended[3].name, "kUP5");
  }
}

// Every cut of a valid file, and damaged counts and offsets, are refused
// with a reason, never read past.  (The sanitizer build and the fuzz target
// see any read out of bounds.)
TEST(CompiledReader, RefusesDamagedFiles) {
  compiled::Spec s = sample();
  s.extended = {{'s', "E3", 0, "\x1b[3J"}};
  const std::string good = compiled::build(s);
  std::string error;
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::string cut = good.substr(0, n);
    parse(cut, &error);
    // A cut exactly at the end of the standard part reads as a file without
    // the extended section.
    if (error.empty()) {
      const std::string standard = compiled::build(sample());
      EXPECT_GE(n, standard.size()) << n;
    }
  }
  struct Case {
    const char *what;
    std::size_t at;     // byte to change
    std::string bytes;  // its new bytes
    const char *error;
  };
  const std::size_t header = 12;
  const std::size_t names = s.names.size() + 1;
  const std::size_t strings_at = header + names + 5 + 1 /* align */ + 6;
  const Case cases[] = {
      {"short", 0, "", "too short for a compiled terminfo header"},
      {"magic", 0, "\x1b\x02", "bad magic number 01033, not a compiled terminfo entry"},
      {"negative", 4, "\xff\xff", "header has a negative count"},
      {"names past the end", 2, "\xff\x7f", "names section runs past the end of the file"},
      {"names without a NUL", header + names - 1, "x", "names section without a NUL"},
      {"offset past the table", strings_at + 2 * 5, "\xff\x7f",
       "string offset past the string table"},
      {"bad offset", strings_at + 2 * 5, "\xfd\xff", "string offset past the string table"},
      {"table past the end", 10, "\xff\x7f", "string table runs past the end of the file"},
  };
  for (const Case &c : cases) {
    std::string bytes = good;
    if (c.bytes.empty())
      bytes = good.substr(0, 11);
    else
      bytes.replace(c.at, c.bytes.size(), c.bytes);
    parse(bytes, &error);
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A string table whose last string has no NUL.
  {
    std::string bytes = good.substr(0, compiled::build(sample()).size());
    bytes.back() = 'x';
    parse(bytes, &error);
    EXPECT_EQ(error, "string without a NUL");
  }
  // Extended counts past the end.
  {
    std::string bytes = good;
    const std::size_t ext =
        compiled::build(sample()).size() + (compiled::build(sample()).size() % 2);
    bytes.replace(ext + 4, 2, "\x10\x00"s);
    parse(bytes, &error);
    EXPECT_EQ(error, "extended string offsets run past the end of the file");
    bytes = good;
    bytes.replace(ext + 8, 2, "\xff\x10"s);
    parse(bytes, &error);
    EXPECT_EQ(error, "extended string table runs past the end of the file");
  }
}

// --- Strings

TEST(Translation, Strings) {
  struct Case {
    std::string terminfo;
    const char *ours;    // nullptr: left out
    const char *reason;  // when left out
  };
  const Case cases[] = {
      // The cursor codes, where the bytes come out the same.
      {"\x1b[%i%p1%d;%p2%dH", "\\E[%i%d;%dH", nullptr},
      {"\x1b&a%p2%dc%p1%dY", "\\E&a%r%dc%dY", nullptr},
      {"\x1b=%p1%' '%+%c%p2%' '%+%c", "\\E=%+ %+ ", nullptr},
      {"\x1b=%p1%{32}%+%c%p2%{32}%+%c", "\\E=%+ %+ ", nullptr},
      {"\x1bY%p2%{31}%+%c%p1%{31}%+%c", "\\EY%r%+^_%+^_", nullptr},
      {"^T%p1%c%p2%c", "\\^T%.%.", nullptr},
      {"\x1b[%p1%02d;%p2%03dH", "\\E[%2;%3H", nullptr},
      {"\x1b[%p1%dX", "\\E[%dX", nullptr},
      {"%p1%{58}%+%c", "0*%+\\072", nullptr},
      {"%p1%{1}%+%{31}%+%c", "0*%+ ", nullptr},
      {"%p1%{1}%-%c", "0*%+\\377", nullptr},
      {"100%%%p1%d", "0*100%%%d", nullptr},
      // Padding: the delay in front.
      {"\x1b[H\x1b[2J$<50>", "50\\E[H\\E[2J", nullptr},
      {"\x1b[H$<5.5*>", "5.5*\\E[H", nullptr},
      {"\x1b[H$<5/>", "5\\E[H", nullptr},
      {"\x1b[?5h$<100/>\x1b[?5l", "100\\E[?5h\\E[?5l", nullptr},
      // A text that begins with what a delay is made of goes behind "0*",
      // a delay of nothing, and loses its padding; keys are read, not sent.
      {"1$<5>", "0*1", nullptr},
      {".5x", "0*.5x", nullptr},
      {"*", "0**", nullptr},
      {"%p1%dX", "0*%dX", nullptr},
      {"%p1%c\x12%p2%' '%+%c", "0*%.^R%+ ", nullptr},
      {"%%%p1%d", "%%%d", nullptr},
      {"$<x>", "$<x>", nullptr},
      // Without %p every '%' is a byte of its own.
      {"a%b%%c", "a%b%%c", nullptr},
      {"\x1b[%i%d;%dR", "\\E[%i%d;%dR", nullptr},
      // Escapes.
      {"\x1b:\\^\x01\x1c\x1f\x7f\x80\xff ", "\\E\\072\\\\\\^^A\\034^_\\177\\200\\377 ", nullptr},
      // No exact translation.
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", nullptr, "conditional (%?)"},
      {"\x1b[%p1%p2%*%dX", nullptr, "arithmetic beyond adding a constant"},
      {"\x1b[%p1%{2}%*%dX", nullptr, "arithmetic beyond adding a constant"},
      {"\x1b[%p1%{1}%+%dX", nullptr, "arithmetic beyond adding a constant"},
      {"\x1b[%p1%{200}%+%c", nullptr, "arithmetic beyond adding a constant"},
      {"\x1b[%p1%d;%p2%d;%p3%dr", nullptr, "three or more parameters"},
      {"\x1b]0;%p1%s\a", nullptr, "string parameter (%s)"},
      {"%p1%l%d", nullptr, "string length (%l)"},
      {"%p1%Pa%ga%d", nullptr, "stack tricks"},
      {"%p1%d%p1%d", nullptr, "parameters in an order our codes cannot follow"},
      {"%p2%d%p2%d", "0*%r%d%r%d", nullptr},
      {"%p1%p2", nullptr, "stack tricks"},
      {"%p1%2d", nullptr, "a number format our codes lack"},
      {"%p1%x", nullptr, "a number format our codes lack"},
      {"%p1%d" + std::string(60, 'x'), nullptr, "longer than the 63 bytes of a cursor motion"},
  };
  EXPECT_EQ(tcap::import::convert_string("1", false).text, "1");
  for (const Case &c : cases) {
    const tcap::import::Converted r = tcap::import::convert_string(c.terminfo);
    if (c.ours != nullptr) {
      EXPECT_TRUE(r.ok) << c.terminfo << ": " << (r.reason ? r.reason : "");
      EXPECT_EQ(r.text, c.ours) << c.terminfo;
    } else {
      EXPECT_FALSE(r.ok) << c.terminfo << " -> " << r.text;
      EXPECT_STREQ(r.reason, c.reason) << c.terminfo;
    }
  }
}

TEST(Translation, ColourStrings) {
  const std::string usual =
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  const std::string sixteen = "\x1b[%?%p1%{8}%<%t%p1%{30}%+%e%p1%'R'%+%;%dm";
  const std::string bgr =
      "\x1b[3%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m";
  struct Case {
    std::string terminfo;
    long colours;
    bool ansi, background;
    const char *ours;  // nullptr: none
    bool palette;
  };
  const Case cases[] = {
      // The usual conditional: the index form from 88 colours up, the same
      // bytes where the entry declares only what one branch covers.
      {usual, 256, true, false, "\\E[38;5;%dm", true},
      {usual, 88, true, false, "\\E[38;5;%dm", true},
      {usual, 8, true, false, "\\E[3%dm", false},
      {usual, 16, true, false, nullptr, false},
      {"\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48:5:%p1%d%;m", 256, true, true,
       "\\E[48\\0725\\072%dm", true},
      // The same conditional as setf/setb: no palette to speak of.
      {usual, 256, false, false, nullptr, false},
      // 16 colours as 30-37 and 90-97: one code cannot give both.
      {sixteen, 16, true, false, nullptr, false},
      {sixteen, 8, true, false, "\\E[3%dm", false},
      // Raw bytes, %2, and a text that begins with the colour's digit.
      {"A%p1%'0'%+%c", 8, false, false, "A%d", false},
      {"A%p1%'0'%+%c", 16, false, false, "A%+0", false},
      {"%?%p1%{0}%=%t%{48}%e%p1%{48}%+%;%c", 16, false, false, "0*%+0", false},
      {"\x1b[%p1%02dm", 64, true, false, "\\E[%2m", false},
      {"%p1%dm", 8, true, false, "0*%dm", false},
      {"\x1b[%p1%d%%m", 8, true, false, "\\E[%d%%m", false},
      // Not a value of the colour alone, or not one code.
      {"\x1b[3%p1%d%?%gD%t;2%;m", 8, true, false, nullptr, false},
      {bgr, 8, false, false, nullptr, false},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m",
       16777216, true, false, nullptr, false},
      {"\x1b[%p1%c", 16, true, false, nullptr, false},  // 4 and 10 are raw bytes tgoto moves
      {"\x1b[3%p1%dm$<5>", 8, true, false, nullptr, false},
      {usual, 0, true, false, nullptr, false},
  };
  for (const Case &c : cases) {
    const tcap::import::Colour r =
        tcap::import::convert_colour(c.terminfo, c.colours, c.ansi, c.background);
    const std::string what = c.terminfo + " Co#" + std::to_string(c.colours);
    if (c.ours == nullptr) {
      EXPECT_FALSE(r.ok) << what << " -> " << r.text;
      continue;
    }
    EXPECT_TRUE(r.ok) << what;
    EXPECT_EQ(r.text, c.ours) << what;
    EXPECT_EQ(r.palette, c.palette) << what;
  }
}

// --- The command on fixture folders

TEST(ImportCommand, WritesAnEntryWithItsComment) {
  tt::TempDir dir;
  dir.write("s/sample", compiled::build(sample()));
  const Ran r = import({"-d", dir.root(), "sample"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# sample, from " + dir.root() +
                "/s/sample\n"
                "# left out, conditional (%?): setaf\n"
                "sample|smp|a sample  terminal:\\\n"
                "\t:am:xn:co#80:it#8:li#24:bl=^G:cl=50\\E[H\\E[2J:ce=\\E[K:cm=\\E[%i%d;%dH:\\\n"
                "\t:so=\\E[7m:ac=a\\072b\\\\c\\^d\\177\\200:\n");
}

TEST(ImportCommand, FindsNamesByLetterOrHexFolder) {
  tt::TempDir dir;
  compiled::Spec s = sample();
  s.names = "Xhex|hex folder";
  dir.write("58/Xhex", compiled::build(s));
  Ran r = import({"-d", dir.root(), "Xhex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nXhex|hex folder:"), std::string::npos) << r.out;
  r = import({"-d", dir.path("none"), "--all"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tcap: no compiled terminfo folder; searched: " + dir.path("none") + "\n");
  r = import({"-d", dir.root(), "nothere", "../s"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tcap: no compiled terminfo entry for 'nothere'; searched: " + dir.root() +
                       "\ntcap: no compiled terminfo entry for '../s'; searched: " + dir.root() +
                       "\n");
}

TEST(ImportCommand, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{}, "import: missing terminal name, --all or --system"},
      {{"--all", "xterm"}, "import: give --all or names, not both"},
      {{"-d"}, "import: -d needs a folder"},
      {{"-x", "xterm"}, "import: unknown option '-x'"},
  };
  for (const auto &c : cases) {
    const Ran r = import(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tcap: "s + c.message + "\nTry 'tcap --help' for more information.\n");
  }
}

// A bad file gets one line naming it; the others are written.
TEST(ImportCommand, BadFilesAreNamedAndPassedOver) {
  tt::TempDir dir;
  dir.write("a/alpha", compiled::build(sample()).substr(0, 40));
  dir.write("b/beta", "\x1a\x01");
  compiled::Spec s = sample();
  s.names = "gamma|good one";
  dir.write("g/gamma", compiled::build(s));
  Ran r = import({"-d", dir.root(), "alpha", "beta", "gamma"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "tcap: " + dir.root() +
                       "/a/alpha: names section runs past the end of the file\n"
                       "tcap: " +
                       dir.root() + "/b/beta: too short for a compiled terminfo header\n");
  EXPECT_NE(r.out.find("\ngamma|good one:"), std::string::npos) << r.out;
  r = import({"-d", dir.root(), "--all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tcap: " + dir.root() +
                       "/a/alpha: names section runs past the end of the file\n"
                       "tcap: " +
                       dir.root() + "/b/beta: too short for a compiled terminfo header\n");
  EXPECT_NE(r.out.find("\ngamma|good one:"), std::string::npos) << r.out;
}

// --all: common terminals first, then by name; the first entry that carries
// a name keeps it; names a lookup cannot carry and empty entries left out.
TEST(ImportCommand, AllInAStableOrderFirstNameWins) {
  tt::TempDir dir;
  put_clear_only(dir, "z/zeta", "zeta|vt100|Zeta");
  put_clear_only(dir, "b/beta", "beta|Beta terminal");
  put_clear_only(dir, "v/vt100", "vt100|vt100-am|DEC VT100");
  put_clear_only(dir, "v/vt100-am", "vt100|vt100-am|DEC VT100");
  put_clear_only(dir, "l/long", "long|" + std::string(64, 'n') + "|Long names");
  put_clear_only(dir, "a/alpha", "alpha|beta|Beta terminal");
  {
    compiled::Spec s = sample();
    s.names = "empty|nothing in it";
    s.flags.clear();
    s.numbers.clear();
    s.strings = strings_at({{359, "%?%p1%t;%;"}});
    dir.write("e/empty", compiled::build(s));
  }
  const Ran r = import({"-d", dir.root(), "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> heads;
  for (std::size_t p = 0; p < r.out.size();) {
    const std::size_t end = r.out.find('\n', p);
    const std::string line = r.out.substr(p, end - p);
    if (!line.empty() && line[0] != '#' && line[0] != '\t') heads.push_back(line);
    p = end + 1;
  }
  EXPECT_EQ(heads,
            (std::vector<std::string>{"vt100|vt100-am|DEC VT100:\\", "alpha|beta|Beta terminal:\\",
                                      "long|Long names:\\", "zeta|Zeta:\\"}));
  EXPECT_NE(r.out.find("# left out, names a lookup cannot carry: " + std::string(64, 'n')),
            std::string::npos);
  EXPECT_NE(r.out.find("# 2 entries passed over, named on standard error: 1 with no capability\n"
                       "# that can be written, 1 whose names are all taken already, 0 with\n"),
            std::string::npos)
      << r.out.substr(0, 1200);
  EXPECT_EQ(r.err, "tcap: " + dir.root() +
                       "/b/beta: passed over: every name of it is taken already\n"
                       "tcap: " + dir.root() +
                       "/e/empty: passed over: no capability of the entry can be written\n");
}

// Debian's /lib/terminfo/r/rxvt names itself rxvt-color only; terminfo
// finds it by its file name, and so does the library after an import.  Its
// status-line string of one digit, padded, is sent whole by tputs.
TEST(ImportCommand, FileNameIsANameAndDigitsAreSentWhole) {
  tt::TempDir dir;
  compiled::Spec s = sample();
  s.names = "rxvt-color|rxvt terminal emulator (X Window System)";
  s.strings = strings_at({{5, "\x1b[H\x1b[2J"}, {47, "1$<10>"}});
  dir.write("r/rxvt", compiled::build(s));
  for (const char *how : {"rxvt", "--all"}) {
    const Ran r = import({"-d", dir.root(), how});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# the name of its file, added to its names: rxvt\n"
                         "# padding dropped, the text begins with a digit, '.' or '*': fsl\n"
                         "rxvt-color|rxvt|rxvt terminal emulator (X Window System):\\\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(":fs=0*1:"), std::string::npos) << r.out;
    const std::string file = dir.write("imported", r.out);
    tt::Env env;
    env.termpath = file;
    const tt::Outcome o = tt::isolated(env, [] {
      char bp[1024], area[1024];
      char *ap = area;
      if (tgetent(bp, "rxvt") != 1) return std::string("not loaded");
      static std::string sent;
      sent.clear();
      ospeed = 13;
      tputs(tgetstr("fs", &ap), 1, [](int c) { sent += static_cast<char>(c); return c; });
      return sent;
    });
    EXPECT_EQ(o.out, "1") << how;
    EXPECT_EQ(o.err, "");
  }
}

// Names that load already from the files after the per-user one: asked
// for, written with a warning; otherwise left out (whole entries with
// --all), unless forced.  What --all writes into ~/.termcap then hides none
// of them.
TEST(ImportCommand, NeverHidesWhatLoadsAlready) {
  tt::TempDir dir;
  put_clear_only(dir, "v/vt100", "vt100|vt100-am|DEC VT100");
  put_clear_only(dir, "v/vt100-am", "vt100|vt100-am|DEC VT100");
  put_clear_only(dir, "s/shipped", "shipped|Shipped terminal");
  put_clear_only(dir, "n/newterm", "newterm|New terminal");
  tt::TempDir elsewhere;
  const std::string system = elsewhere.write("system.termcap",
                                       "vt100|vt100 as shipped:cl=\\E[H\\E[2J:\n"
                                       "shipped|shipped as shipped:cl=\\E[H\\E[2J:\n");
  const std::string home = elsewhere.mkdir("home"), user = home + "/.termcap";
  const std::string path = user + " " + system;
  const std::vector<Setting> env = {
      {"HOME", home.c_str()}, {"TERMPATH", path.c_str()}, {"TERMCAP", nullptr}};
  const std::string hides = " already loads from " + system + "; an entry imported into " +
                            user + " would hide that one\n";

  Ran r = import({"-d", dir.root(), "vt100"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tcap: vt100" + hides);
  EXPECT_NE(r.out.find("\nvt100|vt100-am|DEC VT100:"), std::string::npos) << r.out;
  r = import({"-d", dir.root(), "vt100-am", "newterm"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n# left out, names that load already from the files after the "
                       "per-user one: vt100\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nvt100-am|DEC VT100:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nnewterm|New terminal:"), std::string::npos) << r.out;
  {  // several such names, one blank between them
    tt::TempDir more;
    put_clear_only(more, "t/tri", "tri|vt100|shipped|Tri terminal");
    r = import({"-d", more.root(), "tri"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n# left out, names that load already from the files after the "
                         "per-user one: vt100 shipped\n"),
              std::string::npos)
        << r.out;
  }

  r = import({"-d", dir.root(), "--all"}, env, user);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::ifstream in(user);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find(
                "# 2 names left out that load already from the files searched after the\n"
                "# per-user one, 1 entries left out whole for that (--force writes them):\n"
                "#   " + system + "\n"),
            std::string::npos)
      << written.substr(0, 1500);
  EXPECT_NE(written.find("\nvt100-am|DEC VT100:"), std::string::npos);
  EXPECT_NE(written.find("\nnewterm|New terminal:"), std::string::npos);
  EXPECT_EQ(written.find("shipped|"), std::string::npos);
  for (const char *name : {"vt100", "shipped", "newterm"}) {
    const Ran l = run_tool({TCAP_COMMAND, "-T", name, "longname"}, "", env);
    EXPECT_EQ(l.out, name == "newterm"s ? "New terminal\n" : name + " as shipped\n"s) << name;
  }

  r = import({"-d", dir.root(), "--all", "--force"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nvt100|vt100-am|DEC VT100:"), std::string::npos);
  EXPECT_NE(r.out.find("\nshipped|Shipped terminal:"), std::string::npos);
}

// The 1023-character limit: capabilities go in the documented order, those
// that fit again come back, and the comment names the others.
TEST(ImportCommand, LongEntriesDropInOrder) {
  tt::TempDir dir;
  compiled::Spec s = sample();
  std::map<int, std::string> values = {{5, "\x1b[H\x1b[J"},
                                       {6, "\x1b[K"},
                                       {10, "\x1b[%i%p1%d;%p2%dH"},
                                       {411, "\x1bl"},
                                       {118, "\x1b[i"}};
  for (int k = 0; k < 12; ++k) values[66 + (k < 11 ? k : 0)] = "\x1b[" + std::to_string(k) + "~";
  for (int k = 218; k < 218 + 51; ++k) values[k] = "\x1b[" + std::to_string(k) + ";2~";
  for (int k = 120; k < 140; ++k) values[k] = "\x1b[" + std::to_string(k) + "rare";
  s.strings = strings_at(values);
  dir.write("l/long", compiled::build(s));
  const Ran r = import({"-d", dir.root(), "long"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string joined;
  for (std::size_t p = r.out.find("\nsample"); p < r.out.size(); ++p) {
    if (r.out.compare(p, 2, "\\\n") == 0) {
      ++p;
      continue;
    }
    joined += r.out[p];
  }
  EXPECT_LE(joined.size() - 2, 1023u);  // without the line feeds around it
  // meml goes first, and comes back once the keys have made room.
  EXPECT_EQ(r.out.find("obsolete"), std::string::npos);
  EXPECT_NE(joined.find(":ml=\\El:"), std::string::npos);
  EXPECT_NE(r.out.find("# dropped for the 1023-character limit, printer: mc0 mc5\n"),
            std::string::npos);
  // Keys past F12 go from the last one back.
  EXPECT_NE(r.out.find("# dropped for the 1023-character limit, keys past F12: "),
            std::string::npos);
  EXPECT_NE(r.out.find(" kf63\n"), std::string::npos);
  EXPECT_NE(joined.find(":F3=\\E[218;2~:"), std::string::npos);
  EXPECT_EQ(r.out.find("rare strings"), std::string::npos);
  EXPECT_NE(joined.find(":cl=\\E[H\\E[J:"), std::string::npos);
  EXPECT_NE(joined.find(":cm=\\E[%i%d;%dH:"), std::string::npos);
}

// A flag stays only beside the strings that give it its meaning: those left
// out as untranslatable and those dropped for length take it along.
TEST(ImportCommand, FlagsGoWithTheirStrings) {
  struct Case {
    const char *what;
    std::vector<int> flags;  // by index: hs 9, eslok 16, mc5i 22, ccc 27
    std::map<int, std::string> strings;
    bool long_entry;
    const char *fields;   // the flags that stay, as they open the fields
    const char *comment;  // what the comment says, or ""
  };
  const std::map<int, std::string> status = {{135, "\x1b]0;"}, {47, "\a"}};  // tsl, fsl
  const Case cases[] = {
      {"a status line", {9, 16}, status, false, ":hs:es:co#80:", ""},
      {"no fsl", {9, 16}, {{135, "\x1b]0;"}}, false, ":co#80:",
       "# left out, a flag without its string fs: hs eslok\n"},
      {"initc untranslatable", {27}, {{299, "\x1b]4;%p1%d;rgb:%p2%d/%p3%d/%p4%d\x1b\\"}}, false,
       ":co#80:", "# left out, a flag without its string Ic or Ip: ccc\n"},
      {"printer dropped for length", {22}, {{119, "\x1b[4i"}, {120, "\x1b[5i"}}, true, ":co#80:",
       "# left out, a flag without its string pf: mc5i\n"},
      {"printer kept", {22}, {{119, "\x1b[4i"}, {120, "\x1b[5i"}}, false, ":5i:co#80:", ""},
  };
  for (const Case &c : cases) {
    tt::TempDir dir;
    compiled::Spec s = sample();
    s.flags.assign(30, 0);
    for (const int f : c.flags) s.flags[static_cast<std::size_t>(f)] = 1;
    std::map<int, std::string> values = c.strings;
    values[5] = "\x1b[H\x1b[J";
    if (c.long_entry)
      for (int k = 218; k < 218 + 50; ++k) values[k] = "\x1b[" + std::to_string(k) + ";2~......";
    s.strings = strings_at(values);
    dir.write("s/sample", compiled::build(s));
    const Ran r = import({"-d", dir.root(), "sample"});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find(std::string("\t") + c.fields), std::string::npos)
        << c.what << "\n" << r.out;
    if (c.comment[0] != '\0')
      EXPECT_NE(r.out.find(c.comment), std::string::npos) << c.what << "\n" << r.out;
    else
      EXPECT_EQ(r.out.find("a flag without"), std::string::npos) << c.what << "\n" << r.out;
  }
}

}  // namespace
