// A small evaluator of terminfo's parameter language, as terminfo(5)
// describes it under "Parameterized Strings", for checking translations
// against the original strings.  Numbers only: %s and %l print and measure
// the number's decimal text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

// What a %c wrote, for the comparison under tgoto's raw-byte rule.
struct CharOut {
  std::size_t at;  // position in the output
  int param;       // the parameter the value came from (plus constants), or 0
  long value;
};

struct Result {
  std::string out;
  std::vector<CharOut> chars;
  bool bad = false;  // a construct the evaluator does not know
  // A %02d or %03d value wider than its two or three digits.
  bool wider_than_field = false;
};

inline Result run(std::string_view s, long p1, long p2) {
  Result r;
  long params[9] = {p1, p2, 0, 0, 0, 0, 0, 0, 0};
  struct Item {
    long v;
    int param;
  };
  std::vector<Item> stack;
  long vars[52] = {};
  auto pop = [&]() -> Item {
    if (stack.empty()) return {0, 0};
    Item x = stack.back();
    stack.pop_back();
    return x;
  };
  // Skips to the matching %e or %; (want_else) or %; at this nesting level.
  auto skip = [&](std::size_t i, bool want_else) -> std::size_t {
    int depth = 0;
    while (i + 1 < s.size()) {
      if (s[i] != '%') {
        ++i;
        continue;
      }
      const char c = s[i + 1];
      i += 2;
      if (c == '?') ++depth;
      else if (c == ';' && depth-- == 0) return i;
      else if (c == 'e' && depth == 0 && want_else) return i;
    }
    return s.size();
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i++];
    if (c != '%') {
      r.out += c;
      continue;
    }
    if (i >= s.size()) {
      r.bad = true;
      break;
    }
    const char d = s[i++];
    switch (d) {
      case '%': r.out += '%'; break;
      case 'c': {
        const Item x = pop();
        r.chars.push_back({r.out.size(), x.param, x.v});
        r.out += static_cast<char>(x.v & 0xff);
        break;
      }
      case 'p':
        if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
          const int k = s[i++] - '0';
          stack.push_back({params[k - 1], k <= 2 ? k : 0});
        } else {
          r.bad = true;
        }
        break;
      case 'P':
      case 'g': {
        if (i >= s.size()) { r.bad = true; break; }
        const char v = s[i++];
        const int slot = v >= 'a' && v <= 'z' ? v - 'a' : v >= 'A' && v <= 'Z' ? 26 + v - 'A' : -1;
        if (slot < 0) { r.bad = true; break; }
        if (d == 'P') vars[slot] = pop().v;
        else stack.push_back({vars[slot], 0});
        break;
      }
      case '\'':
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          stack.push_back({static_cast<unsigned char>(s[i]), 0});
          i += 2;
        } else {
          r.bad = true;
        }
        break;
      case '{': {
        long n = 0;
        bool neg = false;
        if (i < s.size() && s[i] == '-') neg = true, ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
        if (i < s.size() && s[i] == '}') ++i;
        else r.bad = true;
        stack.push_back({neg ? -n : n, 0});
        break;
      }
      case 'l': {
        const Item x = pop();
        stack.push_back({static_cast<long>(std::to_string(x.v).size()), 0});
        break;
      }
      case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
      case '=': case '>': case '<': case 'A': case 'O': {
        const Item b = pop(), a = pop();
        long v = 0;
        switch (d) {
          case '+': v = a.v + b.v; break;
          case '-': v = a.v - b.v; break;
          case '*': v = a.v * b.v; break;
          case '/': v = b.v != 0 ? a.v / b.v : 0; break;
          case 'm': v = b.v != 0 ? a.v % b.v : 0; break;
          case '&': v = a.v & b.v; break;
          case '|': v = a.v | b.v; break;
          case '^': v = a.v ^ b.v; break;
          case '=': v = a.v == b.v; break;
          case '>': v = a.v > b.v; break;
          case '<': v = a.v < b.v; break;
          case 'A': v = a.v && b.v; break;
          case 'O': v = a.v || b.v; break;
        }
        // A parameter moved by constants stays that parameter's value.
        const int param = (d == '+' || d == '-') && (a.param == 0) != (b.param == 0)
                              ? a.param + b.param : 0;
        stack.push_back({v, param});
        break;
      }
      case '!': stack.push_back({!pop().v, 0}); break;
      case '~': stack.push_back({~pop().v, 0}); break;
      case 'i': params[0] += 1; params[1] += 1; break;
      case '?': break;
      case 't':
        if (pop().v == 0) i = skip(i, true);
        break;
      case 'e': i = skip(i, false); break;
      case ';': break;
      default: {
        // printf-like: [:][flags][width[.precision]][doxXs]
        std::size_t j = i - 1;
        if (s[j] == ':') ++j;
        std::string spec = "%";
        const std::string_view flags("-+# .0123456789");
        while (j < s.size() && flags.find(s[j]) != std::string_view::npos) spec += s[j++];
        if (j >= s.size() || std::string_view("doxXs").find(s[j]) == std::string_view::npos) {
          r.bad = true;
          i = j;
          break;
        }
        const char conv = s[j];
        i = j + 1;
        const Item x = pop();
        char buf[64];
        if (conv == 's') {
          std::snprintf(buf, sizeof buf, (spec + "s").c_str(), std::to_string(x.v).c_str());
        } else {
          std::snprintf(buf, sizeof buf, (spec + "l" + conv).c_str(), x.v);
          if ((spec == "%02" && (x.v < 0 || x.v > 99)) || (spec == "%03" && (x.v < 0 || x.v > 999)))
            r.wider_than_field = true;
        }
        r.out += buf;
        break;
      }
    }
  }
  return r;
}

