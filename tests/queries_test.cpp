// Capability queries: tgetnum, tgetflag and tgetstr read the entry in the
// buffer that the last tgetent was given.  Most tests load a trivial entry
// from TERMCAP into the fixture's buffer and then write each case's entry
// text straight into that buffer, so any text, even one without a ':', can
// be put in front of the queries.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <string_view>

#include "support.hpp"
#include "termcap.h"

using namespace std::string_view_literals;

namespace {

// Bytes written after the entry's NUL.  A query that read past the end of
// its entry would find fields here (co#99, ab, st=ZZ) or decode the 'Z's.
constexpr std::string_view past_end = "ZZ:co#99:ab:st=ZZ:"sv;

constexpr unsigned char area_fill = 0xAB;  // untouched bytes of the area

class Queries : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(load(entry_, "x:am:", "x"), 1);
    ASSERT_STREQ(entry_, "x:am:");
  }

  // tgetent(bp, name) with TERMCAP holding `text`, which is then used as it
  // stands; TERMCAP is restored afterwards.
  static int load(char *bp, const char *text, const char *name) {
    const char *old = getenv("TERMCAP");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TERMCAP", text, 1);
    const int loaded = tgetent(bp, name);
    if (saved) {
      setenv("TERMCAP", saved->c_str(), 1);
    } else {
      unsetenv("TERMCAP");
    }
    return loaded;
  }

  // Makes `text` the current entry, with visible bytes after its NUL.
  void use(std::string_view text) {
    ASSERT_LT(text.size(), sizeof entry_ - 1);
    memcpy(entry_, text.data(), text.size());
    entry_[text.size()] = '\0';
    for (size_t i = text.size() + 1; i < sizeof entry_ - 1; ++i)
      entry_[i] = past_end[(i - text.size() - 1) % past_end.size()];
    entry_[sizeof entry_ - 1] = '\0';
    memcpy(before_, entry_, sizeof entry_);
  }

  // The queries only read: the whole buffer is as use() left it.
  void expect_entry_unchanged() const {
    EXPECT_EQ(memcmp(before_, entry_, sizeof entry_), 0) << "a query wrote into the entry";
  }

  // tgetstr into a fresh area: the decoded bytes (NUL included) and the
  // area's advance; nullopt when tgetstr answers null, after checking that
  // neither the pointer nor the storage moved.
  std::optional<std::string> decode(const char *id) {
    memset(area_, area_fill, sizeof area_);
    char *ap = area_;
    const char *got = tgetstr(id, &ap);
    if (got == nullptr) {
      EXPECT_EQ(ap, area_) << "area advanced for an absent string";
      EXPECT_EQ(area_[0], static_cast<char>(area_fill)) << "area written for an absent string";
      return std::nullopt;
    }
    EXPECT_EQ(got, area_) << "string not at the start of the area";
    const size_t used = static_cast<size_t>(ap - area_);
    if (used == 0 || used >= sizeof area_) {
      ADD_FAILURE() << "area advanced by " << ap - area_;
      return std::nullopt;
    }
    EXPECT_EQ(area_[used - 1], '\0') << "no NUL before the area's new position";
    EXPECT_EQ(area_[used], static_cast<char>(area_fill)) << "byte written past the NUL";
    return std::string(area_, used - 1);
  }

  char entry_[1024] = {};
  char before_[1024] = {};
  char area_[1100] = {};
};

// ---------------------------------------------------------------------------------
// Which field answers

struct FieldCase {
  int line;
  const char *entry;
  const char *id;
  int num;          // tgetnum
  int flag;         // tgetflag
  const char *str;  // tgetstr, null for absent
};

