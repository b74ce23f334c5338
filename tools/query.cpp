// tcap [-T NAME] CAP [P1 [P2]], tcap -S, longname, init and reset: the
// interface of the POSIX utility for terminal queries, through the library's
// queries, tgoto and tputs, as a program would use them.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capabilities.hpp"
#include "chars.hpp"
#include "lookup.hpp"
#include "termcap.h"
#include "tool.hpp"

namespace tcap {

namespace {

std::string output;  // what tputs sends, written out at the end of each query

int collect(int c) {
  output += static_cast<char>(c);
  return c;
}

bool flush_output() {
  const bool ok = write_out(output);
  output.clear();
  return ok;
}

// The tty's line speed as a speed code, for padding; 0 (no padding) when
// standard output is no terminal or runs at a speed without a code.
short speed_code() {
  termios t{};
  if (tcgetattr(STDOUT_FILENO, &t) != 0) return 0;
  static constexpr speed_t speeds[] = {B50,  B75,  B110,  B134,  B150,  B200,  B300,
                                       B600, B1200, B1800, B2400, B4800, B9600, B19200};
  const speed_t s = cfgetospeed(&t);
  for (std::size_t i = 0; i < sizeof speeds / sizeof *speeds; ++i)
    if (speeds[i] == s) return static_cast<short>(i + 1);
  return 0;
}

// A word that stands where a parameter would: it begins with a digit or a
// sign.  Capability names never do.
bool looks_like_parameter(const char *w) {
  return is_digit(w[0]) || w[0] == '-' || w[0] == '+';
}

// A parameter: a decimal number from 0 up that fits an int.  Returns
// exit_ok, or says what is wrong with it and returns exit_usage.
int parse_parameter(const char *name, const char *text, int *value) {
  long v = 0;
  bool large = false;
  const char *p = text;
  for (; is_digit(*p); ++p) {
    large |= v > (INT_MAX - (*p - '0')) / 10;
    if (!large) v = v * 10 + (*p - '0');
  }
  if (p == text || *p != '\0')
    return usage("%s: parameter '%s' is not a number from 0 up", name, text);
  if (large)
    return usage("%s: parameter '%s' is too large: the largest is %d", name, text, INT_MAX);
  *value = static_cast<int>(v);
  return exit_ok;
}

// A capability named on the command line.
struct Cap {
  std::string code;       // the two characters the library is asked for
  const Capability *row;  // its row of the table; null for a code the table lacks
};

// A name is a terminfo name when it is one (so "ed" is clr_eos and "dl"
// parm_delete_line), else a two-character code of the table, else a code of
// the entry's own.  With `codes` (-C) only the two-character codes count.
bool find_cap(const char *name, bool codes, Cap *cap) {
  const std::string_view n = name;
  if (!codes)
    if (const Capability *c = find_by_terminfo(n)) {
      *cap = {c->code, c};
      return true;
    }
  if (n.size() != 2) return false;
  for (const CapKind k : {CapKind::string, CapKind::number, CapKind::flag})
    if (const Capability *c = find_by_code(n, k)) {
      // "ma" and "MT" name capabilities of two kinds: ask for each.
      const bool shared = find_by_code(n, k == CapKind::flag ? CapKind::string : CapKind::flag) ||
                          find_by_code(n, k == CapKind::number ? CapKind::string : CapKind::number);
      *cap = {std::string(n), shared ? nullptr : c};
      return true;
    }
  *cap = {std::string(n), nullptr};
  return true;
}

// Which of the two parameters a string for tgoto takes: bit 0 the first
// (tgoto's line), bit 1 the second (its column); bit 2 marks a code that
// tgoto does not know.
constexpr unsigned bad_code = 4;
unsigned parameters_used(const char *s) {
  unsigned used = 0;
  int cur = 0;
  for (; *s != '\0'; ++s) {
    if (*s != '%') continue;
    switch (*++s) {
      case '+':
        if (*++s == '\0') return used | bad_code;
        [[fallthrough]];
      case 'd': case '2': case '3': case '.':
        used |= 1u << cur;
        cur ^= 1;
        break;
      case 'r':
        cur = 1;
        break;
      case 'i': case '%':
        break;
      default:
        return used | bad_code;
    }
  }
  return used;
}

// One operand of a call or of a line of -S, with its parameters, checked
// before anything is sent.
struct Step {
  enum class Kind { query, longname, init, reset } kind = Kind::query;
  const char *name = nullptr;
  bool known = true;       // the name is a capability
  Cap cap{};
  bool is_string = false;  // the entry has it as a string: value
  std::string value;
  int number = -1;
  bool is_number = false;  // a number of the table: answers -1 when absent
  bool flag = false;
  std::size_t given = 0;
  int p[2] = {0, 0};
};

// longname, init and reset: operands that are no capability.
bool step_word(std::string_view w) { return w == "longname" || w == "init" || w == "reset"; }

// The strings of the entry, read where they are needed.
std::string string_of(const char *code, bool *present) {
  static char area[entry_max + 1];
  char *ap = area;
  const char *s = tgetstr(code, &ap);
  *present = s != nullptr;
  return s != nullptr ? std::string(s) : std::string();
}

// Takes the operand at words[*i] and its parameters into *step; on a usage
// error says so and returns exit_usage.
int take_operand(std::span<char *const> words, std::size_t *i, bool codes, Step *step) {
  const char *name = words[(*i)++];
  step->name = name;
  auto next_is_parameter = [&] { return *i < words.size() && looks_like_parameter(words[*i]); };
  const std::string_view n = name;
  std::size_t needed = 0;
  bool any_number = false;  // an absent string or a name of no table: takes what follows
  if (step_word(n)) {
    step->kind = n == "longname" ? Step::Kind::longname
                 : n == "init"   ? Step::Kind::init
                                 : Step::Kind::reset;
    if (next_is_parameter())
      return usage("%s takes no parameters: extra operand '%s'", name, words[*i]);
    return exit_ok;
  }
  if (!find_cap(name, codes, &step->cap)) {
    step->known = false;
    any_number = true;
  } else {
    const Cap &cap = step->cap;
    const CapKind kind = cap.row != nullptr ? cap.row->kind : CapKind::string;
    if (kind == CapKind::string) step->value = string_of(cap.code.c_str(), &step->is_string);
    if (step->is_string) {
      const unsigned used = parameters_used(step->value.c_str());
      needed = used & bad_code ? 0 : used & 2u ? 2 : used & 1u ? 1 : 0;
      any_number = (used & bad_code) != 0;
    } else {
      const bool any = cap.row == nullptr;
      step->number = any || kind == CapKind::number ? tgetnum(cap.code.c_str()) : -1;
      step->flag =
          step->number == -1 && (any || kind == CapKind::flag) && tgetflag(cap.code.c_str());
      step->is_number = !any && kind == CapKind::number;
      const bool number = step->number != -1 || step->is_number;
      if (next_is_parameter() && (number || step->flag || (!any && kind == CapKind::flag)))
        return usage("%s is a %s and takes no parameters: extra operand '%s'", name,
                     number ? "number" : "boolean capability", words[*i]);
      any_number = true;  // absent: whatever parameters follow are its own
    }
  }
  while (next_is_parameter() && (step->given < needed || any_number)) {
    const char *w = words[(*i)++];
    int v = 0;
    if (const int s = parse_parameter(name, w, &v); s != exit_ok) return s;
    if (step->given < 2) step->p[step->given] = v;
    ++step->given;
  }
  if (any_number) return exit_ok;
  if (step->given < needed && *i < words.size()) {
    // A word that names nothing in its place is a bad parameter, not the
    // next operand.
    const std::string_view w = words[*i];
    Cap next;
    if (!step_word(w) && !find_cap(words[*i], codes, &next))
      return usage("%s: parameter '%s' is not a number from 0 up", name, words[*i]);
  }
  if (step->given < needed)
    return usage("%s takes %zu parameter%s, %s given", name, needed, needed == 1 ? "" : "s",
                 step->given == 0 ? "none" : "1");
  if (next_is_parameter())
    return usage("%s takes %s parameter%s: extra operand '%s'", name,
                 needed == 0 ? "no" : needed == 1 ? "1" : "2", needed == 1 ? "" : "s", words[*i]);
  return exit_ok;
}

// Sends the string capability `code` when the entry has it.
bool send(const char *code) {
  bool present = false;
  const std::string s = string_of(code, &present);
  if (present) tputs(s.c_str(), 1, collect);
  return present;
}

// The file named by capability `code`, copied to the output.
bool send_file(const char *code, int *status) {
  bool present = false;
  const std::string path = string_of(code, &present);
  if (!present) return false;
  std::string data, error;
  if (read_input(path.c_str(), &data, &error, false, false)) {
    output += data;
  } else {
    say("cannot read '%s', the %s file of the entry: %s", path.c_str(), code, error.c_str());
    *status = exit_error;
  }
  return true;
}

// init and reset: the initialisation strings in their order; reset sends
// each reset string instead of its initialisation string where the entry
// has one.
int initialise(bool reset) {
  int status = exit_ok;
  if (!(reset && send("r1"))) send("i1");
  if (!(reset && send("r2"))) send("is");
  if (!(reset && send_file("rf", &status))) send_file("if", &status);
  if (!(reset && send("r3"))) send("i3");
  return status;
}

int longname() {
  const std::string names = own_names();
  const std::size_t bar = names.rfind('|');
  output += escaped(names.substr(bar == npos ? 0 : bar + 1)) + "\n";
  return exit_ok;
}

// Answers one step into the output.
int answer(const Step &s) {
  switch (s.kind) {
    case Step::Kind::longname: return longname();
    case Step::Kind::init: return initialise(false);
    case Step::Kind::reset: return initialise(true);
    case Step::Kind::query: break;
  }
  if (!s.known) {
    say("unknown capability '%s'", s.name);
    return exit_unknown;
  }
  if (!s.is_string) {
    // An absent or cancelled number prints -1, as the POSIX utility's
    // implementations do, so that a shell test of it needs no guard.
    if (s.number != -1 || s.is_number) output += std::to_string(s.number) + "\n";
    return s.number != -1 || s.is_number || s.flag ? exit_ok : exit_false;
  }
  if (parameters_used(s.value.c_str()) & bad_code) {
    say("%s holds a %%-code that tgoto cannot expand", s.name);
    return exit_error;
  }
  const char *value = s.value.c_str();
  if (strchr(value, '%') != nullptr) {
    // P1 is the capability's first parameter: tgoto's line.
    const char *moved = tgoto(value, s.p[1], s.p[0]);
    if (strcmp(moved, "OOPS") == 0) {
      say("%s cannot be expanded for these parameters: the result is too long", s.name);
      return exit_error;
    }
    value = moved;
  }
  tputs(value, 1, collect);
  return exit_ok;
}

// The operands of one call or one line, in order.  Nothing is sent when one
// of them is a usage error.  The status is that of the first that fails;
// `output_failed`, when given, is set when the answers cannot be written.
int operands(std::span<char *const> words, bool codes, bool *output_failed) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < words.size();) {
    steps.emplace_back();
    if (const int s = take_operand(words, &i, codes, &steps.back()); s != exit_ok) return s;
  }
  int status = exit_ok;
  for (const Step &s : steps) {
    const int r = answer(s);
    if (status == exit_ok) status = r;
  }
  if (!flush_output()) {
    if (output_failed != nullptr) *output_failed = true;
    return exit_error;
  }
  return status;
}

