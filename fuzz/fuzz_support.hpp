// Shared pieces of the fuzz targets: input splitting, guarded buffers, and
// reference answers for the capability queries, taken from the tool's model
// of the format rather than from the library's code, so that a target can
// check every answer it gets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model.hpp"
#include "termcap.h"

namespace fz {

// Writes `content` to the file at `path`, created with `mode` or emptied.
inline void write_file(const char *path, const std::string &content, mode_t mode) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) abort();
  for (size_t done = 0; done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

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
//
// From the tool's model of the format (tools/model/model.hpp), so that every run
// checks the model as well as the library.

// The type marker of the field that decides query q for id, or null when the
// scan reaches the end of the entry.  A cancel marker '@' also decides.
inline const char *deciding_marker(const char *entry, const char *id, tcap::Query q) {
  if (id[0] == '\0') return nullptr;  // a name of fewer than two characters
  const size_t at = tcap::deciding_marker(entry, id[0], id[1], q);
  return at == tcap::npos ? nullptr : entry + at;
}

inline int expected_num(const char *entry, const char *id) {
  const char *p = deciding_marker(entry, id, tcap::Query::number);
  return p == nullptr || *p == '@' ? -1 : tcap::read_number(p + 1);
}

inline int expected_flag(const char *entry, const char *id) {
  const char *p = deciding_marker(entry, id, tcap::Query::flag);
  return p != nullptr && *p != '@' ? 1 : 0;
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
  const char *marker = deciding_marker(entry, id, tcap::Query::string);
  FZ_CHECK(area.mem.intact());
  if (marker == nullptr || *marker == '@') {
    FZ_CHECK(got == nullptr);
    FZ_CHECK(ap == start);
    FZ_CHECK(area.mem.untouched_from(start - area.mem.data, 64));
    return;
  }
  const std::string want = tcap::decode(entry, marker + 1 - entry);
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
