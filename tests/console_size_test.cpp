// The console size at the front of a built entry: the terminal on standard
// output, standard error or standard input, else the controlling terminal,
// else COLUMNS and LINES, else 80x24.  Each case sets up real
// pseudo-terminals of its own in a child that starts with no terminal at
// all.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support.hpp"
#include "termcap.h"

namespace {

struct Size {
  unsigned short cols, lines;
};

struct Case {
  const char *what;
  std::optional<Size> fd0, fd1, fd2;  // a terminal of this size on the descriptor
  std::optional<Size> controlling;    // the controlling terminal, on no descriptor
  const char *columns, *lines;        // COLUMNS and LINES; nullptr: unset
  const char *want;                   // the built entry's size fields
};

// A new pseudo-terminal of `size`; returns its terminal side (the other
// side stays open until the process ends).
int new_terminal(Size size) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.lines;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) _exit(120);
  return slave;
}

std::string built_entry_in(const Case &c) {
  const int saved_err = dup(2);
  const std::optional<Size> on[3] = {c.fd0, c.fd1, c.fd2};
  for (int fd = 0; fd < 3; ++fd) {
    if (!on[fd]) continue;
    const int t = new_terminal(*on[fd]);
    dup2(t, fd);
    close(t);
  }
  if (c.controlling) {
    const int t = new_terminal(*c.controlling);
    if (ioctl(t, TIOCSCTTY, 0) != 0) _exit(121);
    close(t);
  }
  if (c.columns) setenv("COLUMNS", c.columns, 1);
  if (c.lines) setenv("LINES", c.lines, 1);
  char bp[1024];
  tgetent(bp, "ansi");
  dup2(saved_err, 2);
  return bp;
}

TEST(ConsoleSize, TerminalsThenEnvironmentThenDefault) {
  const Size s100x30{100, 30}, s90x20{90, 20}, s110x35{110, 35}, s132x43{132, 43};
  const Case cases[] = {
      {"fd 1 before fd 0", s90x20, s100x30, {}, {}, nullptr, nullptr, "co#100:li#30"},
      {"fd 2 before fd 0", s90x20, {}, s110x35, {}, nullptr, nullptr, "co#110:li#35"},
      {"fd 0 only", s90x20, {}, {}, {}, nullptr, nullptr, "co#90:li#20"},
      {"descriptors before the controlling terminal", s90x20, {}, {}, s132x43, nullptr, nullptr,
       "co#90:li#20"},
      {"all three redirected", {}, {}, {}, s132x43, nullptr, nullptr, "co#132:li#43"},
      // A terminal that reports 0 in either dimension is passed over.
      {"100x0 passed over", s90x20, Size{100, 0}, {}, {}, nullptr, nullptr, "co#90:li#20"},
      {"0x30 passed over", {}, Size{0, 30}, {}, {}, nullptr, nullptr, "co#80:li#24"},
      {"0x0 controlling", {}, {}, {}, Size{0, 0}, "120", "50", "co#120:li#50"},
      // COLUMNS and LINES count only with no terminal.
      {"environment", {}, {}, {}, {}, "120", "50", "co#120:li#50"},
      {"terminal before environment", {}, s100x30, {}, {}, "120", "50", "co#100:li#30"},
      {"controlling before environment", {}, {}, {}, s132x43, "120", "50", "co#132:li#43"},
      // Both, and both positive numbers, or neither counts.
      {"COLUMNS alone", {}, {}, {}, {}, "120", nullptr, "co#80:li#24"},
      {"LINES alone", {}, {}, {}, {}, nullptr, "50", "co#80:li#24"},
      {"zero", {}, {}, {}, {}, "120", "0", "co#80:li#24"},
      {"negative", {}, {}, {}, {}, "-120", "50", "co#80:li#24"},
      {"not a number", {}, {}, {}, {}, "120x", "50", "co#80:li#24"},
      {"leading blank", {}, {}, {}, {}, " 120", "50", "co#80:li#24"},
      {"empty", {}, {}, {}, {}, "", "50", "co#80:li#24"},
      {"too big for an int", {}, {}, {}, {}, "2147483648", "50", "co#80:li#24"},
      // Wrapped around 2^32, it would look like a positive int.
      {"far too big for an int", {}, {}, {}, {}, "99999999999", "40", "co#80:li#24"},
      // Over by its last digit only: a guard that looks at the value before
      // that digit lets it through.
      {"too big by its last digit", {}, {}, {}, {}, "214748364810", "50", "co#80:li#24"},
      {"largest int", {}, {}, {}, {}, "2147483647", "50", "co#2147483647:li#50"},
      {"nothing", {}, {}, {}, {}, nullptr, nullptr, "co#80:li#24"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const tt::Outcome o =
        tt::isolated(tt::path_env("/nonexistent/termcap"), [&c] { return built_entry_in(c); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string("ansi:") + c.want + ":tc=ansi:");
    EXPECT_EQ(o.err, "");
  }
}

}  // namespace
