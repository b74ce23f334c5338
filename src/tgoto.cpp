// Cursor addressing: expands a cursor-motion string for a column and line.
#include "termcap.h"

#include <string.h>

namespace {

constexpr int result_size = 64;  // tgotobuf: result, appended text, NUL
constexpr int append_size = 12;  // appended: BC/UP texts, NUL

constinit char tgotobuf[result_size] = {};   // last expansion
constinit char oops[] = "OOPS";              // result of a failed expansion
constexpr char backspace[] = "\b";           // stands in for a null BC

// Wrapping int addition: coordinates are plain 32-bit values and may wrap.
int wrapping_add(int a, int b) noexcept {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// One digit byte: the low eight bits of v, OR '0'.
char digit(int v) noexcept { return static_cast<char>((v & 0xff) | 0x30); }

// The texts that step back after values moved one further, sent after the
// expansion.
struct StepBack {
  char text[append_size];
  int len = 0;
};

// Writes v for %d (1 to 3 digits, every digit past 999), %2 (two) or %3
// (three) at out; false when it does not fit before end.
bool put_number(char *&out, char *const end, int v, char code) noexcept {
  if (code == 'd' && v > 999) {  // a wide screen: every digit, never a cut-off number
    char digits[10];
    int n = 0;
    for (int u = v; u != 0; u /= 10) digits[n++] = static_cast<char>('0' + u % 10);
    if (end - out < n) return false;
    while (n > 0) *out++ = digits[--n];
    return true;
  }
  const int n = code == '2' ? 2 : code == '3' || v > 99 ? 3 : v > 9 ? 2 : 1;
  if (end - out < n) return false;
  if (n == 3) {
    *out++ = digit(v / 100);
    *out++ = digit(v % 100 / 10);
  } else if (n == 2) {
    *out++ = digit(v / 10);
  }
  *out++ = digit(v % 10);
  return true;
}

// 0, 4 and 10 upset terminal drivers: such a byte for the column (cur 1),
// or for the line when UP is set, moves one further, and the text that steps
// back (BC or UP) goes into `back`.  False when that text does not fit.
bool avoid_hazard(int &raw, int cur, StepBack &back) noexcept {
  if ((raw != 0 && raw != 4 && raw != 10) || (cur != 1 && UP == nullptr)) return true;
  const char *text = cur == 1 ? (BC != nullptr ? BC : backspace) : UP;
  const int room = append_size - 1 - back.len;
  const int n = static_cast<int>(strnlen(text, room + 1));
  if (n > room) return false;
  memcpy(back.text + back.len, text, n);
  back.len += n;
  back.text[back.len] = '\0';
  ++raw;
  return true;
}

}  // namespace

extern "C" {
char *BC = nullptr;
char *UP = nullptr;
}

namespace {

// One expansion: the output so far, the coordinates, which is current, and
// the text that steps back after a hazardous byte.
struct Motion {
  int coord[2];  // line, column
  int cur = 0;   // index of the current coordinate: 0 line, 1 column
  char *out = tgotobuf;
  char *end = tgotobuf + result_size - 1;  // room for the NUL
  StepBack back;

  bool put(char c) noexcept {
    if (out == end) return false;
    *out++ = c;
    return true;
  }
};

enum class Code { failed, value, other };

// Expands the code after a '%', at cm (moved past it): value when it sent
// the current coordinate, other when it sent nothing of it or changed the
// coordinates, failed when it is no code or does not fit.
Code expand_code(const char *&cm, Motion &m) noexcept {
  const int v = m.coord[m.cur];
  switch (const char c = *cm++) {
    case '%': return m.put('%') ? Code::other : Code::failed;
    case 'd':
    case '2':
    case '3': return put_number(m.out, m.end, v, c) ? Code::value : Code::failed;
    case '+':
    case '.': {
      int raw = v;
      if (c == '+') {
        if (*cm == '\0') return Code::failed;
        raw = wrapping_add(raw, static_cast<signed char>(*cm++));
      }
      if (!avoid_hazard(raw, m.cur, m.back)) return Code::failed;
      return m.put(static_cast<char>(raw)) ? Code::value : Code::failed;
    }
    case 'r': m.cur = 1; return Code::other;
    case 'i':
      m.coord[0] = wrapping_add(m.coord[0], 1);
      m.coord[1] = wrapping_add(m.coord[1], 1);
      return Code::other;
    default: return Code::failed;  // no code, or the end of the format
  }
}

}  // namespace

extern "C" char *tgoto(const char *cm, int destcol, int destline) noexcept {
  if (cm == nullptr) return oops;
  Motion m;
  m.coord[0] = destline;
  m.coord[1] = destcol;
  m.back.text[0] = '\0';
  for (char c; (c = *cm++) != '\0';) {
    if (c != '%') {
      if (!m.put(c)) return oops;
      continue;
    }
    switch (expand_code(cm, m)) {
      case Code::failed: return oops;
      case Code::value: m.cur ^= 1; break;  // the other coordinate is next
      case Code::other: break;
    }
  }
  if (m.end - m.out < m.back.len) return oops;
  for (int i = 0; i <= m.back.len; ++i) m.out[i] = m.back.text[i];  // usually just the NUL
  return tgotobuf;
}
