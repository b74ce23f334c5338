// An open database file and its input area, read a block at a time, and the
// plain piece reader: the rest of a line at a time, up to its line feed or
// the end of the block.
#pragma once

#include <string.h>

#include <cstdint>

#include "platform.hpp"
#include "classify.hpp"

namespace internal {
namespace {

// Where the scan stands in the block: the next byte, and the line feeds
// still ahead in the current 64-byte word.
struct Position {
  int pos = 0;           // next byte to take
  int word = 0;          // where the word that `lf` describes starts
  std::uint64_t lf = 0;  // its line feeds not yet passed, bit i for byte i
};

// An open database file and its input area.  The line feeds of the block
// are found a 64-byte word at a time, as the scan gets there.
struct alignas(64) Reader {
  static constexpr int before_block = 64 - 2 * sizeof(int) - sizeof(bool);

  int fd = -1;
  int fill = 0;             // bytes delivered by the last read
  bool pending_cr = false;  // a CR ended the last block; dropped if a LF follows
  // The byte before the block (the last of the one before, a line feed
  // before the first), then the block; bytes past the read are NULs up to
  // a word's end.  The block starts on a 64-byte boundary: the kernel
  // copies a read faster there.
  char area[before_block + block_size] = {};

  Reader() noexcept { area[before_block - 1] = '\n'; }

  char *block() noexcept { return area + before_block; }
  const char *block() const noexcept { return area + before_block; }

  bool refill() noexcept {
    if (fill > 0) block()[-1] = block()[fill - 1];
    const int n = platform::read_block(fd, block(), block_size);
    if (n <= 0) return false;
    fill = n;
    if (const int pad = -fill & (word_size - 1); pad != 0) [[unlikely]]
      memset(block() + fill, 0, static_cast<size_t>(pad));
    return true;
  }
};
static_assert(sizeof(Reader) == 64 + block_size, "the block must start 64 bytes in");

// A run of bytes that go into the entry together: the rest of a line up to
// its line feed or to the end of the block, without a CR right before the
// line feed.
struct Piece {
  const char *text;
  int start;       // where text stands in the block; -1 for a held CR
  int len;         // bytes that go into the entry
  int passed;      // bytes of the block that it covers
  bool line_ends;  // a line feed follows
};

// The first line feed at or after at.pos, or r.fill when the block has
// none.  Always inlined, so that the position stays in registers.
template <class Scan>
[[gnu::always_inline]] inline int next_line_feed(const Reader &r, Position &at) noexcept {
  while (at.lf == 0) {
    if (at.word + word_size >= r.fill) return r.fill;
    at.word += word_size;
    at.lf = Scan::line_feeds_stateless(r.block() + at.word);
  }
  return at.word + __builtin_ctzll(at.lf);
}

// Steps past the line feed at nl, the first of those ahead.
[[gnu::always_inline]] inline void pass_line_feed(Position &at, int nl) noexcept {
  at.pos = nl + 1;
  at.lf &= at.lf - 1;
}

// The next piece of the entry, after a read when the block is used up;
// false at the end of the file.  A CR before a LF is dropped; one that ends
// a block waits for the next, and is a piece of its own when that block
// does not begin with a LF.
template <class Scan>
[[gnu::always_inline]] inline bool next_piece(Reader &r, Position &at, Piece &p) noexcept {
  bool held_cr = false;
  if (at.pos == r.fill) {
    if (!r.refill()) return false;
    at.pos = at.word = 0;
    at.lf = Scan::line_feeds_stateless(r.block());
    held_cr = r.pending_cr && r.block()[0] != '\n';
    r.pending_cr = false;
  }
  if (held_cr) {
    p = {"\r", -1, 1, 1, false};  // stands just before this block
    return true;
  }
  const int nl = next_line_feed<Scan>(r, at);
  p = {r.block() + at.pos, at.pos, nl - at.pos, nl - at.pos, nl != r.fill};
  if (p.len > 0 && p.text[p.len - 1] == '\r') {
    --p.len;
    if (!p.line_ends) r.pending_cr = true;
  }
  return true;
}

}  // namespace
}  // namespace internal
