// Terminfo string values in our format: escapes, padding, and the
// parameter codes that have an exact counterpart among our cursor codes.
#include "import_entry.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "capabilities.hpp"
#include "chars.hpp"

namespace tcap::import {
namespace {

// Reasons for leaving a string out, as the comment names them.
constexpr const char *why_conditional = "conditional (%?)";
constexpr const char *why_arithmetic = "arithmetic beyond adding a constant";
constexpr const char *why_three = "three or more parameters";
constexpr const char *why_string = "string parameter (%s)";
constexpr const char *why_strlen = "string length (%l)";
constexpr const char *why_stack = "stack tricks";
constexpr const char *why_format = "a number format our codes lack";
constexpr const char *why_order = "parameters in an order our codes cannot follow";
constexpr const char *why_long = "longer than the 63 bytes of a cursor motion";
constexpr const char *why_unknown = "unknown % code";

// A value on the parameter stack: a parameter plus a constant, or a constant.
struct Value {
  int param = 0;  // 1 or 2; 0 for a constant
  long add = 0;
};

struct Padding {
  long tenths = 0;  // in tenths of a millisecond
  bool star = false;
  bool any = false;
};

// "$<" digits ["." digits] ["*"] ["/"] ">" at value[i]; returns the index
// after it, or i when there is none.
std::size_t padding_at(std::string_view v, std::size_t i, Padding *pad) {
  std::size_t j = i + 2;
  long whole = 0, tenth = 0;
  bool digits = false;
  while (j < v.size() && is_digit(v[j])) {
    if (whole < 100000) whole = whole * 10 + (v[j] - '0');
    ++j;
    digits = true;
  }
  if (j < v.size() && v[j] == '.') {
    ++j;
    if (j < v.size() && is_digit(v[j])) {
      tenth = v[j] - '0';
      digits = true;
    }
    while (j < v.size() && is_digit(v[j])) ++j;
  }
  bool star = false;
  while (j < v.size() && (v[j] == '*' || v[j] == '/')) star |= v[j++] == '*';
  if (!digits || j >= v.size() || v[j] != '>') return i;
  pad->tenths += whole * 10 + tenth;
  pad->star |= star;
  pad->any = true;
  return j + 1;
}

// Our text as the conversion writes it: bytes (escaped as an entry holds
// them) and our cursor codes, with the most bytes tgoto can make of it.
// Our codes take the line, then the column, alternately; %r makes the
// column current.  Parameter 1 is the line, parameter 2 the column.
class TextWriter {
 public:
  // A padding mark has been read: what is written from here on stands
  // after it.
  void padding_seen() { pad_seen_ = true; }

  void put_byte(char c) {
    inside_ |= pad_seen_;
    literal_ += c;
  }

  void put_code(const std::string &ours, std::size_t width) {
    inside_ |= pad_seen_;
    flush();
    if (!has_text_ && width > 0) {
      has_text_ = true;
      first_byte_ = ours == "%%" ? '%' : '0';  // digits, or a raw byte that may be one
    }
    out_ += ours;
    width_ += width;
  }

  // Parameter `param` in our code `ours`; false when our codes cannot take
  // the parameters in this order.
  bool put_value(int param, const std::string &ours, std::size_t width) {
    if (param != current_) {
      if (param != 2) return false;
      put_code("%r", 0);
      current_ = 2;
    }
    put_code(ours, width);
    current_ = current_ == 1 ? 2 : 1;
    return true;
  }

  // Writes out the bytes held back; the text is complete.
  void flush() {
    if (literal_.empty()) return;
    if (!has_text_) {
      has_text_ = true;
      first_byte_ = literal_[0];
    }
    out_ += escape(literal_);
    width_ += literal_.size();
    literal_.clear();
  }

  const std::string &text() const { return out_; }
  std::size_t width() const { return width_; }
  // Whether the text sends anything, and its first byte.
  bool has_text() const { return has_text_; }
  char first_byte() const { return first_byte_; }
  // Whether padding stood before the end of the text.
  bool padding_inside() const { return inside_; }

