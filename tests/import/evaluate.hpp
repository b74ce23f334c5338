// terminfo's parameterised strings, evaluated as terminfo(5) describes them
// ("Parameterized Strings"): the reference that the import tests hold the
// translated strings to.
//
// The format is first compiled into a list of steps, with the jumps of
// every %? %t %e %; worked out up front, and the steps then run over a
// stack of values. Each value remembers the parameter it was computed from,
// so that a %c can be matched with the line or the column that tgoto would
// send in its place.
//
// Choices where terminfo(5) says nothing:
// - numbers are 32-bit and wrap; a division or remainder by zero gives 0;
// - a pop from an empty stack gives the number 0;
// - %c of 0 sends the byte 0, as printf's %c does;
// - a format that ends inside a conditional ends it there (some entries
//   leave off the last %;);
// - text where a number belongs or a number where text belongs, an
//   unknown code, a bad %p, %P, %g, %'c' or %{nn}, and a %t, %e or %; out
//   of place make the format bad.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace evaluate {

// A parameter or stack entry: a number or, from a string parameter, text.
// `from` is the parameter (1 to 9) that a number was computed from, 0 for
// none, -1 for more than one.
struct Value {
  bool is_text = false;
  int number = 0;
  std::string text;
  int from = 0;
  Value() = default;
  Value(int n) : number(n) {}                       // NOLINT: implicit
  Value(const char *t) : is_text(true), text(t) {}  // NOLINT: implicit
};

// The static variables A to Z, which outlive one evaluation when the caller
// keeps them. The dynamic ones, a to z, start at 0 in each evaluation.
struct Statics {
  Value named[26];
};

// One byte sent by %c, where tgoto's raw-byte rule may change it.
struct Sent {
  std::size_t at;  // its offset in Result::out
  int value;       // the whole value, before it was cut to a byte
  int from;        // as in Value
};

struct Result {
  std::string out;
  bool bad = false;               // the format cannot be evaluated; out is empty
  std::string why;                // what made it bad
  bool wider_than_field = false;  // a conversion with a width printed more than it
  std::vector<Sent> sent;         // every %c, in order
};

