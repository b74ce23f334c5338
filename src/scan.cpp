// One database file: the entries it holds, read a block at a time, and the
// search of the file for the entry that carries a name.
#include <string.h>

#include <cstdint>

#include "internal.hpp"
#include "platform.hpp"

// The classifiers: SSE2 where the compiler has it, unless the build asks for
// the portable ones.
#if defined(__SSE2__) && !defined(TERMCAP_PORTABLE_SCAN)
#include "scan_sse2.hpp"
#else
#include "scan_portable.hpp"
#endif

namespace internal {

int names_carry(const char *e, const char *end, const char *name) noexcept {
  if (e == end) return -1;
  if (*e == '#') return 0;
  for (;;) {
    const char *n = name;
    while (*n != '\0' && e != end && *n == *e) {
      ++n;
      ++e;
    }
    if (e == end) return -1;
    if (*n == '\0' && ends_name[static_cast<unsigned char>(*e)]) return 1;
    // Most names fail at their first character: pass over the rest of the
    // name with one table lookup a byte.
    while (e != end && !ends_name[static_cast<unsigned char>(*e)]) ++e;
    if (e == end) return -1;
    if (*e != '|') return 0;
    ++e;
  }
}

Wanted wanted(const char *name) noexcept {
  return {name, name[0] != '\0' && strpbrk(name, "|:") == nullptr};
}

}  // namespace internal

namespace {

using namespace internal;

// Where the scan stands in the block: the next byte, and the line feeds
// still ahead in the current 64-byte word.
struct Position {
  int pos = 0;           // next byte to take
  int word = 0;          // where the word that `lf` describes starts
  std::uint64_t lf = 0;  // its line feeds not yet passed, bit i for byte i
};

// An open database file and its input area.  The line feeds of the block
// are found a 64-byte word at a time, as the scan gets there.
struct Reader {
  int fd = -1;
  int fill = 0;             // bytes delivered by the last read
  Position at;              // kept here between entries only: see read_entry
  bool pending_cr = false;  // a CR ended the last block; dropped if a LF follows
  char in[block_size];      // bytes past the read are NULs up to a word's end

