#include "support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "termcap.h"

namespace tt {

namespace {

void set_var(const char *name, const std::optional<std::string> &value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

std::string read_all(int fd) {
  std::string s;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, n);
  return s;
}

}  // namespace

Outcome isolated(const Env &env, const std::function<std::string()> &fn, int cols,
                 int lines) {
  FILE *err = tmpfile();
  FILE *out = tmpfile();
  if (err == nullptr || out == nullptr) abort();
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    int in_fd;
    if (cols <= 0) {
      cols = env.cols;
      lines = env.lines;
    }
    if (cols > 0) {
      int master = -1, slave = -1;
      winsize ws{};
      ws.ws_col = static_cast<unsigned short>(cols);
      ws.ws_row = static_cast<unsigned short>(lines);
      if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) _exit(120);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      in_fd = slave;
    } else {
      // No terminal at all: none on the descriptors, no controlling one, and
      // no size in the environment, whatever the test runner has.
      setsid();
      unsetenv("COLUMNS");
      unsetenv("LINES");
      in_fd = open("/dev/null", O_RDWR);
    }
    dup2(in_fd, 0);
    dup2(in_fd, 1);
    dup2(fileno(err), 2);
    set_var("TERMCAP", env.termcap);
    set_var("TERMPATH", env.termpath);
    set_var("HOME", env.home);
    if (!env.cwd.empty() && chdir(env.cwd.c_str()) != 0) _exit(121);
    const std::string result = fn();
    if (fwrite(result.data(), 1, result.size(), out) != result.size()) _exit(122);
    fflush(out);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  rewind(out);
  rewind(err);
  o.out = read_all(fileno(out));
  o.err = read_all(fileno(err));
  fclose(out);
  fclose(err);
  return o;
}

Loaded load(const Env &env, const char *name) {
  const Outcome o = isolated(env, [name] {
    char bp[1024];
    const int r = tgetent(bp, name);
    return std::to_string(r) + "\n" + bp;
  });
  Loaded l;
  l.err = o.err;
  const auto nl = o.out.find('\n');
  if (o.status != 0 || nl == std::string::npos) return l;  // result stays -1
  l.result = std::stoi(o.out.substr(0, nl));
  l.entry = o.out.substr(nl + 1);
  return l;
}

std::string load_each(const Env &env, const std::vector<std::string> &names,
                      std::string *err) {
  const Outcome o = isolated(env, [&names] {
    std::string digits;
    for (const std::string &n : names) {
      char bp[1024];
      digits += static_cast<char>('0' + tgetent(bp, n.c_str()));
    }
    return digits;
  });
  if (err != nullptr) *err = o.err;
  if (o.status != 0 || o.out.size() != names.size()) return std::string(names.size(), '-');
  return o.out;
}

std::string long_path(std::size_t len, std::size_t last) {
  if (last > len) last = len;
  std::size_t dirs = len - last;
  if (dirs == 1) {  // no directory name fits in one character with its '/'
    ++last;
    dirs = 0;
  }
  std::string p;
  while (dirs > 0) {
    std::size_t seg = dirs < 100 ? dirs : 100;
    if (dirs - seg == 1) --seg;
    p.append(seg - 1, 'd');
    p += '/';
    dirs -= seg;
  }
  p.append(last, 'f');
  return p;
}

Guarded load_guarded(const Env &env, const char *name, char fill) {
  const Outcome o = isolated(env, [name, fill] {
    char area[1024 + 64];
    for (char &c : area) c = fill;
    const int r = tgetent(area, name);
    return std::to_string(r) + "\n" + std::string(area, sizeof area);
  });
  Guarded g;
  g.err = o.err;
  const auto nl = o.out.find('\n');
  if (o.status != 0 || nl == std::string::npos) return g;
  g.result = std::stoi(o.out.substr(0, nl));
  g.raw = o.out.substr(nl + 1);
  return g;
}

namespace {

// s with every '@' replaced by `dir`.
std::optional<std::string> in_folder(const std::optional<std::string> &s, const std::string &dir) {
  if (!s) return s;
  std::string out;
  for (const char c : *s) {
    if (c == '@') {
      out += dir;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Guarded expect_lookup(const Lookup &row, std::source_location caller) {
  const testing::ScopedTrace trace(caller.file_name(), row.line, "the row");
  TempDir dir;
  for (const File &f : row.files) dir.write(f.path, f.content);
  Env env = row.env;
  env.termcap = in_folder(env.termcap, dir.root());
  env.termpath = in_folder(env.termpath, dir.root());
  env.home = in_folder(env.home, dir.root());
  env.cwd = env.cwd.empty() ? dir.root() : dir.path(env.cwd);
  const Guarded g = load_guarded(env, row.name.c_str());
  EXPECT_EQ(g.result, row.result);
  EXPECT_EQ(g.entry(), row.entry);
  EXPECT_EQ(g.err, row.err);
  EXPECT_TRUE(g.untouched_from(1024)) << "written past the entry buffer";
  return g;
}

void expect_lookups(const std::vector<Lookup> &rows, std::source_location caller) {
  for (const Lookup &row : rows) expect_lookup(row, caller);
}

std::string run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                        const std::string &cwd) {
  int p[2];
  if (pipe(p) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || setsid() < 0) _exit(124);
    close(null);
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(125);
    std::vector<char *> a, e;
    for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    for (const std::string &s : env) e.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(126);
  }
  close(p[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return out;
}

}  // namespace tt
