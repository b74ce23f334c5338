// tcap probe on a pseudo-terminal whose master side the test holds: a
// terminal that never answers, one that answers with junk, and a small
// terminal of its own that answers the cursor position as it sees it.
// The terminal's settings afterwards must be those from before, field by
// field, whatever ended the probe.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "terminal.hpp"

namespace {

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}


// The probe run on a fresh pseudo-terminal of 80x24, as the controlling
// terminal of its own session, with standard error captured.
struct Probe {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // the test's own descriptor, to read the settings
  int errors = -1;
  termios before{};
  std::string written;  // what the probe wrote to the terminal
  std::string err;
  int status = 0;
  rusage usage{};

  pid_t job = -1;  // the probe itself, when it runs as a job of its own

  // As a job: the session's leader stands in for a shell, and the probe runs
  // in a process group of its own in the foreground, so that SIGTSTP stops
  // it (it would not stop in a process group without a parent in the
  // session).
  Probe(const std::vector<std::string> &args, const std::string &termpath, bool as_job = false) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    const std::string name = ptsname(master);
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    tcgetattr(slave, &before);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> env = {"TERMPATH=" + termpath, "PATH=/usr/bin:/bin"};
    int job_fds[2], go_fds[2];
    if (pipe2(job_fds, O_CLOEXEC) != 0 || pipe2(go_fds, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      setsid();
      const int tty = open(name.c_str(), O_RDWR);  // the controlling terminal
      if (as_job) {
        const pid_t j = fork();
        if (j > 0) {
          setpgid(j, j);
          tcsetpgrp(tty, j);
          (void)!write(go_fds[1], "", 1);
          (void)!write(job_fds[1], &j, sizeof j);
          int st = 0;
          waitpid(j, &st, 0);
          _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
        }
        setpgid(0, 0);
        char c;
        (void)!read(go_fds[0], &c, 1);  // in the foreground now
      }
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(pipe_fds[1], 2);
      std::vector<char *> argv = {const_cast<char *>(TCAP_COMMAND)};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char *> envp;
      for (std::string &e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(TCAP_COMMAND, argv.data(), envp.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    errors = pipe_fds[0];
    close(go_fds[0]);
    close(go_fds[1]);
    close(job_fds[1]);
    if (as_job && read(job_fds[0], &job, sizeof job) != sizeof job) job = -1;
    close(job_fds[0]);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Probe() {
    if (job > 0 && pid > 0) kill(job, SIGKILL);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (const int fd : {master, slave, errors})
      if (fd >= 0) close(fd);
  }

  // Appends to `to` what can be read from fd without waiting.
  static void drain(int fd, std::string &to) {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) to.append(buf, static_cast<std::size_t>(n));
  }

  termios now() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  // Reads what the probe wrote and lets `terminal` answer it, until the
  // probe ends or `ms` pass.  True when it ended.
  bool run(int ms, const std::function<void(Probe &)> &terminal = nullptr) {
    const long long end = now_ms() + ms;
    while (now_ms() < end) {
      drain(master, written);
      if (terminal) terminal(*this);
      int st = 0;
      const pid_t r = wait4(pid, &st, WNOHANG, &usage);
      if (r == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid = -1;
        drain(master, written);
        drain(errors, err);
        return true;
      }
      usleep(2000);
    }
    return false;
  }

  // Waits until the probe has written `text`.
  bool wait_for(const std::string &text, int ms) {
    const long long end = now_ms() + ms;
    while (now_ms() < end) {
      drain(master, written);
      if (written.find(text) != std::string::npos) return true;
      usleep(2000);
    }
    return false;
  }

  // Writes all of `bytes` to the master side, reading meanwhile.
  void answer(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = write(master, bytes.data() + done, bytes.size() - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (errno == EAGAIN) {
        char buf[4096];
        while (read(master, buf, sizeof buf) > 0) {
        }
        usleep(1000);
      } else {
        return;
      }
    }
  }
};

const std::string database = TERMCAP_DATABASE;
const std::string no_answer_message =
    "tcap: probe: the terminal does not answer a cursor position request within 300 ms";

TEST(ProbePty, SilentTerminalEndsWithin_aSecondOfTheTimeout) {
  Probe p({"-T", "tmux-256color", "probe", "--timeout", "300"}, database);
  const long long start = now_ms();
  ASSERT_TRUE(p.run(5000));
  const long long took = now_ms() - start;
  EXPECT_EQ(p.status, 4);
  EXPECT_GE(took, 300);
  EXPECT_LT(took, 1300);
  EXPECT_EQ(p.err, no_answer_message + "\n");
  EXPECT_TRUE(same_settings(p.before, p.now()));
  // It asked where the cursor is, and wrote nothing after giving up.
  EXPECT_EQ(p.written, "\033[6n");
}

TEST(ProbePty, EndingSignalsWhileWaitingRestoreTheSettings) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Probe p({"-T", "tmux-256color", "probe", "--timeout", "20000"}, database);
    ASSERT_TRUE(p.wait_for("\033[6n", 5000));
    const termios raw = p.now();
    EXPECT_FALSE(same_settings(p.before, raw));
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
    kill(p.pid, sig);
    ASSERT_TRUE(p.run(5000));
    EXPECT_EQ(p.status, 128 + sig);
    EXPECT_TRUE(same_settings(p.before, p.now()));
    EXPECT_EQ(p.err, "");
  }
}

// The state letter of a process: 'T' when stopped.
char state(pid_t pid) {
  char buf[512] = {};
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return '?';
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  const char *paren = n > 0 ? strrchr(buf, ')') : nullptr;
  return paren != nullptr && paren[1] == ' ' ? paren[2] : '?';
}

bool eventually(const std::function<bool()> &done) {
  for (int i = 0; i < 2500; ++i, usleep(2000))
    if (done()) return true;
  return false;
}

TEST(ProbePty, StopGivesTheSettingsBackAndContinueTakesThemAgain) {
  Probe p({"-T", "tmux-256color", "probe", "--timeout", "2000"}, database, true);
  ASSERT_GT(p.job, 0);
  ASSERT_TRUE(p.wait_for("\033[6n", 5000));
  EXPECT_FALSE(same_settings(p.before, p.now()));
  kill(p.job, SIGTSTP);
  ASSERT_TRUE(eventually([&] { return state(p.job) == 'T'; }));
  EXPECT_TRUE(same_settings(p.before, p.now()));
  kill(p.job, SIGCONT);
  ASSERT_TRUE(eventually([&] { return (p.now().c_lflag & (ECHO | ICANON)) == 0; }));
  ASSERT_TRUE(p.run(10000));
  EXPECT_EQ(p.status, 4);
  EXPECT_TRUE(same_settings(p.before, p.now()));
}

// Junk that looks like the beginnings of answers: numbers too long, a
// string never ended, bytes from 128 up; never a signal key.
std::string junk(std::size_t size) {
  const std::string pieces[] = {"\033[123456;7R", "\033[12;", "JUNK", "\033P>|never ends ",
                                "\033[?", std::string(1, '\xff'), "\033[9999999999999999999c",
                                std::string(200, '7')};
  std::string j;
  for (std::size_t i = 0; j.size() < size; ++i) j += pieces[i % (sizeof pieces / sizeof *pieces)];
  j.resize(size);
  return j;
}

TEST(ProbePty, JunkFloodIsReportedNeverEchoed) {
  // The memory of a run that gets no answer at all, for comparison.
  Probe quiet({"-T", "tmux-256color", "probe"}, database);
  ASSERT_TRUE(quiet.run(5000));
  Probe p({"-T", "tmux-256color", "probe"}, database);
  std::size_t asked = 0;
  ASSERT_TRUE(p.run(5000, [&](Probe &t) {
    for (std::size_t at; (at = t.written.find("\033[", asked)) != std::string::npos;) {
      asked = at + 2;
      t.answer(junk(64 * 1024));
    }
  }));
  EXPECT_EQ(p.status, 4);
  const std::string head = no_answer_message + ": unexpected answer, ";
  ASSERT_EQ(p.err.substr(0, head.size()), head) << p.err;
  EXPECT_NE(p.err.find(" bytes, beginning '\\E[123456;7R\\E[12;JUNK\\EP>|'\n"), std::string::npos)
      << p.err;
  for (const char c : p.err.substr(0, p.err.size() - 1))
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "raw byte " << static_cast<int>(c) << " in the message";
  EXPECT_EQ(p.written.find("JUNK"), std::string::npos) << "junk echoed";
  EXPECT_TRUE(same_settings(p.before, p.now()));
  EXPECT_LE(p.usage.ru_maxrss, quiet.usage.ru_maxrss + 1024) << "kilobytes";
}

// A terminal of the test's own (terminal.hpp) that wraps at once at the
// right margin, without xn, under entries that tell the truth or add xn.
TEST(ProbePty, SmallTerminalWithoutXn) {
  tt::TempDir f;
  const std::string entries =
      "plain|the test's terminal:am:co#80:li#24:it#8:cm=\\E[%i%d;%dH:nd=\\E[C:le=^H:up=\\E[A:"
      "do=\\E[B:ho=\\E[H:cr=^M:ta=^I:cl=\\E[H\\E[J:sc=\\E7:rc=\\E8:cs=\\E[%i%d;%dr:sf=^J:\n"
      "with-xn:xn:tc=plain:\n";
  const std::string path = f.write("test.dat", entries) + " " + database;
  struct Case {
    const char *term;
    int status;
    const char *line;
  } cases[] = {
      {"plain", 0,
       "  ok            cm: the corners and the middle (no three-digit column to try: the "
       "screen has 80 columns, not 101)\r\n"
       "  ok            nd: from 12,40 to 12,41\r\n"},
      {"plain", 0, "  ok            am/xn: the terminal wraps at once (am without xn)\r\n"},
      {"with-xn", 1,
       "  wrong         am/xn: after a character at 12,80: expected 12,80, observed 13,1; "
       "after a second: expected 13,2, observed 13,2; the terminal wraps at once (am without xn), "
       "the entry says am and xn\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.term);
    Probe p({"-T", c.term, "probe"}, path);
    Terminal t(80, 24);
    ASSERT_TRUE(p.run(10000, [&](Probe &pr) { pr.answer(t.take(pr.written)); }));
    EXPECT_EQ(p.status, c.status) << p.written;
    EXPECT_EQ(p.err, "");
    EXPECT_NE(p.written.find(c.line), std::string::npos) << p.written;
    EXPECT_NE(p.written.find("version report: XTerm(379)\r\n"
                             "primary attributes: VT220-class, 132 columns, sixel\r\n"
                             "secondary attributes: type 41 (VT420), version 379\r\n"
                             "entries named after it: xterm, xterm-color, "),
              std::string::npos)
        << p.written;
    EXPECT_TRUE(same_settings(p.before, p.now()));
  }
}

// The terminal grows while the probe works: the probe measures again.
TEST(ProbePty, ResizeWhileProbingMeasuresAgain) {
  tt::TempDir f;
  const std::string path =
      f.write("test.dat", "plain:am:co#80:li#24:cm=\\E[%i%d;%dH:nd=\\E[C:cl=\\E[H\\E[J:\n") + " " +
      database;
  Probe p({"-T", "plain", "probe"}, path);
  Terminal t(80, 24);
  int answers = 0;
  ASSERT_TRUE(p.run(10000, [&](Probe &pr) {
    const std::string reply = t.take(pr.written);
    if (reply.empty()) return;
    pr.answer(reply);
    if (++answers == 6) {
      t.resize(100, 30);
      winsize ws{};
      ws.ws_row = 30;
      ws.ws_col = 100;
      ioctl(pr.master, TIOCSWINSZ, &ws);  // SIGWINCH to the probe
    }
  }));
  EXPECT_EQ(p.status, 0) << p.written;
  EXPECT_NE(p.written.find("  ok            size: the terminal is 100x30 as the system and the entry say\r\n"),
            std::string::npos)
      << p.written;
  EXPECT_TRUE(same_settings(p.before, p.now()));
}

// The small terminal, answering every question but the position reports
// that `answers` refuses (counted from 1).
void play(Probe &p, Terminal &t, const std::function<bool(int)> &answers) {
  int positions = 0;
  ASSERT_TRUE(p.run(10000, [&](Probe &pr) {
    const std::string reply = t.take(pr.written);
    if (reply.empty()) return;
    if (reply.back() == 'R' && !answers(++positions)) return;
    pr.answer(reply);
  }));
}

std::vector<std::string> lines_of(const std::string &report) {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < report.size();) {
    const std::size_t end = report.find("\r\n", p);
    if (end == std::string::npos) break;
    out.push_back(report.substr(p, end - p));
    p = end + 2;
  }
  return out;
}

// A check that got no answer is unanswered, never wrong, and a run with one
// is unfinished (4) when nothing is wrong: a terminal that falls silent
// part way, and one that loses a single answer.  te still goes out after
// the terminal has stopped answering.
TEST(ProbePty, UnansweredChecksLeaveTheRunUnfinished) {
  tt::TempDir f;
  const std::string path =
      f.write("test.dat",
              "plain:am:co#80:li#24:cm=\\E[%i%d;%dH:nd=\\E[C:up=\\E[A:cl=\\E[H\\E[J:"
              "ti=\\E[?1049h:te=\\E[?1049l:\n") +
      " " + database;
  const struct Case {
    const char *what;
    std::function<bool(int)> answers;
    std::vector<std::string> lines;  // the report must hold them
  } cases[] = {
      // The first position report, ti, size, then two corners of cm.
      {"falls silent", [](int n) { return n <= 5; },
       {"  unanswered    cm: no answer to the position request",
        "  unanswered    nd: no answer to the position request",
        "  unanswered    up: not asked: the terminal had stopped answering",
        "  unanswered    ti/te: te sent, not asked after it: the terminal had stopped answering",
        "note: the terminal stopped answering part way; the run is unfinished"}},
      {"loses one answer", [](int n) { return n != 8; },
       {"  unanswered    cm: no answer to the position request",
        "  ok            nd: from 12,40 to 12,41",
        "  ok            ti/te: both answered, te put the cursor back at 1,1",
        "note: 1 check got no answer; the run is unfinished"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Probe p({"-T", "plain", "probe", "--timeout", "100"}, path);
    Terminal t(80, 24);
    play(p, t, c.answers);
    EXPECT_EQ(p.status, 4) << p.written;
    EXPECT_EQ(p.err, "");
    const std::vector<std::string> lines = lines_of(p.written);
    for (const std::string &want : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end())
          << want << "\n" << p.written;
    for (const std::string &l : lines) EXPECT_NE(l.rfind("  wrong", 0), 0u) << l;
    const std::size_t ti = p.written.rfind("\033[?1049h"), te = p.written.rfind("\033[?1049l");
    ASSERT_NE(te, std::string::npos) << "te never sent";
    EXPECT_GT(te, ti);
    EXPECT_TRUE(same_settings(p.before, p.now()));
  }
}

// An entry with nothing to check by (no cm: no starting point, no size) is
// no pass: the report says so and the status is 4.
TEST(ProbePty, NothingCheckedIsNoPass) {
  Probe p({"-T", "dumb", "probe"}, database);
  Terminal t(80, 24);
  play(p, t, [](int) { return true; });
  EXPECT_EQ(p.status, 4) << p.written;
  EXPECT_EQ(p.err, "");
  const std::vector<std::string> lines = lines_of(p.written);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  not checked   size: the entry has no cm"),
            lines.end())
      << p.written;
  EXPECT_EQ(lines.back(), "note: nothing could be checked, for the reasons above") << p.written;
  for (const std::string &l : lines) EXPECT_NE(l.rfind("  ok", 0), 0u) << l;
}

// co# and li# of the database file, which the live size in front of the
// built entry hides from the queries (so the size check agrees), are named
// with their file and line when they differ from the terminal's size.
TEST(ProbePty, FileSizeUnlikeTheTerminalsIsNoted) {
  tt::TempDir f;
  const std::string file =
      f.write("test.dat",
              "# line 1\n"
              "big|says 100x50:am:co#100:li#50:cm=\\E[%i%d;%dH:\n"
              "right|says 80x24:am:co#80:li#24:cm=\\E[%i%d;%dH:\n"
              "child|li#24 of its own, co# from wide:am:li#24:tc=wide:\n"
              "wide|a wide one:am:\\\n"
              "\t:cm=\\E[%i%d;%dH:li#30:\\\n"
              "\t:co#132:\n"
              "tall|li# alone:am:co#80:li#99:cm=\\E[%i%d;%dH:\n");
  const std::string hides =
      ", not the terminal's 80x24 (hidden by the live size, which the library puts in front "
      "of the entry)";
  const struct {
    const char *term;
    std::string note;  // "" for none
  } cases[] = {
      {"big", "note: " + file + ":2 gives co#100 and li#50" + hides},
      {"right", ""},
      {"child", "note: " + file + ":7 gives co#132" + hides},
      {"wide", "note: " + file + ":7 gives co#132, " + file + ":6 gives li#30" + hides},
      {"tall", "note: " + file + ":8 gives li#99" + hides},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.term);
    Probe p({"-T", c.term, "probe"}, file + " " + database);
    Terminal t(80, 24);
    play(p, t, [](int) { return true; });
    EXPECT_EQ(p.status, 0) << p.written;
    EXPECT_EQ(p.err, "");
    const std::vector<std::string> lines = lines_of(p.written);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  ok            size: the terminal is 80x24 as the system and the entry "
                        "say"),
              lines.end())
        << p.written;
    std::string notes;
    for (const std::string &l : lines)
      if (l.rfind("note: ", 0) == 0) notes += l;
    EXPECT_EQ(notes, c.note);
  }
}

