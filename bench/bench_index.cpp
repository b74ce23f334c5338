// Lookups through the index beside each database file (FILE.cdb, written by
// `tcap index`) beside the same lookups without it, the library as it was
// before the index (the file that $TERMCAP_BENCH_BASELINE names), and the
// peer's floor: open, read and close of the compiled terminfo file of the
// same terminal, which is what a program that uses that database pays.
//
// Each library is a copy loaded from a folder of its own, laid out as an
// installed tree with its system database beside it, so that a lookup by
// the default list ($HOME/.termcap, then the system database) reads the
// files that the case wants, and no two variants share a library's state.
//
// The lookups run as in a program run in a terminal: with standard output
// on a pseudo-terminal when it is not a terminal already, so that the
// console-size query answers at its first call.  index/no-file/no-terminal
// shows what the query costs where there is no terminal at all.
//
// When libtermcap_syscall_count.so is preloaded (bench/report.sh), each
// lookup benchmark also counts the system calls of one lookup.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "syscall_count.hpp"

#if defined(TERMCAP_BENCH_TCAP) && defined(TERMCAP_BENCH_LIBRARY)

namespace {

namespace fs = std::filesystem;
using Tgetent = int (*)(char *, const char *);

// The library with the index and indexed files, the same library and files
// without indexes, and the library before the index.
enum Variant { with_index, without_index, before_index, variants };
constexpr const char *variant_names[variants] = {"index", "plain", "before"};

// The file the entry is in: the shipped database or the import.
enum Source { shipped, imported };
constexpr const char *source_names[] = {"shipped", "imported"};

// How the lookup finds its files: TERMPATH naming the entry's file alone;
// the default list with no ~/.termcap, so the shipped database as the
// system database alone; the default list with the import as ~/.termcap
// ahead of the shipped database.
enum Where { termpath, system_only, home };
constexpr const char *where_names[] = {"termpath", "system", "home"};

struct Case {
  Where where;
  Source source;
  const char *role;
};

// The roles: the file's first, middle and last entry, or a terminal by name.
// contour's entry refers to xterm-256color, which refers to xterm-core.
constexpr const char *shipped_roles[] = {"first", "middle", "last", "vt100", "xterm-256color",
                                         "chain3"};
constexpr const char *imported_roles[] = {"first", "middle", "last"};
constexpr const char chain3_name[] = "contour";

struct Setup {
  std::string why;  // empty when everything is in place
  std::string file[2][2];  // [source][indexed]: copies of the two databases
  std::string home[2];     // [indexed]: folders whose .termcap is the import
  std::string empty_home;  // a folder with no .termcap
  Tgetent tgetent[variants] = {};
  std::vector<std::string> names[2];  // [source]: the entries' first names
  std::string original_home;
};

bool run(const std::string &command) { return system(command.c_str()) == 0; }

bool index_file(const std::string &path) {
  return run(std::string("'") + TERMCAP_BENCH_TCAP + "' index '" + path + "' >/dev/null 2>&1");
}

// Copies `from` to `to`, with an index beside the copy when asked.
bool place(const std::string &from, const std::string &to, bool indexed) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return false;
  return !indexed || index_file(to);
}

// Loads a copy of the library file `library` from `folder`, laid out as an
// installed tree whose system database is a copy of `database`.
Tgetent load(const std::string &folder, const char *library, const std::string &database,
             bool indexed, std::string &why, const std::string &imported = "") {
  const std::string rel = TERMCAP_BENCH_FROM_LIBDIR;
  // The library's folder lies as many levels deep as the path climbs.
  std::string libdir = folder;
  for (std::size_t at = 0; rel.compare(at, 3, "../") == 0; at += 3) libdir += "/l";
  if (rel.empty()) libdir += "/l";
  std::error_code ec;
  fs::create_directories(libdir, ec);
  const std::string copy = libdir + "/libtermcap.so.1";
  if (!fs::copy_file(library, copy, fs::copy_options::overwrite_existing, ec)) {
    why = std::string("cannot copy ") + library;
    return nullptr;
  }
  if (!rel.empty() &&
      !place(database, (fs::path(libdir) / rel).lexically_normal().string(), indexed)) {
    why = "cannot place the system database in " + folder;
    return nullptr;
  }
  if (!imported.empty() &&
      !place(imported, (fs::path(libdir) / TERMCAP_BENCH_IMPORTED_FROM_LIBDIR).lexically_normal().string(),
             indexed)) {
    why = "cannot place the imported database in " + folder;
    return nullptr;
  }
  void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  void *f = handle != nullptr ? dlsym(handle, "tgetent") : nullptr;
  if (f == nullptr) why = "cannot load " + copy + ": " + dlerror();
  return reinterpret_cast<Tgetent>(f);
}

