// Entry retrieval (tgetent and the database scan behind it) and the
// capability queries (tgetnum, tgetflag, tgetstr).
#include "termcap.h"

#include <string.h>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chars.hpp"
#include "platform.hpp"

// Where the system-wide database is, from the build (CMake is the one place
// that names it): a fixed path, or, when that is empty, the installed
// database, found relative to the folder of the library file and else at its
// configured absolute path.
#if !defined(TERMCAP_SYSTEM_DATABASE) || !defined(TERMCAP_DATABASE_FROM_LIBDIR) || \
    !defined(TERMCAP_DATABASE_INSTALLED)
#error "the build defines TERMCAP_SYSTEM_DATABASE, TERMCAP_DATABASE_FROM_LIBDIR and TERMCAP_DATABASE_INSTALLED"
#endif

namespace {

using chars::is_digit;

constexpr int entry_size = 1024;   // entry buffer, NUL included
constexpr int block_size = 1024;   // one read of a database file
constexpr int path_size = 512;     // tpathtext, NUL included
constexpr int max_files = 31;      // names in tfilelist; one more slot for the null
constexpr int max_depth = 32;      // nested tc= lookups
constexpr int tc_name_size = 64;   // a tc= name and its NUL: terminal names run long

constexpr char user_file[] = ".termcap";  // in $HOME; none without a home
constexpr char fixed_database[] = TERMCAP_SYSTEM_DATABASE;
constexpr char database_from_libdir[] = TERMCAP_DATABASE_FROM_LIBDIR;
constexpr char installed_database[] = TERMCAP_DATABASE_INSTALLED;

constexpr char msg_too_long[] = "Termcap entry too long\n";
constexpr char msg_bad_entry[] = "Bad termcap entry\n";
constexpr char msg_loop[] = "Infinite tc= loop\n";

template <unsigned long N>
void diagnose(const char (&msg)[N]) noexcept {
  platform::write_diagnostic(msg, N - 1);
}

constinit char *tentry = nullptr;                   // the current entry
constinit char tpathtext[path_size] = {};           // file names, split in place
constinit char *tfilelist[max_files + 1] = {};      // names in search order, then null
constinit char **tfilecur = nullptr;                // next file to search
constinit int tcdepth = 0;                          // nested tc= lookups under way
constinit char own_entry[entry_size] = {};          // used when tgetent gets no buffer

int tnchktc() noexcept;

bool is_separator(char c) noexcept { return c == ' ' || c == ';'; }

// --- Bounded text -------------------------------------------------------------

// Writes text into [out, end], keeping the last byte for a NUL: the file-name
// text and the built entry.  Remembers the first character that did not fit.
struct Writer {
  char *out;
  char *end;  // where the NUL goes when the text fills the room
  bool cut = false;
  char next = 0;  // first character dropped, when cut

  Writer(char *buf, int size) noexcept : out(buf), end(buf + size - 1) {}

