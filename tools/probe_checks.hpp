// The checks of `tcap probe` and the report of who the terminal is.
#pragma once

#include <string>
#include <vector>

#include "probe_tty.hpp"

namespace tcap::probe {

enum class Verdict { ok, wrong, unchecked };

struct Result {
  std::string name;  // the capabilities checked: "cm", "am/xn"
  Verdict verdict = Verdict::unchecked;
  std::string detail;
};

// The size of the screen: lines and columns.
struct Size {
  int lines = 0;
  int cols = 0;
};

// One run of every check with the entry that tgetent loaded last, from the
// terminal's measured state before ti.  `stalled` is set when the terminal
// stopped answering part way.
std::vector<Result> run_checks(Position before, Size system, bool *stalled);

// The identity, decoded, one line per answer.
std::vector<std::string> describe(const Identity &who);
// The entries of the search list whose names match the identity, TERM's
// marked; empty when the identity names no terminal.
std::string suggest(const Identity &who, const char *term);

}  // namespace tcap::probe
