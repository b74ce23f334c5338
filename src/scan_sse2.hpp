// The scan's classifiers with SSE2, 16 bytes a comparison: the line feeds of
// a 64-byte word, and the names field of a plain name; with the helpers of
// the names check that the AVX2 ones share.  scan_avx2.hpp and
// scan_portable.hpp have the same interface; scan.cpp takes this one and the
// AVX2 one, or the portable one.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "internal.hpp"

namespace internal {

constexpr int word_size = 64;  // bytes described by one mask of line feeds

// A name compared where its first character starts one in the names field
// that starts at in[s]: whether the entry may carry it.  It holds no
// separator, so the comparison stops inside the field or at its end.
[[gnu::noinline]] inline bool name_at(const char *in, int s, int p, int fill,
                                      const char *name) noexcept {
  if (p != s && in[p - 1] != '|') return false;
  while (*name != '\0' && p < fill && *name == in[p]) {
    ++name;
    ++p;
  }
  return p == fill || (*name == '\0' && ends_name[static_cast<unsigned char>(in[p])]);
}

// Whether the entry may carry the name where a bit of `firsts` puts its
// first character, counted from in[s].
[[gnu::noinline]] inline bool names_at(const char *in, int s, std::uint64_t firsts, int fill,
                                       const char *name) noexcept {
  for (; firsts != 0; firsts &= firsts - 1)
    if (name_at(in, s, s + __builtin_ctzll(firsts), fill, name)) return true;
  return false;
}

// names_rule_out with the first_mark of `Scan`: only the bytes that may
// end the field or start the name are looked at one by one.
template <class Scan>
[[gnu::noinline]] bool names_rule_out_by(const char *in, int s, int fill,
                                         const char *name) noexcept {
  const char c0 = name[0];
  for (int p = s;; ++p) {
    p = Scan::first_mark(in, p, fill, c0);
    if (p < 0) return false;  // the field goes on past the block
    const char c = in[p];
    if (c == '\n') return false;  // the field goes on past its line
    if (c != c0) return true;     // ':' or NUL ends the field
    if (name_at(in, s, p, fill, name)) return false;
  }
}

// names_rule_out from the marks of the 64 bytes at s: `ends` holds the bytes
// that may end the field (':', NUL, a line feed), `firsts` those that are
// name[0].  The field ends at the first of `ends`; a line feed there, or
// no end at all, leaves it to the groups of names_rule_out_by.
template <class Scan>
[[gnu::always_inline]] inline bool names_rule_out_from(const char *in, int s, int fill,
                                                       const char *name, std::uint64_t ends,
                                                       std::uint64_t firsts) noexcept {
  if (ends == 0) return names_rule_out_by<Scan>(in, s, fill, name);
  const int end = __builtin_ctzll(ends);
  if (in[s + end] == '\n') return false;  // the field goes on past its line
  firsts &= (std::uint64_t{1} << end) - 1;
  return firsts == 0 || !names_at(in, s, firsts, fill, name);
}

struct Sse2 {
  __m128i line_feed;

  // The constant is kept in a register: an empty asm hides its value, so
  // that the compiler does not build it afresh for every word.
  explicit Sse2(char) noexcept : line_feed(_mm_set1_epi8('\n')) { __asm__("" : "+x"(line_feed)); }

  // No quick look at a names field: names_rule_out judges each.
  static bool names_ruled_out(const char *, const char *) noexcept { return false; }

  // One bit for each line feed among the 64 bytes at p, bit i for p[i].
  std::uint64_t line_feeds(const char *p) const noexcept { return line_feeds_by(p, line_feed); }

  // The same for a caller that marks few words: the constant is built
  // where it is used, and kept nowhere.
  static std::uint64_t line_feeds_once(const char *p) noexcept {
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
  // line feed or c0, or -1 (also when p is at `fill`): aligned 16-byte groups, which never leave
  // the area, and no byte past `fill` (the NULs there end nothing).
  [[gnu::noinline]] static int first_mark(const char *in, int p, int fill, char c0) noexcept {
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

  // True when the names field of the entry that starts at in[s], a line
  // start of the input area, ends in its first line, before `fill`, and
  // holds no name equal to the plain `name`: then the entry cannot carry
  // it.  False when it may, or when the field does not end in that line or
  // block.  Most names fields lie in the 64 bytes at s: there the field's
  // end is found at once, and names are compared only where name[0] stands
  // before it.
  [[gnu::noinline]] static bool names_rule_out(const char *in, int s, int fill,
                                               const char *name) noexcept {
    if (s + 64 > fill) return names_rule_out_by<Sse2>(in, s, fill, name);
    const __m128i first = _mm_set1_epi8(name[0]);
    std::uint64_t ends = 0, firsts = 0;
    for (int k = 0; k < 64; k += 16) marks(in + s + k, first, k, ends, firsts);
    return names_rule_out_from<Sse2>(in, s, fill, name, ends, firsts);
  }
};

}  // namespace internal
