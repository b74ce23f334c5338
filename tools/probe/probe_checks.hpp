// The checks of `tcap probe` and the report of who the terminal is.
#pragma once

#include <string>
#include <vector>

#include "probe_tty.hpp"

namespace tcap::probe {

// unanswered: the check was begun, but the terminal gave no answer to a
// question it needed (or had stopped answering before it was asked).
enum class Verdict { ok, wrong, unchecked, unanswered };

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

// What one run of the checks found.
struct Outcome {
  std::vector<Result> results;
  Size screen;           // measured, else the system's
  bool stalled = false;  // the terminal stopped answering part way
};

// One run of every check with the entry that tgetent loaded last, from the
// terminal's measured state before ti.
Outcome run_checks(Position before, Size system);

// The identity, decoded, one line per answer.
std::vector<std::string> describe(const Identity &who);
// The entries of the search list whose names match the identity, TERM's
// marked; empty when the identity names no terminal.
std::string suggest(const Identity &who, const char *term);

}  // namespace tcap::probe
