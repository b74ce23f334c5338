// The scan's classifiers in plain C++, for any machine: the line feeds of a
// 64-byte word, 8 bytes at a time, and the names field of a plain name, a
// byte at a time.  scan_sse2.hpp has the same interface; scan.cpp includes
// one of the two.
#pragma once

#include <string.h>

#include <cstdint>

#include "internal.hpp"

namespace internal {

constexpr int word_size = 64;  // bytes described by one mask of line feeds

// One bit for each line feed among the 64 bytes at p, bit i for p[i]:
// 8 bytes at a time, looking at single bytes only in a word that has one.
inline std::uint64_t line_feeds(const char *p) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t m = 0;
  for (int i = 0; i < word_size; i += 8) {
    std::uint64_t w;
    memcpy(&w, p + i, sizeof w);
    w ^= ones * '\n';
    if (((w - ones) & ~w & (ones << 7)) == 0) continue;  // no zero byte, so no line feed
    for (int k = 0; k < 8; ++k)
      if (p[i + k] == '\n') m |= std::uint64_t{1} << (i + k);
  }
  return m;
}

// names_carry for a plain name and the first bytes [e, end) of an entry,
// which lie in `area`.
inline int plain_name_carried(const char *, const char *e, const char *end,
                              const char *name) noexcept {
  return names_carry(e, end, name);
}

}  // namespace internal