// The bytes tgoto gives for a translation of `s`, by tgoto's raw-byte
// rule: a %c value of 0, 4 or 10 from the column, or from the line when UP
// is set, goes out one higher, and BC (a backspace when null) or UP follows
// the whole result.
inline std::string as_tgoto(const Result &r, const char *bc, const char *up) {
  std::string out = r.out, after;
  for (const CharOut &c : r.chars) {
    if (c.value != 0 && c.value != 4 && c.value != 10) continue;
    if (c.param == 2) {
      after += bc != nullptr ? bc : "\b";
    } else if (up != nullptr) {
      after += up;
    } else {
      continue;
    }
    out[c.at] = static_cast<char>(c.value + 1);
  }
  return out + after;
}

// The colour that one control sequence selects, read as ECMA-48 SGR
// (CSI parameters 'm'): the palette index that it leaves for the
// foreground or background, with 30-37 and 40-47 as entries 0-7, 90-97 and
// 100-107 as entries 8-15, and 38/48 followed by 5 and an index (';' or ':'
// between them).  -1 when the bytes are not one SGR sequence, when it does
// anything besides choosing that colour, or when it chooses none.
inline int sgr_colour(std::string_view bytes, bool background) {
  if (bytes.size() < 3 || bytes.substr(0, 2) != "\x1b[" || bytes.back() != 'm') return -1;
  std::vector<long> params;
  std::vector<char> seps;  // the separator before each parameter after the first
  long n = -1;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n * 10) + (c - '0');
      if (n > 100000) return -1;
    } else if (c == ';' || c == ':') {
      params.push_back(n < 0 ? 0 : n);
      seps.push_back(c);
      n = -1;
    } else {
      return -1;
    }
  }
  params.push_back(n < 0 ? 0 : n);
  int chosen = -1;
  const long base = background ? 40 : 30, bright = background ? 100 : 90;
  const long extended = background ? 48 : 38;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const long p = params[i];
    if (p >= base && p < base + 8) {
      chosen = static_cast<int>(p - base);
    } else if (p >= bright && p < bright + 8) {
      chosen = static_cast<int>(p - bright + 8);
    } else if (p == extended && i + 2 < params.size() && params[i + 1] == 5 &&
               seps[i] == seps[i + 1] && params[i + 2] <= 255) {
      chosen = static_cast<int>(params[i + 2]);
      i += 2;
    } else {
      return -1;  // another attribute, or the other layer
    }
  }
  return chosen;
}

}  // namespace evaluate