  void put(const char *s, const char *s_end = nullptr) noexcept {
    for (; s != s_end && *s != '\0' && !cut; ++s) {
      if (out == end) {
        cut = true;
        next = *s;
      } else {
        *out++ = *s;
      }
    }
  }
  void put_int(int v) noexcept {
    char digits[12];
    char *d = digits + sizeof digits;
    *--d = '\0';
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do *--d = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
    if (v < 0) *--d = '-';
    put(d);
  }
  // Ends the text with a NUL; true when it was written whole.
  bool finish() noexcept {
    *out = '\0';
    return !cut;
  }
};

// --- File-name list ---------------------------------------------------------

// Splits tpathtext in place into tfilelist.  The first character always
// belongs to the first name.
void split_path_text() noexcept {
  int n = 0;
  tfilelist[n++] = tpathtext;
  if (tpathtext[0] != '\0') {
    char *p = tpathtext + 1;
    while (*p != '\0') {
      if (!is_separator(*p)) {
        ++p;
        continue;
      }
      *p++ = '\0';
      while (is_separator(*p)) ++p;
      if (*p == '\0' || n == max_files) break;
      tfilelist[n++] = p;
    }
  }
  tfilelist[n] = nullptr;
}

// tpathtext from a list of names (TERMCAP or TERMPATH), split into
// tfilelist.  A list cut short loses the name that the cut went through:
// only whole names are ever opened.
void list_from(const char *names) noexcept {
  Writer w(tpathtext, path_size);
  w.put(names);
  w.finish();
  if (w.cut && !is_separator(w.next)) {
    char *p = w.out - 1;
    while (p > tpathtext && !is_separator(*p)) --p;
    *p = '\0';
  }
  split_path_text();
}

// Writes the system-wide database's name: the fixed path when the build set
// one; else the installed database beside the library file, when it is
// there (the tree may have been installed elsewhere or moved); else the
// installed database where the build put it.
void put_system_database(Writer &w) noexcept {
  if (fixed_database[0] != '\0') {
    w.put(fixed_database);
    return;
  }
  const char *lib = database_from_libdir[0] != '\0' ? platform::library_file() : nullptr;
  const char *slash = lib != nullptr ? strrchr(lib, '/') : nullptr;
  if (slash != nullptr) {
    Writer beside = w;
    beside.put(lib, slash + 1);
    beside.put(database_from_libdir);
    if (beside.finish() && platform::exists(w.out)) {
      w = beside;
      return;
    }
  }
  w.put(installed_database);
}

// The default list: the per-user file in HOME, then the system-wide
// database, each a whole name of its own (HOME may hold blanks and
// semicolons).  A name that does not fit whole ends the list.
// With HOME unset or empty there is no per-user file: the current folder
// may be anyone's, and a .termcap planted there would decide what every
// capability sends.  A privileged process lists the system database alone
// too: the per-user file is whatever its caller makes it.
void default_list(const char *home, bool privileged) noexcept {
  Writer w(tpathtext, path_size);
  int n = 0;
  tfilelist[0] = tpathtext;  // an empty name when nothing fits
  tpathtext[0] = '\0';
  if (!privileged && home != nullptr && home[0] != '\0') {
    const char last = home[strlen(home) - 1];
    w.put(home);
    if (last != '/' && last != '\\' && last != ':') w.put("/");
    w.put(user_file);
    if (!w.finish()) {
      tpathtext[0] = '\0';
      tfilelist[1] = nullptr;
      return;
    }
    ++n;
    if (w.out == w.end) {  // no room left
      tfilelist[n] = nullptr;
      return;
    }
    ++w.out;  // past the NUL
  }
  char *const system = w.out;
  put_system_database(w);
  if (w.out != system && w.finish()) tfilelist[n++] = system;
  if (n == 0) {
    tpathtext[0] = '\0';
    n = 1;
  }
  tfilelist[n] = nullptr;
}

// Fills tpathtext and tfilelist from the environment: the names in TERMCAP
// when it names files, else those in TERMPATH, else the default list.  A
// privileged process sees none of the three variables.
void build_file_list(const char *termcap, bool termcap_names_files) noexcept {
  if (termcap_names_files) {
    list_from(termcap);
  } else if (const char *termpath = platform::environment("TERMPATH")) {
    list_from(termpath);
  } else {
    default_list(platform::environment("HOME"), platform::privileged());
  }
}

// --- Database scan ------------------------------------------------------------

// The characters that end a name in the names field: '|', ':' and the NUL
// that ends the entry.
constexpr struct NameEnds {
  bool set[256] = {};
  constexpr NameEnds() {
    set[0] = set[static_cast<unsigned char>('|')] = set[static_cast<unsigned char>(':')] = true;
  }
  constexpr bool operator[](unsigned char c) const { return set[c]; }
} ends_name;

// Whether `name` is one of the names in the names field of the entry whose
// first bytes are [e, end): 1 or 0, or -1 when those bytes do not settle it.
// A null `end` stands for the whole NUL-terminated entry, which always
// settles it.  A comment never carries a name.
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

// 1 when `name` is one of the names of the entry at tentry, else 0.
int tnamatch(const char *name) noexcept { return names_carry(tentry, nullptr, name); }

// The name a search looks for.  A plain name (not empty, no '|' or ':') can
// only start at the start of a name in the names field, and a comparison
// with it stops at the first separator; the scan judges such names 16 bytes
// at a time where it can.
struct Wanted {
  const char *name;
  bool plain;
};

Wanted wanted(const char *name) noexcept {
  return {name, name[0] != '\0' && strpbrk(name, "|:") == nullptr};
}

constexpr int word_size = 64;  // bytes described by one mask of line feeds

#if defined(__SSE2__) && !defined(TERMCAP_PORTABLE_SCAN)

// One bit for each byte of the 16 at p that equals c.
inline unsigned bytes_equal(__m128i v, char c) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// One bit for each line feed among the 64 bytes at p, bit i for p[i].
inline std::uint64_t line_feeds(const char *p) noexcept {
  std::uint64_t m = 0;
  for (int i = 0; i < word_size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    m |= static_cast<std::uint64_t>(bytes_equal(v, '\n')) << i;
  }
  return m;
}

// names_carry for a plain name and the first bytes [e, end) of an entry,
// which lie in `area`, a block of 16-byte groups padded with NULs after the
// bytes read.  A group at a time, only where name[0] stands at the start of
// a name before the end of the names field (':' or NUL) is the name
// compared.  A plain name holds no separator, so no comparison passes one,
// and the verdict is that of names_carry.
int plain_name_carried(const char *area, const char *e, const char *end,
                       const char *name) noexcept {
  if (*e == '#') return 0;
  const int stop = static_cast<int>(end - area);
  int at = static_cast<int>(e - area);
  for (int group = at & ~15;; group += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + group));
    // Bits of [at, stop) within this group.
    const int to = stop - group < 16 ? stop - group : 16;
    const unsigned in_range = ((1u << to) - 1) & (~0u << (at - group));
    const unsigned ends = (bytes_equal(v, ':') | bytes_equal(v, '\0')) & in_range;
    unsigned firsts = bytes_equal(v, name[0]) & in_range;
    if (ends != 0) firsts &= (ends & (0u - ends)) - 1;
    for (; firsts != 0; firsts &= firsts - 1) {
      const char *p = area + group + __builtin_ctz(firsts);
      if (p != e && p[-1] != '|') continue;  // not the start of a name
      const char *n = name;
      while (*n != '\0' && p != end && *n == *p) {
        ++n;
        ++p;
      }
      if (p == end) return -1;
      if (*n == '\0' && ends_name[static_cast<unsigned char>(*p)]) return 1;
    }
    if (ends != 0) return 0;
    if (group + 16 >= stop) return -1;
    at = group + 16;
  }
}