constexpr FieldCase field_cases[] = {
    // The first definition wins.
    {__LINE__, "ansi:co#80:li#25:co#132:", "co", 80, 0, nullptr},
    {__LINE__, "ansi:co#80:li#25:co#132:", "li", 25, 0, nullptr},
    {__LINE__, "x:st=a:st=b:", "st", -1, 0, "a"},
    // Fields of other types, and longer names, are passed over.
    {__LINE__, "x:co=5:co#7:", "co", 7, 0, "5"},
    {__LINE__, "x:co:co#7:", "co", 7, 1, nullptr},
    {__LINE__, "x:col#9:co#7:", "co", 7, 0, nullptr},
    {__LINE__, "x:cox:co=s:", "co", -1, 0, "s"},
    {__LINE__, "x:ab#1:ab:", "ab", 1, 1, nullptr},
    {__LINE__, "x:abx:", "ab", -1, 0, nullptr},
    {__LINE__, "x:st#5:st=a:", "st", 5, 0, "a"},
    // A cancel field hides what follows it, of every type; behind a
    // definition it changes nothing for that definition's type.
    {__LINE__, "x:co@:co#7:co:co=s:", "co", -1, 0, nullptr},
    {__LINE__, "x:co#7:co@:", "co", 7, 0, nullptr},
    {__LINE__, "x:co#5:co@:co:", "co", 5, 0, nullptr},
    {__LINE__, "x:ab:ab@:", "ab", -1, 1, nullptr},
    {__LINE__, "x:st@:st=a:", "st", -1, 0, nullptr},
    {__LINE__, "x:st=s:co@:", "st", -1, 0, "s"},
    // The last field needs no ':'.
    {__LINE__, "x:ab", "ab", -1, 1, nullptr},
    {__LINE__, "x:co#7", "co", 7, 0, nullptr},
    {__LINE__, "x:st=ab", "st", -1, 0, "ab"},
    {__LINE__, "x:co@", "co", -1, 0, nullptr},
    {__LINE__, "x:c", "co", -1, 0, nullptr},
    {__LINE__, "x:", "co", -1, 0, nullptr},
    // The names field is never a capability.
    {__LINE__, "ab:cd:", "ab", -1, 0, nullptr},
    {__LINE__, "ab:cd:", "cd", -1, 1, nullptr},
    {__LINE__, "x|co#9:co#7:", "co", 7, 0, nullptr},
    {__LINE__, "co#9|st=a", "co", -1, 0, nullptr},
    {__LINE__, "co#9|st=a", "st", -1, 0, nullptr},
    {__LINE__, "", "co", -1, 0, nullptr},
    // The field after an empty field, or after a one-character field equal
    // to the name's first character, is never examined.
    {__LINE__, "x::co#7:", "co", -1, 0, nullptr},
    {__LINE__, "x::st=a:", "st", -1, 0, nullptr},
    {__LINE__, "x::ab:", "ab", -1, 0, nullptr},
    {__LINE__, "x::ab:ab:", "ab", -1, 1, nullptr},
    {__LINE__, "x::li#3:co#7:", "co", 7, 0, nullptr},
    {__LINE__, "x:c:co#7:", "co", -1, 0, nullptr},
    {__LINE__, "x:c:co#7:co#8:", "co", 8, 0, nullptr},
    {__LINE__, "x:l:co#7:", "co", 7, 0, nullptr},
    {__LINE__, "x:c:co@:co#6:", "co", 6, 0, nullptr},
    // Only two characters of the name count, case-sensitively; shorter
    // names match nothing.
    {__LINE__, "x:co#7:", "cols", 7, 0, nullptr},
    {__LINE__, "x:co#7:", "cO", -1, 0, nullptr},
    {__LINE__, "x:c#7:", "c", -1, 0, nullptr},
    {__LINE__, "x:c:", "c", -1, 0, nullptr},
    {__LINE__, "x:#7:", "", -1, 0, nullptr},
    // The scan ends a field at every ':', escaped or not; the decoder reads on.
    {__LINE__, R"(x:st=a\:co#5:)", "co", 5, 0, nullptr},
    {__LINE__, R"(x:st=a\:co#5:)", "st", -1, 0, "a:co#5"},
    {__LINE__, "x:st=^:ab:", "ab", -1, 1, nullptr},
    {__LINE__, "x:st=^:ab:", "st", -1, 0, "\x1a" "ab"},
};

TEST_F(Queries, FirstDecidingFieldAnswers) {
  for (const FieldCase &c : field_cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.entry << " / " << c.id);
    use(c.entry);
    EXPECT_EQ(tgetnum(c.id), c.num);
    EXPECT_EQ(tgetflag(c.id), c.flag);
    const std::optional<std::string> str = decode(c.id);
    if (c.str == nullptr) {
      EXPECT_FALSE(str.has_value()) << *str;
    } else {
      EXPECT_EQ(str, std::string(c.str));
    }
    expect_entry_unchanged();
  }
}

// ---------------------------------------------------------------------------------
// Numbers

struct NumberCase {
  int line;
  const char *entry;
  int want;
};

