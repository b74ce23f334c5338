// Terminal output: cursor motions from tgoto and padded strings from tputs,
// with the BC, UP, PC and ospeed that a program sets.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "termcap.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Restores the four data items to their values at load after every test.
class Output : public testing::Test {
 protected:
  void TearDown() override {
    BC = nullptr;
    UP = nullptr;
    PC = 0;
    ospeed = 0;
  }
};

// ---------------------------------------------------------------------------------
// tgoto

// BC and UP texts (the header declares them char *).
char bc_empty[] = "";
char bc_text[] = "BC";
char up_text[] = "UP";
char up_vt[] = "\x1b[A";
char eleven[] = "ABCDEFGHIJK";
char twelve[] = "ABCDEFGHIJKL";
char six[] = "ABCDEF";
char five[] = "GHIJK";
char one[] = "U";
char two[] = "UV";
char three[] = "UVW";

const std::string oops = "OOPS";

struct GotoCase {
  int line;
  std::string format;
  int col, row;
  char *bc, *up;
  std::string want;  // every byte of the result; "OOPS" for a failure
};

// Formats and results at the size limits: 63 characters in tgotobuf, 11
// appended.
const std::string a60(60, 'a');
const std::string a62(62, 'a');
const std::string a63(63, 'a');
const std::string a64(64, 'a');
const std::string pct_a60 = "%." + a60;
const std::string pct3_21 = [] {
  std::string s;
  for (int i = 0; i < 21; ++i) s += "%3";
  return s;
}();

