// The scan's classifiers with SSE2, 16 bytes a comparison: the line feeds of
// a 64-byte word, and the names field of a plain name.  scan_portable.hpp
// has the same interface; scan.cpp includes one of the two.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "internal.hpp"

namespace internal {

constexpr int word_size = 64;  // bytes described by one mask of line feeds

// One bit for each byte of v that equals c, bit i for byte i.
inline unsigned bytes_equal(__m128i v, char c) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// One bit for each line feed among the 64 bytes at p, bit i for p[i].
inline std::uint64_t line_feeds(const char *p) noexcept {
  std::uint64_t m = 0;
  for (int i = 0; i < word_size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    m |= static_cast<std::uint64_t>(bytes_equal(v, '\n')) << i;
  }
  return m;
}

// names_carry for a plain name and the first bytes [e, end) of an entry,
// which lie in `area`, a block of 16-byte groups padded with NULs after the
// bytes read.  A group at a time, only where name[0] stands at the start of
// a name before the end of the names field (':' or NUL) is the name
// compared.  A plain name holds no separator, so no comparison passes one,
// and the verdict is that of names_carry.
inline int plain_name_carried(const char *area, const char *e, const char *end,
                              const char *name) noexcept {
  if (*e == '#') return 0;
  const int stop = static_cast<int>(end - area);
  int at = static_cast<int>(e - area);
  for (int group = at & ~15;; group += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + group));
    // Bits of [at, stop) within this group.
    const int to = stop - group < 16 ? stop - group : 16;
    const unsigned in_range = ((1u << to) - 1) & (~0u << (at - group));
    const unsigned ends = (bytes_equal(v, ':') | bytes_equal(v, '\0')) & in_range;
    unsigned firsts = bytes_equal(v, name[0]) & in_range;
    if (ends != 0) firsts &= (ends & (0u - ends)) - 1;
    for (; firsts != 0; firsts &= firsts - 1) {
      const char *p = area + group + __builtin_ctz(firsts);
      if (p != e && p[-1] != '|') continue;  // not the start of a name
      const char *n = name;
      while (*n != '\0' && p != end && *n == *p) {
        ++n;
        ++p;
      }
      if (p == end) return -1;
      if (*n == '\0' && ends_name[static_cast<unsigned char>(*p)]) return 1;
    }
    if (ends != 0) return 0;
    if (group + 16 >= stop) return -1;
    at = group + 16;
  }
}

}  // namespace internal
