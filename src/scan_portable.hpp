// The scan's classifiers in plain C++, for any machine: the line feeds of a
// 64-byte word, 8 bytes at a time, and the names field of a plain name, a
// byte at a time.  scan_sse2.hpp has the same interface; scan.cpp takes
// this one when the build asks for it or the compiler has no SSE2.
#pragma once

#include <string.h>

#include <cstdint>

#include "internal.hpp"

namespace internal {

constexpr int word_size = 64;  // bytes described by one mask of line feeds

struct Portable {
  explicit Portable(char) noexcept {}
  // No quick look at a names field: names_rule_out judges each.
  static bool names_ruled_out(const char *, const char *) noexcept { return false; }

  // The line feeds of a word: the portable scan keeps no constant, so this
  // is line_feeds_once.
  std::uint64_t line_feeds(const char *p) const noexcept { return line_feeds_once(p); }

  // One bit for each line feed among the 64 bytes at p, bit i for p[i]:
  // 8 bytes at a time, looking at single bytes only in a word that has one.
  static std::uint64_t line_feeds_once(const char *p) noexcept {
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

  // True when the names field of the entry that starts at in[s], a line start
  // of the input area, ends in its first line, before `fill`, and holds no
  // name equal to the plain `name`: then the entry cannot carry it.
  static bool names_rule_out(const char *in, int s, int fill, const char *name) noexcept {
    const void *nl = memchr(in + s, '\n', static_cast<size_t>(fill - s));
    const char *end = nl != nullptr ? static_cast<const char *>(nl) : in + fill;
    return names_carry(in + s, end, name) == 0;
  }
};

}  // namespace internal
