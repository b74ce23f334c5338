// tcap [-T NAME] CAP [COL LINE]: one capability through the library's queries,
// sent through tgoto and tputs as a program would send it.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "termcap.h"
#include "lookup.hpp"
#include "tool.hpp"

namespace tcap {

namespace {

std::string output;  // what tputs sends, written out in one piece

int collect(int c) {
  output += static_cast<char>(c);
  return c;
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

}  // namespace

int run_query(const Invocation &in) {
  const auto ops = in.operands;
  const char *cap = ops[0];
  if (strlen(cap) != 2)
    return usage("'%s' is no capability name (two characters) and no command", cap);
  if (ops.size() == 2) return usage("LINE missing: give both COL and LINE");
  if (ops.size() > 3) return usage("too many operands after %s COL LINE", cap);
  int col = 0, line = 0;
  const bool motion = ops.size() == 3;
  if (motion && !parse_int(ops[1], &col)) return usage("COL '%s' is not a whole number", ops[1]);
  if (motion && !parse_int(ops[2], &line)) return usage("LINE '%s' is not a whole number", ops[2]);
  const char *term = terminal(in);
  if (term == nullptr) return exit_usage;

  static char entry[1024];
  if (!load(term, entry)) return exit_no_terminal;

  static char area[1024];
  char *ap = area;
  const char *value = tgetstr(cap, &ap);
  if (value == nullptr) {
    const int n = tgetnum(cap);
    const bool flag = n == -1 && tgetflag(cap) == 1;
    if (n == -1 && !flag) return exit_false;
    if (motion) {
      say("%s is a %s and takes no COL and LINE", cap, flag ? "boolean capability" : "number");
      return exit_unknown;
    }
    if (flag) return exit_ok;
    return write_out(std::to_string(n) + "\n") ? exit_ok : exit_error;
  }

  // What a program would set before tgoto and tputs.
  static char strings[2048];
  char *sp = strings;
  BC = tgetstr("bc", &sp);
  UP = tgetstr("up", &sp);
  const char *pc = tgetstr("pc", &sp);
  PC = pc != nullptr ? pc[0] : '\0';
  ospeed = speed_code();

  if (motion) {
    const char *moved = tgoto(value, col, line);
    if (strcmp(moved, "OOPS") == 0 && strchr(value, '%') != nullptr) {
      say("%s cannot be expanded for column %d, line %d", cap, col, line);
      return exit_unknown;
    }
    value = moved;
  }
  tputs(value, 1, collect);
  return write_out(output) ? exit_ok : exit_error;
}

}  // namespace tcap
