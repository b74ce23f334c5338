// What the checks of `tcap probe` share: one run over the terminal, the
// entry's strings as a program sends them, and the questions.
#pragma once

#include <string>
#include <vector>

#include "probe_checks.hpp"

namespace tcap::probe {

// What one probe of a terminal has learnt so far, and its results.
struct ProbeSession {
  std::string cm;
  Size screen;      // measured, else the system's
  Position middle;  // where relative motions start
  int reach = 0;  // the largest line or column that cm can send; 0 for bytes
  bool cm_wrong = false;
  std::vector<Result> results;
  int misses = 0;  // questions in a row that went unanswered
  bool stalled = false;
  bool not_asked = false;  // the last send_and_locate() asked nothing: the run had stalled
};

// The bytes that tputs sends for `s` (no padding: ospeed is 0).
std::string tputs_bytes(const char *s);
// The entry's decoded string capability `code`; false when it has none.
bool entry_string(const char *code, std::string *value);
// A string with parameters, as tgoto expands it; empty when it cannot.
std::string expanded(const std::string &cap, int p1, int p2 = 0);
// cm to a line and column counted from 1; empty when cm cannot say it.
std::string cm_to(const ProbeSession &r, int row, int col);

void record(ProbeSession &r, const char *name, Verdict v, std::string detail);
// Adds the check as unanswered, saying whether the last question went
// unanswered or was never asked.
void unanswered(ProbeSession &r, const char *name);
std::string mismatch(Position expected, Position observed);

// Sends `bytes`, then asks where the cursor is.
bool send_and_locate(ProbeSession &r, const std::string &bytes, Position *p);
// The start of a check: cm to `p`, measured; adds the result when it fails.
bool start_at(ProbeSession &r, const char *name, Position p, Position *start);
// Adds the result of sending `bytes` from `start`, against `want`.
void compare(ProbeSession &r, const char *name, const std::string &bytes, Position start,
             Position want);

// The checks.
void check_size(ProbeSession &r, Size system);
void check_cm(ProbeSession &r);
void check_motions(ProbeSession &r);
void check_tab(ProbeSession &r);
void check_save_restore(ProbeSession &r);
void check_clear(ProbeSession &r);
void check_margins(ProbeSession &r);
void check_region(ProbeSession &r);

}  // namespace tcap::probe
