// The scan's classifiers with AVX2, 32 bytes a comparison, for the search
// that scan.cpp compiles for AVX2 beside the SSE2 one; avx2_usable() tells
// whether this processor and system can run it.
#pragma once

#include <cpuid.h>
#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "internal.hpp"
#include "scan_sse2.hpp"

namespace internal {

struct Avx2 {
  __m256i line_feed, first;

  // The constants are kept in registers: an empty asm hides their values,
  // so that the compiler does not build them afresh for every word.
  [[gnu::target("avx2,bmi,bmi2")]] explicit Avx2(char c0) noexcept
      : line_feed(_mm256_set1_epi8('\n')), first(_mm256_set1_epi8(c0)) {
    __asm__("" : "+x"(line_feed), "+x"(first));
  }

  // True when the names field at p ends in the 64 bytes at p, before
  // `end`, at a ':' or NUL, and holds no byte equal to the name's first:
  // then the entry cannot carry the name.  False says nothing.
  [[gnu::target("avx2,bmi,bmi2")]] bool names_ruled_out(const char *p,
                                                        const char *end) const noexcept {
    return field_clear(p, end, first, line_feed);
  }

  // Whether the 64 bytes at p, before `end`, hold the end of a names field
  // at a ':' or NUL with no byte equal to c0's before it: at the field's
  // start, or in the 64 bytes after a start that holds neither (a field
  // longer than 64 bytes, a long description, is often settled there).
  [[gnu::always_inline, gnu::target("avx2,bmi,bmi2")]] static bool field_clear(
      const char *p, const char *end, __m256i c0, __m256i lf) noexcept {
    if (end - p < 64) return false;
    std::uint64_t ends, firsts;
    marks(p, c0, lf, ends, firsts);
    return ends != 0 && (firsts & (ends ^ (ends - 1))) == 0 && p[__builtin_ctzll(ends)] != '\n';
  }

  // The marks of the 64 bytes at p: in `ends` those that may end a names
  // field (':', NUL, a line feed), in `firsts` those equal to `c0`'s bytes.
  [[gnu::always_inline, gnu::target("avx2,bmi,bmi2")]] static void marks(
      const char *p, __m256i c0, __m256i lf, std::uint64_t &ends, std::uint64_t &firsts) noexcept {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const __m256i colon = _mm256_set1_epi8(':'), zero = _mm256_setzero_si256();
    ends = bits(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, colon), _mm256_cmpeq_epi8(a, zero)),
                                _mm256_cmpeq_epi8(a, lf)),
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, colon), _mm256_cmpeq_epi8(b, zero)),
                                _mm256_cmpeq_epi8(b, lf)));
    firsts = bits(_mm256_cmpeq_epi8(a, c0), _mm256_cmpeq_epi8(b, c0));
  }

  // One bit for each line feed among the 64 bytes at p, bit i for p[i].
  [[gnu::target("avx2,bmi,bmi2")]] std::uint64_t line_feeds(const char *p) const noexcept {
    return line_feeds_by(p, line_feed);
  }

  // The same for a caller that marks few words: the constant is built
  // where it is used, and kept nowhere.
  [[gnu::target("avx2,bmi,bmi2")]] static std::uint64_t line_feeds_once(const char *p) noexcept {
    return line_feeds_by(p, _mm256_set1_epi8('\n'));
  }

  // The line feeds of the 64 bytes at p, compared with `lf`.
  [[gnu::always_inline, gnu::target("avx2,bmi,bmi2")]] static std::uint64_t line_feeds_by(
      const char *p, __m256i lf) noexcept {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    return bits(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf));
  }

  // The first byte at or after in[p], before `fill`, that is ':', NUL, a
  // line feed or c0, or -1 (also when p is at `fill`): aligned 32-byte groups, which never leave
  // the area, and no byte past `fill` (the NULs there end nothing).
  [[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] static int first_mark(const char *in, int p,
                                                                        int fill,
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
  [[gnu::always_inline, gnu::target("avx2,bmi,bmi2")]] static std::uint64_t bits(
      __m256i ca, __m256i cb) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(ca)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(cb))) << 32;
  }

  // As Sse2::names_rule_out.  Most names fields lie in the 64 bytes at s:
  // there the field's end is found at once, and names are compared only
  // where name[0] stands before it.  A longer field whose first 64 bytes
  // hold no name[0] is looked at in the next 64 before the groups of
  // names_rule_out_by.
  [[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] static bool names_rule_out(
      const char *in, int s, int fill, const char *name) noexcept {
    if (s + 64 > fill) return names_rule_out_by<Avx2>(in, s, fill, name);
    const __m256i c0 = _mm256_set1_epi8(name[0]), lf = _mm256_set1_epi8('\n');
    std::uint64_t ends, firsts;
    marks(in + s, c0, lf, ends, firsts);
    if (ends == 0 && firsts == 0 && field_clear(in + s + 64, in + fill, c0, lf))
      return true;
    return names_rule_out_from<Avx2>(in, s, fill, name, ends, firsts);
  }
};

// Whether the processor has AVX2 (with BMI1 and BMI2, which every processor
// with AVX2 has) and the system saves its registers: asked once, then
// remembered.
inline bool avx2_usable() noexcept {
  static std::atomic<int> known{-1};
  int usable = known.load(std::memory_order_relaxed);
  if (usable >= 0) return usable != 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  usable = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned wanted = bit_AVX2 | bit_BMI | bit_BMI2;
    if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & wanted) == wanted)
      usable = 1;
  }
  known.store(usable, std::memory_order_relaxed);
  return usable != 0;
}

}  // namespace internal
