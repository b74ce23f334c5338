// tcap [-T NAME] probe [--timeout MS]: checks the entry against the live
// terminal.  The terminal must be standard input and output; it is put in
// raw mode for the questions and given back before the report is printed.
#include "tool.hpp"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chars.hpp"
#include "lookup.hpp"
#include "probe_checks.hpp"
#include "probe_tty.hpp"
#include "termcap.h"

namespace tcap {

namespace {

using probe::Answer;
using probe::Position;
using probe::Result;
using probe::Verdict;

constexpr int attempts = 3;  // runs of the checks while the terminal keeps changing

// --timeout MS, and -T NAME when it follows the command word.
bool parse_options(const Invocation &in, const char **term, int *timeout) {
  const auto ops = in.operands;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string_view a = ops[i];
    if ((a == "--timeout" || a == "-T") && i + 1 == ops.size()) {
      usage("probe: %s needs a value", ops[i]);
      return false;
    }
    if (a == "-T") {
      if (*term != nullptr) return usage("-T given twice"), false;
      *term = ops[++i];
    } else if (a == "--timeout") {
      const std::string_view v = ops[++i];
      long ms = 0;
      for (const char c : v) ms = is_digit(c) && ms < 100000 ? ms * 10 + (c - '0') : -1;
      if (v.empty() || ms < 1 || ms > 60000) {
        usage("probe: --timeout takes milliseconds from 1 to 60000, not '%s'", ops[i]);
        return false;
      }
      *timeout = static_cast<int>(ms);
    } else {
      usage("probe: unexpected operand '%s'", ops[i]);
      return false;
    }
  }
  return true;
}

// Standard input and output are one terminal.
bool same_terminal() {
  struct stat a{}, b{};
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &a) == 0 &&
         fstat(STDOUT_FILENO, &b) == 0 && a.st_rdev == b.st_rdev;
}

probe::Size system_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_row, ws.ws_col};
}

// The input that no question expected, for the report.
std::string junk_text() {
  const probe::Junk &j = probe::junk();
  return std::to_string(j.bytes) + " byte" + (j.bytes == 1 ? "" : "s") + ", beginning '" +
         escaped(j.sample) + "'";
}

std::string report_line(const Result &r) {
  const char *v = r.verdict == Verdict::ok           ? "ok"
                  : r.verdict == Verdict::wrong      ? "wrong"
                  : r.verdict == Verdict::unanswered ? "unanswered"
                                                     : "not checked";
  std::string line = std::string("  ") + v;
  line.resize(16, ' ');
  line += r.name + ": " + r.detail + "\n";
  return line;
}

// A number field that a database file gives the terminal: where it stands
// and its value.
struct FileNumber {
  std::string where;  // FILE:LINE; empty when the files give none
  int value = 0;
};

// co and li as the files give them, under the live size that the library
// puts in front of a built entry (so that the queries never see them).
// Nothing when the entry is TERMCAP's own or the model reads it otherwise
// than the library did.
void file_size(const char *term, std::string_view loaded, FileNumber *co, FileNumber *li) {
  const int cols = tgetnum("co"), lines = tgetnum("li");
  const Lookup l = look_up(term, cols, lines);
  const Resolution &r = l.resolution;
  if (l.from_termcap || r.result != 1 || r.chain.empty() || r.text != loaded) return;
  // The expanded text: the built head up to its tc= field, then the fields
  // of each level of the chain up to its own tc= field, in order.
  Reference ref;
  if (!reference(built_entry(term, cols, lines), &ref)) return;
  const std::size_t head = ref.field;
  std::vector<std::size_t> starts;  // where each level's fields begin in r.text
  std::size_t at = head;
  for (const Place &p : r.chain) {
    const std::string &t = l.entry(p)->text;
    starts.push_back(at);
    Reference own;
    const std::size_t end = reference(t, &own) ? own.field : t.size();
    at += end - (t.find(':') + 1);
  }
  // The scan from the ':' before the first level's fields, as the queries
  // would make it without the built head's co and li.
  const std::string_view fields = std::string_view(r.text).substr(head - 1);
  auto find = [&](char b, FileNumber *n) {
    const std::size_t m = deciding_marker(fields, b == 'o' ? 'c' : 'l', b, Query::number);
    if (m == npos || fields[m] != '#') return;  // none, or cancelled
    const std::size_t off = head - 1 + m;
    std::size_t k = starts.size() - 1;
    while (k > 0 && starts[k] > off) --k;
    const Entry &e = *l.entry(r.chain[k]);
    const std::size_t in_file = off - starts[k] + e.text.find(':') + 1;
    n->where = l.databases[r.chain[k].file].path + ":" + std::to_string(e.line_at(in_file));
    std::size_t digits = m + 1;
    while (digits < fields.size() && fields[digits] != ':') ++digits;
    n->value = read_number(fields.substr(m + 1, digits - m - 1));
  };
  find('o', co);
  find('i', li);
}

