// Runs tgetent in child processes over copies of the files held in memory,
// and reads each answer back over a pipe; a child that dies on a question
// is followed by a fresh one for the rest.
#include "ask_library.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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
                         const std::vector<int> &files, int out) {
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
  for (std::size_t q = first; q < questions.size(); ++q) {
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

// Runs one child from question `first` on; returns how far it got.
std::size_t run_child(const std::vector<Question> &questions, std::size_t first,
                      const std::vector<int> &files, std::vector<Answer> &answers) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return questions.size();
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return questions.size();
  }
  if (pid == 0) {
    close(pipefd[0]);
    answer(questions, first, files, pipefd[1]);
  }
  close(pipefd[1]);
  std::string got;  // records not yet taken
  std::size_t next = first;
  bool broken = false;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    std::size_t p = 0;
    while (!broken && p + sizeof(Record) <= got.size()) {
      Record r;
      memcpy(&r, got.data() + p, sizeof r);
      if (r.question >= questions.size() || r.length > entry_max) broken = true;
      if (broken || p + sizeof r + r.length > got.size()) break;
      Answer &a = answers[r.question];
      a.asked = true;
      a.result = r.result;
      a.text = got.substr(p + sizeof r, r.length);
      p += sizeof r + r.length;
      next = r.question + 1;
    }
    got.erase(0, p);
  }
  close(pipefd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that stopped short died on the question after its last answer.
  return next < questions.size() ? next + 1 : next;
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

std::vector<Answer> LookupSandbox::ask(const std::vector<Question> &questions) const {
  std::vector<Answer> answers(questions.size());
  for (std::size_t next = 0; next < questions.size();)
    next = run_child(questions, next, files_, answers);
  return answers;
}

}  // namespace tcap
