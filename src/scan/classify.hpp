// What the scan asks of a line classifier, and the names helpers that every
// classifier shares.
//
// A classifier (Portable, Sse2, Avx2) is a struct built from the wanted
// name's first character, with:
//   std::uint64_t line_feeds(const char *p) const
//       one bit for each line feed among the 64 bytes at p, bit i for p[i],
//       with any constants the object keeps in registers;
//   static std::uint64_t line_feeds_stateless(const char *p)
//       the same for a caller that marks few words;
//   bool lacks_name_at_a_glance(const char *p, const char *end) const
//       a quick look at the names field at p, before end: true only when
//       it surely does not carry the name (false says nothing);
//   static bool lacks_name(const char *in, int s, int fill, const char *name)
//       the full check of the names field that starts at in[s], a line
//       start of the input area: true when the field ends in its first line,
//       before `fill`, and holds no name equal to the plain `name`; false
//       when it may, or when the field does not end in that line or block.
//
// Everything here has internal linkage: the AVX2 search is compiled with
// other flags, and must not share an out-of-line copy with the others.
#pragma once

#include <cstdint>

#include "internal.hpp"

namespace internal {
namespace {

constexpr int word_size = 64;  // bytes described by one mask of line feeds

// Whether the plain name matches where its first character would stand at
// in[p], inside the names field that starts at in[s].  It holds no
// separator, so the comparison stops inside the field or at its end; a
// comparison cut by `fill` cannot rule it out.
[[gnu::noinline]] inline bool name_matches_at(const char *in, int s, int p, int fill,
                                              const char *name) noexcept {
  if (p != s && in[p - 1] != '|') return false;
  while (*name != '\0' && p < fill && *name == in[p]) {
    ++name;
    ++p;
  }
  return p == fill || (*name == '\0' && ends_name[static_cast<unsigned char>(in[p])]);
}

// name_matches_at at each place where a bit of `firsts` puts the name's
// first character, counted from in[s].
[[gnu::noinline]] inline bool name_matches_at_any(const char *in, int s, std::uint64_t firsts,
                                                  int fill, const char *name) noexcept {
  for (; firsts != 0; firsts &= firsts - 1)
    if (name_matches_at(in, s, s + __builtin_ctzll(firsts), fill, name)) return true;
  return false;
}

// lacks_name by the groups of Scan::next_end_or_first: only the bytes that
// may end the field or start the name are looked at one by one.
template <class Scan>
[[gnu::noinline]] bool lacks_name_by_groups(const char *in, int s, int fill,
                                            const char *name) noexcept {
  const char c0 = name[0];
  for (int p = s;; ++p) {
    p = Scan::next_end_or_first(in, p, fill, c0);
    if (p < 0) return false;  // the field goes on past the block
    const char c = in[p];
    if (c == '\n') return false;  // the field goes on past its line
    if (c != c0) return true;     // ':' or NUL ends the field
    if (name_matches_at(in, s, p, fill, name)) return false;
  }
}

// lacks_name from the marks of the 64 bytes at s: `ends` holds the bytes
// that may end the field (':', NUL, a line feed), `firsts` those that are
// name[0].  The field ends at the first of `ends`; a line feed there, or
// no end at all, leaves it to lacks_name_by_groups.
template <class Scan>
[[gnu::always_inline]] inline bool lacks_name_given_marks(const char *in, int s, int fill,
                                                          const char *name, std::uint64_t ends,
                                                          std::uint64_t firsts) noexcept {
  if (ends == 0) return lacks_name_by_groups<Scan>(in, s, fill, name);
  const int end = __builtin_ctzll(ends);
  if (in[s + end] == '\n') return false;  // the field goes on past its line
  firsts &= (std::uint64_t{1} << end) - 1;
  return firsts == 0 || !name_matches_at_any(in, s, firsts, fill, name);
}

}  // namespace
}  // namespace internal
