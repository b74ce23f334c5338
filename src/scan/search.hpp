// The search of one database file with the classifiers of `Scan`: entries
// gathered piece by piece, or passed over by the fast pass.  search.cpp
// compiles it with the classifiers every machine of the build's kind has,
// search_avx2.cpp with the AVX2 ones.
#pragma once

#include <string.h>

#include "fast_pass.hpp"

namespace internal {

// The search compiled for AVX2 (search_avx2.cpp, in builds with
// TERMCAP_SCAN_AVX2): taken only where platform::has_avx2().
int search_avx2(int fd, char *buf, const Wanted &w) noexcept;

namespace {

// The entry gathered so far.
struct Gathered {
  int len = 0;           // its bytes so far
  int backslashes = 0;   // its trailing backslashes
  bool copying = true;   // false once the entry is known not to carry the name
  bool settled = false;  // whether the names field has shown if it carries it
};

// What a piece did to the entry: its line goes on past the block, a
// continuation joins the next line, or the entry has ended.
enum class Took { line_goes_on, continued, entry_ends };

// Copies the piece until the bytes gathered show that the entry does not
// carry the name: most often its first piece, else the next one when the
// names field goes on past the block.
template <class Scan>
[[gnu::always_inline]] inline void copy_piece(Gathered &g, char *buf, const Wanted &w,
                                              const Piece &p) noexcept {
  memcpy(buf + g.len, p.text, p.len);
  if (g.settled) return;
  if (w.plain) {
    g.settled = Scan::lacks_name(buf, 0, g.len + p.len, w.name);
    g.copying = !g.settled;
  } else {
    const int carries = names_carry(buf, buf + g.len + p.len, w.name);
    g.settled = carries >= 0;
    g.copying = carries != 0;
  }
}

// Adds the piece to the entry, or as much of it as fits: the character
// that does not fit is dropped, with a message, and reading goes on right
// after it.
template <class Scan>
[[gnu::always_inline]] inline Took take_piece(Reader &r, Position &at, Gathered &g, char *buf,
                                              const Wanted &w, const Piece &p) noexcept {
  if (g.len + p.len > entry_size - 1) {
    const int take = entry_size - 1 - g.len;
    if (g.copying) memcpy(buf + g.len, p.text, take);
    g.len += take;
    at.pos = p.start + take + 1;
    r.pending_cr = false;
    diagnose(msg_too_long);
    return Took::entry_ends;
  }
  if (p.len > 0) {
    if (g.copying) copy_piece<Scan>(g, buf, w, p);
    // Counted in the input: reading back what memcpy has just stored
    // stalls on store forwarding.
    int k = 0;
    while (k < p.len && p.text[p.len - 1 - k] == '\\') ++k;
    g.backslashes = k == p.len ? g.backslashes + k : k;
    g.len += p.len;
  }
  at.pos = p.start + p.passed;
  if (!p.line_ends) return Took::line_goes_on;
  pass_line_feed(at, at.pos);
  if (g.len == 0 || g.backslashes == 0) return Took::entry_ends;
  --g.len;
  --g.backslashes;
  return Took::continued;
}

// Gathers the next entry that may carry the wanted name into buf (joining
// continued lines, dropping a CR before a LF, cutting at 1023 characters)
// and NUL-terminates it; false at the end of the file, where an unfinished
// entry is abandoned.  An entry whose first piece shows that it does not
// carry the name is only measured, not copied, and passed over: by the fast
// pass for a plain name, else piece by piece.
//
// The position is the caller's local, not the Reader's: there it would be
// reloaded after every byte stored into buf, which may alias it.
template <class Scan>
[[gnu::always_inline]] inline bool read_entry(Reader &r, Position &at, char *buf,
                                              const Wanted &w) noexcept {
  Gathered g;
  bool fast = w.plain;  // whether the fast pass takes the next step
  bool inside = false;  // whether that step starts inside an entry passed over
  for (;;) {
    if (fast) {
      const Stop stop = fast_pass<Scan>(r, at, w, inside, g.len);
      if (stop.pass == Pass::end) return false;
      g.copying = stop.pass == Pass::entry;
      g.settled = !g.copying;
      g.len = stop.len;
    }
    Piece p;
    if (!next_piece<Scan>(r, at, p)) return false;
    const Took took = take_piece<Scan>(r, at, g, buf, w, p);
    fast = false;
    if (took == Took::line_goes_on) continue;
    if (took == Took::continued) {
      // An entry that is not copied goes on in the fast pass.
      fast = inside = w.plain && !g.copying && g.backslashes == 0;
      continue;
    }
    if (g.copying) {
      buf[g.len] = '\0';
      return true;
    }
    g = Gathered{};
    fast = w.plain;
    inside = false;
  }
}

// The search of the database file open on fd; it closes fd.
template <class Scan>
[[gnu::always_inline]] inline int search_with(int fd, char *buf, const Wanted &w) noexcept {
  Reader r;
  r.fd = fd;
  Position at;
  int found = 0;
  while (read_entry<Scan>(r, at, buf, w)) {
    if (names_carry(buf, nullptr, w.name) == 1) {
      found = 1;
      break;
    }
  }
  platform::close_database(fd);
  return found;
}

}  // namespace
}  // namespace internal