#else

// One bit for each line feed among the 64 bytes at p, bit i for p[i]:
// 8 bytes at a time, looking at single bytes only in a word that has one.
inline std::uint64_t line_feeds(const char *p) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t m = 0;
  for (int i = 0; i < word_size; i += 8) {
    std::uint64_t w;
    memcpy(&w, p + i, sizeof w);
    w ^= ones * '\n';
    if (((w - ones) & ~w & (ones << 7)) == 0) continue;  // no zero byte, so no line feed
    for (int k = 0; k < 8; ++k)
      if (p[i + k] == '\n') m |= std::uint64_t{1} << (i + k);
  }
  return m;
}

int plain_name_carried(const char *, const char *e, const char *end,
                       const char *name) noexcept {
  return names_carry(e, end, name);
}

#endif

// An open database file and its input area.  The line feeds of the block
// are found a 64-byte word at a time, as the scan gets there.
struct Reader {
  int fd = -1;
  int fill = 0;             // bytes delivered by the last read
  int pos = 0;              // next byte to take
  int word = 0;             // where the word that `lf` describes starts
  std::uint64_t lf = 0;     // its line feeds not yet passed, bit i for byte i
  bool pending_cr = false;  // a CR ended the last block; dropped if a LF follows
  char in[block_size];      // bytes past the read are NULs up to a word's end

  bool refill() noexcept {
    const int n = platform::read_block(fd, in, block_size);
    if (n <= 0) return false;
    fill = static_cast<int>(n);
    memset(in + fill, 0, static_cast<size_t>(-fill & (word_size - 1)));
    return true;
  }
};

