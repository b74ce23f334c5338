// The checks of `tcap probe` that concern the screen as a whole: the right
// margin (am, xn), the scrolling region (cs) and the alternate screen
// (ti, te); and one run of all the checks.
#include <string>
#include <vector>

#include "probe_run.hpp"
#include "termcap.h"

namespace tcap::probe {

namespace {

// What a character written in the last column does with the cursor: where
// the cursor is after it and after a second character.
struct Margin {
  Position first, second;
};

Margin margin_for(bool am, bool xn, Position last) {
  const Position next_line{last.row + 1, 1}, after{last.row + 1, 2};
  if (!am) return {last, last};            // no wrap: the cursor stays, the next overwrites
  if (xn) return {last, after};            // the wrap waits for the next character
  return {next_line, after};               // the wrap comes at once
}

std::string margin_name(const Margin &m, Position last) {
  if (m.first == last && m.second == last) return "does not wrap (no am)";
  if (m.first == last) return "wraps before the next character (am and xn)";
  return "wraps at once (am without xn)";
}

// The scrolling string: sf, else do.
bool scroll_string(std::string *s) { return entry_string("sf", s) || entry_string("do", s); }

}  // namespace

// A character in the last column of the middle line, then another.  cm to
// column 999 (or as far as it goes past the screen) reaches the last column
// even when cm counts from 0.
void check_margins(ProbeSession &r) {
  Position last;
  const int col = r.reach > r.screen.cols ? r.reach : r.screen.cols;
  if (!start_at(r, "am/xn", {r.middle.row, col}, &last)) return;
  if (last.col != r.screen.cols)
    return record(r, "am/xn", Verdict::unchecked, "cm does not reach the last column");
  Margin got;
  if (!send_and_locate(r, "x", &got.first) || !send_and_locate(r, "y", &got.second))
    return unanswered(r, "am/xn");
  // Some terminals report a wrap still to come as the column past the last.
  for (Position *p : {&got.first, &got.second})
    if (p->row == last.row && p->col == last.col + 1) p->col = last.col;
  const bool am = tgetflag("am") != 0, xn = tgetflag("xn") != 0;
  const Margin want = margin_for(am, xn, last);
  if (got.first == want.first && got.second == want.second)
    return record(r, "am/xn", Verdict::ok, "the terminal " + margin_name(want, last));
  std::string d = "after a character at " + row_col(last) + ": " + mismatch(want.first, got.first) +
                  "; after a second: " + mismatch(want.second, got.second);
  // Name what the terminal does when it is one of the three behaviours.
  for (const bool a : {true, false})
    for (const bool x : {true, false}) {
      const Margin m = margin_for(a, x, last);
      if (m.first == got.first && m.second == got.second && (a || !x)) {
        d += "; the terminal " + margin_name(m, last) + ", the entry says " +
             (am ? xn ? "am and xn" : "am without xn" : "no am");
        return record(r, "am/xn", Verdict::wrong, d);
      }
    }
  record(r, "am/xn", Verdict::wrong, d);
}

// A region of five lines in the middle: cm reaches its last line, scrolling
// there stays inside, and once the whole screen is the region again the same
// motion leaves it.
void check_region(ProbeSession &r) {
  std::string cs, down;
  if (!entry_string("cs", &cs)) return record(r, "cs", Verdict::unchecked, "the entry has no cs");
  if (!scroll_string(&down))
    return record(r, "cs", Verdict::unchecked, "the entry has neither sf nor do");
  const int top = r.middle.row - 2, bottom = r.middle.row + 2;  // counted from 1
  const std::string set = expanded(cs, top - 1, bottom - 1);
  const std::string reset = expanded(cs, 0, r.screen.lines - 1);
  if (set.empty() || reset.empty())
    return record(r, "cs", Verdict::wrong, "tgoto cannot expand it");
  const std::string region = "in the region of lines " + std::to_string(top) + " to " +
                             std::to_string(bottom) + ": ";
  const Position last{bottom, 6};
  Position got;
  if (!send_and_locate(r, set + cm_to(r, last.row, last.col), &got)) return unanswered(r, "cs");
  // Where cm itself is wrong, that is its fault, not the region's.
  if (got != last)
    return record(r, "cs", r.cm_wrong ? Verdict::unchecked : Verdict::wrong,
               region + "cm to its last line: " + mismatch(last, got));
  if (!send_and_locate(r, tputs_bytes(down.c_str()), &got)) return unanswered(r, "cs");
  if (got != last)
    return record(r, "cs", Verdict::wrong,
               region + "scrolling at its last line: " + mismatch(last, got));
  const Position below{bottom + 1, 6};
  if (!send_and_locate(r, reset + cm_to(r, last.row, last.col) + tputs_bytes(down.c_str()), &got))
    return unanswered(r, "cs");
  if (got != below)
    return record(r, "cs", Verdict::wrong,
               "after the reset to the whole screen, a line down from " + row_col(last) + ": " +
                   mismatch(below, got));
  record(r, "cs", Verdict::ok, region.substr(0, region.size() - 2) + ", then the whole screen");
}

Outcome run_checks(Position before, Size system) {
  ProbeSession r;
  entry_string("cm", &r.cm);
  std::string ti, te, cl, cs;
  const bool alternate = entry_string("ti", &ti) && entry_string("te", &te);
  const bool clears = entry_string("cl", &cl);
  const std::string enter = alternate ? tputs_bytes(ti.c_str()) : std::string();
  const std::string leave = alternate ? tputs_bytes(te.c_str()) : std::string();
  // Into the alternate screen, else onto a cleared one.
  Position p;
  bool ti_answered = true;
  if (alternate) {
    set_leave(leave);
    set_enter(enter);
    ti_answered = send_and_locate(r, enter, &p);
  }
  if (clears) send(tputs_bytes(cl.c_str()));
  check_size(r, system);
  r.middle = {r.screen.lines / 2, r.screen.cols / 2};
  // On the way out, also from a signal: the whole screen as the region.
  const std::string reset =
      entry_string("cs", &cs) ? expanded(cs, 0, r.screen.lines - 1) : std::string();
  set_leave(reset + leave);
  if (r.screen.lines < 8 || r.screen.cols < 16) {
    record(r, "the rest", Verdict::unchecked, "the screen is smaller than 16x8");
  } else {
    check_cm(r);
    check_motions(r);
    check_tab(r);
    check_save_restore(r);
    check_clear(r);
    check_margins(r);
    check_region(r);
  }
  // Back to the normal screen; the cursor where it was before ti.
  send(reset);
  if (clears) send(tputs_bytes(cl.c_str()));
  set_leave(leave);
  if (!alternate) {
    record(r, "ti/te", Verdict::unchecked, "the entry has no ti and te");
  } else {
    set_enter("");
    const bool te_answered = send_and_locate(r, leave, &p);
    // te goes out also when the terminal has stopped answering, so that it
    // is not left in the alternate screen.
    if (r.not_asked) send(leave);
    set_leave("");
    if (!ti_answered)
      record(r, "ti/te", Verdict::unanswered, "no answer after ti");
    else if (!te_answered)
      record(r, "ti/te", Verdict::unanswered,
          r.not_asked ? "te sent, not asked after it: the terminal had stopped answering"
                      : "no answer after te");
    else if (p != before)
      record(r, "ti/te", Verdict::wrong,
          "after te: " + mismatch(before, p) + " (where the cursor was before ti)");
    else
      record(r, "ti/te", Verdict::ok, "both answered, te put the cursor back at " + row_col(p));
  }
  return {std::move(r.results), r.screen, r.stalled};
}

}  // namespace tcap::probe
