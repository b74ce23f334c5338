// Cursor addressing: expands a cursor-motion string for a column and line.
#include "termcap.h"

#include <string.h>

namespace {

constexpr int result_size = 64;  // tgotobuf: result, appended text, NUL
constexpr int append_size = 12;  // tgotoadd: appended text, NUL

constinit char tgotobuf[result_size] = {};   // last expansion
constinit char tgotoadd[append_size] = {};   // BC/UP texts to send after it
constinit char oops[] = "OOPS";              // result of a failed expansion
constexpr char backspace[] = "\b";           // stands in for a null BC

// Wrapping int addition: coordinates are plain 32-bit values and may wrap.
int add(int a, int b) noexcept {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// One digit byte: the low eight bits of v, OR '0'.
char digit(int v) noexcept { return static_cast<char>((v & 0xff) | 0x30); }

}  // namespace

extern "C" {
char *BC = nullptr;
char *UP = nullptr;
}

extern "C" char *tgoto(const char *cm, int destcol, int destline) noexcept {
  if (cm == nullptr) return oops;
  int added = 0;  // characters in tgotoadd
  tgotoadd[0] = '\0';
  char *out = tgotobuf;
  char *const end = tgotobuf + result_size - 1;  // room for the NUL
  int coord[2] = {destline, destcol};
  int cur = 0;  // index of the current coordinate: 0 line, 1 column

  // Appends s to tgotoadd; false when it does not fit.
  auto append = [&](const char *s) {
    const size_t room = append_size - 1 - added;
    const size_t n = strnlen(s, room + 1);
    if (n > room) return false;
    memcpy(tgotoadd + added, s, n);
    added += static_cast<int>(n);
    tgotoadd[added] = '\0';
    return true;
  };
  // Emits n bytes; false when they do not fit.
  auto emit = [&](const char *b, int n) {
    if (end - out < n) return false;
    for (int i = 0; i < n; ++i) *out++ = b[i];
    return true;
  };

  for (char c; (c = *cm++) != '\0';) {
    if (c != '%') {
      if (!emit(&c, 1)) return oops;
      continue;
    }
    const int v = coord[cur];
    char bytes[3];
    int n = 0;
    switch (*cm++) {
      case '%':
        bytes[n++] = '%';
        break;
      case 'd':
        if (v > 99) bytes[n++] = digit(v / 100);
        if (v > 9) bytes[n++] = digit(v % 100 / 10);
        bytes[n++] = digit(v % 10);
        cur ^= 1;
        break;
      case '2':
        bytes[n++] = digit(v / 10);
        bytes[n++] = digit(v % 10);
        cur ^= 1;
        break;
      case '3':
        bytes[n++] = digit(v / 100);
        bytes[n++] = digit(v % 100 / 10);
        bytes[n++] = digit(v % 10);
        cur ^= 1;
        break;
      case '+':
      case '.': {
        int raw = v;
        if (cm[-1] == '+') {
          if (*cm == '\0') return oops;
          raw = add(raw, static_cast<signed char>(*cm++));
        }
        // 0, 4 and 10 upset terminal drivers; move one further and step
        // back afterwards with BC or UP.
        if ((raw == 0 || raw == 4 || raw == 10) && (cur == 1 || UP != nullptr)) {
          const char *back = cur == 1 ? (BC != nullptr ? BC : backspace) : UP;
          if (!append(back)) return oops;
          ++raw;
        }
        bytes[n++] = static_cast<char>(raw);
        cur ^= 1;
        break;
      }
      case 'r':
        cur = 1;
        break;
      case 'i':
        coord[0] = add(coord[0], 1);
        coord[1] = add(coord[1], 1);
        break;
      default:  // no code, or the end of the format
        return oops;
    }
    if (!emit(bytes, n)) return oops;
  }
  if (!emit(tgotoadd, added)) return oops;
  *out = '\0';
  return tgotobuf;
}
