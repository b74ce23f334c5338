// Cursor addressing against snprintf, padded output against a plain loop.
#include <stdio.h>

#include <cstring>
#include <string>

#include "floor_output.hpp"
#include "support.hpp"
#include "termcap.h"

namespace {

constexpr char motion[] = "\033[%i%d;%dH";

// Walks the screen of an 80x24 terminal, so that both sides format one- and
// two-digit numbers in the same proportions.
struct Cursor {
  int col = 0, line = 0;
  void step() {
    if (++col == 80) {
      col = 0;
      if (++line == 24) line = 0;
    }
  }
};

void tgoto_lib(benchmark::State &state) {
  if (strcmp(tgoto(motion, 10, 5), "\033[6;11H") != 0)
    return bench::fail(state, "tgoto gave the wrong motion");
  Cursor c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(tgoto(motion, c.col, c.line));
    c.step();
  }
}

void tgoto_floor(benchmark::State &state) {
  char buf[64];
  Cursor c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "\033[%d;%dH", c.line + 1, c.col + 1));
    benchmark::ClobberMemory();
    c.step();
  }
}

// 1000 characters behind a delay of 50 ms: 50 pad characters at 9600 baud.
std::string padded_text() {
  std::string s = "50";
  for (int i = 0; i < 1000; ++i) s += static_cast<char>(' ' + i % 95);
  return s;
}

constexpr int pad_count = 50;

void tputs_lib(benchmark::State &state) {
  const std::string s = padded_text();
  ospeed = 13;
  PC = '\0';
  bench::out_sink = 0;
  unsigned long expected = 0;
  for (const char *p = s.c_str() + 2; *p != '\0'; ++p) expected = expected * 31 + *p;
  for (int i = 0; i < pad_count; ++i) expected *= 31;
  tputs(s.c_str(), 1, bench::out_char);
  if (bench::out_sink != expected) return bench::fail(state, "tputs sent other characters");
  for (auto _ : state) tputs(s.c_str(), 1, bench::out_char);
  ospeed = 0;
}

void tputs_floor(benchmark::State &state) {
  const std::string s = padded_text();
  for (auto _ : state) bench::send_floor(s.c_str() + 2, pad_count, '\0', bench::out_char);
}

}  // namespace

BENCHMARK(tgoto_lib)->Name("tgoto/lib");
BENCHMARK(tgoto_floor)->Name("tgoto/floor");
BENCHMARK(tputs_lib)->Name("tputs/lib");
BENCHMARK(tputs_floor)->Name("tputs/floor");