// A note when the files give the terminal another size than the live one.
std::string file_size_note(const char *term, std::string_view loaded, probe::Size live) {
  if (live.cols <= 0 || live.lines <= 0) return {};
  FileNumber co, li;
  file_size(term, loaded, &co, &li);
  const bool co_differs = !co.where.empty() && co.value != live.cols;
  const bool li_differs = !li.where.empty() && li.value != live.lines;
  if (!co_differs && !li_differs) return {};
  std::string given;
  if (co_differs && li_differs && co.where == li.where)
    given = co.where + " gives co#" + std::to_string(co.value) + " and li#" +
            std::to_string(li.value);
  else if (co_differs)
    given = co.where + " gives co#" + std::to_string(co.value) +
            (li_differs ? ", " + li.where + " gives li#" + std::to_string(li.value) : "");
  else
    given = li.where + " gives li#" + std::to_string(li.value);
  return "note: " + given + ", not the terminal's " + std::to_string(live.cols) + "x" +
         std::to_string(live.lines) +
         " (hidden by the live size, which the library puts in front of the entry)\n";
}

// Sets BC and UP from the entry, for tgoto.
void prepare_tgoto() {
  static char strings[1024];
  char *sp = strings;
  BC = tgetstr("bc", &sp);
  UP = tgetstr("up", &sp);
  ospeed = 0;
}

}  // namespace

int run_probe(const Invocation &in) {
  const char *named = in.term;
  int timeout = 300;
  if (!parse_options(in, &named, &timeout)) return exit_usage;
  Invocation with_term = in;
  with_term.term = named;
  const char *term = terminal(with_term);
  if (term == nullptr) return exit_usage;
  if (!same_terminal()) {
    say("probe: standard input and output must be the terminal to probe");
    return exit_usage;
  }
  static char entry[1024];
  if (!load(term, entry)) return exit_no_terminal;
  prepare_tgoto();
  probe::Size system = system_size();
  if (!probe::take_over(STDIN_FILENO, timeout)) {
    say("probe: cannot set the terminal's mode: %s", strerror(errno));
    return exit_usage;
  }
  // Everything below gives the terminal back before it returns.
  struct GiveBack {
    ~GiveBack() { probe::give_back(); }
  } give_back_on_return;

  Position before;
  const Answer first = probe::ask_position(&before);
  if (first != Answer::ok) {
    probe::give_back();
    say("probe: the terminal does not answer a cursor position request within %d ms%s", timeout,
        first == Answer::unexpected ? (": unexpected answer, " + junk_text()).c_str() : "");
    return exit_no_answer;
  }
  probe::Identity who;
  probe::ask_identity(&who);
  probe::Outcome run;
  bool stale = false;
  int attempt = 0;
  for (; attempt < attempts; ++attempt) {
    probe::clear_disturbed();
    if (attempt > 0) {
      // Measured again from the start, with the entry loaded again so that
      // it carries the new size, as a program would do.
      system = system_size();
      stale = !load(term, entry) || (prepare_tgoto(), probe::ask_position(&before) != Answer::ok);
      if (stale) break;
    }
    run = probe::run_checks(before, system);
    if (!probe::disturbed()) break;
  }
  probe::give_back();

  std::string out = "entry: " + escaped(term) + "\n";
  for (const std::string &l : probe::describe(who)) out += l + "\n";
  if (const std::string s = probe::suggest(who, term); !s.empty())
    out += "entries named after it: " + s + "\n";
  int wrong = 0, unanswered = 0, made = 0;
  for (const Result &r : run.results) {
    out += report_line(r);
    wrong += r.verdict == Verdict::wrong;
    unanswered += r.verdict == Verdict::unanswered;
    made += r.verdict == Verdict::ok || r.verdict == Verdict::wrong;
  }
  if (probe::junk().bytes > 0) out += "unexpected answer: " + junk_text() + "\n";
  if (!stale) out += file_size_note(term, entry, run.screen);
  if (attempt == attempts || stale)
    out += "note: the terminal changed size or stopped during the run; "
           "these results may be stale\n";
  // A run is finished when every check that could be made got its answers.
  int status = wrong > 0 ? exit_false : exit_ok;
  if (run.stalled) {
    out += "note: the terminal stopped answering part way; the run is unfinished\n";
  } else if (unanswered > 0) {
    out += "note: " + std::to_string(unanswered) + (unanswered == 1 ? " check" : " checks") +
           " got no answer; the run is unfinished\n";
  } else if (made == 0) {
    out += "note: nothing could be checked, for the reasons above\n";
  }
  if (status == exit_ok && (unanswered > 0 || made == 0)) status = exit_no_answer;
  if (!write_out(out)) return exit_error;
  return status;
}

}  // namespace tcap
