// Padded output: sends a string, then the pad characters its delay needs.
#include "termcap.h"

#include <limits.h>

#include "chars.hpp"

namespace {

using chars::is_digit;

// Tenths of a millisecond per character, by speed code: 100000 / baud.
constexpr short tenths_per_char[15] = {0,   2000, 1333, 909, 743, 666, 500, 333,
                                       166, 83,   55,   41,  20,  10,  5};

// Delays are kept in int tenths of a millisecond and saturate rather than
// overflow on absurd input.
int saturate(long long v) noexcept {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

extern "C" {
char PC = 0;
short ospeed = 0;
}

extern "C" void tputs(const char *str, int affcnt, int (*outc)(int)) noexcept {
  if (str == nullptr || outc == nullptr) return;
  int delay = 0;
  for (; is_digit(*str); ++str) delay = saturate(delay * 10LL + (*str - '0'));
  delay = saturate(delay * 10LL);
  if (*str == '.') {
    ++str;
    if (is_digit(*str)) delay = saturate(delay + static_cast<long long>(*str - '0'));
    while (is_digit(*str)) ++str;  // further digits count for nothing
  }
  if (*str == '*') {
    ++str;
    delay = saturate(static_cast<long long>(delay) * affcnt);
  }
  for (; *str != '\0'; ++str) outc(static_cast<signed char>(*str));

  const short speed = ospeed;
  if (delay <= 0 || speed <= 0 || speed > 14) return;
  const int tenths = tenths_per_char[speed];
  const long long pads = (static_cast<long long>(delay) + tenths / 2) / tenths;  // rounded
  const int pad = static_cast<signed char>(PC);
  for (long long i = 0; i < pads; ++i) outc(pad);
}