constexpr NumberCase number_cases[] = {
    {__LINE__, "x:co#80:", 80},
    {__LINE__, "x:co#0:", 0},
    {__LINE__, "x:co#007", 7},
    // A leading 0 means base 8, and 8 and 9 still count with their values.
    {__LINE__, "x:co#010:", 8},
    {__LINE__, "x:co#019:", 17},
    {__LINE__, "x:co#08:", 8},
    {__LINE__, "x:co#0777:", 511},
    // The first character that is not a digit ends the number.
    {__LINE__, "x:co#12ab:", 12},
    {__LINE__, "x:co#5 :", 5},
    {__LINE__, "x:co#3#4:", 3},
    {__LINE__, "x:co#:", 0},
    {__LINE__, "x:co#", 0},
    {__LINE__, "x:co# 5:", 0},
    {__LINE__, "x:co#-5:", 0},
    {__LINE__, "x:co#+5:", 0},
    // 32-bit wrap-around, in both bases.
    {__LINE__, "x:co#2147483647:", INT_MAX},
    {__LINE__, "x:co#2147483648:", INT_MIN},
    {__LINE__, "x:co#4294967295:", -1},
    {__LINE__, "x:co#4294967296:", 0},
    {__LINE__, "x:co#4294967297:", 1},
    {__LINE__, "x:co#99999999999999999999:", 1661992959},
    {__LINE__, "x:co#037777777777:", -1},
    {__LINE__, "x:co#040000000001:", 1},
};

TEST_F(Queries, ReadsNumbers) {
  for (const NumberCase &c : number_cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.entry);
    use(c.entry);
    EXPECT_EQ(tgetnum("co"), c.want);
  }
}

// ---------------------------------------------------------------------------------
// String decoding

struct DecodeCase {
  int line;
  const char *entry;
  std::string_view want;  // every byte, NUL bytes included
};

constexpr DecodeCase decode_cases[] = {
    {__LINE__, "x:st=:", ""sv},
    {__LINE__, "x:st=", ""sv},
    {__LINE__, "x:st=plain text:", "plain text"sv},
    // '^' masks the next character, whatever it is, to its low five bits.
    {__LINE__, "x:st=^A^a^[:", "\x01\x01\x1b"sv},
    {__LINE__, "x:st=^@:", "\0"sv},
    {__LINE__, "x:st=^?^^:", "\x1f\x1e"sv},
    {__LINE__, R"(x:st=^\E:)", "\x1c" "E"sv},
    {__LINE__, "x:st=^\xe1:", "\x01"sv},
    {__LINE__, "x:st=^ :", "\0"sv},
    {__LINE__, "x:st=a^", "a"sv},  // cut off by the end of the entry
    // The escape table; any other character stands for itself.
    {__LINE__, R"(x:st=\E\^\\\n\r\t\b\f:)", "\x1b^\\\n\r\t\b\f"sv},
    {__LINE__, R"(x:st=\:a:)", ":a"sv},
    {__LINE__, R"(x:st=\e\a\x\ \E:)", "eax \x1b"sv},
    {__LINE__, "x:st=\\\xe9:", "\xe9"sv},
    {__LINE__, R"(x:st=a\)", "a"sv},
    // Numeric escapes: up to three characters, combined with OR.
    {__LINE__, R"(x:st=\101:)", "A"sv},
    {__LINE__, R"(x:st=\012:)", "\n"sv},
    {__LINE__, R"(x:st=\200:)", "\x80"sv},
    {__LINE__, R"(x:st=\377\777:)", "\xff\xff"sv},
    {__LINE__, R"(x:st=\400a:)", "\0a"sv},
    {__LINE__, R"(x:st=\0123:)", "\n3"sv},
    {__LINE__, R"(x:st=\12345:)", "S45"sv},
    {__LINE__, R"(x:st=\12:)", "\n"sv},
    {__LINE__, R"(x:st=\12)", "\n"sv},
    {__LINE__, R"(x:st=\18\19\81\99\08:)", "\x08\x09" "AI\x08"sv},
    {__LINE__, R"(x:st=\181:)", "A"sv},
    {__LINE__, R"(x:st=\1x:)", "H"sv},
    {__LINE__, R"(x:st=\1a7:)", "\xcf"sv},
    {__LINE__, R"(x:st=\1!:)", "\xf9"sv},
    {__LINE__, "x:st=\\1\xc0:", "\x98"sv},
    // The second character of a numeric escape may be the ':' that would
    // close the field; decoding then goes on into the next field.
    {__LINE__, R"(x:st=\1:co#5:)", "\n" "co#5"sv},
    {__LINE__, R"(x:st=\0:ab)", "\n" "ab"sv},
    {__LINE__, R"(x:st=\1:5)", "U"sv},
    {__LINE__, R"(x:st=\1:)", "\n"sv},
    {__LINE__, R"(x:st=\1)", ""sv},
    {__LINE__, R"(x:st=a\9)", "a"sv},
    // A NUL inside the string: the caller sees it end early, yet the area
    // holds every byte.
    {__LINE__, "x:st=^@x:", "\0x"sv},
    {__LINE__, R"(x:st=\000a:)", "\0a"sv},
};

