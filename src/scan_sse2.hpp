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

struct Sse2 {
// One bit for each line feed among the 64 bytes at p, bit i for p[i].
[[gnu::always_inline]] static std::uint64_t line_feeds(const char *p) noexcept {
  std::uint64_t m = 0;
  for (int i = 0; i < word_size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    m |= static_cast<std::uint64_t>(bytes_equal(v, '\n')) << i;
  }
  return m;
}

// True when the names field of the entry that starts at in[s], a line start
// of the input area, ends in its first line, before `fill`, and holds no
// name equal to the plain `name`: then the entry cannot carry it.  False
// when it may, or when the field does not end in that line or block.  The
// area is read in aligned 16-byte groups, which never leave it; only the
// bytes that may end the field or start the name are looked at one by one.
[[gnu::always_inline]] static bool names_rule_out(const char *in, int s, int fill,
                                                  const char *name) noexcept {
  const char c0 = name[0];
  const __m128i first = _mm_set1_epi8(c0);
  int group = s & ~15;
  unsigned from = ~0u << (s - group);  // the group's bytes at or after s
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + group));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, first)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    unsigned seen = static_cast<unsigned>(_mm_movemask_epi8(marks)) & from;
    const bool last = fill - group <= 16;  // the NULs past fill end nothing
    if (last) seen &= (1u << (fill - group)) - 1;
    for (; seen != 0; seen &= seen - 1) {
      int p = group + __builtin_ctz(seen);
      const char c = in[p];
      if (c == '\n') return false;  // the field goes on past its line
      if (c == c0) {
        // A name is compared where name[0] starts one; it holds no
        // separator, so the comparison stops inside the field or at its end.
        if (p != s && in[p - 1] != '|') continue;
        const char *n = name;
        while (*n != '\0' && p < fill && *n == in[p]) {
          ++n;
          ++p;
        }
        if (p == fill || (*n == '\0' && ends_name[static_cast<unsigned char>(in[p])])) return false;
        continue;
      }
      return true;  // ':' or NUL ends the field
    }
    if (last) return false;  // the field goes on past the block
    group += 16;
    from = ~0u;
  }
}

};

}  // namespace internal
