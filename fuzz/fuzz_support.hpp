// Shared pieces of the fuzz targets: input splitting, guarded buffers, and
// reference answers for the capability queries, written from the field and
// escape rules rather than from the library's code, so that a target can
// check every answer it gets.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "termcap.h"

namespace fz {

// Any broken invariant ends the run: libFuzzer then keeps the input.
[[noreturn]] inline void fail(const char *what, const char *file, int line) {
  fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  abort();
}
#define FZ_CHECK(cond) ((cond) ? (void)0 : ::fz::fail(#cond, __FILE__, __LINE__))

// Reads an input as fixed-size numbers followed by NUL-separated texts.
// Missing bytes read as zero and missing texts as empty, so every input is
// valid.
class Fields {
 public:
  Fields(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

  template <class T>
  T take() {
    unsigned char raw[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T) && p_ != end_; ++i) raw[i] = *p_++;
    T v;
    memcpy(&v, raw, sizeof v);
    return v;
  }

  // The text up to the next NUL, which is consumed.
  std::string text() {
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(p_, 0, end_ - p_));
    const uint8_t *stop = nul != nullptr ? nul : end_;
    std::string s(reinterpret_cast<const char *>(p_), stop - p_);
    p_ = nul != nullptr ? nul + 1 : end_;
    return s;
  }

  // Everything left, NUL bytes included.
  std::string rest() {
    std::string s(reinterpret_cast<const char *>(p_), end_ - p_);
    p_ = end_;
    return s;
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

// N bytes with canaries on both sides; anything written outside the N bytes
// shows up as a changed canary.
template <size_t N>
struct Guarded {
  static constexpr unsigned char fill = 0xA5;
  unsigned char before[64];
  char data[N];
  unsigned char after[64];

  void reset() { memset(this, fill, sizeof *this); }
  bool intact() const {
    for (unsigned char c : before)
      if (c != fill) return false;
    for (unsigned char c : after)
      if (c != fill) return false;
    return true;
  }
  // True when data[from, from + n) (cut at N) still holds the fill.
  bool untouched_from(size_t from, size_t n = N) const {
    for (size_t i = from; i < N && i - from < n; ++i)
      if (static_cast<unsigned char>(data[i]) != fill) return false;
    return true;
  }
};

// --- Reference answers of the queries ---------------------------------------

enum class Query { num, flag, str };

// The type marker of the field that decides query q for id, or null when the
// scan reaches the end of the entry.  A cancel marker '@' also decides.
inline const char *deciding_marker(const char *entry, const char *id, Query q) {
  const char *p = entry;
  for (;;) {
    while (*p != '\0' && *p != ':') ++p;  // to the next field
    if (*p == ':') ++p;
    if (*p == '\0') return nullptr;
    if (*p++ != id[0]) continue;
    if (*p == '\0') return nullptr;
    if (*p++ != id[1]) continue;
    const char m = *p;
    if (m == '@') return p;
    if (q == Query::num && m == '#') return p;
    if (q == Query::flag && (m == ':' || m == '\0')) return p;
    if (q == Query::str && m == '=') return p;
  }
}

inline int expected_num(const char *entry, const char *id) {
  const char *p = deciding_marker(entry, id, Query::num);
  if (p == nullptr || *p == '@') return -1;
  ++p;
  const unsigned base = *p == '0' ? 8 : 10;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * base + static_cast<uint32_t>(*p - '0');
  return static_cast<int>(v);
}

inline int expected_flag(const char *entry, const char *id) {
  const char *p = deciding_marker(entry, id, Query::flag);
  return p != nullptr && *p != '@' ? 1 : 0;
}

// The decoded bytes of the string value at p (just after the '=').  An escape
// cut off by the end of the entry ends the string without a byte of its own.
inline std::string decode(const char *p) {
  static constexpr char table_in[] = "E^\\:nrtbf";
  static constexpr char table_out[] = "\033^\\:\n\r\t\b\f";
  std::string out;
  for (;;) {
    char c = *p++;
    if (c == '\0' || c == ':') return out;
    if (c == '^') {
      if (*p == '\0') return out;
      c = static_cast<char>(*p++ & 0x1f);
    } else if (c == '\\') {
      if (*p == '\0') return out;
      c = *p++;
      const char *hit = strchr(table_in, c);
      if (c != '\0' && hit != nullptr) {
        c = table_out[hit - table_in];
      } else if (c >= '0' && c <= '9') {
        if (*p == '\0') return out;
        unsigned v = static_cast<unsigned>(c - '0') & 0xff;
        v = ((v * 8) & 0xff) | (static_cast<unsigned>(*p++ - '0') & 0xff);
        if (*p >= '0' && *p <= '9') v = ((v * 8) & 0xff) | static_cast<unsigned>(*p++ - '0');
        c = static_cast<char>(v);
      }
    }
    out += c;
  }
}

// Storage for tgetstr with canaries, and room for several strings in a row.
struct Area {
  Guarded<4096> mem;
  char *next = mem.data;
  Area() { mem.reset(); }
};

// Asks all three queries for id and compares every answer with the reference
// one; for tgetstr also the area's movement, the bytes written and the
// storage around them.
inline void check_queries_for(const char *entry, const char *id, Area &area) {
  FZ_CHECK(tgetnum(id) == expected_num(entry, id));
  FZ_CHECK(tgetflag(id) == expected_flag(entry, id));

  if (area.next + 1100 > area.mem.data + sizeof area.mem.data) {
    area.mem.reset();  // room for the longest string: the entry and a NUL
    area.next = area.mem.data;
  }
  char *const start = area.next;
  char *ap = start;
  const char *got = tgetstr(id, &ap);
  const char *marker = deciding_marker(entry, id, Query::str);
  FZ_CHECK(area.mem.intact());
  if (marker == nullptr || *marker == '@') {
    FZ_CHECK(got == nullptr);
    FZ_CHECK(ap == start);
    FZ_CHECK(area.mem.untouched_from(start - area.mem.data, 64));
    return;
  }
  const std::string want = decode(marker + 1);
  FZ_CHECK(got == start);
  FZ_CHECK(ap == start + want.size() + 1);  // decoded length plus the NUL
  FZ_CHECK(memcmp(got, want.data(), want.size()) == 0);
  FZ_CHECK(got[want.size()] == '\0');
  FZ_CHECK(area.mem.untouched_from(ap - area.mem.data, 64));
  area.next = ap;
}

// Checks the queries for the names of the entry's own fields (at most 24),
// a few fixed names, and the given extra names.
inline void check_queries(const char *entry, const std::vector<std::string> &extra) {
  static const char *const fixed[] = {"", "c", "co", "li", "cm", "tc", "am", "bs"};
  Area area;
  for (const char *id : fixed) check_queries_for(entry, id, area);
  for (const std::string &id : extra) check_queries_for(entry, id.c_str(), area);
  int names = 0;
  for (const char *p = strchr(entry, ':'); p != nullptr && names < 24;
       p = strchr(p + 1, ':')) {
    if (p[1] == '\0' || p[2] == '\0') break;
    const char id[3] = {p[1], p[2], '\0'};
    check_queries_for(entry, id, area);
    ++names;
  }
}

// The lowest free descriptor: the same before and after a call when the call
// closed every file that it opened.
inline int lowest_free_fd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

}  // namespace fz
