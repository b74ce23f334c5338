// tputs on a fuzzed string, lines affected, ospeed and PC: every character
// that reaches the output function is checked against a reference, and the
// pad count against the rounded delay.
//
// Input: lines affected (4 bytes, little-endian), ospeed (2 bytes), PC (1
// byte), one flags byte (bit 0 passes a null string, bit 1 a null output
// function), then the string.
//
// A saturated delay asks for up to some 430 million pad characters at the
// fastest speed.  The output function stops the call (longjmp; tputs holds
// nothing that needs unwinding) once more pads than pad_cap have come and the
// reference agrees that more were due, so one input stays cheap.
#include <limits.h>
#include <setjmp.h>

#include "fuzz_support.hpp"

namespace {

constexpr long long pad_cap = 1 << 16;
constexpr short tenths_per_char[15] = {0,   2000, 1333, 909, 743, 666, 500, 333,
                                       166, 83,   55,   41,  20,  10,  5};

struct Expected {
  std::string sent;      // the characters after the delay prefix
  long long pads = 0;    // exact when `exact`
  long long max_pads = 0;
  bool exact = true;     // false once the delay left the range of an int
};

Expected expect(const char *s, int affcnt, short speed) {
  Expected e;
  long long delay = 0;
  auto keep_in_range = [&] {
    if (delay > INT_MAX || delay < INT_MIN) {
      e.exact = false;
      delay = delay > 0 ? INT_MAX : INT_MIN;
    }
  };
  for (; *s >= '0' && *s <= '9'; ++s) {
    delay = delay * 10 + (*s - '0');
    keep_in_range();
  }
  delay *= 10;
  keep_in_range();
  if (*s == '.') {
    ++s;
    if (*s >= '0' && *s <= '9') delay += *s - '0';
    keep_in_range();
    while (*s >= '0' && *s <= '9') ++s;
  }
  if (*s == '*') {
    ++s;
    delay *= affcnt;
    keep_in_range();
  }
  e.sent = s;
  if (speed <= 0 || speed > 14) return e;  // pads stay 0 whatever the delay
  const int m = tenths_per_char[speed];
  e.max_pads = (static_cast<long long>(INT_MAX) + m / 2) / m;
  if (delay + m / 2 > INT_MAX) e.exact = false;  // not computable in an int
  if (e.exact && delay > 0) e.pads = (delay + m / 2) / m;
  return e;
}

const Expected *want = nullptr;
int pad_char = 0;
long long calls = 0;
jmp_buf stop;

int output(int c) {
  const long long i = calls++;
  if (i < static_cast<long long>(want->sent.size())) {
    FZ_CHECK(c == static_cast<signed char>(want->sent[i]));
  } else {
    FZ_CHECK(c == pad_char);
    if (i - static_cast<long long>(want->sent.size()) + 1 > pad_cap) longjmp(stop, 1);
  }
  return c;
}

// Sends str with setjmp armed for output(); kept apart from the decoding of
// the input so that no variable of it is live across setjmp.
[[gnu::noinline]] void run(const Expected &e, const char *str, int affcnt, unsigned flags) {
  calls = 0;
  if (setjmp(stop) == 0) {
    tputs(flags & 1 ? nullptr : str, affcnt, flags & 2 ? nullptr : output);
    const long long pads = calls - static_cast<long long>(e.sent.size());
    if (flags & 3) {
      FZ_CHECK(calls == 0);
    } else if (e.exact) {
      FZ_CHECK(pads == e.pads);
    } else {
      FZ_CHECK(pads >= 0 && pads <= e.max_pads);
    }
  } else {
    // Stopped after pad_cap pads: only right if more were due.
    FZ_CHECK(!e.exact || e.pads > pad_cap);
    FZ_CHECK(e.max_pads > pad_cap);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Fields in(data, size);
  const auto affcnt = in.take<int32_t>();
  const auto speed = in.take<int16_t>();
  const auto pc = in.take<char>();
  const auto flags = in.take<uint8_t>();
  const std::string str = in.text();
  ospeed = speed;
  PC = pc;

  const Expected e = expect(str.c_str(), affcnt, speed);
  want = &e;
  pad_char = static_cast<signed char>(pc);
  run(e, str.c_str(), affcnt, flags);
  ospeed = 0;
  PC = 0;
  return 0;
}