const GotoCase goto_cases[] = {
    // Worked example: ESC [ %i %d ; %d H at column 10, line 5.
    {__LINE__, "\x1b[%i%d;%dH", 10, 5, nullptr, nullptr, "\x1b[6;11H"s},
    {__LINE__, "", 3, 7, nullptr, nullptr, ""s},
    {__LINE__, "no codes", 3, 7, nullptr, nullptr, "no codes"s},
    // "%%" leaves the line current.
    {__LINE__, "%%%d", 3, 7, nullptr, nullptr, "%7"s},
    {__LINE__, "%i%i%d,%d", 1, 2, nullptr, nullptr, "4,3"s},
    {__LINE__, "%i%d%i%d", 1, 2, nullptr, nullptr, "33"s},
    // Line, column, line again; "%r" makes the column current wherever it is.
    {__LINE__, "%d,%d,%d", 1, 2, nullptr, nullptr, "2,1,2"s},
    {__LINE__, "%d,%d,%r%d", 1, 2, nullptr, nullptr, "2,1,1"s},
    {__LINE__, "%r%d,%d", 1, 2, nullptr, nullptr, "1,2"s},
    {__LINE__, "%r%d%r%d", 1, 2, nullptr, nullptr, "11"s},
    {__LINE__, "%d%r%d", 1, 2, nullptr, nullptr, "21"s},
    {__LINE__, "%r%r%d", 1, 2, nullptr, nullptr, "1"s},
    // %d: as many digits as the value needs, up to three; digits are the
    // low eight bits of each part OR '0'.
    {__LINE__, "%d", 0, 0, nullptr, nullptr, "0"s},
    {__LINE__, "%d", 0, 9, nullptr, nullptr, "9"s},
    {__LINE__, "%d", 0, 10, nullptr, nullptr, "10"s},
    {__LINE__, "%d", 0, 99, nullptr, nullptr, "99"s},
    {__LINE__, "%d", 0, 100, nullptr, nullptr, "100"s},
    {__LINE__, "%d", 0, 999, nullptr, nullptr, "999"s},
    // From 1000 up, every digit: a screen may be that wide.
    {__LINE__, "%d", 0, 1000, nullptr, nullptr, "1000"s},
    {__LINE__, "%d", 0, 12345, nullptr, nullptr, "12345"s},
    {__LINE__, "%d", 0, INT_MAX, nullptr, nullptr, "2147483647"s},
    {__LINE__, "\x1b[%i%d;%dH", 1049, 9, nullptr, nullptr, "\x1b[10;1050H"s},
    {__LINE__, "%d", 0, -1, nullptr, nullptr, "\xff"s},
    {__LINE__, "%d", 0, -10, nullptr, nullptr, "0"s},
    {__LINE__, "%i%d", 0, INT_MAX, nullptr, nullptr, "\xf8"s},
    {__LINE__, "%3", 0, 1000, nullptr, nullptr, ":00"s},
    {__LINE__, "%2", 0, 1000, nullptr, nullptr, "t0"s},
    {__LINE__, "%2%2", 7, 42, nullptr, nullptr, "4207"s},
    {__LINE__, "%2", 0, 123, nullptr, nullptr, "<3"s},
    {__LINE__, "%2", 0, -1, nullptr, nullptr, "0\xff"s},
    {__LINE__, "%3%3", 42, 7, nullptr, nullptr, "007042"s},
    {__LINE__, "%3", 0, 999, nullptr, nullptr, "999"s},
    // The reduction of %3 changes only the bytes, not the coordinate.
    {__LINE__, "%3%d%3", 5, 1234, nullptr, nullptr, "<345<34"s},
    // %. and %+: one raw byte.
    {__LINE__, "%.%.", 65, 66, nullptr, nullptr, "BA"s},
    {__LINE__, "%+ %+ ", 33, 1, nullptr, nullptr, "!A"s},
    {__LINE__, "%+%d", 0, 3, nullptr, nullptr, "(d"s},  // '%' adds 37
    {__LINE__, "%+\xff", 0, 66, nullptr, nullptr, "A"s},
    {__LINE__, "%+\x80", 0, 200, nullptr, nullptr, "H"s},
    {__LINE__, "%+\xff", 0, 1, nullptr, one, "\x01U"s},  // 1 - 1 is 0
    {__LINE__, "%+!%d%d", 2, 1, nullptr, nullptr, "\"21"s},
    // The raw-byte rule: 0, 4 and 10 become 1, 5 and 11, and BC or UP is
    // sent after the whole result, in the order of the values.
    {__LINE__, "%.%.", 0, 10, nullptr, up_text, "\x0b\x01UP\b"s},
    {__LINE__, "%.%.", 0, 10, nullptr, nullptr, "\n\x01\b"s},
    {__LINE__, "%.%.", 4, 65, bc_empty, nullptr, "A\x05"s},
    {__LINE__, "%.%.", 10, 65, bc_text, nullptr, "A\x0b" "BC"s},
    {__LINE__, "%.%.xyz", 4, 10, bc_text, up_text, "\x0b\x05xyzUPBC"s},
    {__LINE__, "%r%.%.", 0, 4, bc_text, up_text, "\x01\x05" "BCUP"s},
    {__LINE__, "%.%.%.", 0, 4, nullptr, up_vt, "\x05\x01\x05\x1b[A\b\x1b[A"s},
    {__LINE__, "%i%.", 0, 9, nullptr, one, "\x0bU"s},
    {__LINE__, "%+ ", 0, -32, nullptr, nullptr, "\0"s},
    {__LINE__, "%+ ", 0, -28, nullptr, one, "\x05U"s},
    {__LINE__, "%r%+ ", -22, 0, nullptr, nullptr, "\x0b\b"s},
    // ... but only for the whole value, never for its low byte.
    {__LINE__, "%.%.", 256, 260, bc_text, up_text, "\x04\0"s},
    {__LINE__, "%.%.", 65, 0, nullptr, nullptr, "\0A"s},
    // The additions change only the bytes sent, not the coordinates.
    {__LINE__, "%.%d%d", 7, 4, nullptr, one, "\x05" "74U"s},
    // Anything that is not a code fails, the end of the format included.
    {__LINE__, "%", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "ab%", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%d%0", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%1", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%>", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%B", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%n", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%D", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%+", 0, 0, nullptr, nullptr, oops},
    {__LINE__, "%d%+", 0, 0, nullptr, nullptr, oops},
    // Size limits: 63 characters in all, 11 of them appended.
    {__LINE__, a63, 0, 0, nullptr, nullptr, a63},
    {__LINE__, a64, 0, 0, nullptr, nullptr, oops},
    {__LINE__, a62 + "%d", 0, 0, nullptr, nullptr, a62 + "0"},
    {__LINE__, a62 + "%d", 0, 10, nullptr, nullptr, oops},
    {__LINE__, std::string(53, 'a') + "%d", 0, INT_MAX, nullptr, nullptr, std::string(53, 'a') + "2147483647"},
    {__LINE__, std::string(54, 'a') + "%d", 0, INT_MAX, nullptr, nullptr, oops},
    {__LINE__, a60 + "%d", 0, 1000, nullptr, nullptr, oops},
    {__LINE__, std::string(59, 'a') + "%d", 0, 1000, nullptr, nullptr, std::string(59, 'a') + "1000"},
    {__LINE__, pct3_21, 0, 0, nullptr, nullptr, std::string(63, '0')},
    {__LINE__, pct3_21 + "%d", 0, 0, nullptr, nullptr, oops},
    {__LINE__, pct_a60, 0, 0, nullptr, two, "\x01" + a60 + "UV"},
    {__LINE__, pct_a60, 0, 0, nullptr, three, oops},
    {__LINE__, "%.", 0, 0, nullptr, eleven, "\x01" "ABCDEFGHIJK"s},
    {__LINE__, "%.", 0, 0, nullptr, twelve, oops},
    {__LINE__, "%.%.", 0, 0, five, six, "\x01\x01" "ABCDEFGHIJK"s},
    {__LINE__, "%.%.", 0, 0, twelve + 6, six, oops},
};

TEST_F(Output, TgotoExpandsFormats) {
  for (const GotoCase &c : goto_cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.format);
    BC = c.bc;
    UP = c.up;
    const char *got = tgoto(c.format.c_str(), c.col, c.row);
    ASSERT_NE(got, nullptr);
    if (c.want == oops) {
      EXPECT_STREQ(got, "OOPS");
      continue;
    }
    // The result may hold NUL bytes: read exactly the expected bytes and
    // the NUL after them, which stays inside the 64-byte result buffer.
    ASSERT_STRNE(got, "OOPS");
    ASSERT_LT(c.want.size(), 64u);
    EXPECT_EQ(std::string(got, c.want.size() + 1), c.want + '\0');
  }
}