const Setup &setup() {
  static Setup s;
  static bool done = false;
  if (done) return s;
  done = true;
  if (const char *home = getenv("HOME")) s.original_home = home;
  const bench::Database *import = bench::imported_database();
  if (import == nullptr) {
    s.why = "tcap import --all gave no database";
    return s;
  }
  const std::string from[2] = {TERMCAP_BENCH_SHIPPED, import->path};
  for (int src : {shipped, imported}) {
    s.names[src] = bench::entry_names(from[src]);
    for (int indexed : {0, 1}) {
      s.file[src][indexed] = bench::temp_path(std::string("index/") + source_names[src] +
                                              (indexed ? "-indexed" : ""));
      if (!place(from[src], s.file[src][indexed], indexed)) {
        s.why = "cannot copy or index " + from[src];
        return s;
      }
    }
  }
  for (int indexed : {0, 1}) {
    s.home[indexed] = bench::temp_path(indexed ? "index/home-indexed" : "index/home");
    if (!place(import->path, s.home[indexed] + "/.termcap", indexed)) {
      s.why = "cannot make ~/.termcap in " + s.home[indexed];
      return s;
    }
  }
  s.empty_home = bench::temp_path("index/home-empty");
  std::error_code ec;
  fs::create_directories(s.empty_home, ec);
  const char *baseline = getenv("TERMCAP_BENCH_BASELINE");
  for (int v = 0; v < variants; ++v) {
    const char *library = v == before_index ? baseline : TERMCAP_BENCH_LIBRARY;
    if (library == nullptr || *library == '\0') continue;
    s.tgetent[v] = load(bench::temp_path(std::string("index/lib-") + variant_names[v]), library,
                        TERMCAP_BENCH_SHIPPED, v == with_index, s.why);
    if (s.tgetent[v] == nullptr) return s;
  }
  return s;
}

// Standard output on a pseudo-terminal of 80 columns and 24 lines for as
// long as it lives, unless it is a terminal already or none can be had.
class OnTerminal {
 public:
  OnTerminal() {
    if (isatty(STDOUT_FILENO)) return;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char *name = ptsname(master_);
    slave_ = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_ < 0) return;
    const winsize ws = {24, 80, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &ws);
    std::cout.flush();
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0 && dup2(slave_, STDOUT_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~OnTerminal() {
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  OnTerminal(const OnTerminal &) = delete;
  OnTerminal &operator=(const OnTerminal &) = delete;

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
};

// The terminal that a case looks up.
std::string terminal(const Setup &s, const Case &c) {
  const std::vector<std::string> &names = s.names[c.source];
  if (names.empty()) return "";
  if (strcmp(c.role, "first") == 0) return names.front();
  if (strcmp(c.role, "middle") == 0) return names[names.size() / 2];
  if (strcmp(c.role, "last") == 0) return names.back();
  if (strcmp(c.role, "chain3") == 0) return chain3_name;
  return c.role;
}

// The environment of a case's lookup in variant v.
void use(const Setup &s, const Case &c, Variant v) {
  const int indexed = v == with_index;
  unsetenv("TERMCAP");
  if (c.where == termpath) {
    setenv("TERMPATH", s.file[c.source][indexed].c_str(), 1);
  } else {
    unsetenv("TERMPATH");
    setenv("HOME", c.where == home ? s.home[indexed].c_str() : s.empty_home.c_str(), 1);
  }
}

void restore(const Setup &s) {
  unsetenv("TERMPATH");
  if (!s.original_home.empty()) setenv("HOME", s.original_home.c_str(), 1);
}

// Counts the system calls of one lookup when the counting module is loaded:
// the counters, and the calls in order as the label.  Sets `why` when the
// index variant read a data file, which its index should have answered for.
void count_calls(benchmark::State &state, Tgetent tgetent, const std::string &name, Variant v,
                 std::string &why) {
  using namespace syscall_count;
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_DEFAULT, start_symbol));
  const auto stop = reinterpret_cast<Stop>(dlsym(RTLD_DEFAULT, stop_symbol));
  if (start == nullptr || stop == nullptr) return;
  char bp[1024];
  long counts[kinds];
  char trace[1024];
  start();
  tgetent(bp, name.c_str());
  stop(counts, trace, sizeof trace);
  long calls = 0;
  for (int k = 0; k < kinds; ++k) {
    if (k != console) calls += counts[k];
    state.counters[std::string("c_") + kind_names[k]] = static_cast<double>(counts[k]);
  }
  state.counters["calls"] = static_cast<double>(calls);
  state.SetLabel(name + " " + trace);
  if (v == with_index && counts[syscall_count::read] > 0)
    why = name + ": the lookup with indexes read a data file: " + trace;
}

