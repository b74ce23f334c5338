// The command line of tcap: exit statuses, messages, the invocation, every
// command, and what the commands share (output, the database files the
// library searches, reading input files).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "model.hpp"

namespace tcap {

// Exit statuses.  0 to 4 are those of the POSIX utility for terminal
// queries; the other commands use them alike where they fit.
inline constexpr int exit_ok = 0;
inline constexpr int exit_false = 1;        // flag absent, capability absent; faults found
inline constexpr int exit_usage = 2;        // bad command line
inline constexpr int exit_no_terminal = 3;  // the terminal cannot be loaded
inline constexpr int exit_unknown = 4;      // no such capability name
inline constexpr int exit_no_answer = 4;    // probe: the terminal does not answer
inline constexpr int exit_error = 5;        // input, output or system failure

// One line "tcap: ..." on standard error, written readable (readable()):
// whatever bytes a name in it holds, the message stays one line and sends
// no control to the terminal.
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A usage error: its message and a pointer to --help; returns exit_usage.
int usage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes text to standard output and flushes it; says so and returns false
// when that fails.
bool write_out(std::string_view text);

// Writes n bytes to fd, again after EINTR; false when a write fails.
// Async-signal-safe: it calls write(2) and nothing else.
bool write_all(int fd, const char *p, std::size_t n);

// Readable bytes (readable() of bytes.hpp).  A string value is written as
// an entry holds it (encode()), so that the text can be copied back into an
// entry.
std::string escaped(std::string_view bytes, bool value = false);

// What a command gets from the command line.
struct Invocation {
  const char *term = nullptr;           // -T, or null
  bool from_stdin = false;              // -S
  bool codes = false;                   // -C: names are two-character codes
  std::span<char *const> operands;      // after the command word
};

// The terminal: -T, else TERM; null (with a usage message) when neither.
const char *terminal(const Invocation &in);

// A variable of the environment as the library sees it: a privileged
// process sees none of TERMCAP, TERMPATH and HOME.
const char *environment(const char *name);

// The system database, as the library finds it: the packager's fixed path,
// else the installed one found relative to this executable, else the
// configured installed path.
std::string database_path();

// The imported terminfo database (tcap import --system), found as the
// library finds it: beside this executable in an installed or built tree
// (when `writing`, whether it is there or not), else at the configured
// path.  "" when the build has none.
std::string imported_path(bool writing);

// The files that the library searches, in order, as the environment names
// them: TERMCAP when it names files, else TERMPATH, else $HOME/.termcap (with
// a HOME), the system database and the imported one.
struct SearchList {
  enum class From { termcap, termpath, home } from = From::home;
  std::vector<std::string> files;
  std::size_t dropped = 0;  // names of the list past the 31st
  bool cut = false;         // the list was longer than the library takes
};
SearchList search_list();

// Reads a whole file: a regular file, a pipe when `pipes` is set, or "-" for
// standard input when `dash` is set.  Opens as the library does (open_file)
// and refuses anything larger than a database can sensibly be (64 MiB).  On
// failure `error` says why.
inline constexpr std::size_t input_max = std::size_t{64} << 20;
bool read_input(const char *path, std::string *data, std::string *error, bool dash, bool pipes);

// One database file, read and split into entries.
struct Database {
  std::string path;
  bool opens = false;
  std::string error;  // why it was not read, when it was not
  FileEntries entries;
};

// Why a database file of the search list was not read, in a few words for
// a message: "no such file", "too large ...", "a pipe ...", "a folder",
// "not a regular file or pipe", "a device that would block", or the
// system's reason.  `error` is what read_input said.
std::string unread_cause(const std::string &path, const std::string &error);

// Whether `path` names a pipe (a named pipe, or /dev/fd/N of one).
bool is_pipe(const std::string &path);

// The words for a database file of the search list that is a pipe: what
// the library does with it.  For a line that begins "tcap: warning: ".
std::string pipe_warning(const std::string &path);
std::vector<Database> read_databases(const std::vector<std::string> &paths, bool dash);

// The first name of an entry, as messages name it.
std::string first_name(std::string_view entry);

// The commands.  The query and -S are what tcap does without a command word.
int run_query(const Invocation &in);  // operands: capabilities, longname, init, reset
int run_lines(const Invocation &in);  // -S
inline constexpr std::size_t line_max = 4096;  // bytes of a line of -S
int run_show(const Invocation &in);
int run_check(const Invocation &in);
int run_list(const Invocation &in);
// tcap import [-d DIR] [--force] [--all | NAME...]: compiled terminfo entries as
// entries of our format on standard output.
int run_import(const Invocation &in);
// tcap [-T NAME] probe [--timeout MS]: asks the terminal on standard input
// and output where the entry's strings put the cursor and who it is.
int run_probe(const Invocation &in);

// A command word: its function, its line of the usage, and whether it reads
// the options after the word itself (else tcap reads them, wherever they stand).
struct Command {
  std::string_view name;
  int (*run)(const Invocation &);
  std::string_view usage;
  bool own_options;
};

}  // namespace tcap
