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
  const char *v = r.verdict == Verdict::ok      ? "ok"
                  : r.verdict == Verdict::wrong ? "wrong"
                                                : "not checked";
  std::string line = std::string("  ") + v;
  line.resize(16, ' ');
  line += r.name + ": " + r.detail + "\n";
  return line;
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
  std::vector<Result> results;
  bool stalled = false, stale = false;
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
    results = probe::run_checks(before, system, &stalled);
    if (!probe::disturbed()) break;
  }
  probe::give_back();

  std::string out = "entry: " + escaped(term) + "\n";
  for (const std::string &l : probe::describe(who)) out += l + "\n";
  if (const std::string s = probe::suggest(who, term); !s.empty())
    out += "entries named after it: " + s + "\n";
  int status = exit_ok;
  for (const Result &r : results) {
    out += report_line(r);
    if (r.verdict == Verdict::wrong) status = exit_false;
  }
  if (probe::junk().bytes > 0) out += "unexpected answer: " + junk_text() + "\n";
  if (attempt == attempts || stale)
    out += "note: the terminal changed size or stopped during the run; "
           "these results may be stale\n";
  if (stalled) {
    out += "note: the terminal stopped answering part way\n";
    if (status == exit_ok) status = exit_no_answer;
  }
  if (!write_out(out)) return exit_error;
  return status;
}

}  // namespace tcap