// Checks that the lookup finds the entry that the scan finds, and counts its
// system calls; the reason when not.
std::string check(benchmark::State &state, const Setup &s, const Case &c, Variant v,
                  const std::string &name) {
  char bp[1024], expected[1024];
  use(s, c, without_index);
  if (s.tgetent[without_index](expected, name.c_str()) != 1) return name + " was not found";
  use(s, c, v);
  if (s.tgetent[v](bp, name.c_str()) != 1 || strcmp(bp, expected) != 0)
    return name + ": the " + variant_names[v] + " lookup gave another entry";
  state.SetLabel(name);
  std::string why;
  count_calls(state, s.tgetent[v], name, v, why);
  return why;
}

void lookup(benchmark::State &state, Case c, Variant v) {
  const Setup &s = setup();
  if (!s.why.empty()) return bench::fail(state, s.why);
  const std::string name = terminal(s, c);
  const OnTerminal on_terminal;
  const std::string why = check(state, s, c, v, name);
  if (!why.empty()) {
    restore(s);
    return bench::fail(state, why);
  }
  const Tgetent tgetent = s.tgetent[v];
  char bp[1024];
  for (auto _ : state) {
    benchmark::DoNotOptimize(tgetent(bp, name.c_str()));
    benchmark::ClobberMemory();
  }
  // The database files that the lookup consults, and those it finds absent.
  state.counters["files"] = c.where == home && c.source == shipped ? 2 : 1;
  state.counters["absent"] = c.where == system_only ? 1 : 0;
  restore(s);
}

// The compiled terminfo file of `name`, or "" when the machine has none.
std::string compiled_file(const std::string &name) {
  if (name.empty()) return "";
  char hex[3];
  snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const char *dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    for (const std::string &sub : {std::string(1, name[0]), std::string(hex)}) {
      const std::string path = std::string(dir) + "/" + sub + "/" + name;
      std::error_code ec;
      if (fs::is_regular_file(path, ec)) return path;
    }
  }
  return "";
}

// What a program that reads a compiled entry pays: open, one read of the
// whole file, close.
__attribute__((noinline)) long read_compiled(const char *path) {
  char buf[32768];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n;
}

// The floor of a case: the compiled file of its terminal, else that of
// xterm-256color.
void compiled_floor(benchmark::State &state, Case c) {
  const Setup &s = setup();
  if (!s.why.empty()) return bench::fail(state, s.why);
  std::string path = compiled_file(terminal(s, c));
  if (path.empty()) path = compiled_file("xterm-256color");
  if (path.empty()) return bench::fail(state, "no compiled terminfo file of xterm-256color");
  const long bytes = read_compiled(path.c_str());
  if (bytes <= 0) return bench::fail(state, path + " cannot be read");
  for (auto _ : state) benchmark::DoNotOptimize(read_compiled(path.c_str()));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(path);
}

