// What the checks of `tcap probe` share: one run over the terminal, the
// entry's strings as a program sends them, and the questions.
#pragma once

#include <string>
#include <vector>

#include "probe_checks.hpp"

namespace tcap::probe {

struct Run {
  std::string cm;
  Size screen;      // measured, else the system's
  Position middle;  // where relative motions start
  int reach = 0;  // the largest line or column that cm can send; 0 for bytes
  bool cm_wrong = false;
  std::vector<Result> results;
  int misses = 0;  // questions in a row that went unanswered
  bool stalled = false;
  bool not_asked = false;  // the last land() asked nothing: the run had stalled
};

// The bytes that tputs sends for `s` (no padding: ospeed is 0).
std::string out(const char *s);
// The entry's decoded string capability `code`; false when it has none.
bool get(const char *code, std::string *value);
// A string with parameters, as tgoto expands it; empty when it cannot.
std::string with(const std::string &cap, int p1, int p2 = 0);
// cm to a line and column counted from 1; empty when cm cannot say it.
std::string to(const Run &r, int row, int col);

void add(Run &r, const char *name, Verdict v, std::string detail);
// Adds the check as unanswered, saying whether the last question went
// unanswered or was never asked.
void unanswered(Run &r, const char *name);
std::string mismatch(Position expected, Position observed);

// Sends `bytes`, then asks where the cursor is.
bool land(Run &r, const std::string &bytes, Position *p);
// The start of a check: cm to `p`, measured; adds the result when it fails.
bool start_at(Run &r, const char *name, Position p, Position *start);
// Adds the result of sending `bytes` from `start`, against `want`.
void compare(Run &r, const char *name, const std::string &bytes, Position start, Position want);

// The checks.
void check_size(Run &r, Size system);
void check_cm(Run &r);
void check_motions(Run &r);
void check_tab(Run &r);
void check_save_restore(Run &r);
void check_clear(Run &r);
void check_margins(Run &r);
void check_region(Run &r);

}  // namespace tcap::probe
