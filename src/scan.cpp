// One database file: the entries it holds, read a block at a time, and the
// search of the file for the entry that carries a name.
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "internal.hpp"
#include "platform.hpp"

// The classifiers: SSE2 where the compiler has it, with AVX2 beside it on
// x86-64 unless the build leaves it out, or the portable ones when the build
// asks for them.  `Base` is the one every machine of the build's kind has.
#if defined(__SSE2__) && !defined(TERMCAP_PORTABLE_SCAN)
#include "scan_sse2.hpp"
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TERMCAP_NO_SCAN_AVX2)
#define TERMCAP_SCAN_AVX2 1
#include "scan_avx2.hpp"
#endif
namespace internal {
using Base = Sse2;
}
#else
#include "scan_portable.hpp"
namespace internal {
using Base = Portable;
}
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
struct alignas(64) Reader {
  static constexpr int lead = 64 - 2 * sizeof(int) - sizeof(bool);  // bytes before the block

  int fd = -1;
  int fill = 0;             // bytes delivered by the last read
  bool pending_cr = false;  // a CR ended the last block; dropped if a LF follows
  // The byte before the block (the last of the one before, a line feed
  // before the first), then the block; bytes past the read are NULs up to
  // a word's end.  The block starts on a 64-byte boundary: the kernel
  // copies a read faster there.
  char area[lead + block_size] = {};

  Reader() noexcept { area[lead - 1] = '\n'; }

  char *in() noexcept { return area + lead; }
  const char *in() const noexcept { return area + lead; }

  bool refill() noexcept {
    if (fill > 0) in()[-1] = in()[fill - 1];
    const int n = platform::read_block(fd, in(), block_size);
    if (n <= 0) return false;
    fill = n;
    if (const int pad = -fill & (word_size - 1); pad != 0) [[unlikely]]
      memset(in() + fill, 0, static_cast<size_t>(pad));
    return true;
  }
};
static_assert(sizeof(Reader) == 64 + block_size, "the block must start 64 bytes in");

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

// The helpers below work on the search's position, and are always inlined
// so that it stays in registers.

// The first line feed at or after at.pos, or r.fill when the block has none.
template <class Scan>
[[gnu::always_inline]] inline int next_line_feed(const Reader &r, Position &at) noexcept {
  while (at.lf == 0) {
    if (at.word + word_size >= r.fill) return r.fill;
    at.word += word_size;
    at.lf = Scan::line_feeds_once(r.in() + at.word);
  }
  return at.word + __builtin_ctzll(at.lf);
}

// Steps past the line feed at nl, the first of those ahead.
[[gnu::always_inline]] inline void pass_line_feed(Position &at, int nl) noexcept {
  at.pos = nl + 1;
  at.lf &= at.lf - 1;
}

// Where the fast pass stops: inside an entry that cannot match, at the
// start of an entry that needs the piece reader, or at the end of the file.
enum class Pass { inside, entry, end };

