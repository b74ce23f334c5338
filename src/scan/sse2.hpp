// The SSE2 line classifier, 16 bytes a comparison: the line feeds of a
// 64-byte word, and the names field of a plain name.  Its interface is
// stated in classify.hpp.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "classify.hpp"

namespace internal {
namespace {

struct Sse2 {
  __m128i line_feed;

  // The constant is kept in a register: an empty asm hides its value, so
  // that the compiler does not build it afresh for every word.
  explicit Sse2(char) noexcept : line_feed(_mm_set1_epi8('\n')) { __asm__("" : "+x"(line_feed)); }

  // No quick look at a names field: lacks_name judges each.
  static bool lacks_name_at_a_glance(const char *, const char *) noexcept { return false; }

  std::uint64_t line_feeds(const char *p) const noexcept { return line_feeds_by(p, line_feed); }

  // The constant is built where it is used, and kept nowhere.
  static std::uint64_t line_feeds_stateless(const char *p) noexcept {
    return line_feeds_by(p, _mm_set1_epi8('\n'));
  }

  // The line feeds of the 64 bytes at p, compared with `lf`.
  [[gnu::always_inline]] static std::uint64_t line_feeds_by(const char *p, __m128i lf) noexcept {
    std::uint64_t m = 0;
    for (int i = 0; i < word_size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      m |= static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
           << i;
    }
    return m;
  }

  // The first byte at or after in[p], before `fill`, that is ':', NUL, a
  // line feed or c0, or -1 (also when p is at `fill`): aligned 16-byte
  // groups, which never leave the area, and no byte past `fill` (the NULs
  // there end nothing).
  [[gnu::noinline]] static int next_end_or_first(const char *in, int p, int fill,
                                                 char c0) noexcept {
    const __m128i colon = _mm_set1_epi8(':'), line_feed = _mm_set1_epi8('\n'),
                  first = _mm_set1_epi8(c0);
    if (p >= fill) return -1;
    int group = p & ~15;
    unsigned from = ~0u << (p - group);
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + group));
      const __m128i marks = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, first)),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, line_feed)));
      unsigned seen = static_cast<unsigned>(_mm_movemask_epi8(marks)) & from;
      const int left = fill - group;
      if (left < 16) seen &= (1u << left) - 1;
      if (seen != 0) return group + __builtin_ctz(seen);
      if (left <= 16) return -1;
      group += 16;
      from = ~0u;
    }
  }

  // One bit for each of the 16 bytes at p that is ':', NUL or a line feed,
  // in `ends`, and that is c0, in `firsts`; shifted to bit `at`.
  static void marks(const char *p, __m128i first, int at, std::uint64_t &ends,
                    std::uint64_t &firsts) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i end = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, _mm_setzero_si128())),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    ends |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(end))) << at;
    firsts |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first))))
              << at;
  }

  // Most names fields lie in the 64 bytes at s: there the field's end is
  // found at once, and names are compared only where name[0] stands before
  // it.
  [[gnu::noinline]] static bool lacks_name(const char *in, int s, int fill,
                                           const char *name) noexcept {
    if (s + 64 > fill) return lacks_name_by_groups<Sse2>(in, s, fill, name);
    const __m128i first = _mm_set1_epi8(name[0]);
    std::uint64_t ends = 0, firsts = 0;
    for (int k = 0; k < 64; k += 16) marks(in + s + k, first, k, ends, firsts);
    return lacks_name_given_marks<Sse2>(in, s, fill, name, ends, firsts);
  }
};

}  // namespace
}  // namespace internal
