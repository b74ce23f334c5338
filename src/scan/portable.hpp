// The portable line classifier, for any machine: the line feeds of a
// 64-byte word, 8 bytes at a time, and the names field of a plain name, a
// byte at a time.  Its interface is stated in classify.hpp.
#pragma once

#include <string.h>

#include <cstdint>

#include "classify.hpp"

namespace internal {
namespace {

struct Portable {
  explicit Portable(char) noexcept {}

  // No quick look at a names field: lacks_name judges each.
  static bool lacks_name_at_a_glance(const char *, const char *) noexcept { return false; }

  // The portable classifier keeps no constant.
  std::uint64_t line_feeds(const char *p) const noexcept { return line_feeds_stateless(p); }

  // 8 bytes at a time, looking at single bytes only in a group that has a
  // line feed.
  static std::uint64_t line_feeds_stateless(const char *p) noexcept {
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

  static bool lacks_name(const char *in, int s, int fill, const char *name) noexcept {
    const void *nl = memchr(in + s, '\n', static_cast<size_t>(fill - s));
    const char *end = nl != nullptr ? static_cast<const char *>(nl) : in + fill;
    return names_carry(in + s, end, name) == 0;
  }
};

}  // namespace
}  // namespace internal
