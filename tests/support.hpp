// Test support: temporary database folders, and library calls run in a
// child process with a chosen environment, no terminal (or a pseudo-terminal
// of a chosen size) and standard error captured byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tt {

// A temporary folder, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }
  // Writes `content` to rel (parents created) and returns its full path.
  std::string write(std::string_view rel, std::string_view content) const;
  // Creates the folder rel (parents created) and returns its full path.
  std::string mkdir(std::string_view rel) const;

 private:
  std::string root_;
};

// The three variables the library reads; nullopt means unset.
struct Env {
  std::optional<std::string> termcap;
  std::optional<std::string> termpath;
  std::optional<std::string> home;
  std::string cwd;  // working directory of the child; empty keeps the current one
};

// What a child process did.
struct Outcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // what the child's function returned
  std::string err;  // every byte written to descriptor 2
};

// Runs fn in a child process with env applied.  Descriptors 0 and 1 are
// /dev/null, or a pseudo-terminal of cols x lines when cols > 0; descriptor
// 2 is captured.  fn's result comes back in Outcome::out.
Outcome isolated(const Env &env, const std::function<std::string()> &fn,
                 int cols = 0, int lines = 0);

// tgetent(bp, name) in a child: result, entry text and standard error.
struct Loaded {
  int result = -1;
  std::string entry;
  std::string err;
};
Loaded load(const Env &env, const char *name);

// Shorthand for an Env that searches exactly the given TERMPATH.
inline Env path_env(std::string termpath) {
  Env e;
  e.termpath = std::move(termpath);
  return e;
}

}  // namespace tt
