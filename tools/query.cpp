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

bool parse_int(const char *text, int *value) {
  char *end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// A capability named on the command line.
struct Cap {
  std::string code;       // the two characters the library is asked for
  const Capability *row;  // its row of the table; null for a code the table lacks
};

// A two-character name is a code of the table when it is one (so "ed" and
// "dl" are the codes, not the terminfo names), else a terminfo name when it
// is one, else a code of the entry's own; a longer name must be a terminfo
// name.
bool find_cap(const char *name, Cap *cap) {
  const std::string_view n = name;
  if (n.size() == 2)
    for (const CapKind k : {CapKind::string, CapKind::number, CapKind::flag})
      if (const Capability *c = find_by_code(n, k)) {
        // "ma" and "MT" name capabilities of two kinds: ask for each.
        const bool shared = find_by_code(n, k == CapKind::flag ? CapKind::string : CapKind::flag) ||
                            find_by_code(n, k == CapKind::number ? CapKind::string : CapKind::number);
        *cap = {std::string(n), shared ? nullptr : c};
        return true;
      }
  if (const Capability *c = find_by_terminfo(n)) {
    *cap = {c->code, c};
    return true;
  }
  if (n.size() != 2) return false;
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

// One query: words[0] is the capability, the rest its parameters.
int query(std::span<char *const> words) {
  const char *name = words[0];
  Cap cap;
  if (!find_cap(name, &cap)) {
    say("unknown capability '%s'", name);
    return exit_unknown;
  }
  const std::size_t given = words.size() - 1;
  const CapKind kind = cap.row != nullptr ? cap.row->kind : CapKind::string;
  static char area[1024];
  char *ap = area;
  const char *value = kind == CapKind::string ? tgetstr(cap.code.c_str(), &ap) : nullptr;
  if (value == nullptr) {
    const bool any = cap.row == nullptr;
    const int n = any || kind == CapKind::number ? tgetnum(cap.code.c_str()) : -1;
    const bool flag = n == -1 && (any || kind == CapKind::flag) && tgetflag(cap.code.c_str());
    const bool number = n != -1 || (!any && kind == CapKind::number);
    if (given > 0 && (number || flag || (!any && kind == CapKind::flag)))
      return usage("%s is a %s and takes no parameters: extra operand '%s'", name,
                   number ? "number" : "boolean capability", words[1]);
    if (n != -1) return write_out(std::to_string(n) + "\n") ? exit_ok : exit_error;
    return flag ? exit_ok : exit_false;
  }
  const unsigned used = parameters_used(value);
  if (used & bad_code) {
    say("%s holds a %%-code that tgoto cannot expand", name);
    return exit_error;
  }
  const std::size_t needed = used & 2u ? 2 : used & 1u ? 1 : 0;
  if (given < needed)
    return usage("%s takes %zu parameter%s, %s given", name, needed, needed == 1 ? "" : "s",
                 given == 0 ? "none" : "1");
  if (given > needed)
    return usage("%s takes %s parameter%s: extra operand '%s'", name,
                 needed == 0 ? "no" : needed == 1 ? "1" : "2", needed == 1 ? "" : "s",
                 words[needed + 1]);
  int p[2] = {0, 0};
  for (std::size_t i = 0; i < given; ++i)
    if (!parse_int(words[i + 1], &p[i]))
      return usage("%s: parameter '%s' is not a whole number", name, words[i + 1]);
  if (strchr(value, '%') != nullptr) {
    // P1 is the capability's first parameter: tgoto's line.
    const char *moved = tgoto(value, p[1], p[0]);
    if (strcmp(moved, "OOPS") == 0) {
      say("%s cannot be expanded for these parameters: the result is too long", name);
      return exit_error;
    }
    value = moved;
  }
  tputs(value, 1, collect);
  return flush_output() ? exit_ok : exit_error;
}

// Loads the terminal and sets what a program sets before tgoto and tputs.
int prepare(const Invocation &in) {
  const char *term = terminal(in);
  if (term == nullptr) return exit_usage;
  static char entry[1024];
  if (!load(term, entry)) return exit_no_terminal;
  static char strings[2048];
  char *sp = strings;
  BC = tgetstr("bc", &sp);
  UP = tgetstr("up", &sp);
  const char *pc = tgetstr("pc", &sp);
  PC = pc != nullptr ? pc[0] : '\0';
  ospeed = speed_code();
  return exit_ok;
}

// Sends the string capability `code` when the entry has it.
bool send(const char *code) {
  static char area[1024];
  char *ap = area;
  const char *s = tgetstr(code, &ap);
  if (s == nullptr) return false;
  tputs(s, 1, collect);
  return true;
}

// The file named by capability `code`, copied to the output.
bool send_file(const char *code, int *status) {
  static char area[1024];
  char *ap = area;
  const char *path = tgetstr(code, &ap);
  if (path == nullptr) return false;
  std::string data, error;
  if (read_input(path, &data, &error, false, false)) {
    output += data;
  } else {
    say("cannot read '%s', the %s file of the entry: %s", path, code, error.c_str());
    *status = exit_error;
  }
  return true;
}

// init and reset: the initialisation strings in their order; reset sends
// each reset string instead of its initialisation string where the entry
// has one.
int initialise(const Invocation &in, bool reset, const char *command) {
  if (!in.operands.empty()) return usage("%s takes no operands", command);
  if (const int s = prepare(in); s != exit_ok) return s;
  int status = exit_ok;
  if (!(reset && send("r1"))) send("i1");
  if (!(reset && send("r2"))) send("is");
  if (!(reset && send_file("rf", &status))) send_file("if", &status);
  if (!(reset && send("r3"))) send("i3");
  return flush_output() ? status : exit_error;
}

int longname() {
  const std::string names = own_names();
  const std::size_t bar = names.rfind('|');
  return write_out(escaped(names.substr(bar == npos ? 0 : bar + 1)) + "\n") ? exit_ok
                                                                            : exit_error;
}

// One line of -S: a query, longname, init or reset.
int line(const Invocation &in, std::span<char *const> words) {
  const std::string_view w = words[0];
  Invocation rest = in;
  rest.operands = words.subspan(1);
  if (w == "longname") return words.size() > 1 ? usage("longname takes no operands") : longname();
  if (w == "init" || w == "reset") return initialise(rest, w == "reset", words[0]);
  return query(words);
}

}  // namespace

int run_query(const Invocation &in) {
  Cap cap;
  if (!find_cap(in.operands[0], &cap)) {
    say("unknown capability '%s'", in.operands[0]);
    return exit_unknown;
  }
  if (const int s = prepare(in); s != exit_ok) return s;
  return query(in.operands);
}

int run_longname(const Invocation &in) {
  if (!in.operands.empty()) return usage("longname takes no operands");
  if (const int s = prepare(in); s != exit_ok) return s;
  return longname();
}

int run_init(const Invocation &in) { return initialise(in, false, "init"); }
int run_reset(const Invocation &in) { return initialise(in, true, "reset"); }

int run_lines(const Invocation &in) {
  if (!in.operands.empty()) return usage("-S takes no operands: it reads them from standard input");
  if (const int s = prepare(in); s != exit_ok) return s;
  int status = exit_ok;
  std::string text;
  for (int c; (c = getchar()) != EOF;) text += static_cast<char>(c);
  if (ferror(stdin)) {
    say("cannot read standard input: %s", strerror(errno));
    return exit_error;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == npos) end = text.size();
    std::string l = text.substr(start, end - start);
    start = end + 1;
    std::vector<char *> words;
    for (char *w = strtok(l.data(), " \t"); w != nullptr; w = strtok(nullptr, " \t"))
      words.push_back(w);
    if (words.empty()) continue;
    const int s = line(in, words);
    if (s == exit_error) return s;
    if (s > status) status = s;
  }
  return status;
}

}  // namespace tcap