// A run of bytes that go into the entry together: the rest of a line up to
// its line feed or to the end of the block, without a CR right before the
// line feed.
struct Piece {
  const char *text;
  int start;       // where text stands in the input area
  int len;         // bytes that go into the entry
  int passed;      // bytes of the input area that it covers
  bool line_ends;  // a line feed follows
};

// Gathers the next entry that may carry the wanted name into buf (joining
// continued lines, dropping a CR before a LF, cutting at 1023 characters)
// and NUL-terminates it; false at the end of the file, where an unfinished
// entry is abandoned.  An entry whose first piece shows that it does not
// carry the name is only measured, not copied, and passed over.
bool read_entry(Reader &r, char *buf, const Wanted &w) noexcept {
  // The position in the block, kept in locals while entries are read.
  int pos = r.pos;
  int word = r.word;
  std::uint64_t lf = r.lf;
  const auto leave = [&](bool found) {
    r.pos = pos;
    r.word = word;
    r.lf = lf;
    return found;
  };
  // The first line feed at or after pos, or fill when the block has none.
  const auto next_line_feed = [&] {
    while (lf == 0) {
      if (word + word_size >= r.fill) return r.fill;
      word += word_size;
      lf = line_feeds(r.in + word);
    }
    return word + __builtin_ctzll(lf);
  };

  for (;;) {
    int len = 0;
    int backslashes = 0;  // trailing backslashes of the entry so far
    bool copying = true;  // false once the entry is known not to match
    for (;;) {
      if (!copying) {
        // Whole lines inside the block, of an entry that does not match:
        // looked at only at their ends.  Anything else (a CR, a line of
        // one character or ending in two backslashes, the end of the
        // block, a cut) takes the general way below.
        int nl, n = 0;
        char last = 0;
        while ((nl = next_line_feed()) != r.fill && (n = nl - pos) >= 2 &&
               len + n <= entry_size - 1 && (last = r.in[nl - 1]) == '\\' &&
               r.in[nl - 2] != '\\') {
          pos = nl + 1;
          lf &= lf - 1;
          len += n - 1;  // the backslash and the line feed are dropped
          backslashes = 0;
        }
        if (nl != r.fill && n >= 2 && len + n <= entry_size - 1 && last != '\\' &&
            last != '\r') {
          pos = nl + 1;  // the line feed that ends the entry
          lf &= lf - 1;
          break;
        }
      }

      Piece p;
      bool held_cr = false;  // the CR that ended the last block is a character
      if (pos == r.fill) {
        if (!r.refill()) return leave(false);
        pos = word = 0;
        lf = line_feeds(r.in);
        held_cr = r.pending_cr && r.in[0] != '\n';
        r.pending_cr = false;
      }
      if (held_cr) {
        // A piece of its own, standing just before this block.
        p = {"\r", -1, 1, 1, false};
      } else {
        const int nl = next_line_feed();
        p = {r.in + pos, pos, nl - pos, nl - pos, nl != r.fill};
        if (p.len > 0 && p.text[p.len - 1] == '\r') {
          // A CR before a LF is dropped; at the end of a block it waits
          // for the next.
          --p.len;
          if (!p.line_ends) r.pending_cr = true;
        }
      }

      if (len + p.len > entry_size - 1) {
        // The character that does not fit is dropped, and reading goes on
        // right after it.
        const int take = entry_size - 1 - len;
        if (copying) memcpy(buf + len, p.text, take);
        len += take;
        pos = p.start + take + 1;
        r.pending_cr = false;
        diagnose(msg_too_long);
        break;
      }
      if (p.len > 0) {
        if (len == 0) {
          copying = (w.plain && !held_cr ? plain_name_carried(r.in, p.text, p.text + p.len, w.name)
                                         : names_carry(p.text, p.text + p.len, w.name)) != 0;
        }
        if (copying) memcpy(buf + len, p.text, p.len);
        // Counted in the input: reading back what memcpy has just stored
        // stalls on store forwarding.
        int k = 0;
        while (k < p.len && p.text[p.len - 1 - k] == '\\') ++k;
        backslashes = k == p.len ? backslashes + k : k;
        len += p.len;
      }
      pos = p.start + p.passed;
      if (!p.line_ends) continue;
      ++pos;  // the line feed
      lf &= lf - 1;
      if (len > 0 && backslashes > 0) {
        --len;
        --backslashes;
        continue;
      }
      break;
    }
    if (copying) {
      buf[len] = '\0';
      return leave(true);
    }
  }
}