// The fast pass: whole entries that cannot carry the wanted name, and the
// lines of one, passed over and looked at only where a line ends; blocks
// are read as it gets to their end, as the piece reader would read them.
// It starts at a line start (a position that follows a line feed): with
// `len` at -1 when that is an entry's start, else inside an entry that
// cannot match, where `len` counts the entry's bytes so far and no
// backslash is pending.  Anywhere else it stops at once.
//
// Pass::inside: it stopped inside such an entry, with `len` brought up to
// date, where the piece reader must go on: a line that ends in a CR or in
// two backslashes, one that a cut may fall in, or a block that ends in a CR
// or a backslash.  Pass::entry: at the start of an entry that may carry the
// name or whose names field goes on past its first line or block.
// Pass::end: the file ended, inside an entry or before one.
template <class Scan>
[[gnu::always_inline]] inline Pass pass_entries(Reader &r, Position &at, const Wanted &w,
                                                int &len) noexcept {
  const char *const in = r.in();
  // Where the entry began, or this pass, or the block when the entry
  // crossed into it: the line starts passed since are found again only
  // when the pass stops inside the entry.
  int line = at.pos;
  if (in[line - 1] != '\n') return len >= 0 ? Pass::inside : Pass::entry;
  Scan scan(w.name[0]);
  int fill = r.fill;
  int word = at.word;
  std::uint64_t lf = at.lf;
  // A line feed past `cut` ends a line that does not fit: the entry counts
  // `cut` - (entry_size - 1) bytes less than its place in the block.
  int cut = line - len + entry_size - 1;
  int nl = 0;  // the line feed that ends a line of the entry
  // The same places as addresses, for the loop over the lines.
  const char *base = nullptr;       // the word
  const char *block_end = nullptr;  // the end of the bytes read
  const char *start = nullptr;      // `line`
  const std::intptr_t origin = reinterpret_cast<std::intptr_t>(in);
  // `cut` less 63: a word that starts there or before ends before the cut.
  std::intptr_t clear = 0;
  // Stops inside the entry at the start of the line that holds byte
  // `at_byte` (none of the line feeds passed since `line` lie in it), or at
  // `line`.
  const auto stop_inside = [&](int at_byte, int word_now, std::uint64_t lf_now) {
    int from = line;
    for (int w = (at_byte - 1) & -word_size; w >= 0 && w + word_size > line; w -= word_size) {
      std::uint64_t m = Scan::line_feeds_once(in + w);
      if (at_byte - w < word_size) m &= (std::uint64_t{1} << (at_byte - w)) - 1;
      if (m != 0) {
        from = std::max(from, w + word_size - __builtin_clzll(m));
        break;
      }
    }
    at = {from, word_now, lf_now};
    len = from + entry_size - 1 - cut;
    return Pass::inside;
  };
  if (len >= 0) goto lines;

  // An entry's start: a comment or an empty line never carries a name, else
  // its names field is looked at.
entry:
  if (line == fill) {
    if (!r.refill()) return Pass::end;
    fill = r.fill;
    line = word = 0;
    lf = scan.line_feeds(in);
  }
  if (const char c = in[line];
      c != '#' && c != '\n' && !Scan::names_rule_out(in, line, fill, w.name)) {
    at = {line, word, lf};
    return Pass::entry;
  }
  cut = line + entry_size - 1;

  // The entry's lines, a word of line feeds at a time, to the line feed
  // that ends it.  The byte before a line feed is the line's last, or for
  // an empty line the line feed before it; a line feed at the block's start
  // ends an empty line or one that is no continuation, as checked below.
lines:
  // While no line of the word can pass the cut, a line is looked at only at
  // its end, and a comment or an empty line that follows the entry is an
  // entry passed over here too.  `clear` is kept as an address in a
  // number: it may lie outside the area.
  base = in + word;
  block_end = in + fill;
  start = in + line;
  clear = origin + cut - (word_size - 1);
  for (;;) {
    if (reinterpret_cast<std::intptr_t>(base) > clear) break;
    if (lf != 0) do {
        const int i = __builtin_ctzll(lf);
        const char last = base[i - 1];
        if (last == '\\') [[likely]] {
          if (base[i - 2] == '\\') [[unlikely]] {
            word = static_cast<int>(base - in);
            cut = static_cast<int>(clear - origin + (word_size - 1));
            line = static_cast<int>(start - in);
            return stop_inside(word + i, word, lf);
          }
          clear += 2;  // the backslash and the line feed are dropped
        } else {
          // The entry ends here, unless a CR before the line feed is for
          // the piece reader to drop; the next one, when it starts in this
          // block, is judged here too.  A comment or an empty line is an
          // entry that never carries a name.
          const char *const next = base + i + 1;
          if (last == '\r' || next == block_end) {
            word = static_cast<int>(base - in);
            cut = static_cast<int>(clear - origin + (word_size - 1));
            line = static_cast<int>(start - in);
            nl = word + i;
            goto line_ends;
          }
          if (const char c = *next;
              c != '#' && c != '\n' && !scan.names_ruled_out(next, block_end) &&
              !Scan::names_rule_out(in, static_cast<int>(next - in), fill, w.name)) {
            at = {static_cast<int>(next - in), static_cast<int>(base - in), lf & (lf - 1)};
            return Pass::entry;
          }
          start = next;
          clear = reinterpret_cast<std::intptr_t>(next) + (entry_size - word_size);
        }
        lf &= lf - 1;
      } while (lf != 0);
    base += word_size;
    if (base >= block_end) break;
    lf = scan.line_feeds(base);
  }
  word = static_cast<int>(base - in);
  cut = static_cast<int>(clear - origin + (word_size - 1));
  line = static_cast<int>(start - in);
  if (word >= fill) {
    word -= word_size;
    goto block_ends;
  }
  // A word that a cut may fall in.
  while (lf != 0) {
    nl = word + __builtin_ctzll(lf);
    if (nl > cut) return stop_inside(nl, word, lf);
    if (in[nl - 1] != '\\') goto line_ends;
    if (in[nl - 2] == '\\') return stop_inside(nl, word, lf);
    lf &= lf - 1;
    cut += 2;
  }
  if (word + word_size < fill) {
    word += word_size;
    lf = scan.line_feeds(in + word);
    goto lines;
  }

  // The block ends inside the entry: its last line so far goes into the
  // entry, unless a CR or backslash at the end of the block waits on the
  // next, or a cut may fall in it.
block_ends:
  if (fill > cut || in[fill - 1] == '\\' || in[fill - 1] == '\r')
    return stop_inside(fill, word, 0);
  if (!r.refill()) return Pass::end;
  cut -= fill;
  fill = r.fill;
  line = word = 0;
  lf = scan.line_feeds(in);
  goto lines;

  // A line that is no continuation ends the entry, unless a CR before its
  // line feed is for the piece reader to drop.
line_ends:
  if (in[nl - 1] == '\r') [[unlikely]]
    return stop_inside(nl, word, lf);
  lf &= lf - 1;
  line = nl + 1;
  goto entry;
}