// A lookup whose one database file is not there: what is left is the
// console-size query that every lookup makes, one failed stat and the call;
// on a terminal as the lookups are, or with none.
void no_file(benchmark::State &state, bool terminal) {
  const Setup &s = setup();
  if (!s.why.empty()) return bench::fail(state, s.why);
  std::optional<OnTerminal> on_terminal;
  if (terminal) on_terminal.emplace();
  const Tgetent tgetent = s.tgetent[with_index];
  unsetenv("TERMCAP");
  setenv("TERMPATH", bench::temp_path("index/not-there").c_str(), 1);
  char bp[1024];
  if (tgetent(bp, "xterm") == 1) {
    restore(s);
    return bench::fail(state, "a lookup in no file did not fail");
  }
  std::string why;
  count_calls(state, tgetent, "xterm", with_index, why);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tgetent(bp, "xterm"));
    benchmark::ClobberMemory();
  }
  restore(s);
}

// tcap index on a copy of the import: the wall time of the whole command.
void write_index(benchmark::State &state) {
  const Setup &s = setup();
  if (!s.why.empty()) return bench::fail(state, s.why);
  const std::string copy = bench::temp_path("index/imported-written");
  if (!place(s.file[imported][0], copy, false)) return bench::fail(state, "cannot copy the import");
  for (auto _ : state) {
    if (!index_file(copy)) return bench::fail(state, "tcap index failed");
  }
}

// --- The imported terminfo database, searched last -------------------------------

// A tree whose library has the shipped database and the import (as `tcap
// import --system` writes it) beside it, both indexed, and a terminal that
// only the import holds: mintty when the machine has it.
struct ImportedTree {
  std::string why, user, system, imported, name, compiled;
  Tgetent tgetent = nullptr;
};

const ImportedTree &imported_tree() {
  static ImportedTree t;
  static bool done = false;
  if (done) return t;
  done = true;
  const Setup &s = setup();
  const bench::Database *import = bench::imported_database();
  if (!s.why.empty() || import == nullptr) {
    t.why = s.why.empty() ? "tcap import --all gave no database" : s.why;
    return t;
  }
  if (TERMCAP_BENCH_FROM_LIBDIR[0] == '\0' || TERMCAP_BENCH_IMPORTED_FROM_LIBDIR[0] == '\0') {
    t.why = "the build finds no imported database beside the library";
    return t;
  }
  const std::string folder = bench::temp_path("index/lib-imported");
  t.tgetent = load(folder, TERMCAP_BENCH_LIBRARY, TERMCAP_BENCH_SHIPPED, true, t.why, import->path);
  if (t.tgetent == nullptr) return t;
  const std::vector<std::string> &names = s.names[imported];
  t.name = std::find(names.begin(), names.end(), "mintty") != names.end() ? "mintty" : names.back();
  t.compiled = compiled_file(t.name);
  if (t.compiled.empty()) t.why = "no compiled terminfo file of " + t.name;
  // The names as the library writes them, for the plain calls.
  std::string libdir = folder;
  for (std::size_t at = 0; std::string(TERMCAP_BENCH_FROM_LIBDIR).compare(at, 3, "../") == 0; at += 3)
    libdir += "/l";
  t.system = libdir + "/" + TERMCAP_BENCH_FROM_LIBDIR;
  t.imported = libdir + "/" + TERMCAP_BENCH_IMPORTED_FROM_LIBDIR;
  t.user = s.empty_home + "/.termcap";
  return t;
}

// A lookup by the default list with no ~/.termcap that ends in the import:
// the per-user file absent, the shipped database's index without the name,
// the import's index with it.
void imported_lookup(benchmark::State &state) {
  const ImportedTree &t = imported_tree();
  if (!t.why.empty()) return bench::fail(state, t.why);
  const Setup &s = setup();
  const OnTerminal on_terminal;
  unsetenv("TERMCAP");
  unsetenv("TERMPATH");
  setenv("HOME", s.empty_home.c_str(), 1);
  char bp[1024];
  if (t.tgetent(bp, t.name.c_str()) != 1) {
    restore(s);
    return bench::fail(state, t.name + " is not found by the default list");
  }
  std::string why;
  count_calls(state, t.tgetent, t.name, with_index, why);
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.tgetent(bp, t.name.c_str()));
    benchmark::ClobberMemory();
  }
  restore(s);
  if (!why.empty()) bench::fail(state, why);
}

