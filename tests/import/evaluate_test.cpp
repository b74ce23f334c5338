// The reference evaluator of terminfo's parameterised strings, against the
// examples and rules of terminfo(5): the import tests trust what it says.
#include "evaluate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char *format;
  std::vector<evaluate::Value> parameters;
  std::string out;
};

TEST(Evaluate, TheLanguage) {
  const Case cases[] = {
      // terminfo(5)'s examples: the HP2645 (with zeros, so as to get its
      // "03") and the ADM-3a's offset by a blank.
      {"\033&a%p2%02dc%p1%02dY", {3, 12}, "\033&a12c03Y"},
      {"\033=%p1%' '%+%c%p2%' '%+%c", {3, 12}, "\033=#,"},
      {"100%%", {}, "100%"},
      // Operands in the usual order: the first pushed is on the left.
      {"%p1%{5}%-%d", {12}, "7"},
      {"%p1%{2}%/%d %p1%{3}%m%d", {7}, "3 1"},
      {"%p1%p2%*%d %p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {6, 3}, "18 2 7 5"},
      {"%p1%p2%<%d%p1%p2%>%d%p1%p2%=%d", {6, 3}, "010"},
      {"%p1%p2%A%d%p1%p2%O%d%p2%!%d%p2%~%d", {1, 0}, "011-1"},
      {"%{1000}%d %{0}%d %'A'%c", {}, "1000 0 A"},
      {"%p1%{0}%/%d %p1%{0}%m%d", {7}, "0 0"},
      // %i raises the first two parameters only, each time it is met.
      {"%i%p1%d;%p2%d;%p3%d", {5, 10, 20}, "6;11;20"},
      {"%i%i%p1%d", {5}, "7"},
      // printf's flags, width and precision; ':' lets '-' and '+' be flags.
      {"%p1%:-4d|%p1%4d|%p1%:+d|%p1% d|%p1%.3d|%p1%5.3d", {7}, "7   |   7|+7| 7|007|  007"},
      {"%p1%x %p1%X %p1%#x %p1%o %p1%#o", {255}, "ff FF 0xff 377 0377"},
      {"%p1%x", {-1}, "ffffffff"},
      {"%p1%s|%p1%:-5.2s|%p1%l%d", {"abc"}, "abc|ab   |3"},
      // Variables: a to z start at 0 in each evaluation.
      {"%p1%Pa%ga%ga%+%d%gb%d", {4}, "80"},
      // Conditionals: else-if chains, a missing %e, nesting in a part
      // that is passed over, and a format that leaves off its last %;.
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;.", {1}, "a."},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;.", {2}, "b."},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;.", {3}, "c."},
      {"%?%p1%tyes%;.", {0}, "."},
      {"%?%p1%t%?%p2%tx%ey%;%ez%;", {1, 1}, "x"},
      {"%?%p1%t%?%p2%tx%ey%;%ez%;", {1, 0}, "y"},
      {"%?%p1%t%?%p2%tx%ey%;%ez%;", {0, 1}, "z"},
      {"%?%p1%t1%e2", {0}, "2"},
  };
  for (const Case &c : cases) {
    evaluate::Statics statics;
    const evaluate::Result r = evaluate::run(c.format, c.parameters, statics);
    EXPECT_FALSE(r.bad) << c.format << ": " << r.why;
    EXPECT_EQ(r.out, c.out) << c.format;
  }
}

TEST(Evaluate, StaticVariablesOutliveOneEvaluation) {
  evaluate::Statics statics;
  EXPECT_EQ(evaluate::run("%p1%PZ%p1%Pz", {5}, statics).out, "");
  EXPECT_EQ(evaluate::run("%gZ%d %gz%d", {}, statics).out, "5 0");
}

