// The capability queries, tgetnum, tgetflag and tgetstr, over the current
// entry, and the decoder of string values.
#include "chars.hpp"
#include "internal.hpp"
#include "termcap.h"

namespace {

using chars::is_digit;
using internal::current_entry;

// The position just after the next ':' at or after p, or the entry's NUL.
const char *next_field(const char *p) noexcept {
  while (*p != '\0') {
    if (*p++ == ':') return p;
  }
  return p;
}

// Steps p to the type marker of the next field named id, or returns null at
// the end of the entry.
const char *next_field_named(const char *p, const char *id) noexcept {
  for (;;) {
    p = next_field(p);
    if (*p == '\0') return nullptr;
    if (*p++ != id[0]) continue;
    if (*p == '\0') return nullptr;
    if (*p++ != id[1]) continue;
    return p;
  }
}

// The backslash escapes that stand for one character.
struct Escape {
  char in, out;
};
constexpr Escape escapes[] = {{'E', '\033'}, {'^', '^'},  {'\\', '\\'},
                              {':', ':'},    {'n', '\n'}, {'r', '\r'},
                              {'t', '\t'},   {'b', '\b'}, {'f', '\f'}};
constexpr const Escape *escapes_end = escapes + sizeof escapes / sizeof *escapes;

// Decodes the string value at p into *area and advances *area past its NUL.
// An escape cut off by the end of the entry ends the string there.
char *decode_string(const char *p, char **area) noexcept {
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

extern "C" int tgetnum(const char *id) noexcept {
  if (current_entry == nullptr || id == nullptr) return -1;
  for (const char *p = current_entry; (p = next_field_named(p, id)) != nullptr;) {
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
  if (current_entry == nullptr || id == nullptr) return 0;
  for (const char *p = current_entry; (p = next_field_named(p, id)) != nullptr;) {
    if (*p == ':' || *p == '\0') return 1;
    if (*p == '@') return 0;
  }
  return 0;
}

extern "C" char *tgetstr(const char *id, char **area) noexcept {
  if (current_entry == nullptr || id == nullptr || area == nullptr || *area == nullptr)
    return nullptr;
  for (const char *p = current_entry; (p = next_field_named(p, id)) != nullptr;) {
    if (*p == '=') return decode_string(p + 1, area);
    if (*p == '@') return nullptr;
  }
  return nullptr;
}