// Searches one database file for an entry that carries the wanted name and
// leaves it in buf: 1 when found, 0 when not, -1 when the file does not
// open.  The file is closed in every case.  Kept out of line, so that its
// input area has left the stack by the time the entry found is expanded,
// which nests a search of its own.
__attribute__((noinline)) int search_file(const char *file, char *buf,
                                          const Wanted &w) noexcept {
  Reader r;
  r.fd = platform::open_database(file);
  if (r.fd < 0) return -1;
  int found = 0;
  while (read_entry(r, buf, w)) {
    if (tnamatch(w.name)) {
      found = 1;
      break;
    }
  }
  platform::close_database(r.fd);
  return found;
}

// Looks `name` up in the database files from tfilecur on, leaving the entry
// found, expanded, in buf.  1 when found and expanded, 0 when not found or
// not expandable, -1 when no file could be opened.
int tfindent(char *buf, const char *name) noexcept {
  tentry = buf;
  const Wanted w = wanted(name);
  int opened = 0;
  for (; *tfilecur != nullptr; ++tfilecur) {
    const int found = search_file(*tfilecur, buf, w);
    if (found < 0) continue;
    ++opened;
    if (found > 0) return tnchktc();
  }
  return opened > 0 ? 0 : -1;
}

// --- tc= expansion -------------------------------------------------------------

// Expands the trailing tc= reference of the entry at tentry in place.
// 1 when the entry is complete, 0 on failure with the entry unchanged.
int tnchktc() noexcept {
  char *const entry = tentry;
  const int len = static_cast<int>(strlen(entry));
  int colon = len - 3;
  while (colon >= 0 && entry[colon] != ':') --colon;
  if (colon < 0) {
    diagnose(msg_bad_entry);
    return 0;
  }
  char *const field = entry + colon + 1;
  if (field[0] != 't' || field[1] != 'c') return 1;

  // The name starts after "tc=", or is empty when the field is just "tc".
  const char *src = field[2] != '\0' ? field + 3 : field + 2;
  char name[tc_name_size];
  int n = 0;
  for (; src[n] != '\0' && src[n] != ':' && n < tc_name_size; ++n) name[n] = src[n];
  const bool name_fits = n < tc_name_size;
  if (name_fits) name[n] = '\0';

  if (++tcdepth > max_depth) {
    diagnose(msg_loop);
    return 0;
  }
  char found[entry_size];
  // A name longer than the name area is never looked up cut short, which
  // could find another terminal: it fails like a lookup that finds nothing.
  const int result = name_fits ? tfindent(found, name) : 0;
  tentry = entry;
  if (result != 1) {
    tcdepth = 0;
    return 0;
  }

  const char *tail = strchr(found, ':');  // present: its expansion succeeded
  const int head = static_cast<int>(field - entry);
  int tail_len = static_cast<int>(strlen(tail + 1));
  if (head + tail_len > entry_size - 1) {
    diagnose(msg_too_long);
    tail_len = entry_size - 1 - head;
  }
  memcpy(field, tail + 1, tail_len);
  field[tail_len] = '\0';
  tcdepth = 0;
  return 1;
}

// --- Capability queries ----------------------------------------------------------

// The position just after the next ':' at or after p, or the entry's NUL.
const char *tnextfield(const char *p) noexcept {
  while (*p != '\0') {
    if (*p++ == ':') return p;
  }
  return p;
}

// Steps p to the type marker of the next field named id, or returns null at
// the end of the entry.
const char *next_marker(const char *p, const char *id) noexcept {
  for (;;) {
    p = tnextfield(p);
    if (*p == '\0') return nullptr;
    if (*p++ != id[0]) continue;
    if (*p == '\0') return nullptr;
    if (*p++ != id[1]) continue;
    return p;
  }
}

struct Escape {
  char in, out;
};
constexpr Escape escapes[] = {{'E', '\033'}, {'^', '^'},  {'\\', '\\'},
                              {':', ':'},    {'n', '\n'}, {'r', '\r'},
                              {'t', '\t'},   {'b', '\b'}, {'f', '\f'}};