TEST(Evaluate, WhatCannotBeEvaluated) {
  for (const char *format : {"%", "abc%", "%p0", "%pa", "%P1", "%g", "%{12", "%{}", "%'a", "%Q",
                             "%t", "%e", "%;", "%?1%t2%t3%;", "%p1%s", "%p1%l", "%p1%p2%3c"}) {
    const evaluate::Result r = evaluate::run(format, 1, 2);
    EXPECT_TRUE(r.bad) << format;
    EXPECT_EQ(r.out, "") << format;
  }
  evaluate::Statics statics;
  EXPECT_TRUE(evaluate::run("%p1%c", {"text"}, statics).bad);
  EXPECT_TRUE(evaluate::run("%p1%{1}%+", {"text"}, statics).bad);
}

// A value wider than its field is printed whole, and said to be wider.
TEST(Evaluate, FieldsThatTheValueOverflows) {
  struct Row {
    const char *format;
    int value;
    const char *out;
    bool wider;
  };
  for (const Row &r : {Row{"%p1%02d", 99, "99", false}, Row{"%p1%02d", 100, "100", true},
                       Row{"%p1%03d", 7, "007", false}, Row{"%p1%03d", 1000, "1000", true},
                       Row{"%p1%2d", 100, "100", true}, Row{"%p1%d", 100000, "100000", false},
                       Row{"%p1%02d", -1, "-1", false}, Row{"%p1%02d", -10, "-10", true}}) {
    const evaluate::Result got = evaluate::run(r.format, r.value, 0);
    EXPECT_EQ(got.out, r.out) << r.format << " " << r.value;
    EXPECT_EQ(got.wider_than_field, r.wider) << r.format << " " << r.value;
  }
}

// tgoto's raw-byte rule applied to each %c by the parameter it came from.
TEST(Evaluate, AsTgoto) {
  char up[] = "U", empty[] = "";
  const evaluate::Result r = evaluate::run("%p1%c%p2%c", 10, 0);
  EXPECT_EQ(evaluate::as_tgoto(r, nullptr, up), std::string("\x0b\x01U\b", 4));
  EXPECT_EQ(evaluate::as_tgoto(r, nullptr, nullptr), std::string("\x0a\x01\b", 3));
  // The column first, then the line: the appended text keeps that order.
  const evaluate::Result swapped = evaluate::run("%p2%c%p1%c", 4, 10);
  EXPECT_EQ(evaluate::as_tgoto(swapped, empty, up), std::string("\x0b\x05", 2) + "U");
  // The value counts, not its byte: 256 goes out as 0; an offset counts.
  EXPECT_EQ(evaluate::as_tgoto(evaluate::run("%p2%c", 0, 256), nullptr, up), std::string(1, '\0'));
  EXPECT_EQ(evaluate::as_tgoto(evaluate::run("%p2%{4}%+%c", 0, 0), nullptr, up), "\x05\b");
  // A value from a constant, or from both coordinates, is no coordinate.
  EXPECT_EQ(evaluate::as_tgoto(evaluate::run("%{4}%c%p1%p2%+%c", 4, 0), nullptr, up), "\x04\x04");
}

TEST(Evaluate, SgrColour) {
  struct Row {
    const char *bytes;
    int foreground, background;
  };
  for (const Row &r : {
           Row{"\033[31m", 1, -1},
           Row{"\033[91m", 9, -1},
           Row{"\033[38;5;200m", 200, -1},
           Row{"\033[38:5:9m", 9, -1},
           Row{"\033[44m", -1, 4},
           Row{"\033[104m", -1, 12},
           Row{"\033[48;5;17m", -1, 17},
           Row{"\033[1;32;45m", 2, 5},
           Row{"\033[31m\033[44m", 1, 4},
           Row{"\033[31;0m", -1, -1},
           Row{"\033[31;39m", -1, -1},
           Row{"\033[38;2;1;2;3m", -1, -1},
           Row{"\033[38;2;1;2;3;33m", 3, -1},
           Row{"\033[38m", -1, -1},
           Row{"\x9b"
               "33m",
               3, -1},
           Row{"\033[31mX", -1, -1},
           Row{"\033[31", -1, -1},
           Row{"", -1, -1},
       }) {
    EXPECT_EQ(evaluate::sgr_colour(r.bytes, false), r.foreground) << r.bytes + 1;
    EXPECT_EQ(evaluate::sgr_colour(r.bytes, true), r.background) << r.bytes + 1;
  }
}

}  // namespace