TEST_F(Output, TgotoNullFormatFails) {
  EXPECT_STREQ(tgoto(nullptr, 1, 2), "OOPS");
}

// Each call starts afresh: nothing appended by one call reaches the next.
TEST_F(Output, TgotoForgetsTheLastCall) {
  UP = up_text;
  EXPECT_STREQ(tgoto("%.%.", 65, 4), "\x05" "AUP");
  EXPECT_STREQ(tgoto("%d", 65, 4), "4");
  UP = twelve;
  EXPECT_STREQ(tgoto("%.", 0, 0), "OOPS");
  UP = nullptr;
  EXPECT_STREQ(tgoto("ab%d", 0, 7), "ab7");
}

// ---------------------------------------------------------------------------------
// tputs

std::vector<int> sent;  // every int the output function received, in order
int record(int c) {
  sent.push_back(c);
  return c;
}

// The ints that a string's bytes arrive as, followed by n pad characters.
std::vector<int> ints(std::string_view bytes, int pads = 0, int pad = 0) {
  std::vector<int> v;
  for (char b : bytes) v.push_back(static_cast<signed char>(b));
  v.insert(v.end(), pads, pad);
  return v;
}

struct PutsCase {
  int line;
  const char *str;
  int affcnt;
  short speed;
  std::string_view text;  // the bytes sent before the padding
  int pads;               // NUL pad characters after them
};

constexpr PutsCase puts_cases[] = {
    // Worked example: 3.5 ms per line, 4 lines, 9600 baud.
    {__LINE__, "3.5*\x1bK", 4, 13, "\x1bK"sv, 14},
    {__LINE__, "", 1, 13, ""sv, 0},
    {__LINE__, "50", 1, 13, ""sv, 50},
    {__LINE__, "\x1b[H", 1, 13, "\x1b[H"sv, 0},
    // Tenths: only the first digit after '.' counts; '.' and '*' are
    // always part of the delay.
    {__LINE__, ".5X", 1, 13, "X"sv, 1},
    {__LINE__, ".4X", 1, 13, "X"sv, 0},
    {__LINE__, "2.5X", 1, 14, "X"sv, 5},
    {__LINE__, "2.57X", 1, 14, "X"sv, 5},
    {__LINE__, "2.X", 1, 14, "X"sv, 4},
    {__LINE__, ".xyz", 1, 13, "xyz"sv, 0},
    {__LINE__, "*abc", 3, 13, "abc"sv, 0},
    {__LINE__, "5.", 1, 13, ""sv, 5},
    {__LINE__, "5*", 3, 13, ""sv, 15},
    {__LINE__, "5*5", 3, 13, "5"sv, 15},
    {__LINE__, "5.5.5", 1, 13, ".5"sv, 6},
    {__LINE__, "1.5*X", 3, 14, "X"sv, 9},
    // The number of lines counts only behind '*'; none or fewer give none.
    {__LINE__, "10X", 7, 13, "X"sv, 10},
    {__LINE__, "10*X", 2, 13, "X"sv, 20},
    {__LINE__, "10*X", 0, 13, "X"sv, 0},
    {__LINE__, "10*X", -3, 13, "X"sv, 0},
    // Speeds out of range give no padding.
    {__LINE__, "10X", 1, 0, "X"sv, 0},
    {__LINE__, "10X", 1, 15, "X"sv, 0},
    // Longer than any character time: an entry read past the table's end
    // would give a pad character, or a division by zero.
    {__LINE__, "3277X", 1, 15, "X"sv, 0},
    {__LINE__, "10X", 1, -1, "X"sv, 0},
    {__LINE__, "10X", 1, SHRT_MIN, "X"sv, 0},
    {__LINE__, "10X", 1, SHRT_MAX, "X"sv, 0},
    // Every speed: 1000 ms rounded to the nearest character time.
    {__LINE__, "1000", 1, 1, ""sv, 5},
    {__LINE__, "1000", 1, 2, ""sv, 8},
    {__LINE__, "1000", 1, 3, ""sv, 11},
    {__LINE__, "1000", 1, 4, ""sv, 13},
    {__LINE__, "1000", 1, 5, ""sv, 15},
    {__LINE__, "1000", 1, 6, ""sv, 20},
    {__LINE__, "1000", 1, 7, ""sv, 30},
    {__LINE__, "1000", 1, 8, ""sv, 60},
    {__LINE__, "1000", 1, 9, ""sv, 120},
    {__LINE__, "1000", 1, 10, ""sv, 182},
    {__LINE__, "1000", 1, 11, ""sv, 244},
    {__LINE__, "1000", 1, 12, ""sv, 500},
    {__LINE__, "1000", 1, 13, ""sv, 1000},
    {__LINE__, "1000", 1, 14, ""sv, 2000},
    // Rounding at the half: 743 tenths per character at 134.5 baud.
    {__LINE__, "37.1X", 1, 4, "X"sv, 0},
    {__LINE__, "37.2X", 1, 4, "X"sv, 1},
    {__LINE__, "111.4X", 1, 4, "X"sv, 1},
    {__LINE__, "111.5X", 1, 4, "X"sv, 2},
    {__LINE__, "20X", 1, 9, "X"sv, 2},
};