constexpr const Escape *escapes_end = escapes + sizeof escapes / sizeof *escapes;


// Decodes the string value at p into *area and advances *area past its NUL.
// An escape cut off by the end of the entry ends the string there.
char *tdecstr(const char *p, char **area) noexcept {
  char *const start = *area;
  char *out = start;
  for (;;) {
    char c = *p++;
    if (c == '\0' || c == ':') break;
    if (c == '^') {
      if (*p == '\0') break;
      c = static_cast<char>(*p++ & 0x1f);
    } else if (c == '\\') {
      if (*p == '\0') break;
      c = *p++;
      const Escape *e = escapes;
      while (e != escapes_end && e->in != c) ++e;
      if (e != escapes_end) {
        c = e->out;
      } else if (is_digit(c)) {
        if (*p == '\0') break;
        // Always two characters, a third when it is a digit.  The parts are
        // ORed, not added, as stored databases expect.
        unsigned v = static_cast<unsigned>(c - '0');
        v = (v << 3) | static_cast<unsigned char>(*p++ - '0');
        if (is_digit(*p)) v = (v << 3) | static_cast<unsigned>(*p++ - '0');
        c = static_cast<char>(v & 0xff);
      }
    }
    *out++ = c;
  }
  *out++ = '\0';
  *area = out;
  return start;
}

}  // namespace

// --- Exported functions -------------------------------------------------------------

extern "C" int tgetent(char *bp, const char *name) noexcept {
  if (bp == nullptr) bp = own_entry;
  tfilecur = tfilelist;
  tentry = bp;
  if (name == nullptr) {
    bp[0] = '\0';  // queries then answer absent
    return 0;
  }

  const char *termcap = platform::environment("TERMCAP");
  const bool has_termcap = termcap != nullptr && termcap[0] != '\0';
  const bool names_files =
      has_termcap && (termcap[0] == '/' || termcap[0] == '\\' ||
                      platform::has_drive_designator(termcap));
  build_file_list(termcap, names_files);

  Writer w(bp, entry_size);
  if (has_termcap && !names_files && names_carry(termcap, nullptr, name) == 1) {
    w.put(termcap);  // taken as it stands
    if (!w.finish()) diagnose(msg_too_long);
    return tnchktc();
  }

  // name:co#C:li#L:tc=name: -- the live console size ahead of the file's.
  int cols = 0, lines = 0;
  platform::console_size(&cols, &lines);
  w.put(name);
  w.put(":co#");
  w.put_int(cols);
  w.put(":li#");
  w.put_int(lines);
  w.put(":tc=");
  w.put(name);
  w.put(":");
  // A built entry that does not fit names a terminal too long to resolve.
  return w.finish() ? tnchktc() : 0;
}

extern "C" int tgetnum(const char *id) noexcept {
  if (tentry == nullptr || id == nullptr) return -1;
  for (const char *p = tentry; (p = next_marker(p, id)) != nullptr;) {
    if (*p == '#') {
      ++p;
      const unsigned base = *p == '0' ? 8 : 10;
      unsigned v = 0;  // wraps modulo 2^32, as stored values expect
      for (; is_digit(*p); ++p) v = v * base + static_cast<unsigned>(*p - '0');
      return static_cast<int>(v);
    }
    if (*p == '@') return -1;
  }
  return -1;
}

extern "C" int tgetflag(const char *id) noexcept {
  if (tentry == nullptr || id == nullptr) return 0;
  for (const char *p = tentry; (p = next_marker(p, id)) != nullptr;) {
    if (*p == ':' || *p == '\0') return 1;
    if (*p == '@') return 0;
  }
  return 0;
}

extern "C" char *tgetstr(const char *id, char **area) noexcept {
  if (tentry == nullptr || id == nullptr || area == nullptr || *area == nullptr)
    return nullptr;
  for (const char *p = tentry; (p = next_marker(p, id)) != nullptr;) {
    if (*p == '=') return tdecstr(p + 1, area);
    if (*p == '@') return nullptr;
  }
  return nullptr;
}
