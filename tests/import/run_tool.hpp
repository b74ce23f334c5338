// Runs the tool as a user would, in a child with HOME and the TERMINFO
// variables cleared, so that only the folders a test names are read.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct Ran {
  int status = -1;  // exit status, or 128 + signal number
  std::string out, err;
};

// args[0] is the program.  Standard output goes to out_file when one is
// given (appended to with `append`), else into Ran::out.  `env` sets
// variables after the defaults; a value of nullptr unsets one.
struct Setting {
  const char *name;
  const char *value;
};
inline Ran run_tool(const std::vector<std::string> &args, const std::string &out_file = "",
                    const std::vector<Setting> &env = {}, bool append = false) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int o =
        out_file.empty()
            ? out[1]
            : open(out_file.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    dup2(o, 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    unsetenv("TERMINFO");
    unsetenv("TERMINFO_DIRS");
    setenv("HOME", "/nonexistent", 1);
    for (const Setting &v : env)
      if (v.value != nullptr)
        setenv(v.name, v.value, 1);
      else
        unsetenv(v.name);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Ran r;
  auto drain = [](int fd, std::string *to) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) to->append(buf, static_cast<std::size_t>(n));
    close(fd);
  };
  drain(out[0], &r.out);
  drain(err[0], &r.err);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}
