// tgetent over a fuzzed database file and environment, then every query on
// the entry it leaves.
//
// Input: one flags byte, then NUL-separated texts: the terminal name, the
// TERMCAP value, the TERMPATH value, the HOME value; the rest of the input is
// the database file.  Flags: bit 0 sets TERMCAP, bit 1 TERMPATH, bit 2 HOME
// (each otherwise unset); bit 3 passes a null buffer, bit 4 a null name.
//
// The process works in a temporary folder of its own, so relative names
// reach its files: "termcap" is the database file (rewritten for every
// input), ".termcap" a link to it (so that HOME "." or "" finds it), and
// "folder" a folder.  Give libFuzzer absolute paths for its corpus and
// artifacts.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "fuzz_support.hpp"
#include "temp_dir.hpp"

namespace {

// True on the first call, which makes the folder (removed at exit).
bool enter_workdir() {
  static bool entered = false;
  if (entered) return false;
  entered = true;
  // Memory-backed where it can be: the file is rewritten per input.
  static const tt::TempDir workdir("termcap-fuzz", tt::TempDir::Backing::memory);
  if (chdir(workdir.root().c_str()) != 0) abort();
  if (symlink("termcap", ".termcap") != 0 || mkdir("folder", 0700) != 0) abort();
  return true;
}

void write_database(const std::string &content) {
  fz::write_file("termcap", content, 0600);
}

// --- Reference lookup ------------------------------------------------------------
//
// Where the environment leaves no choice to the implementation (TERMCAP
// unset or an entry, a TERMPATH whose names are the database file, the
// folder or missing files), the result and the entry
// are computed again with the tool's model of the format (tools/model/model.hpp)
// and must match the library's byte for byte.

int console_cols = 0, console_lines = 0;

// The console size as the library writes it into a built entry.
void probe_console() {
  unsetenv("TERMCAP");
  setenv("TERMPATH", "", 1);
  char bp[1024];
  tgetent(bp, "x");
  if (sscanf(bp, "x:co#%d:li#%d:", &console_cols, &console_lines) != 2) abort();
}

// False when the environment leaves a choice to the implementation.
bool reference(unsigned flags, const std::string &name, const std::string &termcap,
               const std::string &termpath, const std::string &db, int &result,
               std::string &entry) {
  if (flags & 8 || !(flags & 2)) return false;
  const bool termcap_entry = flags & 1 && !termcap.empty();
  if (termcap_entry && tcap::names_files(termcap)) return false;
  if (flags & 16 || tcap::refused_name(name)) {
    result = 0;
    entry.clear();
    return true;
  }
  const tcap::FileEntries db_entries = tcap::read_entries(db);
  std::vector<tcap::File> files;
  for (const std::string &n : tcap::split_list(termpath).names) {
    if (n.find('/') != std::string::npos) return false;
    if (n == "termcap" || n == ".termcap") {
      files.push_back({true, &db_entries});
    } else {
      // A folder opens, and reads as the end of the file.
      files.push_back({n == "folder" || n == "." || n == "..", nullptr});
    }
  }
  if (termcap_entry && tcap::carries(termcap.c_str(), name)) {
    entry = termcap.substr(0, tcap::entry_max);
  } else {
    entry = tcap::built_entry(name, console_cols, console_lines);
    if (entry.size() > tcap::entry_max) {
      entry.resize(tcap::entry_max);
      result = 0;
      return true;
    }
  }
  tcap::Resolution r = tcap::resolve(files, entry);
  result = r.result;
  entry = std::move(r.text);
  return true;
}

void set_var(const char *name, bool set, const std::string &value) {
  if (set) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (enter_workdir()) probe_console();
  fz::Fields in(data, size);
  const auto flags = in.take<uint8_t>();
  const std::string name = in.text();
  const std::string termcap = in.text();
  const std::string termpath = in.text();
  const std::string home = in.text();
  const std::string db = in.rest();
  write_database(db);
  set_var("TERMCAP", flags & 1, termcap);
  set_var("TERMPATH", flags & 2, termpath);
  set_var("HOME", flags & 4, home);

  static fz::Guarded<1024> bp;
  bp.reset();
  const int fd_before = fz::lowest_free_fd();
  const int r = tgetent(flags & 8 ? nullptr : bp.data, flags & 16 ? nullptr : name.c_str());
  FZ_CHECK(r == 0 || r == 1);
  FZ_CHECK(fz::lowest_free_fd() == fd_before);  // every database file closed
  FZ_CHECK(bp.intact());
  if (flags & 8) {
    FZ_CHECK(bp.untouched_from(0));
    return 0;
  }
  FZ_CHECK(memchr(bp.data, '\0', sizeof bp.data) != nullptr);  // at most 1023 characters
  int want_result = 0;
  std::string want_entry;
  if (reference(flags, name, termcap, termpath, db, want_result, want_entry)) {
    FZ_CHECK(r == want_result);
    FZ_CHECK(want_entry == bp.data);
  }
  if (!(flags & 16) && tcap::refused_name(name)) {
    // An empty name, or one with ':', loads nothing, whatever the environment.
    FZ_CHECK(r == 0 && bp.data[0] == '\0');
  } else if (!(flags & (1 | 16))) {
    // Without TERMCAP the entry is the one built for the name, expanded or
    // not, and cut at 1023 characters if need be: the name and the console
    // size lead it.
    const std::string head = (name + ":co#").substr(0, 1023);
    FZ_CHECK(strncmp(bp.data, head.c_str(), head.size()) == 0);
  }
  fz::check_queries(bp.data, {name});
  return 0;
}