TEST(ProbePty, UnknownTerminalIsExitThree) {
  Probe p({"-T", "no-such-terminal", "probe"}, database);
  ASSERT_TRUE(p.run(5000));
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.err.rfind("tcap: cannot load terminal 'no-such-terminal': ", 0), 0u) << p.err;
  EXPECT_EQ(p.written, "");
  EXPECT_TRUE(same_settings(p.before, p.now()));
}

// Usage errors and a missing terminal, before the terminal is touched.
TEST(ProbePty, UsageErrors) {
  tt::TempDir f;
  struct Case {
    const char *command;
    const char *err;
  } cases[] = {
      {"probe </dev/null",
       "tcap: probe: standard input and output must be the terminal to probe\n"},
      {"probe --timeout 0", "tcap: probe: --timeout takes milliseconds from 1 to 60000, not '0'\n"},
      {"probe --timeout 12x", "tcap: probe: --timeout takes milliseconds from 1 to 60000, not '12x'\n"},
      {"probe --timeout", "tcap: probe: --timeout needs a value\n"},
      {"probe extra", "tcap: probe: unexpected operand 'extra'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    const std::string err = f.path("err");
    const std::string cmd = std::string("TERM=vt100 ") + TCAP_COMMAND + " " + c.command + " 2>" + err;
    const int st = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 2);
    std::string text;
    if (FILE *in = fopen(err.c_str(), "r")) {
      for (int ch; (ch = fgetc(in)) != EOF;) text += static_cast<char>(ch);
      fclose(in);
    }
    const std::string hint = "Try 'tcap --help' for more information.\n";
    if (text.size() >= hint.size() && text.compare(text.size() - hint.size(), hint.size(), hint) == 0)
      text.resize(text.size() - hint.size());
    EXPECT_EQ(text, c.err);
  }
}

}  // namespace