  bool refill() noexcept {
    const int n = platform::read_block(fd, in, block_size);
    if (n <= 0) return false;
    fill = n;
    memset(in + fill, 0, static_cast<size_t>(-fill & (word_size - 1)));
    return true;
  }
};

// A run of bytes that go into the entry together: the rest of a line up to
// its line feed or to the end of the block, without a CR right before the
// line feed.
struct Piece {
  const char *text;
  int start;       // where text stands in the input area; -1 for a held CR
  int len;         // bytes that go into the entry
  int passed;      // bytes of the input area that it covers
  bool line_ends;  // a line feed follows
};

// The helpers below work on read_entry's copy of the position, and are
// always inlined so that it stays in registers.

// The first line feed at or after at.pos, or r.fill when the block has none.
[[gnu::always_inline]] inline int next_line_feed(const Reader &r, Position &at) noexcept {
  while (at.lf == 0) {
    if (at.word + word_size >= r.fill) return r.fill;
    at.word += word_size;
    at.lf = line_feeds(r.in + at.word);
  }
  return at.word + __builtin_ctzll(at.lf);
}

// Steps past the line feed at nl, the first of those ahead.
[[gnu::always_inline]] inline void pass_line_feed(Position &at, int nl) noexcept {
  at.pos = nl + 1;
  at.lf &= at.lf - 1;
}

// The fast skip over the rest of an entry that cannot match: whole lines
// inside the block, looked at only at their ends, from a line start that
// follows a line feed.  `len` counts the bytes the entry has so far.  True
// when a line feed has ended the entry.  False hands over, with `len`
// brought up to date, at the start of a line that needs the piece reader:
// one that ends in a CR or in two backslashes, one that a cut may reach, or
// the rest of the block.
[[gnu::always_inline]] inline bool skip_lines(const Reader &r, Position &at, int &len,
                                              int backslashes) noexcept {
  const int from = at.pos;
  if (backslashes != 0 || from == 0) return false;
  // A line feed at or past `stop` is beyond the block, or far enough for a
  // cut: len plus every byte up to it stays within 1023 before.
  const int room = from + (entry_size - 1 - len) + 1;
  const int stop = room < r.fill ? room : r.fill;
  int line = from;  // start of the line being looked at
  int joined = 0;   // continued lines passed
  for (;;) {
    const int nl = next_line_feed(r, at);
    if (nl >= stop) break;
    // The byte before the line feed: the previous line feed for an empty
    // line, which ends the entry since what it holds does not end in a
    // backslash.
    const char last = r.in[nl - 1];
    if (last != '\\') {
      if (last == '\r') break;
      pass_line_feed(at, nl);  // the line feed that ends the entry
      return true;
    }
    if (r.in[nl - 2] == '\\') break;
    at.lf &= at.lf - 1;
    line = nl + 1;
    ++joined;
  }
  at.pos = line;
  len += line - from - 2 * joined;  // each continued line drops its backslash and line feed
  return false;
}

// The fast start of an entry that lies in the block: when its first line
// shows that it cannot carry a plain name, the line is passed over and
// true returned, with `len` counting its bytes, or -1 in `len` when that
// line ended the entry.  False when the entry needs the piece reader from
// its start (a first line that is not in the block, may carry the name,
// ends in a CR or two backslashes, or is too long), with nothing passed.
[[gnu::always_inline]] inline bool start_entry(const Reader &r, Position &at, const Wanted &w,
                                               int &len) noexcept {
  const int from = at.pos;
  if (!w.plain || from == r.fill) return false;
  // Looking for the line feed moves the position only past words that have
  // none: the same place, whatever happens next.
  const int nl = next_line_feed(r, at);
  const int n = nl - from;
  if (nl == r.fill || n > entry_size - 1 ||
      (n > 0 && (r.in[nl - 1] == '\r' ||
                 plain_name_carried(r.in, r.in + from, r.in + nl, w.name) != 0)))
    return false;
  // An empty line is an empty entry, which carries no plain name.
  const bool ends = n == 0 || r.in[nl - 1] != '\\';
  if (!ends && n >= 2 && r.in[nl - 2] == '\\') return false;
  pass_line_feed(at, nl);
  len = ends ? -1 : n - 1;  // the backslash and the line feed are dropped
  return true;
}

// The piece reader: the next piece of the entry, after a read when the block
// is used up; false at the end of the file.  A CR before a LF is dropped; one
// that ends a block waits for the next, and is a piece of its own when that
// block does not begin with a LF.
[[gnu::always_inline]] inline bool next_piece(Reader &r, Position &at, Piece &p) noexcept {
  bool held_cr = false;
  if (at.pos == r.fill) {
    if (!r.refill()) return false;
    at.pos = at.word = 0;
    at.lf = line_feeds(r.in);
    held_cr = r.pending_cr && r.in[0] != '\n';
    r.pending_cr = false;
  }
  if (held_cr) {
    p = {"\r", -1, 1, 1, false};  // stands just before this block
    return true;
  }
  const int nl = next_line_feed(r, at);
  p = {r.in + at.pos, at.pos, nl - at.pos, nl - at.pos, nl != r.fill};
  if (p.len > 0 && p.text[p.len - 1] == '\r') {
    --p.len;
    if (!p.line_ends) r.pending_cr = true;
  }
  return true;
}

// Whether the entry whose first piece is p may carry the wanted name: judged
// in the input area, a group of bytes at a time, when it can be.
[[gnu::always_inline]] inline bool may_carry(const Reader &r, const Piece &p,
                                             const Wanted &w) noexcept {
  return (w.plain && p.start >= 0 ? plain_name_carried(r.in, p.text, p.text + p.len, w.name)
                                  : names_carry(p.text, p.text + p.len, w.name)) != 0;
}

// Gathers the next entry that may carry the wanted name into buf (joining
// continued lines, dropping a CR before a LF, cutting at 1023 characters)
// and NUL-terminates it; false at the end of the file, where an unfinished
// entry is abandoned.  An entry whose first piece shows that it does not
// carry the name is only measured, not copied, and passed over.
bool read_entry(Reader &r, char *buf, const Wanted &w) noexcept {
  // The position lives in a local while entries are read: kept in the
  // Reader, it would be reloaded after every byte stored into buf, which
  // may alias it.
  Position at = r.at;
  for (;;) {
    int len = 0;
    int backslashes = 0;  // trailing backslashes of the entry so far
    bool copying = true;  // false once the entry is known not to match
    if (start_entry(r, at, w, len)) {
      if (len < 0) continue;
      copying = false;
    }
    for (;;) {
      if (!copying && skip_lines(r, at, len, backslashes)) break;
      Piece p;
      if (!next_piece(r, at, p)) {
        r.at = at;
        return false;
      }
      if (len + p.len > entry_size - 1) {
        // The character that does not fit is dropped, and reading goes on
        // right after it.
        const int take = entry_size - 1 - len;
        if (copying) memcpy(buf + len, p.text, take);
        len += take;
        at.pos = p.start + take + 1;
        r.pending_cr = false;
        diagnose(msg_too_long);
        break;
      }
      if (p.len > 0) {
        if (len == 0) copying = may_carry(r, p, w);
        if (copying) memcpy(buf + len, p.text, p.len);
        // Counted in the input: reading back what memcpy has just stored
        // stalls on store forwarding.
        int k = 0;
        while (k < p.len && p.text[p.len - 1 - k] == '\\') ++k;
        backslashes = k == p.len ? backslashes + k : k;
        len += p.len;
      }
      at.pos = p.start + p.passed;
      if (!p.line_ends) continue;
      pass_line_feed(at, at.pos);
      if (len > 0 && backslashes > 0) {
        --len;
        --backslashes;
        continue;
      }
      break;
    }
    if (copying) {
      buf[len] = '\0';
      r.at = at;
      return true;
    }
  }
}

}  // namespace

// Kept out of line, so that its input area has left the stack by the time
// the entry found is expanded, which nests a search of its own.
__attribute__((noinline)) int internal::search_file(const char *file, char *buf,
                                                    const Wanted &w) noexcept {
  Reader r;
  r.fd = platform::open_database(file);
  if (r.fd < 0) return -1;
  int found = 0;
  while (read_entry(r, buf, w)) {
    if (names_carry(buf, nullptr, w.name) == 1) {
      found = 1;
      break;
    }
  }
  platform::close_database(r.fd);
  return found;
}