// The console-size query of a lookup.
__attribute__((noinline)) int console_query() {
  winsize ws{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
}

// One index consulted as the library does: a stat of the data file, then
// the index opened, its status taken, `reads` reads, and closed.
__attribute__((noinline)) long consult(const std::string &data, const std::string &index, int reads) {
  struct stat st{};
  if (stat(data.c_str(), &st) != 0) return -1;
  const int fd = open(index.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[1100];
  long got = fstat(fd, &st);
  const off_t size = st.st_size;
  got += pread(fd, buf, reads == 1 ? 256 : 512, size * 3 / 4);
  if (reads > 1) {
    iovec v[2] = {{buf, 72}, {buf + 72, 1024}};
    got += preadv(fd, v, 2, size / 3);
  }
  close(fd);
  return got;
}

// The same system calls as the lookup, made by plain C: the console query,
// the stat of the absent ~/.termcap, the shipped index (5 calls), the
// import's index (6).
void imported_calls(benchmark::State &state) {
  const ImportedTree &t = imported_tree();
  if (!t.why.empty()) return bench::fail(state, t.why);
  const OnTerminal on_terminal;
  for (auto _ : state) {
    benchmark::DoNotOptimize(console_query());
    struct stat st{};
    benchmark::DoNotOptimize(stat(t.user.c_str(), &st));
    benchmark::DoNotOptimize(consult(t.system, t.system + ".cdb", 1));
    benchmark::DoNotOptimize(consult(t.imported, t.imported + ".cdb", 2));
  }
}

// What a program that reads the compiled entry pays, with the same console
// query.
void imported_compiled(benchmark::State &state) {
  const ImportedTree &t = imported_tree();
  if (!t.why.empty()) return bench::fail(state, t.why);
  const OnTerminal on_terminal;
  for (auto _ : state) {
    benchmark::DoNotOptimize(console_query());
    benchmark::DoNotOptimize(read_compiled(t.compiled.c_str()));
  }
  state.SetLabel(t.compiled);
}

const bool registered = [] {
  const bool default_list = TERMCAP_BENCH_FROM_LIBDIR[0] != '\0';
  const char *baseline = getenv("TERMCAP_BENCH_BASELINE");
  const int variant_count = baseline != nullptr && *baseline != '\0' ? variants : before_index;
  std::vector<Case> cases;
  for (const char *role : shipped_roles) cases.push_back({termpath, shipped, role});
  for (const char *role : imported_roles) cases.push_back({termpath, imported, role});
  for (const Case &c : std::vector<Case>(cases)) {
    benchmark::RegisterBenchmark(
        (std::string("index/floor/") + source_names[c.source] + "/" + c.role).c_str(),
        compiled_floor, c)
        ->Unit(benchmark::kMicrosecond);
    if (default_list && c.source == shipped) cases.push_back({system_only, c.source, c.role});
  }
  if (default_list) {
    for (const char *role : shipped_roles) cases.push_back({home, shipped, role});
    for (const char *role : imported_roles) cases.push_back({home, imported, role});
  }
  for (const Case &c : cases) {
    for (int v = 0; v < variant_count; ++v) {
      const std::string name = std::string("index/") + where_names[c.where] + "/" +
                               source_names[c.source] + "/" + c.role + "/" + variant_names[v];
      benchmark::RegisterBenchmark(name.c_str(), lookup, c, static_cast<Variant>(v))
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("index/no-file", no_file, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("index/no-file/no-terminal", no_file, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("system-import/lib", imported_lookup)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("system-import/calls", imported_calls)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("system-import/compiled", imported_compiled)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("index/write/imported", write_index)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

#endif