 private:
  std::string literal_;
  std::string out_;
  std::size_t width_ = 0;  // the most bytes tgoto can make of out_
  int current_ = 1;
  bool has_text_ = false;
  bool pad_seen_ = false;
  bool inside_ = false;  // padding before the end of the text
  char first_byte_ = '\0';
};

// The delay that goes in front of the text, into r.  tputs would read a
// leading digit, '.' or '*' of the text as part of it: such a text goes
// behind the guard "0*" and keeps no delay of its own (the guard's '*'
// would multiply it by the lines affected).
std::string delay_text(const Padding &pad, const TextWriter &w, bool sent, Converted *r) {
  std::string delay;
  const bool guard = w.has_text() && starts_delay(w.first_byte());
  if (guard && sent) delay = delay_guard;
  if (!pad.any) return delay;
  if (guard) {
    r->padding_dropped = true;
    return delay;
  }
  r->padding_moved = w.padding_inside();
  delay = std::to_string(pad.tenths / 10);
  if (pad.tenths % 10 != 0) {
    delay += '.';
    delay += static_cast<char>('0' + pad.tenths % 10);
  }
  if (pad.star) delay += '*';
  return delay;
}

// The % codes of a terminfo string, read on a stack of values, and each
// turned into our code for it, or the reason why there is none.
class StringConverter {
 public:
  StringConverter(std::string_view v, bool sent) : v_(v), sent_(sent) {}

  Converted run() {
    Converted r;
    // Without %p the text takes no parameters: every '%' is its own byte
    // (acsc, or a reply format such as u6).
    literal_percent_ = v_.find("%p") == std::string_view::npos;
    Padding pad;
    std::size_t i = 0;
    while (i < v_.size() && reason_ == nullptr) {
      const char c = v_[i];
      if (c == '$' && i + 1 < v_.size() && v_[i + 1] == '<') {
        const std::size_t after = padding_at(v_, i, &pad);
        if (after != i) {
          text_.padding_seen();
          i = after;
          continue;
        }
      }
      if (c != '%' || literal_percent_) {
        text_.put_byte(c);
        ++i;
        continue;
      }
      i = code(i + 1);
    }
    if (reason_ == nullptr && !stack_.empty()) reason_ = why_stack;
    r.parameterised = parameterised_;
    if (reason_ != nullptr) {
      r.reason = reason_;
      return r;
    }
    text_.flush();
    const std::string delay = delay_text(pad, text_, sent_, &r);
    if (parameterised_ && delay.size() + text_.width() > 63) {
      r.reason = why_long;
      return r;
    }
    r.ok = true;
    r.delay = delay.size();
    r.text = delay + text_.text();
    return r;
  }

 private:
  // The % code that starts at v_[i]; returns the index after it.
  std::size_t code(std::size_t i) {
    if (i >= v_.size()) return fail(why_unknown, i);
    const char d = v_[i];
    switch (d) {
      case '%':
        text_.put_code("%%", 1);
        return i + 1;
      case 'i':
        parameterised_ = true;
        text_.put_code("%i", 0);
        return i + 1;
      case 'p': {
        parameterised_ = true;
        if (i + 1 >= v_.size() || !is_digit(v_[i + 1])) return fail(why_stack, i);
        const int k = v_[i + 1] - '0';
        if (k >= 3) return fail(why_three, i);
        if (k == 0) return fail(why_stack, i);
        stack_.push_back(Value{k, 0});
        return i + 2;
      }
      case '{':
        return constant(i);
      case '\'':
        if (i + 2 >= v_.size() || v_[i + 2] != '\'') return fail(why_stack, i);
        stack_.push_back(Value{0, static_cast<unsigned char>(v_[i + 1])});
        return i + 3;
      case '+':
      case '-':
        return add(d == '+', i);
      case 'c':
        return character(i);
      case 'd':
        return number(i, "%d", 4);  // four digits: 9999 columns
      case 's':
        return fail(why_string, i);
      case 'l':
        return fail(why_strlen, i);
      case '?': case 't': case 'e': case ';':
        return fail(why_conditional, i);
      case 'P': case 'g':
        return fail(why_stack, i);
      case '*': case '/': case 'm': case '&': case '|': case '^': case '=': case '>':
      case '<': case 'A': case 'O': case '!': case '~':
        return fail(why_arithmetic, i);
      default:
        return printf_like(i);
    }
  }

