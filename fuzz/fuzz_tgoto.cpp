// tgoto on a fuzzed format, coordinates, BC and UP, checked byte for byte
// against a reference expansion.
//
// Input: the column and the line (4 bytes each, little-endian), one flags
// byte (bit 0 sets BC, bit 1 sets UP; otherwise null), then NUL-separated
// texts: BC, UP, the format.
#include "fuzz_support.hpp"

namespace {

int wrapping_add(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

char digit(int v) { return static_cast<char>((v & 0xff) | 0x30); }

// The unbounded expansion, or false for a format that cannot be expanded.
bool expand(const char *cm, int col, int line, const char *bc, const char *up,
            std::string &result, size_t &appended) {
  std::string out, add;
  int coord[2] = {line, col};
  int cur = 0;
  for (const char *p = cm; *p != '\0';) {
    const char c = *p++;
    if (c != '%') {
      out += c;
      continue;
    }
    const char code = *p;
    if (code == '\0') return false;
    ++p;
    int v = coord[cur];
    switch (code) {
      case '%':
        out += '%';
        break;
      case 'd':
        if (v > 999) {
          out += std::to_string(v);
          cur ^= 1;
          break;
        }
        if (v > 99) out += digit(v / 100);
        if (v > 99) out += digit(v % 100 / 10);
        if (v > 9 && v <= 99) out += digit(v / 10);
        out += digit(v % 10);
        cur ^= 1;
        break;
      case '2':
        out += digit(v / 10);
        out += digit(v % 10);
        cur ^= 1;
        break;
      case '3':
        out += digit(v / 100);
        out += digit(v % 100 / 10);
        out += digit(v % 10);
        cur ^= 1;
        break;
      case '+':
      case '.':
        if (code == '+') {
          if (*p == '\0') return false;  // nothing to add: treated as a bad code
          v = wrapping_add(v, static_cast<signed char>(*p++));
        }
        if ((v == 0 || v == 4 || v == 10) && (cur == 1 || up != nullptr)) {
          add += cur == 1 ? (bc != nullptr ? bc : "\b") : up;
          ++v;
        }
        out += static_cast<char>(v);
        cur ^= 1;
        break;
      case 'r':
        cur = 1;
        break;
      case 'i':
        coord[0] = wrapping_add(coord[0], 1);
        coord[1] = wrapping_add(coord[1], 1);
        break;
      default:
        return false;
    }
  }
  appended = add.size();
  result = out + add;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Fields in(data, size);
  const auto col = in.take<int32_t>();
  const auto line = in.take<int32_t>();
  const auto flags = in.take<uint8_t>();
  std::string bc = in.text();
  std::string up = in.text();
  const std::string cm = in.text();
  const std::string bc_copy = bc, up_copy = up;
  BC = flags & 1 ? bc.data() : nullptr;
  UP = flags & 2 ? up.data() : nullptr;

  const char *got = tgoto(cm.c_str(), col, line);
  FZ_CHECK(got != nullptr);
  std::string want;
  size_t appended = 0;
  // Results that do not fit the result buffer or the appended text's buffer
  // give "OOPS", as do formats that cannot be expanded.
  if (!expand(cm.c_str(), col, line, BC, UP, want, appended) || appended > 11 ||
      want.size() > 63) {
    FZ_CHECK(strcmp(got, "OOPS") == 0);
  } else {
    FZ_CHECK(memcmp(got, want.data(), want.size()) == 0);
    FZ_CHECK(got[want.size()] == '\0');
  }
  FZ_CHECK(strlen(got) <= 63);
  FZ_CHECK(bc == bc_copy && up == up_copy);  // BC and UP are only read
  FZ_CHECK(tgoto(nullptr, col, line) != nullptr);
  FZ_CHECK(strcmp(tgoto(nullptr, col, line), "OOPS") == 0);
  BC = nullptr;
  UP = nullptr;
  return 0;
}
