// Colour strings (setaf, setab, setf, setb) in our format.
//
// A colour string takes one parameter, the colour, from 0 to one less than
// the entry's colour count.  Many entries write it as a conditional that our
// cursor codes cannot follow step by step, but the bytes it gives for each
// colour often fit one code all the same: the string is expanded for every
// colour and a text of the form PREFIX CODE SUFFIX is sought that tgoto
// turns into the very same bytes (tgoto puts the colour in as its line).
//
// Failing that, for setaf and setab of an entry with more than 16 colours,
// the usual conditional (SGR 30-37 below 8, 90-97 below 16, 38;5;N above)
// becomes the palette index form that the entry itself uses above 15, for
// every colour: SGR 3N, 9N and 38;5;N select the same entry of the palette.
// 8- and 16-colour entries get a colour string only when it is exact:
// the index form is the terminal's only where its entry uses it.
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "chars.hpp"
#include "import_entry.hpp"

namespace tcap::import {
namespace {

constexpr long colours_max = 999;      // %d and %3 show three digits at most
constexpr std::size_t expansion_max = 63;  // the bytes of one tgoto result

// Skips from v[i] (just after a %t that failed, or a %e that was reached)
// to just after the %e (when `to_else`) or %; that closes the conditional.
std::size_t skip_branch(std::string_view v, std::size_t i, bool to_else) {
  int depth = 0;
  while (i + 1 < v.size()) {
    if (v[i] != '%') {
      ++i;
      continue;
    }
    const char c = v[i + 1];
    i += 2;
    if (c == '?') {
      ++depth;
    } else if (c == ';') {
      if (depth == 0) return i;
      --depth;
    } else if (c == 'e' && depth == 0 && to_else) {
      return i;
    } else if (c == '\'' && i + 1 < v.size()) {
      i += 2;  // a character constant may hold '%'
    }
  }
  return v.size();
}

// a op b for the binary operators of the % codes, wrapping, never
// overflowing: the text is outside input.
long binary_operation(char op, long a, long b) {
  const auto ua = static_cast<unsigned long>(a), ub = static_cast<unsigned long>(b);
  switch (op) {
    case '+': return static_cast<long>(ua + ub);
    case '-': return static_cast<long>(ua - ub);
    case '*': return static_cast<long>(ua * ub);
    case '/': return b == 0 || (b == -1 && a == LONG_MIN) ? 0 : a / b;
    case 'm': return b == 0 || (b == -1 && a == LONG_MIN) ? 0 : a % b;
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    case '=': return a == b;
    case '>': return a > b;
    case '<': return a < b;
    case 'A': return a && b;
    default: return a || b;
  }
}

// printf-like: [:][flags][width][.precision] d, o, x or X, starting at
// v[*i]; appends x so formatted and moves *i past the code.
bool format_number(std::string_view v, std::size_t *i, long x, std::string *out) {
  std::size_t j = *i;
  if (v[j] == ':') ++j;
  std::string format = "%";
  while (j < v.size() && format.size() < 8 &&
         (v[j] == '-' || v[j] == '+' || v[j] == '#' || v[j] == ' ' || v[j] == '.' ||
          is_digit(v[j])))
    format += v[j++];
  if (j >= v.size()) return false;
  const char conv = v[j];
  if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X') return false;
  format += 'l';
  format += conv;
  char text[80];
  std::snprintf(text, sizeof text, format.c_str(), x);
  *out += text;
  *i = j + 1;
  return true;
}

// One expansion's parameters, variables and stack.
struct PercentEvaluator {
  long params[9] = {};
  long vars[52] = {};
  bool set[52] = {};
  std::vector<long> stack;