// Loads the terminal and sets what a program sets before tgoto and tputs.
int prepare(const Invocation &in) {
  const char *term = terminal(in);
  if (term == nullptr) return exit_usage;
  static char entry[entry_max + 1];
  if (!load(term, entry)) return exit_no_terminal;
  static char strings[2 * (entry_max + 1)];
  char *sp = strings;
  BC = tgetstr("bc", &sp);
  UP = tgetstr("up", &sp);
  const char *pc = tgetstr("pc", &sp);
  PC = pc != nullptr ? pc[0] : '\0';
  ospeed = speed_code();
  return exit_ok;
}

}  // namespace

int run_query(const Invocation &in) {
  if (const int s = prepare(in); s != exit_ok) return s;
  return operands(in.operands, in.codes, nullptr);
}

int run_lines(const Invocation &in) {
  if (!in.operands.empty()) return usage("-S takes no operands: it reads them from standard input");
  if (const int s = prepare(in); s != exit_ok) return s;
  int status = exit_ok;
  auto failed = [&status](int s) {
    if (status == exit_ok) status = s;
  };
  // One line at a time, answered and flushed before the next is read, in a
  // buffer of fixed size.
  static char line[line_max + 2];
  unsigned long number = 0;
  for (;;) {
    std::size_t len = 0;
    bool long_line = false;
    bool nul = false;  // a NUL would end the line's text where it stands
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
      nul |= c == '\0';
      if (len <= line_max) line[len++] = static_cast<char>(c);
      else long_line = true;
    }
    if (c == EOF && len == 0 && !long_line) break;
    ++number;
    long_line |= len > line_max;
    if (long_line) {
      say("line %lu of standard input is longer than %zu bytes; passed over", number, line_max);
      failed(exit_error);
    } else if (nul) {
      say("line %lu of standard input holds a NUL byte; passed over", number);
      failed(exit_error);
    } else {
      line[len] = '\0';
      std::vector<char *> words;
      for (char *w = strtok(line, " \t\r"); w != nullptr; w = strtok(nullptr, " \t\r"))
        words.push_back(w);
      bool output_failed = false;
      if (!words.empty()) failed(operands(words, in.codes, &output_failed));
      if (output_failed) return exit_error;
    }
    if (c == EOF) break;
  }
  if (ferror(stdin)) {
    say("cannot read standard input: %s", strerror(errno));
    failed(exit_error);
  }
  return status;
}

}  // namespace tcap