// The fast pass out of line, with registers of its own, for each set of
// classifiers.
#if defined(TERMCAP_SCAN_AVX2)
[[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] Pass pass_avx2(Reader &r, Position &at,
                                                               const Wanted &w, int &len) noexcept {
  return pass_entries<Avx2>(r, at, w, len);
}
#endif

[[gnu::noinline]] Pass pass_base(Reader &r, Position &at, const Wanted &w, int &len) noexcept {
  return pass_entries<Base>(r, at, w, len);
}

template <class Scan>
[[gnu::always_inline]] inline Pass fast_pass(Reader &r, Position &at, const Wanted &w,
                                             int &len) noexcept {
#if defined(TERMCAP_SCAN_AVX2)
  if constexpr (std::is_same_v<Scan, Avx2>) return pass_avx2(r, at, w, len);
#endif
  return pass_base(r, at, w, len);
}

// The piece reader: the next piece of the entry, after a read when the block
// is used up; false at the end of the file.  A CR before a LF is dropped; one
// that ends a block waits for the next, and is a piece of its own when that
// block does not begin with a LF.
template <class Scan>
[[gnu::always_inline]] inline bool next_piece(Reader &r, Position &at, Piece &p) noexcept {
  bool held_cr = false;
  if (at.pos == r.fill) {
    if (!r.refill()) return false;
    at.pos = at.word = 0;
    at.lf = Scan::line_feeds_once(r.in());
    held_cr = r.pending_cr && r.in()[0] != '\n';
    r.pending_cr = false;
  }
  if (held_cr) {
    p = {"\r", -1, 1, 1, false};  // stands just before this block
    return true;
  }
  const int nl = next_line_feed<Scan>(r, at);
  p = {r.in() + at.pos, at.pos, nl - at.pos, nl - at.pos, nl != r.fill};
  if (p.len > 0 && p.text[p.len - 1] == '\r') {
    --p.len;
    if (!p.line_ends) r.pending_cr = true;
  }
  return true;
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
  int len = -1;          // the entry's bytes so far; -1 before its first piece
  int backslashes = 0;   // trailing backslashes of the entry so far
  bool copying = true;   // false once the entry is known not to match
  bool settled = false;  // whether the names field has shown if it matches
  bool fast = w.plain;   // whether the fast pass takes the next step
  for (;;) {
    if (fast) {
      const Pass pass = fast_pass<Scan>(r, at, w, len);
      if (pass == Pass::end) break;
      copying = pass == Pass::entry;
      settled = !copying;
      if (copying) len = 0;
    } else if (len < 0) {
      len = 0;
    }
    Piece p;
    if (!next_piece<Scan>(r, at, p)) break;
    if (len + p.len > entry_size - 1) {
      // The character that does not fit is dropped, and reading goes on
      // right after it.
      const int take = entry_size - 1 - len;
      if (copying) memcpy(buf + len, p.text, take);
      len += take;
      at.pos = p.start + take + 1;
      r.pending_cr = false;
      diagnose(msg_too_long);
    } else {
      if (p.len > 0) {
        if (copying) {
          // Copied until the bytes gathered show that the entry does not
          // carry the name: most often its first piece, else the next one
          // when the names field goes on past the block.
          memcpy(buf + len, p.text, p.len);
          if (!settled) {
            if (w.plain) {
              settled = Scan::names_rule_out(buf, 0, len + p.len, w.name);
              copying = !settled;
            } else {
              const int carries = names_carry(buf, buf + len + p.len, w.name);
              settled = carries >= 0;
              copying = carries != 0;
            }
          }
        }
        // Counted in the input: reading back what memcpy has just stored
        // stalls on store forwarding.
        int k = 0;
        while (k < p.len && p.text[p.len - 1 - k] == '\\') ++k;
        backslashes = k == p.len ? backslashes + k : k;
        len += p.len;
      }
      at.pos = p.start + p.passed;
      fast = false;
      if (!p.line_ends) continue;
      pass_line_feed(at, at.pos);
      if (len > 0 && backslashes > 0) {
        --len;
        --backslashes;
        // An entry that is not copied goes on in the fast pass.
        fast = w.plain && !copying && backslashes == 0;
        continue;
      }
    }
    // The entry has ended.
    if (copying) {
      buf[len] = '\0';
      return true;
    }
    len = -1;
    backslashes = 0;
    copying = true;
    settled = false;
    fast = w.plain;
  }
  return false;
}

// The search of the database file open on fd with the classifiers of
// `Scan`; it closes fd.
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

#if defined(TERMCAP_SCAN_AVX2)
// The same search compiled for AVX2, taken when the processor and the
// system support it.
[[gnu::target("avx2,bmi,bmi2"), gnu::noinline]] int search_avx2(int fd, char *buf,
                                                                const Wanted &w) noexcept {
  return search_with<Avx2>(fd, buf, w);
}
#endif

[[gnu::noinline]] int search_base(int fd, char *buf, const Wanted &w) noexcept {
  return search_with<Base>(fd, buf, w);
}

}  // namespace

// The file is opened here, and each search is out of line, so that neither
// the opening nor the input area of a search is on the stack when the other
// is: the input area has left it, too, by the time the entry found is
// expanded, which nests a search of its own.
int internal::search_file(const char *file, char *buf, const Wanted &w) noexcept {
  const int fd = platform::open_database(file);
  if (fd < 0) return -1;
#if defined(TERMCAP_SCAN_AVX2)
  if (avx2_usable()) return search_avx2(fd, buf, w);
#endif
  return search_base(fd, buf, w);
}
