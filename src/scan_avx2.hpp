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
  // One bit for each line feed among the 64 bytes at p, bit i for p[i].
  [[gnu::target("avx2")]] static std::uint64_t line_feeds(
      const char *p) noexcept {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)));
    return low | static_cast<std::uint64_t>(high) << 32;
  }

  // As Sse2::names_rule_out, in aligned 32-byte groups.
  [[gnu::target("avx2")]] static bool names_rule_out(
      const char *in, int s, int fill, const char *name) noexcept {
    const char c0 = name[0];
    const __m256i first = _mm256_set1_epi8(c0);
    int group = s & ~31;
    std::uint32_t from = ~0u << (s - group);  // the group's bytes at or after s
    for (;;) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + group));
      const __m256i marks = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(':')), _mm256_cmpeq_epi8(v, first)),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
      std::uint32_t seen = static_cast<std::uint32_t>(_mm256_movemask_epi8(marks)) & from;
      const bool last = fill - group <= 32;  // the NULs past fill end nothing
      if (last && fill - group < 32) seen &= (1u << (fill - group)) - 1;
      for (; seen != 0; seen &= seen - 1) {
        int p = group + __builtin_ctz(seen);
        const char c = in[p];
        if (c == '\n') return false;  // the field goes on past its line
        if (c == c0) {
          if (p != s && in[p - 1] != '|') continue;
          const char *n = name;
          while (*n != '\0' && p < fill && *n == in[p]) {
            ++n;
            ++p;
          }
          if (p == fill || (*n == '\0' && ends_name[static_cast<unsigned char>(in[p])]))
            return false;
          continue;
        }
        return true;  // ':' or NUL ends the field
      }
      if (last) return false;  // the field goes on past the block
      group += 32;
      from = ~0u;
    }
  }
};

// Whether the processor has AVX2 and the system saves its registers:
// asked once, then remembered.
inline bool avx2_usable() noexcept {
  static std::atomic<int> known{-1};
  int usable = known.load(std::memory_order_relaxed);
  if (usable >= 0) return usable != 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  usable = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0)
      usable = 1;
  }
  known.store(usable, std::memory_order_relaxed);
  return usable != 0;
}

}  // namespace internal