  long pop() {
    if (stack.empty()) return 0L;
    const long x = stack.back();
    stack.pop_back();
    return x;
  }
  // The % code d, whose operands start at v[*pos]; moves *pos past them.
  // False where the expansion gives up.
  bool run_percent_code(char d, std::string_view v, std::size_t *pos, std::string *out);
};

bool PercentEvaluator::run_percent_code(char d, std::string_view v, std::size_t *pos,
                                        std::string *out) {
  std::size_t &i = *pos;
  switch (d) {
    case '%':
      *out += '%';
      break;
    case 'c':
      *out += static_cast<char>(pop() & 0xff);
      break;
    case 'p':
      if (i >= v.size() || v[i] < '1' || v[i] > '9') return false;
      stack.push_back(params[v[i++] - '1']);
      break;
    case 'P':
    case 'g': {
      if (i >= v.size()) return false;
      const char name = v[i++];
      int slot = -1;
      if (name >= 'a' && name <= 'z') slot = name - 'a';
      if (name >= 'A' && name <= 'Z') slot = 26 + name - 'A';
      if (slot < 0) return false;
      // A variable that this string did not set holds what another
      // string left there: not a value of the colour alone.
      if (d == 'P') {
        vars[slot] = pop();
        set[slot] = true;
      } else if (!set[slot]) {
        return false;
      } else {
        stack.push_back(vars[slot]);
      }
      break;
    }
    case '\'':
      if (i + 1 >= v.size() || v[i + 1] != '\'') return false;
      stack.push_back(static_cast<unsigned char>(v[i]));
      i += 2;
      break;
    case '{': {
      bool negative = false;
      if (i < v.size() && v[i] == '-') negative = true, ++i;
      long k = 0;
      const std::size_t start = i;
      while (i < v.size() && is_digit(v[i]) && k < 100000000) k = k * 10 + (v[i++] - '0');
      if (i == start || i >= v.size() || v[i] != '}') return false;
      ++i;
      stack.push_back(negative ? -k : k);
      break;
    }
    case 'i':
      ++params[0];
      ++params[1];
      break;
    case '!':
      stack.push_back(!pop());
      break;
    case '~':
      stack.push_back(~pop());
      break;
    case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
    case '=': case '>': case '<': case 'A': case 'O': {
      const long b = pop(), a = pop();
      stack.push_back(binary_operation(d, a, b));
      break;
    }
    case '?':
    case ';':
      break;
    case 't':
      if (pop() == 0) i = skip_branch(v, i, true);
      break;
    case 'e':
      i = skip_branch(v, i, false);
      break;
    default:
      --i;  // the code's first character is part of the format
      return format_number(v, &i, pop(), out);
  }
  return true;
}

// The bytes of the terminfo string `v` for the colour n (the other
// parameters 0).  False for a construct a colour string has no use for
// (padding, string parameters) or an unreadable one.
bool expand(std::string_view v, long n, std::string *out) {
  out->clear();
  PercentEvaluator m;
  m.params[0] = n;
  std::size_t i = 0;
  while (i < v.size()) {
    if (out->size() > expansion_max) return false;
    const char c = v[i++];
    if (c == '$' && i < v.size() && v[i] == '<') return false;
    if (c != '%') {
      *out += c;
      continue;
    }
    if (i >= v.size()) return false;
    const char d = v[i++];
    if (!m.run_percent_code(d, v, &i, out)) return false;
  }
  return out->size() <= expansion_max;
}

// What tgoto makes of one of our codes for the value n: false where its
// bytes would not be the plain rendering (more digits than the code shows,
// or a raw byte that tgoto replaces or that ends the string).
bool render(char code, long add, long n, std::string *out) {
  out->clear();
  switch (code) {
    case 'd':
      if (n < 0 || n > 999) return false;
      *out = std::to_string(n);
      return true;
    case '2':
      if (n < 0 || n > 99) return false;
      *out = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
      return true;
    case '3':
      if (n < 0 || n > 999) return false;
      *out = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
              static_cast<char>('0' + n % 10)};
      return true;
    default: {  // '+' (add 0 is %.)
      const long value = n + add;
      if (value <= 0 || value > 255 || value == 4 || value == 10) return false;
      *out = std::string(1, static_cast<char>(value));
      return true;
    }
  }
}

// Our escapes, with '%' doubled for a string that goes through tgoto.
std::string escape_literal(std::string_view bytes) {
  std::string out;
  for (const char c : escape(bytes)) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

struct Form {
  std::string prefix, suffix;
  char code = 0;
  long add = 0;
};

// The form PREFIX CODE SUFFIX that gives outs[k] for the colour first + k,
// every k; false when there is none.
bool find_form(const std::vector<std::string> &outs, long first, Form *form) {
  if (outs.size() < 2) return false;
  std::size_t shortest = outs[0].size(), lcp = outs[0].size(), lcs = outs[0].size();
  for (const std::string &o : outs) {
    shortest = std::min(shortest, o.size());
    std::size_t p = 0;
    while (p < lcp && p < o.size() && o[p] == outs[0][p]) ++p;
    lcp = p;
    std::size_t s = 0;
    while (s < lcs && s < o.size() && o[o.size() - 1 - s] == outs[0][outs[0].size() - 1 - s]) ++s;
    lcs = s;
  }
  std::string middle;
  // The common ends may take in a digit that the code shows for every
  // colour (the tens of %2): try them a few characters shorter too.
  for (std::size_t p = lcp + 1; p-- > 0 && p + 4 > lcp;)
    for (std::size_t s = std::min(lcs, shortest - p) + 1; s-- > 0 && s + 4 > lcs;) {
      for (const char code : {'d', '2', '3', '+'}) {
        long add = 0;
        if (code == '+') {
          if (outs[0].size() != p + s + 1) continue;
          add = static_cast<unsigned char>(outs[0][p]) - first;
          if (add < -128 || add > 127) continue;
        }
        bool all = true;
        for (std::size_t k = 0; k < outs.size() && all; ++k) {
          const std::string &o = outs[k];
          all = o.size() >= p + s && render(code, add, first + static_cast<long>(k), &middle) &&
                o.compare(p, o.size() - p - s, middle) == 0;
        }
        if (!all) continue;
        form->prefix = outs[0].substr(0, p);
        form->suffix = outs[0].substr(outs[0].size() - s);
        form->code = code;
        form->add = add;
        return true;
      }
    }
  return false;
}

std::string text_of(const Form &f) {
  const std::string code = f.code == '+' ? byte_code(f.add) : std::string("%") + f.code;
  // tputs would read a leading digit, '.' or '*' as a delay.
  const bool guard = f.prefix.empty() || starts_delay(f.prefix[0]);
  return (guard ? delay_guard : "") + escape_literal(f.prefix) + code + escape_literal(f.suffix);
}

std::string bytes_of(const Form &f, long n) {
  std::string middle;
  render(f.code, f.add, n, &middle);
  return f.prefix + middle + f.suffix;
}

// The palette entry that an SGR sequence of one colour selects: ESC [ 3N m,
// 9N m, 38;5;N m or 38:5:N m (4N, 10N, 48;5;N for the background), else -1.
int palette_colour(std::string_view bytes, bool background) {
  if (bytes.size() < 4 || bytes.substr(0, 2) != "\x1b[" || bytes.back() != 'm') return -1;
  const std::string_view p = bytes.substr(2, bytes.size() - 3);
  auto number = [](std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return -1;
    int n = 0;
    for (const char c : digits) {
      if (!is_digit(c)) return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const char *const indexed[] = {"38;5;", "38:5:", "48;5;", "48:5:"};
  for (int k = background ? 2 : 0, end = k + 2; k < end; ++k)
    if (p.substr(0, 5) == indexed[k]) {
      const int n = number(p.substr(5));
      return n <= 255 ? n : -1;
    }
  const int n = number(p);
  const int base = background ? 40 : 30, bright = background ? 100 : 90;
  if (n >= base && n < base + 8) return n - base;
  if (n >= bright && n < bright + 8) return n - bright + 8;
  return -1;
}

}  // namespace

Colour convert_colour(std::string_view value, long colours, bool ansi, bool background) {
  Colour r;
  if (colours < 2 || colours > colours_max) return r;
  std::vector<std::string> outs(static_cast<std::size_t>(colours));
  for (long n = 0; n < colours; ++n)
    if (!expand(value, n, &outs[static_cast<std::size_t>(n)])) return r;
  Form form;
  if (find_form(outs, 0, &form)) {
    r.ok = true;
    r.text = text_of(form);
    return r;
  }
  if (!ansi || colours <= 16) return r;
  // Exact from 16 up, and the same palette entry below.
  if (!find_form({outs.begin() + 16, outs.end()}, 16, &form)) return r;
  for (long n = 0; n < 16; ++n) {
    const std::string ours = bytes_of(form, n);
    if (palette_colour(ours, background) != n ||
        palette_colour(outs[static_cast<std::size_t>(n)], background) != n)
      return r;
  }
  r.ok = true;
  r.palette = true;
  r.text = text_of(form);
  return r;
}

}  // namespace tcap::import