TEST_F(Queries, DecodesStrings) {
  for (const DecodeCase &c : decode_cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.entry);
    use(c.entry);
    EXPECT_EQ(decode("st"), std::string(c.want));
    expect_entry_unchanged();
  }
}

TEST_F(Queries, LaysStringsOneAfterAnotherInTheArea) {
  use("x:aa=one:bb=:cc=^@x:dd@:");
  char area[32];
  memset(area, area_fill, sizeof area);
  char *ap = area;
  EXPECT_EQ(tgetstr("aa", &ap), area);
  EXPECT_EQ(tgetstr("bb", &ap), area + 4);
  EXPECT_EQ(tgetstr("cc", &ap), area + 5);
  EXPECT_EQ(tgetstr("dd", &ap), nullptr);
  EXPECT_EQ(tgetstr("ee", &ap), nullptr);
  EXPECT_EQ(ap, area + 8);
  EXPECT_EQ(std::string_view(area, 9), "one\0\0\0x\0\xab"sv);
}

TEST_F(Queries, NullNameOrAreaAnswersAbsent) {
  use("x:co#7:ab:st=s:");
  EXPECT_EQ(tgetnum(nullptr), -1);
  EXPECT_EQ(tgetflag(nullptr), 0);
  char area[8] = {};
  char *ap = area;
  EXPECT_EQ(tgetstr(nullptr, &ap), nullptr);
  EXPECT_EQ(ap, area);
  EXPECT_EQ(tgetstr("st", nullptr), nullptr);
  char *null_area = nullptr;
  EXPECT_EQ(tgetstr("st", &null_area), nullptr);
  EXPECT_EQ(null_area, nullptr);
  expect_entry_unchanged();
}

TEST_F(Queries, ReadTheBufferOfTheLatestTgetent) {
  use("x:co#7:");
  EXPECT_EQ(tgetnum("co"), 7);
  strcpy(entry_, "x:co#8:");
  EXPECT_EQ(tgetnum("co"), 8);

  char other[1024];
  ASSERT_EQ(load(other, "y:co#9:", "y"), 1);
  EXPECT_EQ(tgetnum("co"), 9);
  strcpy(entry_, "x:co#10:");  // no longer the current entry
  EXPECT_EQ(tgetnum("co"), 9);
}

// ---------------------------------------------------------------------------------
// Through a real database file

// The console size that tgetent writes ahead of the file's fields wins over
// the file's own co# and li#.
TEST(QueriesFromFile, LiveSizeWinsOverTheDatabase) {
  tt::TempDir dir;
  const std::string db = dir.write(
      "termcap",
      "# a comment\n"
      "t|test|a test terminal:co#80:li#24:am:\\\n"
      "\t:cm=\\E[%i%d;%dH:up=\\E[A:pc@:\n");
  const tt::Outcome o = tt::isolated(
      tt::path_env(db),
      [] {
        char bp[1024], area[64], *ap = area;
        if (tgetent(bp, "test") != 1) return std::string("not loaded");
        std::string s = std::to_string(tgetnum("co")) + "," + std::to_string(tgetnum("li")) +
                        "," + std::to_string(tgetflag("am")) + "," +
                        std::to_string(tgetflag("pc")) + ",";
        const char *cm = tgetstr("cm", &ap);
        const char *up = tgetstr("up", &ap);
        s += std::string(cm ? cm : "(null)") + "," + (up ? up : "(null)") + "," +
             std::to_string(ap - area);
        return s;
      },
      100, 30);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "100,30,1,0,\x1b[%i%d;%dH,\x1b[A,15");
  EXPECT_EQ(o.err, "");
}

}  // namespace
