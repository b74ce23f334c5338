// The AVX2 line classifier, 32 bytes a comparison, with a quick look at a
// names field in registers.  Its interface is stated in classify.hpp.  Only
// search_avx2.cpp includes it: that file is compiled for AVX2, BMI1 and
// BMI2, and its search is taken only where the processor has them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "classify.hpp"

namespace internal {
namespace {

struct Avx2 {
  __m256i line_feed, first;

  // The constants are kept in registers: an empty asm hides their values,
  // so that the compiler does not build them afresh for every word.
  explicit Avx2(char c0) noexcept : line_feed(_mm256_set1_epi8('\n')), first(_mm256_set1_epi8(c0)) {
    __asm__("" : "+x"(line_feed), "+x"(first));
  }

  bool lacks_name_at_a_glance(const char *p, const char *end) const noexcept {
    return field_ends_without(p, end, first, line_feed);
  }

  // Whether the 64 bytes at p, before `end`, hold the end of a names field
  // at a ':' or NUL with no byte equal to c0's before it: at the field's
  // start, or in the 64 bytes after a start that holds neither (a field
  // longer than 64 bytes, a long description, is often settled there).
  [[gnu::always_inline]] static bool field_ends_without(const char *p, const char *end, __m256i c0,
                                                        __m256i lf) noexcept {
    if (end - p < 64) return false;
    std::uint64_t ends, firsts;
    marks(p, c0, lf, ends, firsts);
    return ends != 0 && (firsts & (ends ^ (ends - 1))) == 0 && p[__builtin_ctzll(ends)] != '\n';
  }

  // The marks of the 64 bytes at p: in `ends` those that may end a names
  // field (':', NUL, a line feed), in `firsts` those equal to `c0`'s bytes.
  [[gnu::always_inline]] static void marks(const char *p, __m256i c0, __m256i lf,
                                           std::uint64_t &ends, std::uint64_t &firsts) noexcept {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const __m256i colon = _mm256_set1_epi8(':'), zero = _mm256_setzero_si256();
    ends = bits(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, colon), _mm256_cmpeq_epi8(a, zero)),
                        _mm256_cmpeq_epi8(a, lf)),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, colon), _mm256_cmpeq_epi8(b, zero)),
                        _mm256_cmpeq_epi8(b, lf)));
    firsts = bits(_mm256_cmpeq_epi8(a, c0), _mm256_cmpeq_epi8(b, c0));
  }

  std::uint64_t line_feeds(const char *p) const noexcept { return line_feeds_by(p, line_feed); }

  // The constant is built where it is used, and kept nowhere.
  static std::uint64_t line_feeds_stateless(const char *p) noexcept {
    return line_feeds_by(p, _mm256_set1_epi8('\n'));
  }

  // The line feeds of the 64 bytes at p, compared with `lf`.
  [[gnu::always_inline]] static std::uint64_t line_feeds_by(const char *p, __m256i lf) noexcept {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    return bits(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf));
  }

  // As Sse2::next_end_or_first, in aligned 32-byte groups.
  [[gnu::noinline]] static int next_end_or_first(const char *in, int p, int fill,
                                                 char c0) noexcept {
    const __m256i colon = _mm256_set1_epi8(':'), line_feed = _mm256_set1_epi8('\n'),
                  first = _mm256_set1_epi8(c0);
    if (p >= fill) return -1;
    int group = p & ~31;
    std::uint32_t from = ~0u << (p - group);
    for (;;) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + group));
      const __m256i marks =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, colon), _mm256_cmpeq_epi8(v, first)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi8(v, line_feed)));
      std::uint32_t seen = static_cast<std::uint32_t>(_mm256_movemask_epi8(marks)) & from;
      const int left = fill - group;
      if (left < 32) seen &= (1u << left) - 1;
      if (seen != 0) return group + __builtin_ctz(seen);
      if (left <= 32) return -1;
      group += 32;
      from = ~0u;
    }
  }

  // One bit for each byte of the 64 bytes held in a and b that is marked in
  // the comparisons ca and cb.
  [[gnu::always_inline]] static std::uint64_t bits(__m256i ca, __m256i cb) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(ca)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(cb))) << 32;
  }

  // Most names fields lie in the 64 bytes at s: there the field's end is
  // found at once, and names are compared only where name[0] stands before
  // it.  A longer field whose first 64 bytes hold no name[0] is looked at
  // in the next 64 before the groups of lacks_name_by_groups.
  [[gnu::noinline]] static bool lacks_name(const char *in, int s, int fill,
                                           const char *name) noexcept {
    if (s + 64 > fill) return lacks_name_by_groups<Avx2>(in, s, fill, name);
    const __m256i c0 = _mm256_set1_epi8(name[0]), lf = _mm256_set1_epi8('\n');
    std::uint64_t ends, firsts;
    marks(in + s, c0, lf, ends, firsts);
    if (ends == 0 && firsts == 0 && field_ends_without(in + s + 64, in + fill, c0, lf)) return true;
    return lacks_name_given_marks<Avx2>(in, s, fill, name, ends, firsts);
  }
};

}  // namespace
}  // namespace internal
