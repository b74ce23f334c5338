// Entry retrieval (tgetent and the database scan behind it) and the
// capability queries (tgetnum, tgetflag, tgetstr).
#include "termcap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.hpp"

#ifndef TERMCAP_SYSTEM_DATABASE
#define TERMCAP_SYSTEM_DATABASE "/kuv/etc/termcap.dat"
#endif

namespace {

constexpr int entry_size = 1024;   // entry buffer, NUL included
constexpr int block_size = 1024;   // one read of a database file
constexpr int path_size = 512;     // tpathtext, NUL included
constexpr int max_files = 31;      // names in tfilelist; one more slot for the null
constexpr int max_depth = 32;      // nested tc= lookups
constexpr int tc_name_size = 16;   // a tc= name and its NUL

// The per-user file, then the system-wide file.
constexpr char default_files[] = ".termcap " TERMCAP_SYSTEM_DATABASE;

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

// --- File-name list ---------------------------------------------------------

// Bounded writer into tpathtext.  Remembers the first character that did not
// fit, so that a cut can be moved back to a whole name.
struct PathText {
  int len = 0;
  bool cut = false;
  char next = 0;  // first character dropped, when cut

  void put(const char *s) noexcept {
    for (; *s != '\0' && !cut; ++s) {
      if (len == path_size - 1) {
        cut = true;
        next = *s;
      } else {
        tpathtext[len++] = *s;
      }
    }
  }
};

// Terminates the text in tpathtext.  When it was cut short, drops the name
// that the cut went through: only whole names are ever opened.  Separators
// at or before `start` belong to the first name and are no boundaries.
void finish_path_text(const PathText &t, int start) noexcept {
  tpathtext[t.len] = '\0';
  if (!t.cut || (t.len > start && is_separator(t.next))) return;
  int i = t.len - 1;
  while (i > start && !is_separator(tpathtext[i])) --i;
  tpathtext[i > start ? i : 0] = '\0';
}

// Splits tpathtext in place into tfilelist, scanning from after `start`.
void split_path_text(int start) noexcept {
  int n = 0;
  tfilelist[n++] = tpathtext;
  if (static_cast<int>(strlen(tpathtext)) > start) {
    char *p = tpathtext + start + 1;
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

// Fills tpathtext and tfilelist from the environment.
void build_file_list(const char *termcap, bool termcap_names_files) noexcept {
  PathText t;
  int start = 0;
  const char *termpath = nullptr;
  const char *home = nullptr;
  if (termcap_names_files) {
    t.put(termcap);
  } else if ((termpath = getenv("TERMPATH")) != nullptr) {
    t.put(termpath);
  } else if ((home = getenv("HOME")) != nullptr && home[0] != '\0') {
    const char last = home[strlen(home) - 1];
    const bool slash = last != '/' && last != '\\' && last != ':';
    t.put(home);
    if (slash) t.put("/");
    // Where the default text starts, counted even past a cut.
    start = static_cast<int>(strnlen(home, path_size)) + slash;
    t.put(default_files);
  } else {
    t.put(default_files);
  }
  finish_path_text(t, start);
  split_path_text(start);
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

// An open database file and its input area.
struct Reader {
  int fd = -1;
  int fill = 0;             // bytes delivered by the last read
  int pos = 0;              // next byte to take
  bool pending_cr = false;  // a CR ended the last block; dropped if a LF follows
  char in[block_size];      // left uninitialised: only bytes read are taken

  bool refill() noexcept {
    const ssize_t n = read(fd, in, block_size);
    if (n <= 0) return false;
    fill = static_cast<int>(n);
    pos = 0;
    return true;
  }
};

enum class Gathered { end_of_file, no_match, entry };

// Gathers the next entry into buf (joining continued lines, dropping a CR
// before a LF, cutting at 1023 characters) and NUL-terminates it.  Returns
// end_of_file at the end of the file, where an unfinished entry is
// abandoned.  When the entry's first line shows that it does not carry
// `name`, the rest is only measured, not copied, and the result is no_match.
Gathered read_entry(Reader &r, char *buf, const char *name) noexcept {
  int len = 0;
  int backslashes = 0;  // trailing backslashes of the entry so far
  bool copying = true;  // false once the entry is known not to match
  for (;;) {
    if (r.pos == r.fill) {
      if (!r.refill()) return Gathered::end_of_file;
      if (r.pending_cr) {
        r.pending_cr = false;
        if (r.in[0] != '\n') {
          if (len == entry_size - 1) {
            // The CR did not fit: it is the dropped character.
            diagnose(msg_too_long);
            break;
          }
          if (copying) buf[len] = '\r';
          ++len;
          backslashes = 0;
        }
      }
    }
    const char *start = r.in + r.pos;
    const int avail = r.fill - r.pos;
    const char *nl = static_cast<const char *>(memchr(start, '\n', avail));
    int chunk = nl != nullptr ? static_cast<int>(nl - start) : avail;
    int used = chunk;  // input consumed, the LF aside
    if (chunk > 0 && start[chunk - 1] == '\r') {
      // A CR before a LF is dropped; at the end of a block it waits for the next.
      --chunk;
      if (nl == nullptr) r.pending_cr = true;
    }
    if (len + chunk > entry_size - 1) {
      const int take = entry_size - 1 - len;
      if (copying) memcpy(buf + len, start, take);
      len += take;
      r.pos += take + 1;  // the character that did not fit is dropped
      r.pending_cr = false;
      diagnose(msg_too_long);
      break;
    }
    if (chunk > 0) {
      if (len == 0) copying = names_carry(start, start + chunk, name) != 0;
      if (copying) memcpy(buf + len, start, chunk);
      // Counted in the input: reading back what memcpy has just stored
      // stalls on store forwarding.
      int k = 0;
      while (k < chunk && start[chunk - 1 - k] == '\\') ++k;
      backslashes = k == chunk ? backslashes + k : k;
      len += chunk;
    }
    r.pos += used;
    if (nl == nullptr) continue;
    ++r.pos;  // the LF
    if (len > 0 && backslashes > 0) {
      --len;
      --backslashes;
      continue;
    }
    break;
  }
  if (!copying) return Gathered::no_match;
  buf[len] = '\0';
  return Gathered::entry;
}

// Looks `name` up in the database files from tfilecur on, leaving the entry
// found, expanded, in buf.  1 when found and expanded, 0 when not found or
// not expandable, -1 when no file could be opened.
int tfindent(char *buf, const char *name) noexcept {
  tentry = buf;
  int opened = 0;
  for (; *tfilecur != nullptr; ++tfilecur) {
    Reader r;
    r.fd = open(*tfilecur, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (r.fd < 0) continue;
    ++opened;
    Gathered g;
    while ((g = read_entry(r, buf, name)) != Gathered::end_of_file) {
      if (g == Gathered::entry && tnamatch(name)) {
        close(r.fd);
        return tnchktc();
      }
    }
    close(r.fd);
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

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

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

  char *termcap = getenv("TERMCAP");
  const bool has_termcap = termcap != nullptr && termcap[0] != '\0';
  const bool names_files =
      has_termcap && (termcap[0] == '/' || termcap[0] == '\\' ||
                      platform::has_drive_designator(termcap));
  build_file_list(termcap, names_files);

  if (has_termcap && !names_files) {
    tentry = termcap;
    const int match = tnamatch(name);
    tentry = bp;
    if (match) {
      const size_t n = strnlen(termcap, entry_size);
      if (n == entry_size) {
        diagnose(msg_too_long);
        memcpy(bp, termcap, entry_size - 1);
        bp[entry_size - 1] = '\0';
      } else {
        memcpy(bp, termcap, n + 1);
      }
      return tnchktc();
    }
  }

  // name:co#C:li#L:tc=name: -- the live console size ahead of the file's.
  int cols = 0, lines = 0;
  platform::console_size(&cols, &lines);
  char *out = bp;
  char *const end = bp + entry_size - 1;
  bool fits = true;
  auto put = [&](const char *s) {
    for (; *s != '\0'; ++s) {
      if (out == end) {
        fits = false;
        return;
      }
      *out++ = *s;
    }
  };
  auto put_int = [&](int v) {
    char digits[12];
    char *d = digits + sizeof digits;
    *--d = '\0';
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do *--d = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
    if (v < 0) *--d = '-';
    put(d);
  };
  put(name);
  put(":co#");
  put_int(cols);
  put(":li#");
  put_int(lines);
  put(":tc=");
  put(name);
  put(":");
  *out = '\0';
  // A built entry that does not fit names a terminal too long to resolve.
  return fits ? tnchktc() : 0;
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
