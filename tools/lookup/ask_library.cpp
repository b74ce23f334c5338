// Runs tgetent in child processes over copies of the files held in memory,
// and reads each answer back over a pipe; a child that dies on a question
// is followed by a fresh one for the rest.
#include "ask_library.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model.hpp"
#include "termcap.h"
#include "tool.hpp"

namespace tcap {

namespace {

// A file that lives in memory only: it goes when the last descriptor of it
// closes, also when the process dies.  The library reads it by the name
// /proc/self/fd/N.
int memory_file(std::string_view data) {
  const int fd = memfd_create("tcap-check", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!write_all(fd, data.data(), data.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// One answer on the pipe: the question's number, the result, the length of
// the entry and the entry.
struct Record {
  std::uint32_t question;
  std::int32_t result;
  std::uint32_t length;
};

// In the child: answers questions from `first` on, one record each.
[[noreturn]] void answer(const std::vector<Question> &questions, std::size_t first,
                         std::size_t end, const std::vector<int> &files, int out) {
  // No terminal and no size from the environment: the library's default
  // size, the same for every run.
  setsid();
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // The search list names the files by their descriptors.
  if (chdir("/proc/self/fd") != 0) _exit(100);
  const int alone = memory_file("");
  const int empty = memory_file("");
  if (alone < 0 || empty < 0) _exit(100);
  std::vector<int> own;  // a file for each place of a search list, made when needed
  unsetenv("TERMCAP");
  unsetenv("COLUMNS");
  unsetenv("LINES");
  for (std::size_t q = first; q < end; ++q) {
    const Question &x = questions[q];
    const std::string text = x.entry + "\n";
    if (ftruncate(alone, 0) != 0 ||
        pwrite(alone, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      _exit(101);
    std::string path = std::to_string(alone);
    for (std::size_t f = x.first_file; f < x.end_file; ++f) {
      const std::size_t i = f - x.first_file;
      int fd = files[f];
      if (i < x.own.size() && x.own[i]) {
        const std::string &data = *x.own[i];
        if (data.empty()) {
          fd = empty;
        } else {
          while (own.size() <= i) own.push_back(memory_file(""));
          fd = own[i];
          if (fd < 0 || ftruncate(fd, 0) != 0 ||
              pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
            _exit(101);
        }
      }
      path += " " + std::to_string(fd);
    }
    setenv("TERMPATH", path.c_str(), 1);
    char bp[entry_max + 1] = {};
    const int result = tgetent(bp, x.name.c_str());
    const Record r{static_cast<std::uint32_t>(q), result,
                   static_cast<std::uint32_t>(strnlen(bp, sizeof bp))};
    if (!write_all(out, reinterpret_cast<const char *>(&r), sizeof r) ||
        !write_all(out, bp, r.length))
      _exit(102);
  }
  _exit(0);
}

// A child answering the questions [next, end): its pipe, and the records
// not yet taken from it.
struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::size_t next = 0, end = 0;
  std::string got;
};

// Starts a child on [first, end); false when it cannot be started.
bool start(const std::vector<Question> &questions, std::size_t first, std::size_t end,
           const std::vector<int> &files, Child *c) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (pid == 0) {
    close(pipefd[0]);
    answer(questions, first, end, files, pipefd[1]);
  }
  close(pipefd[1]);
  c->pid = pid;
  c->fd = pipefd[0];
  c->next = first;
  c->end = end;
  c->got.clear();
  return true;
}

// Takes the whole records that have come from c; false when they make no
// sense.
bool take(Child *c, std::vector<Answer> &answers) {
  std::size_t p = 0;
  bool sound = true;
  while (p + sizeof(Record) <= c->got.size()) {
    Record r;
    memcpy(&r, c->got.data() + p, sizeof r);
    if (r.question < c->next || r.question >= c->end || r.length > entry_max) {
      sound = false;
      break;
    }
    if (p + sizeof r + r.length > c->got.size()) break;
    Answer &a = answers[r.question];
    a.asked = true;
    a.result = r.result;
    a.text = c->got.substr(p + sizeof r, r.length);
    p += sizeof r + r.length;
    c->next = r.question + 1;
  }
  c->got.erase(0, p);
  return sound;
}

}  // namespace

LookupSandbox::~LookupSandbox() {
  for (const int fd : files_) close(fd);
}

bool LookupSandbox::prepare(const std::vector<std::string_view> &files, std::string *error) {
  if (access("/proc/self/fd", X_OK) != 0) {
    *error = std::string("/proc/self/fd: ") + strerror(errno);
    return false;
  }
  for (const std::string_view data : files) {
    const int fd = memory_file(data);
    if (fd < 0) {
      *error = std::string("cannot hold a copy of the file in memory: ") + strerror(errno);
      return false;
    }
    files_.push_back(fd);
  }
  return true;
}

// Two children share the questions, one half each, so that both processors
// of a small machine work; a child that dies on a question is followed by a
// fresh one for the rest of its half.
std::vector<Answer> LookupSandbox::ask(const std::vector<Question> &questions) const {
  std::vector<Answer> answers(questions.size());
  constexpr std::size_t ways = 2;
  Child children[ways];
  std::size_t bounds[ways + 1] = {0, questions.size() / 2, questions.size()};
  for (std::size_t i = 0; i < ways; ++i)
    if (bounds[i] < bounds[i + 1]) start(questions, bounds[i], bounds[i + 1], files_, &children[i]);
  char buf[65536];
  for (;;) {
    pollfd fds[ways];
    nfds_t n = 0;
    for (const Child &c : children)
      if (c.fd >= 0) fds[n++] = {c.fd, POLLIN, 0};
    if (n == 0) break;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < n; ++k) {
      if (fds[k].revents == 0) continue;
      Child &c = *std::find_if(std::begin(children), std::end(children),
                               [&](const Child &x) { return x.fd == fds[k].fd; });
      const ssize_t got = read(c.fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        c.got.append(buf, static_cast<std::size_t>(got));
        if (take(&c, answers)) continue;
      }
      // The end of this child: a short one died on the question after
      // its last answer, which stays unasked.
      close(c.fd);
      c.fd = -1;
      int status = 0;
      while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
      const std::size_t rest = c.next + 1;
      if (rest < c.end) start(questions, rest, c.end, files_, &c);
    }
  }
  for (Child &c : children)
    if (c.fd >= 0) close(c.fd);
  return answers;
}

}  // namespace tcap
