// Test support: temporary database folders (temp_dir.hpp), library calls
// run in a child process with a chosen environment, no terminal (or a
// pseudo-terminal of a chosen size) and standard error captured byte for
// byte, and lookups written as rows of a table.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"

namespace tt {

// The three variables the library reads; nullopt means unset.
struct Env {
  std::optional<std::string> termcap;
  std::optional<std::string> termpath;
  std::optional<std::string> home;
  std::string cwd;  // working directory of the child; empty keeps the current one
  // A pseudo-terminal of cols x lines for the child, when cols > 0.
  int cols = 0;
  int lines = 0;
};

// What a child process did.
struct Outcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // what the child's function returned
  std::string err;  // every byte written to descriptor 2
};

// Runs fn in a child process with env applied.  Descriptors 0 and 1 are
// /dev/null, or a pseudo-terminal of cols x lines when cols > 0, else of
// env.cols x env.lines when env.cols > 0 (then also the controlling
// terminal); descriptor 2 is captured.  Without a
// pseudo-terminal the child has no controlling terminal and neither COLUMNS
// nor LINES.  fn's result comes back in Outcome::out.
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

// tgetent(bp, name) for each name in turn, all in one child process: one
// result digit per name ("101"; '-' when the child died), and what the
// child wrote to descriptor 2 in *err when err is given.
std::string load_each(const Env &env, const std::vector<std::string> &names,
                      std::string *err = nullptr);

// A relative path of exactly `len` characters (len >= 2): directories of at
// most 100 characters, then a last component of `last` characters, so that
// any cut within the last `last` characters leaves the directory part whole.
std::string long_path(std::size_t len, std::size_t last = 120);

// tgetent(bp, name) with bp the first 1024 bytes of a 1024 + 64 byte array
// filled with `fill`, so that a write past the entry buffer, or anywhere in
// it, shows.  raw is the whole array afterwards.
struct Guarded {
  int result = -1;
  std::string raw;
  std::string err;
  std::string entry() const { return raw.substr(0, raw.find('\0')); }
  // True when every byte from `from` to the end still holds `fill`.
  bool untouched_from(std::size_t from, char fill = 'Z') const {
    return raw.size() == 1024 + 64 &&
           raw.find_first_not_of(fill, from) == std::string::npos;
  }
};
Guarded load_guarded(const Env &env, const char *name, char fill = 'Z');

// --- Lookups as rows of a table ------------------------------------------------

// What the library writes to standard error.
inline constexpr char too_long[] = "Termcap entry too long\n";
inline constexpr char bad_entry[] = "Bad termcap entry\n";
inline constexpr char loop[] = "Infinite tc= loop\n";

// A database line that makes any scan of its file say so on standard error
// (too_long): put first in a file, it shows whether the file was read.
inline std::string tripwire() { return "#" + std::string(1100, 'w') + "\n"; }

// A file of a lookup's folder.
struct File {
  std::string path;  // relative to the folder
  std::string content;
};
using Files = std::vector<File>;

// One lookup and what it must give.  The files are written into a new
// temporary folder, which is the child's working directory (env.cwd, when
// given, is taken relative to it); "@" in TERMCAP, TERMPATH and HOME stands
// for the folder.
struct Lookup {
  int line;  // of the row, __LINE__: names it when it fails
  Files files;
  Env env;
  std::string name;
  int result;
  std::string entry;
  std::string err;
};

// tgetent(bp, row.name) in a child, with bp guarded as by load_guarded:
// expects the row's result, entry and standard error, and nothing written
// past the 1024 bytes of bp.  Returns what the child saw, for checks of
// the caller's own.
Guarded expect_lookup(const Lookup &row,
                      std::source_location caller = std::source_location::current());
void expect_lookups(const std::vector<Lookup> &rows,
                    std::source_location caller = std::source_location::current());

// Runs argv with exactly `env`, in folder `cwd` when one is given, with no
// terminal: a new session, standard input from /dev/null and standard error
// into the same pipe as standard output.  Returns that output, or "exit N"
// when it failed (N the status, or 128 + the signal).
std::string run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                        const std::string &cwd = "");

}  // namespace tt
