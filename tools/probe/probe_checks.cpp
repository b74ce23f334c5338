// The checks of `tcap probe`: each moves the cursor with the entry's own
// strings, as a program would send them (tgoto, tputs), asks the terminal
// where the cursor landed and compares that with what the entry promises.
// Relative motions start from a point that is measured, not assumed, so
// that one wrong string does not make every other check wrong.
#include <string.h>

#include <string>
#include <vector>

#include "probe_run.hpp"
#include "termcap.h"

namespace tcap::probe {

namespace {
std::string *sink = nullptr;
int collect(int c) {
  *sink += static_cast<char>(c);
  return c;
}
}  // namespace

std::string tputs_bytes(const char *s) {
  std::string o;
  sink = &o;
  tputs(s, 1, collect);
  sink = nullptr;
  return o;
}

bool entry_string(const char *code, std::string *value) {
  static char area[1024];
  char *ap = area;
  const char *s = tgetstr(code, &ap);
  if (s == nullptr) return false;
  value->assign(s);
  return true;
}

std::string expanded(const std::string &cap, int p1, int p2) {
  const char *s = tgoto(cap.c_str(), p2, p1);
  return strcmp(s, "OOPS") == 0 ? std::string() : tputs_bytes(s);
}

std::string cm_to(const ProbeSession &r, int row, int col) {
  if (r.cm.empty()) return {};
  return expanded(r.cm, row - 1, col - 1);
}

void record(ProbeSession &r, const char *name, Verdict v, std::string detail) {
  r.results.push_back({name, v, std::move(detail)});
}

void unanswered(ProbeSession &r, const char *name) {
  record(r, name, Verdict::unanswered,
      r.not_asked ? "not asked: the terminal had stopped answering"
                  : "no answer to the position request");
}

std::string mismatch(Position expected, Position observed) {
  return "expected " + row_col(expected) + ", observed " + row_col(observed);
}

// Two questions in a row without an answer: the terminal has stopped
// answering, and the checks that remain are not made.
bool send_and_locate(ProbeSession &r, const std::string &bytes, Position *p) {
  r.not_asked = r.stalled;
  if (r.stalled) return false;
  if (!send(bytes)) {
    r.stalled = true;
    return false;
  }
  if (ask_position(p) == Answer::ok) {
    r.misses = 0;
    return true;
  }
  if (++r.misses >= 2) r.stalled = true;
  return false;
}

bool start_at(ProbeSession &r, const char *name, Position p, Position *start) {
  if (r.cm.empty()) {
    record(r, name, Verdict::unchecked, "the entry has no cm to reach a starting point");
    return false;
  }
  if (send_and_locate(r, cm_to(r, p.row, p.col), start)) return true;
  unanswered(r, name);
  return false;
}

void compare(ProbeSession &r, const char *name, const std::string &bytes, Position start,
             Position want) {
  Position got;
  if (!send_and_locate(r, bytes, &got)) return unanswered(r, name);
  const std::string from = "from " + row_col(start);
  if (got == want) return record(r, name, Verdict::ok, from + " to " + row_col(got));
  record(r, name, Verdict::wrong, from + ": " + mismatch(want, got));
}

namespace {

std::string size_text(int cols, int lines) {
  return std::to_string(cols) + "x" + std::to_string(lines);
}

// The largest line or column, counted from 1, that cm can send whatever the
// terminal: 999 in decimal (%d, %3), 99 with %2, none with the one-byte
// codes (%., %+), whose bytes past the screen mean nothing.
int cm_reach(const std::string &cm) {
  int most = 999;
  for (std::size_t i = 0; i + 1 < cm.size(); ++i) {
    if (cm[i] != '%') continue;
    const char code = cm[++i];
    if (code == '.' || code == '+') return 0;
    if (code == '2') most = 99;
  }
  return most;
}

}  // namespace

// cm to line and column 999: the terminal stops at its bottom-right corner.
void check_size(ProbeSession &r, Size system) {
  r.screen = system;
  Position p;
  if (r.cm.empty()) return record(r, "size", Verdict::unchecked, "the entry has no cm");
  const int most = r.reach = cm_reach(r.cm);
  if (most == 0)
    return record(r, "size", Verdict::unchecked,
               "cm sends coordinates as bytes, which cannot go past the screen");
  if (!send_and_locate(r, cm_to(r, most, most), &p)) return unanswered(r, "size");
  if (p.row == most || p.col == most)
    return record(r, "size", Verdict::unchecked,
               "cm reaches no further than " + std::to_string(most) + ", where the screen goes on");
  r.screen = {p.row, p.col};
  const int co = tgetnum("co"), li = tgetnum("li");
  const bool system_ok = system.lines == p.row && system.cols == p.col;
  const bool entry_ok = co == p.col && li == p.row;
  std::string d = "the terminal is " + size_text(p.col, p.row);
  if (system_ok && entry_ok)
    return record(r, "size", Verdict::ok, d + " as the system and the entry say");
  d += ", the system says " + size_text(system.cols, system.lines) + ", the entry co#" +
       std::to_string(co) + " li#" + std::to_string(li);
  if (!system_ok)
    d += "; mend with: stty rows " + std::to_string(p.row) + " cols " + std::to_string(p.col);
  record(r, "size", Verdict::wrong, d);
}

void check_cm(ProbeSession &r) {
  if (r.cm.empty()) return record(r, "cm", Verdict::unchecked, "the entry has no cm");
  const int L = r.screen.lines, C = r.screen.cols;
  std::vector<Position> points = {{1, 1}, {1, C}, {L, 1}, {L, C}, r.middle};
  if (C > 100) points.push_back({2, 101});
  std::string wrong;
  for (const Position want : points) {
    Position got;
    if (!send_and_locate(r, cm_to(r, want.row, want.col), &got)) return unanswered(r, "cm");
    if (got != want) wrong += (wrong.empty() ? "" : "; ") + mismatch(want, got);
  }
  r.cm_wrong = !wrong.empty();
  if (r.cm_wrong) return record(r, "cm", Verdict::wrong, wrong);
  // Column 101 is the first that every cm sends in three digits, with %i
  // or without.
  record(r, "cm", Verdict::ok,
      C > 100 ? "the corners and the middle, and column 101 (three digits)"
              : "the corners and the middle (no three-digit column to try: the screen has " +
                    std::to_string(C) + " columns, not 101)");
}

namespace {

// A motion from the middle of the screen: relative (drow, dcol), or to an
// absolute line or column (row, col counted from 1, 0 for none), with the
// parameter given to tgoto for the parameterised strings.
struct Motion {
  const char *name;
  int drow, dcol;
  int row, col;
  int param;  // -1: none
};
constexpr Motion motions[] = {
    {"nd", 0, 1, 0, 0, -1}, {"le", 0, -1, 0, 0, -1}, {"up", -1, 0, 0, 0, -1},
    {"do", 1, 0, 0, 0, -1}, {"ho", 0, 0, 1, 1, -1},  {"cr", 0, 0, 0, 1, -1},
    {"RI", 0, 3, 0, 0, 3},  {"LE", 0, -3, 0, 0, 3},  {"UP", -3, 0, 0, 0, 3},
    {"DO", 3, 0, 0, 0, 3},  {"ch", 0, 0, 0, 5, 4},   {"cv", 0, 0, 5, 0, 4},
};

void check_motion(ProbeSession &r, const Motion &m) {
  std::string s;
  bool found = entry_string(m.name, &s);
  if (!found && strcmp(m.name, "le") == 0) {
    found = entry_string("bc", &s);  // the older name of the same motion
    if (!found && tgetflag("bs")) s = "\b", found = true;
  }
  if (!found)
    return record(r, m.name, Verdict::unchecked, std::string("the entry has no ") + m.name);
  const std::string bytes = m.param < 0 ? tputs_bytes(s.c_str()) : expanded(s, m.param);
  if (bytes.empty())
    return record(r, m.name, Verdict::wrong,
                  "tgoto cannot expand it for " + std::to_string(m.param));
  Position start;
  if (!start_at(r, m.name, r.middle, &start)) return;
  const Position want{m.row != 0 ? m.row : start.row + m.drow,
                      m.col != 0 ? m.col : start.col + m.dcol};
  if (want.row < 1 || want.row > r.screen.lines || want.col < 1 || want.col > r.screen.cols)
    return record(r, m.name, Verdict::unchecked,
               "cm put the start at " + row_col(start) + ", too near the edge");
  compare(r, m.name, bytes, start, want);
}

}  // namespace

// ta from column 3 to the next tab stop, every `it` columns (8 when the
// entry does not say).
void check_tab(ProbeSession &r) {
  std::string ta;
  if (!entry_string("ta", &ta)) return record(r, "ta", Verdict::unchecked, "the entry has no ta");
  const int it = tgetnum("it") > 0 ? tgetnum("it") : 8;
  Position start;
  if (!start_at(r, "ta", {r.middle.row, 3}, &start)) return;
  const int stop = ((start.col - 1) / it + 1) * it + 1;
  compare(r, "ta", tputs_bytes(ta.c_str()), start, {start.row, std::min(stop, r.screen.cols)});
}

void check_save_restore(ProbeSession &r) {
  std::string sc, rc;
  if (!entry_string("sc", &sc) || !entry_string("rc", &rc))
    return record(r, "sc/rc", Verdict::unchecked, "the entry lacks sc or rc");
  Position start;
  if (!start_at(r, "sc/rc", r.middle, &start)) return;
  compare(r, "sc/rc", tputs_bytes(sc.c_str()) + cm_to(r, 1, 1) + tputs_bytes(rc.c_str()), start,
          start);
}

void check_clear(ProbeSession &r) {
  std::string cl;
  if (!entry_string("cl", &cl)) return record(r, "cl", Verdict::unchecked, "the entry has no cl");
  Position start;
  if (!start_at(r, "cl", r.middle, &start)) return;
  compare(r, "cl", tputs_bytes(cl.c_str()), start, {1, 1});
}

void check_motions(ProbeSession &r) {
  for (const Motion &m : motions) check_motion(r, m);
}

}  // namespace tcap::probe