  // %{n}: a constant.
  std::size_t constant(std::size_t i) {
    std::size_t j = i + 1;
    long n = 0;
    bool neg = false;
    if (j < v_.size() && v_[j] == '-') neg = true, ++j;
    const std::size_t start = j;
    while (j < v_.size() && is_digit(v_[j]) && n < 100000) n = n * 10 + (v_[j++] - '0');
    if (j == start || j >= v_.size() || v_[j] != '}') return fail(why_stack, i);
    stack_.push_back(Value{0, neg ? -n : n});
    return j + 1;
  }

  // %+ (`plus`) or %-: kept only as a parameter plus a constant.
  std::size_t add(bool plus, std::size_t i) {
    if (stack_.size() < 2) return fail(why_stack, i);
    Value b = stack_.back();
    stack_.pop_back();
    Value a = stack_.back();
    stack_.pop_back();
    if (a.param != 0 && b.param == 0) {
      a.add += plus ? b.add : -b.add;
      stack_.push_back(a);
    } else if (plus && a.param == 0 && b.param != 0) {
      b.add += a.add;
      stack_.push_back(b);
    } else {
      return fail(why_arithmetic, i);
    }
    return i + 1;
  }

  // %c: the value on top as a byte.
  std::size_t character(std::size_t i) {
    Value x;
    if (!pop(&x) || x.param == 0) return fail(why_stack, i);
    if (x.add < -128 || x.add > 127) return fail(why_arithmetic, i);
    return emit_value(x.param, byte_code(x.add), 1, i);
  }

  // printf-like: [:][flags][width][.precision] then d, o, x, X or s.
  std::size_t printf_like(std::size_t i) {
    std::size_t j = i;
    if (j < v_.size() && v_[j] == ':') ++j;
    const std::size_t spec = j;
    while (j < v_.size() && (v_[j] == '-' || v_[j] == '+' || v_[j] == '#' || v_[j] == ' ' ||
                             v_[j] == '.' || is_digit(v_[j])))
      ++j;
    if (j >= v_.size()) return fail(why_unknown, i);
    const char conv = v_[j];
    if (conv == 's') return fail(why_string, i);
    if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X') return fail(why_unknown, i);
    const std::string_view form = v_.substr(spec, j - spec);
    if (conv == 'd' && spec == i && form == "02") return number(j, "%2", 2);
    if (conv == 'd' && spec == i && form == "03") return number(j, "%3", 3);
    return fail(why_format, i);
  }

  // %d, %2 or %3 of the value on top, the code's last character at v_[i].
  std::size_t number(std::size_t i, const char *ours, std::size_t width) {
    Value x;
    if (!pop(&x) || x.param == 0) return fail(why_stack, i);
    if (x.add != 0) return fail(why_arithmetic, i);
    return emit_value(x.param, ours, width, i);
  }

  std::size_t emit_value(int param, const std::string &ours, std::size_t width, std::size_t i) {
    if (!text_.put_value(param, ours, width)) return fail(why_order, i);
    return i + 1;
  }

  bool pop(Value *x) {
    if (stack_.empty()) return false;
    *x = stack_.back();
    stack_.pop_back();
    return true;
  }

  std::size_t fail(const char *why, std::size_t i) {
    reason_ = why;
    return i + 1;
  }

  std::string_view v_;
  bool sent_;
  TextWriter text_;
  std::vector<Value> stack_;
  bool parameterised_ = false;
  bool literal_percent_ = false;
  const char *reason_ = nullptr;
};

}  // namespace

Converted convert_string(std::string_view value, bool sent) {
  return StringConverter(value, sent).run();
}

}  // namespace tcap::import