namespace detail {

enum class Kind {
  text,       // copy `text`
  print,      // pop, printf with the conversion in `text` (%d %o %x %X %s)
  character,  // pop, one byte
  parameter,  // push parameter `number`
  set,        // pop into the variable `code`
  get,        // push the variable `code`
  constant,   // push `number`
  length,     // pop text, push its length
  binary,     // b = pop, a = pop, push a `code` b
  unary,      // push `code` pop
  increment,  // parameters 1 and 2 plus 1
  test,       // %t: pop; on 0 go to `jump`
  skip,       // %e met after a part that ran: go to `jump`
  nothing,    // %? and %;
};

struct Step {
  Kind kind;
  char code = 0;
  int number = 0;
  std::string text;
  std::size_t jump = 0;
  bool has_width = false;  // print: the conversion names a width
  int width = 0;
  Step(Kind k, char c = 0, int n = 0, std::string t = {})
      : kind(k), code(c), number(n), text(std::move(t)) {}
};

// An open %? ... %; while compiling: the %t that waits for its false branch,
// and the %e steps that wait for the end.
struct Open {
  std::size_t waiting_test;
  bool has_waiting_test = false;
  std::vector<std::size_t> ends;
};

struct Compiled {
  std::vector<Step> steps;
  std::string error;  // empty when the format compiled
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "%[[:]flags][width[.precision]][doxXs]" starting after the '%', or
// nothing when `f` at `i` is no such conversion. Moves `i` past it.
inline bool conversion(std::string_view f, std::size_t &i, Step &step) {
  std::size_t j = i;
  std::string conversion = "%";
  const bool colon = j < f.size() && f[j] == ':';
  if (colon) ++j;
  const std::string_view flags = colon ? "-+# 0" : "# 0";
  while (j < f.size() && flags.find(f[j]) != std::string_view::npos) conversion += f[j++];
  int width = 0;
  while (j < f.size() && is_digit(f[j])) {
    width = width * 10 + (f[j] - '0');
    step.has_width = true;
    conversion += f[j++];
  }
  if (j < f.size() && f[j] == '.') {
    conversion += f[j++];
    while (j < f.size() && is_digit(f[j])) conversion += f[j++];
  }
  if (j >= f.size() || std::string_view("doxXs").find(f[j]) == std::string_view::npos) return false;
  conversion += f[j++];
  step.kind = Kind::print;
  step.text = conversion;
  step.width = width;
  i = j;
  return true;
}

inline void fail(Compiled &c, std::string why) {
  if (c.error.empty()) c.error = std::move(why);
}

// Ends the innermost conditional here: its false test and the ends of the
// parts that ran come to the next step.
inline void close(Compiled &c, std::vector<Open> &open) {
  for (const std::size_t e : open.back().ends) c.steps[e].jump = c.steps.size();
  if (open.back().has_waiting_test) c.steps[open.back().waiting_test].jump = c.steps.size();
  open.pop_back();
}

// The code after a '%' at f[i] (i just past the '%'); appends its step.
inline void code(std::string_view f, std::size_t &i, Compiled &c, std::vector<Open> &open) {
  Step step{Kind::nothing};
  if (conversion(f, i, step)) {
    c.steps.push_back(step);
    return;
  }
  if (i >= f.size()) return fail(c, "a '%' at the end");
  const char k = f[i++];
  const auto letter = [&](char lo, char hi) { return i < f.size() && f[i] >= lo && f[i] <= hi; };
  if (std::string_view("+-*/m&|^=<>AO").find(k) != std::string_view::npos) {
    c.steps.push_back({Kind::binary, k});
    return;
  }
  if (k == '!' || k == '~') {
    c.steps.push_back({Kind::unary, k});
    return;
  }
  switch (k) {
    case '%':
      step = {Kind::text, 0, 0, "%"};
      break;
    case 'c':
      step.kind = Kind::character;
      break;
    case 'l':
      step.kind = Kind::length;
      break;
    case 'i':
      step.kind = Kind::increment;
      break;
    case 'p':
      if (!letter('1', '9')) return fail(c, "%p without a digit 1 to 9");
      step = {Kind::parameter, 0, f[i++] - '0'};
      break;
    case 'P':
    case 'g':
      if (!letter('a', 'z') && !letter('A', 'Z'))
        return fail(c, std::string("%") + k + " without a letter");
      step = {k == 'P' ? Kind::set : Kind::get, f[i++]};
      break;
    case '\'':
      if (i + 1 >= f.size() || f[i + 1] != '\'') return fail(c, "%' without its closing quote");
      step = {Kind::constant, 0, static_cast<unsigned char>(f[i])};
      i += 2;
      break;
    case '{': {
      const bool minus = i < f.size() && f[i] == '-';
      std::size_t j = i + minus;
      std::uint32_t n = 0;
      for (; j < f.size() && is_digit(f[j]); ++j)
        n = n * 10 + static_cast<std::uint32_t>(f[j] - '0');
      if (j == i + minus || j >= f.size() || f[j] != '}')
        return fail(c, "%{ without a number and '}'");
      step = {Kind::constant, 0, static_cast<std::int32_t>(minus ? 0u - n : n)};
      i = j + 1;
      break;
    }
    case '?':
      open.push_back({});
      break;
    case 't':
      if (open.empty() || open.back().has_waiting_test) return fail(c, "%t out of place");
      open.back().waiting_test = c.steps.size();
      open.back().has_waiting_test = true;
      step.kind = Kind::test;
      break;
    case 'e':
      if (open.empty() || !open.back().has_waiting_test) return fail(c, "%e out of place");
      open.back().ends.push_back(c.steps.size());
      c.steps.push_back({Kind::skip});
      c.steps[open.back().waiting_test].jump = c.steps.size();
      open.back().has_waiting_test = false;
      return;
    case ';':
      if (open.empty()) return fail(c, "%; without %?");
      close(c, open);
      break;
    default:
      return fail(c, std::string("unknown code %") + k);
  }
  c.steps.push_back(step);
}

inline Compiled compile(std::string_view f) {
  Compiled c;
  std::vector<Open> open;
  for (std::size_t i = 0; i < f.size() && c.error.empty();) {
    if (f[i] != '%') {
      const std::size_t next = f.find('%', i);
      const std::size_t end = next == std::string_view::npos ? f.size() : next;
      c.steps.push_back({Kind::text, 0, 0, std::string(f.substr(i, end - i))});
      i = end;
      continue;
    }
    ++i;
    code(f, i, c, open);
  }
  // Conditionals still open at the end are closed there.
  while (c.error.empty() && !open.empty()) close(c, open);
  return c;
}

inline int wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

inline int apply(char op, int a, int b) {
  const std::int64_t x = a, y = b;
  switch (op) {
    case '+':
      return wrap(x + y);
    case '-':
      return wrap(x - y);
    case '*':
      return wrap(x * y);
    case '/':
      return b == 0 ? 0 : wrap(x / y);
    case 'm':
      return b == 0 ? 0 : wrap(x % y);
    case '&':
      return a & b;
    case '|':
      return a | b;
    case '^':
      return a ^ b;
    case '=':
      return a == b;
    case '<':
      return a < b;
    case '>':
      return a > b;
    case 'A':
      return a != 0 && b != 0;
    default:
      return a != 0 || b != 0;  // 'O'
  }
}

inline int joined(int a, int b) {
  if (a == 0 || a == b) return b;
  if (b == 0) return a;
  return -1;
}

// The running evaluation: the stack, the variables, the parameters.
struct Machine {
  std::vector<Value> stack;
  Value dynamic[26];
  Statics *statics;
  Value parameters[9];
  Result result;

