#include "verdict.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "termcap.h"

namespace tcap {

namespace {

bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool write_file(const std::string &path, std::string_view data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write_all(fd, data.data(), data.size());
  return close(fd) == 0 && ok;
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
                         const std::string &dir, int out) {
  // No terminal and no size from the environment: the library's default
  // size, the same for every run.
  setsid();
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (chdir(dir.c_str()) != 0) _exit(100);
  unsetenv("TERMCAP");
  unsetenv("COLUMNS");
  unsetenv("LINES");
  for (std::size_t q = first; q < questions.size(); ++q) {
    const Question &x = questions[q];
    if (!write_file("e", x.entry + "\n")) _exit(101);
    std::string path = "e";
    for (std::size_t f = x.first_file; f < x.end_file; ++f) path += " " + std::to_string(f);
    setenv("TERMPATH", path.c_str(), 1);
    char bp[1024] = {};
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
                      const std::string &dir, std::vector<Answer> &answers) {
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
    answer(questions, first, dir, pipefd[1]);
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
      if (r.question >= questions.size() || r.length > 1023) broken = true;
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

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool TempDir::make(std::string *error) {
  const char *tmpdir = getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/tcap-check-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')) +
             ": " + strerror(errno);
    return false;
  }
  path_ = pattern;
  return true;
}

bool Library::prepare(const std::vector<std::string_view> &files, std::string *error) {
  if (!dir_.make(error)) return false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string path = dir_.path() + "/" + std::to_string(f);
    if (!write_file(path, files[f])) {
      *error = "cannot write " + path + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

std::vector<Answer> Library::ask(const std::vector<Question> &questions) const {
  std::vector<Answer> answers(questions.size());
  for (std::size_t next = 0; next < questions.size();)
    next = run_child(questions, next, dir_.path(), answers);
  return answers;
}

}  // namespace tcap
