// The fast pass: whole entries that cannot carry the wanted name, and the
// lines of one, passed over and looked at only where a line ends; blocks
// are read as it gets to their end, as the piece reader would read them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "reader.hpp"

namespace internal {
namespace {

// Where the fast pass stops: inside an entry that cannot match, at the
// start of an entry that needs the piece reader, or at the end of the file.
enum class Pass { inside, entry, end };

// What the fast pass returns: where it stopped, and at Pass::inside the
// entry's bytes so far (0 otherwise).
struct Stop {
  Pass pass;
  int len;
};

// The fast pass's state.  Every position is an address in the input area,
// apart from `safe`, which may lie outside it.
struct Lines {
  const char *block;     // the block's start
  const char *end;       // the block's end: the bytes read
  const char *start;     // the entry's start, or where this pass or block
                         // first met its lines: no line start lies between
                         // it and the last line feed passed
  const char *word;      // the 64-byte word whose line feeds `lf` holds
  std::uint64_t lf;      // those line feeds not yet passed, bit i for word[i]
  const char *line_end;  // the line feed, or the block's end, where the
                         // last step stopped
  // The cut: a line feed past it ends a line that does not fit.  Kept as
  // the last word start whose 64 bytes all lie at or before it (the cut
  // less 63), and as a number, for it may lie outside the area.
  std::intptr_t safe;
};

// The next step of the fast pass, or how it ends.
enum class Step { entry_start, lines, cut_word, block_end, line_end, found, stopped, file_end };

// Counts the entry that starts at s.start from there: the cut lies 1023
// characters on.
[[gnu::always_inline]] inline void count_from_start(Lines &s) noexcept {
  s.safe = reinterpret_cast<std::intptr_t>(s.start) + (entry_size - word_size);
}

// An entry's start (after a read, when the block is used up): a comment or
// an empty line never carries a name, else its names field is looked at.
template <class Scan>
[[gnu::always_inline]] inline Step at_entry_start(Reader &r, Lines &s, const Scan &scan,
                                                  const Wanted &w) noexcept {
  if (s.start == s.end) {
    if (!r.refill()) return Step::file_end;
    s.end = s.block + r.fill;
    s.start = s.word = s.block;
    s.lf = scan.line_feeds(s.block);
  }
  const char c = *s.start;
  if (c != '#' && c != '\n' &&
      !Scan::lacks_name(s.block, static_cast<int>(s.start - s.block), r.fill, w.name))
    return Step::found;
  count_from_start(s);
  return Step::lines;
}

// The entry's lines, a word of line feeds at a time, while no line of the
// word can pass the cut: a line is looked at only at its end, and the entry
// that follows, when it starts in this block, is judged here too (a
// comment or an empty line is an entry that never carries a name).  The
// byte before a line feed is the line's last, or for an empty line the
// line feed before it; a line feed at the block's start ends an empty line
// or one that is no continuation, as the block's end checked.
template <class Scan>
[[gnu::always_inline]] inline Step over_lines(Lines &s, const Scan &scan,
                                              const Wanted &w) noexcept {
  for (;;) {
    if (reinterpret_cast<std::intptr_t>(s.word) > s.safe) [[unlikely]]
      return Step::cut_word;
    for (; s.lf != 0; s.lf &= s.lf - 1) {
      const int i = __builtin_ctzll(s.lf);
      const char last = s.word[i - 1];
      if (last == '\\') [[likely]] {
        if (s.word[i - 2] == '\\') [[unlikely]] {
          s.line_end = s.word + i;
          return Step::stopped;
        }
        s.safe += 2;  // the backslash and the line feed are dropped
        continue;
      }
      // The entry ends here, unless a CR before the line feed is for the
      // piece reader to drop.
      const char *const next = s.word + i + 1;
      if (last == '\r' || next == s.end) [[unlikely]] {
        s.line_end = s.word + i;
        return Step::line_end;
      }
      s.start = next;
      if (const char c = *next;
          c != '#' && c != '\n' && !scan.lacks_name_at_a_glance(next, s.end) &&
          !Scan::lacks_name(s.block, static_cast<int>(next - s.block),
                            static_cast<int>(s.end - s.block), w.name)) [[unlikely]] {
        s.lf &= s.lf - 1;
        return Step::found;
      }
      count_from_start(s);
    }
    s.word += word_size;
    if (s.word >= s.end) [[unlikely]]
      return Step::block_end;
    s.lf = scan.line_feeds(s.word);
  }
}

// A word that the cut may fall in: each line end is checked against it.
template <class Scan>
[[gnu::always_inline]] inline Step in_cut_word(Lines &s, const Scan &scan) noexcept {
  for (; s.lf != 0; s.lf &= s.lf - 1) {
    const char *const nl = s.word + __builtin_ctzll(s.lf);
    s.line_end = nl;
    if (reinterpret_cast<std::intptr_t>(nl) > s.safe + (word_size - 1)) return Step::stopped;
    if (nl[-1] != '\\') return Step::line_end;
    if (nl[-2] == '\\') return Step::stopped;
    s.safe += 2;
  }
  s.word += word_size;
  if (s.word >= s.end) return Step::block_end;
  s.lf = scan.line_feeds(s.word);
  return Step::lines;
}

// The block ends inside the entry (s.word stands one word past its last):
// its last line so far goes into the entry, unless a CR or backslash at the
// end of the block waits on the next, or the cut may fall in it.
template <class Scan>
[[gnu::always_inline]] inline Step at_block_end(Reader &r, Lines &s, const Scan &scan) noexcept {
  const char last = s.end[-1];
  if (reinterpret_cast<std::intptr_t>(s.end) > s.safe + (word_size - 1) || last == '\\' ||
      last == '\r') {
    s.line_end = s.end;
    s.word -= word_size;
    s.lf = 0;
    return Step::stopped;
  }
  if (!r.refill()) return Step::file_end;
  s.safe -= s.end - s.block;
  s.end = s.block + r.fill;
  s.start = s.word = s.block;
  s.lf = scan.line_feeds(s.block);
  return Step::lines;
}

// A line that is no continuation ends the entry, unless a CR before its
// line feed is for the piece reader to drop.
[[gnu::always_inline]] inline Step at_line_end(Lines &s) noexcept {
  if (s.line_end[-1] == '\r') [[unlikely]]
    return Step::stopped;
  s.lf &= s.lf - 1;
  s.start = s.line_end + 1;
  return Step::entry_start;
}

// Stops inside the entry at the start of the line that holds s.line_end
// (none of the line feeds passed since s.start lie in it), or at s.start:
// the piece reader goes on from there.
template <class Scan>
[[gnu::always_inline]] inline Stop stop_inside(const Lines &s, Position &at) noexcept {
  const char *from = s.start;
  const std::ptrdiff_t held = s.line_end - s.block;  // bytes of the block before it
  for (std::ptrdiff_t w = (held - 1) & -word_size; w >= 0 && s.block + w + word_size > s.start;
       w -= word_size) {
    std::uint64_t m = Scan::line_feeds_stateless(s.block + w);
    if (held - w < word_size) m &= (std::uint64_t{1} << (held - w)) - 1;
    if (m != 0) {
      from = std::max(from, s.block + w + word_size - __builtin_clzll(m));
      break;
    }
  }
  at = {static_cast<int>(from - s.block), static_cast<int>(s.word - s.block), s.lf};
  const std::intptr_t len =
      reinterpret_cast<std::intptr_t>(from) - s.safe + (entry_size - word_size);
  return {Pass::inside, static_cast<int>(len)};
}

// The steps taken where the loop over the lines leaves off: a word that the
// cut may fall in, the block's end, or a line's end (then the next entry's
// start).
template <class Scan>
[[gnu::always_inline]] inline Step after_lines(Step step, Reader &r, Lines &s, const Scan &scan,
                                               const Wanted &w) noexcept {
  if (step == Step::cut_word) return in_cut_word(s, scan);
  if (step == Step::block_end) return at_block_end(r, s, scan);
  step = at_line_end(s);
  return step == Step::entry_start ? at_entry_start(r, s, scan, w) : step;
}

// The fast pass from a line start (a position that follows a line feed):
// an entry's start, or, when `inside`, a line inside an entry that cannot
// match, `len` bytes into it, with no backslash pending.  Anywhere else it
// stops at once.  Pass::inside: it stopped inside such an entry where the
// piece reader must go on (a line that ends in a CR or in two backslashes,
// one that the cut may fall in, or a block that ends in a CR or a
// backslash).  Pass::entry: at the start of an entry that may carry the
// name, or whose names field goes on past its first line or block.
// Pass::end: the file ended, inside an entry or before one.
template <class Scan>
[[gnu::always_inline]] inline Stop pass_entries(Reader &r, Position &at, const Wanted &w,
                                                bool inside, int len) noexcept {
  Lines s;
  s.block = r.block();
  s.start = s.block + at.pos;
  if (s.start[-1] != '\n') return inside ? Stop{Pass::inside, len} : Stop{Pass::entry, 0};
  const Scan scan(w.name[0]);
  s.end = s.block + r.fill;
  s.word = s.block + at.word;
  s.lf = at.lf;
  s.safe = reinterpret_cast<std::intptr_t>(s.start) - len + (entry_size - word_size);
  s.line_end = s.start;
  Step step = inside ? Step::lines : at_entry_start(r, s, scan, w);
  for (;;) {
    while (step == Step::lines) step = over_lines(s, scan, w);
    if (step == Step::found) {
      at = {static_cast<int>(s.start - s.block), static_cast<int>(s.word - s.block), s.lf};
      return {Pass::entry, 0};
    }
    if (step == Step::stopped) return stop_inside<Scan>(s, at);
    if (step == Step::file_end) return {Pass::end, 0};
    step = after_lines(step, r, s, scan, w);
  }
}

// The fast pass out of line, with registers of its own.
template <class Scan>
[[gnu::noinline]] Stop fast_pass(Reader &r, Position &at, const Wanted &w, bool inside,
                                 int len) noexcept {
  return pass_entries<Scan>(r, at, w, inside, len);
}

}  // namespace
}  // namespace internal