  Value pop() {
    if (stack.empty()) return Value();
    Value v = std::move(stack.back());
    stack.pop_back();
    return v;
  }
  Value &variable(char name) {
    return name >= 'a' && name <= 'z' ? dynamic[name - 'a'] : statics->named[name - 'A'];
  }
  void bad(std::string why) {
    if (!result.bad) result.why = std::move(why);
    result.bad = true;
  }
  void print(const Step &s) {
    const Value v = pop();
    if (v.is_text != (s.text.back() == 's'))
      return bad("%" + s.text.substr(1) + " of the wrong kind of value");
    const char *conversion = s.text.c_str();
    const auto put = [&](char *to, std::size_t size) {
      if (v.is_text) return std::snprintf(to, size, conversion, v.text.c_str());
      if (s.text.back() == 'd') return std::snprintf(to, size, conversion, v.number);
      return std::snprintf(to, size, conversion, static_cast<unsigned>(v.number));  // o, x, X
    };
    std::string piece(static_cast<std::size_t>(put(nullptr, 0)) + 1, '\0');
    put(piece.data(), piece.size());
    piece.pop_back();
    if (s.has_width && static_cast<int>(piece.size()) > s.width) result.wider_than_field = true;
    result.out += piece;
  }
  // Runs step `at`; gives the step to run next.
  std::size_t run(const std::vector<Step> &steps, std::size_t at) {
    const Step &s = steps[at];
    switch (s.kind) {
      case Kind::text:
        result.out += s.text;
        break;
      case Kind::print:
        print(s);
        break;
      case Kind::character: {
        const Value v = pop();
        if (v.is_text) bad("%c of text");
        result.sent.push_back({result.out.size(), v.number, v.from});
        result.out += static_cast<char>(static_cast<unsigned char>(v.number & 0xff));
        break;
      }
      case Kind::parameter: {
        Value v = parameters[s.number - 1];
        if (!v.is_text) v.from = s.number;
        stack.push_back(std::move(v));
        break;
      }
      case Kind::set:
        variable(s.code) = pop();
        break;
      case Kind::get:
        stack.push_back(variable(s.code));
        break;
      case Kind::constant:
        stack.push_back(Value(s.number));
        break;
      case Kind::length: {
        const Value v = pop();
        if (!v.is_text) bad("%l of a number");
        stack.push_back(Value(static_cast<int>(v.text.size())));
        break;
      }
      case Kind::binary: {
        const Value b = pop(), a = pop();
        if (a.is_text || b.is_text) bad(std::string("%") + s.code + " of text");
        Value r(apply(s.code, a.number, b.number));
        r.from = joined(a.from, b.from);
        stack.push_back(std::move(r));
        break;
      }
      case Kind::unary: {
        Value v = pop();
        if (v.is_text) bad(std::string("%") + s.code + " of text");
        v.number = s.code == '!' ? v.number == 0 : ~v.number;
        stack.push_back(std::move(v));
        break;
      }
      case Kind::increment:
        for (int k = 0; k < 2; ++k)
          if (!parameters[k].is_text)
            parameters[k].number = wrap(std::int64_t{parameters[k].number} + 1);
        break;
      case Kind::test: {
        const Value v = pop();
        if (v.is_text) bad("%t of text");
        if (v.number == 0) return s.jump;
        break;
      }
      case Kind::skip:
        return s.jump;
      case Kind::nothing:
        break;
    }
    return at + 1;
  }
};

}  // namespace detail

// The bytes of `format` with the given parameters (at most nine; the rest
// are 0). `statics` carries the variables A to Z from one call to the next.
inline Result run(std::string_view format, const std::vector<Value> &parameters, Statics &statics) {
  Result bad;
  bad.bad = true;
  const detail::Compiled c = detail::compile(format);
  if (!c.error.empty()) {
    bad.why = c.error;
    return bad;
  }
  detail::Machine m;
  m.statics = &statics;
  for (std::size_t i = 0; i < parameters.size() && i < 9; ++i) m.parameters[i] = parameters[i];
  for (std::size_t at = 0; at < c.steps.size() && !m.result.bad;) at = m.run(c.steps, at);
  if (m.result.bad) {
    bad.why = m.result.why;
    return bad;
  }
  return m.result;
}

// A cursor address: the line is the first parameter, the column the second.
inline Result run(std::string_view format, int line, int column) {
  Statics statics;
  return run(format, {Value(line), Value(column)}, statics);
}

// What tgoto sends for a translation of the evaluated string, in which each
// %c became tgoto's %. or %+: a value of 0, 4 or 10 taken from the column,
// or from the line while UP is set, goes out one higher, and the backspace
// (BC, or ^H when BC is null) or UP follows the whole string, in order.
inline std::string as_tgoto(const Result &r, const char *bc, const char *up) {
  std::string out = r.out, after;
  for (const Sent &s : r.sent) {
    if (s.value != 0 && s.value != 4 && s.value != 10) continue;
    if (s.from == 2) {
      after += bc != nullptr ? bc : "\b";
    } else if (s.from == 1 && up != nullptr) {
      after += up;
    } else {
      continue;
    }
    out[s.at] = static_cast<char>(s.value + 1);
  }
  return out + after;
}

// The palette entry that a run of SGR sequences (ESC [ or CSI, parameters,
// 'm') leaves selected for the foreground or the background: 30-37 and
// 40-47 are 0-7, 90-97 and 100-107 are 8-15, 38;5;n and 48;5;n (or with
// ':') are n. -1 when none is selected at the end (none named, a reset, the
// default, a direct colour) or the bytes are not only SGR sequences.
inline int sgr_colour(std::string_view bytes, bool background) {
  const int base = background ? 40 : 30, bright = background ? 100 : 90;
  const int extended = background ? 48 : 38, fallback = background ? 49 : 39;
  int colour = -1;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.compare(i, 2, "\033[") == 0)
      i += 2;
    else if (static_cast<unsigned char>(bytes[i]) == 0x9b)
      i += 1;
    else
      return -1;
    std::vector<int> p{0};
    for (; i < bytes.size() && bytes[i] != 'm'; ++i) {
      if (detail::is_digit(bytes[i]) && p.back() < 100000)
        p.back() = p.back() * 10 + (bytes[i] - '0');
      else if (bytes[i] == ';' || bytes[i] == ':')
        p.push_back(0);
      else if (!detail::is_digit(bytes[i]))
        return -1;
    }
    if (i == bytes.size()) return -1;
    ++i;  // the 'm'
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int n = p[k];
      if (n == 0 || n == fallback) colour = -1;
      if (n >= base && n <= base + 7) colour = n - base;
      if (n >= bright && n <= bright + 7) colour = n - bright + 8;
      if (n == 38 || n == 48) {
        const bool mine = n == extended;
        if (k + 2 < p.size() && p[k + 1] == 5) {
          if (mine) colour = p[k + 2] <= 255 ? p[k + 2] : -1;
          k += 2;
        } else if (k + 1 < p.size() && p[k + 1] == 2) {
          if (mine) colour = -1;
          k += std::min<std::size_t>(4, p.size() - 1 - k);
        } else {
          return -1;
        }
      }
    }
  }
  return colour;
}

}  // namespace evaluate