TEST_F(Output, TputsSendsStringThenPadding) {
  for (const PutsCase &c : puts_cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.str);
    ospeed = c.speed;
    sent.clear();
    tputs(c.str, c.affcnt, record);
    EXPECT_EQ(sent, ints(c.text, c.pads));
  }
}

TEST_F(Output, TputsSendsBytesAsSignedChars) {
  ospeed = 13;
  sent.clear();
  tputs("1\x80\xff\x7f" "a", 1, record);
  EXPECT_EQ(sent, (std::vector<int>{-128, -1, 127, 'a', 0}));

  PC = '\xff';
  sent.clear();
  tputs(".3\x01", 1, record);  // (3 + 5) / 10: no pad character
  tputs("1.5\x01", 1, record);
  EXPECT_EQ(sent, (std::vector<int>{1, 1, -1, -1}));

  PC = 'x';
  sent.clear();
  tputs("2", 1, record);
  EXPECT_EQ(sent, (std::vector<int>{'x', 'x'}));
}

TEST_F(Output, TputsWithoutStringOrFunctionDoesNothing) {
  ospeed = 13;
  sent.clear();
  tputs(nullptr, 1, record);
  EXPECT_TRUE(sent.empty());
  tputs("50abc", 1, nullptr);  // must simply return
}

// Delays beyond the range of int are held at INT_MAX: 2147483647 tenths at
// 75 baud (1333 tenths per character) is 1611015 pad characters.
long long pad_count = 0;
long long other_count = 0;
int count_pads(int c) {
  ++(c == '#' ? pad_count : other_count);
  return c;
}

TEST_F(Output, TputsHoldsHugeDelaysAtIntMax) {
  struct Case {
    int line;
    std::string str;
    int affcnt;
    long long pads;
  };
  const Case cases[] = {
      {__LINE__, "214748364.7", 1, 1611015},   // exactly INT_MAX tenths
      {__LINE__, "214748364.8", 1, 1611015},   // one more
      {__LINE__, "214748365", 1, 1611015},     // too big once made tenths
      {__LINE__, std::string(100, '9'), 1, 1611015},
      {__LINE__, "2147483*", 1000, 1611015},   // too big once multiplied
      {__LINE__, "2147483*", INT_MAX, 1611015},
      {__LINE__, "2147483*", -1000, 0},
      {__LINE__, "2147483*", INT_MIN, 0},
      {__LINE__, std::string(100, '9') + "*", INT_MIN, 0},
      {__LINE__, std::string(100, '9') + ".9*", -1, 0},
  };
  PC = '#';
  ospeed = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    pad_count = other_count = 0;
    tputs((c.str + "ab").c_str(), c.affcnt, count_pads);
    EXPECT_EQ(other_count, 2);
    EXPECT_EQ(pad_count, c.pads);
  }
}

}  // namespace
