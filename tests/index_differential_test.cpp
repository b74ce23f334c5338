// Lookups with and without indexes: random databases of several files
// (long entries, tc= chains within and across files, loops, chains near the
// depth limit, entries that write messages, comments, continued lines, CRs,
// NULs), some of their files indexed.  Every lookup must give the same
// result, entry and standard error with the indexes as without them.
//
// The library is called in this process, with TERMPATH naming the files
// and descriptor 2 sent to a memory file.  TERMCAP_INDEX_FILES sets the
// number of database files (5,000 by default; the release check runs
// 1,000,000) and TERMCAP_INDEX_SEED the
// first seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "index_writer.hpp"
#include "temp_dir.hpp"
#include "termcap.h"

namespace {

unsigned long env_number(const char *name, unsigned long fallback) {
  const char *v = getenv(name);
  return v != nullptr && *v != '\0' ? strtoul(v, nullptr, 10) : fallback;
}

// tgetent with descriptor 2 captured.
struct Lookup {
  int result = 0;
  std::string entry;
  std::string err;
  bool operator==(const Lookup &) const = default;
};

class Capture {
 public:
  Capture() : fd_(memfd_create("termcap-index-stderr", MFD_CLOEXEC)) {}
  ~Capture() { close(fd_); }
  Lookup look(const std::string &name) {
    ftruncate(fd_, 0);
    lseek(fd_, 0, SEEK_SET);
    fflush(stderr);
    const int saved = dup(2);
    dup2(fd_, 2);
    Lookup l;
    char bp[1024];
    l.result = tgetent(bp, name.c_str());
    dup2(saved, 2);
    close(saved);
    if (l.result == 1) l.entry = bp;
    const off_t n = lseek(fd_, 0, SEEK_END);
    l.err.resize(static_cast<std::size_t>(n));
    if (n > 0) pread(fd_, l.err.data(), l.err.size(), 0);
    return l;
  }

 private:
  int fd_;
};

// Random databases over a small pool of names, so that names meet across
// entries and files and references find, miss and loop.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::vector<std::string> pool;

  void new_pool() {
    pool.clear();
    const int n = pick(3, 10);
    for (int i = 0; i < n; ++i) pool.push_back("t" + std::to_string(i));
    if (chance(10)) pool.push_back(std::string(pick(60, 66), 'L'));
  }

  std::string name() { return pool[pick(0, static_cast<int>(pool.size()) - 1)]; }

  std::string capabilities(int approx) {
    std::string out;
    while (static_cast<int>(out.size()) < approx) {
      switch (pick(0, 5)) {
        case 0: out += ":am"; break;
        case 1: out += ":co#" + std::to_string(pick(1, 300)); break;
        case 2: out += ":cm=\\E[%i%d;%dH"; break;
        case 3: out += ":xx=" + std::string(pick(1, 40), 'v'); break;
        case 4: out += ":ku@"; break;
        default: out += ":"; break;
      }
    }
    return out;
  }

  std::string reference() {
    switch (pick(0, 12)) {
      case 0: return ":tc";
      case 1: return ":tc=a|b";
      case 2: return ":tc=" + std::string(pick(62, 66), 'L');
      case 3: return ":tc=nosuch";
      default: return ":tc=" + name();
    }
  }

  std::string entry() {
    std::string names = name();
    for (int k = pick(0, 2); k > 0; --k) names += "|" + name();
    if (chance(50)) names += "|a description " + std::to_string(pick(0, 99));
    const int size = chance(10) ? pick(900, 1100) : pick(0, 120);
    std::string e = names + capabilities(size);
    if (chance(50)) e += reference();
    if (chance(80)) e += ":";
    return e;
  }

  // A file: entries, comments, blank lines, continued lines, CRs, a chain
  // of references near the depth limit.
  std::string file() {
    std::string out;
    for (int n = pick(0, 8); n > 0; --n) {
      switch (pick(0, 9)) {
        case 0: out += "# a comment|" + name() + ":tc=" + name() + ":\n"; break;
        case 1: out += "\n"; break;
        case 2: out += chain(); break;
        default: {
          std::string e = entry();
          if (chance(20) && e.size() > 4) e.insert(pick(1, static_cast<int>(e.size()) - 1), "\\\n\t");
          if (chance(5)) e.insert(pick(0, static_cast<int>(e.size())), 1, '\0');
          out += e;
          out += chance(10) ? "\r\n" : "\n";
        }
      }
    }
    if (chance(10)) out += name() + ":am";  // no final line feed
    return out;
  }

  std::string chain() {
    const int len = pick(25, 36);
    const std::string base = "c" + std::to_string(pick(0, 2)) + "-";
    std::string out;
    for (int i = 0; i < len; ++i)
      out += base + std::to_string(i) + ":k" + std::to_string(i % 10) + "#1:tc=" + base +
             std::to_string(i + 1) + ":\n";
    out += base + std::to_string(len) + ":am:\n";
    pool.push_back(base + "0");
    pool.push_back(base + std::to_string(len - pick(1, 30) % len));
    pool.push_back(base + std::to_string(pick(0, len)));
    return out;
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

 private:
  std::mt19937 rng_;
};

void write_file(const std::string &path, const std::string &content) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
  ASSERT_EQ(fclose(f), 0);
}

std::string show(const std::string &s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

TEST(IndexDifferential, SameLookupsWithAndWithoutIndexes) {
  const unsigned long total = env_number("TERMCAP_INDEX_FILES", 5000);
  const unsigned long seed = env_number("TERMCAP_INDEX_SEED", 1);
  tt::TempDir dir("termcap-index-diff", tt::TempDir::Backing::memory);
  unsetenv("TERMCAP");
  setenv("COLUMNS", "80", 1);
  setenv("LINES", "24", 1);
  Capture capture;
  unsigned long files_made = 0, indexed = 0, lookups = 0, found = 0;
  for (unsigned long round = 0; files_made < total; ++round) {
    Generator g(static_cast<unsigned>(seed + round));
    g.new_pool();
    const int nfiles = g.pick(1, 4);
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    for (int i = 0; i < nfiles; ++i) contents.push_back(g.file());
    std::string termpath;
    std::vector<bool> with_index;
    for (int i = 0; i < nfiles; ++i) {
      paths.push_back(dir.path("f" + std::to_string(i)));
      write_file(paths[i], contents[i]);
      termpath += (i ? " " : "") + paths[i];
      with_index.push_back(g.chance(70));
      if (with_index[i]) {
        // As write_index writes it, without its wait for the clock: these
        // files are not changed while indexed.
        struct stat st{};
        ASSERT_EQ(stat(paths[i].c_str(), &st), 0);
        write_file(paths[i] + ".cdb", tcap::build_index(contents[i], tcap::index_identity(st)));
        ++indexed;
      }
    }
    if (g.chance(5)) termpath += " " + dir.path("absent");
    setenv("TERMPATH", termpath.c_str(), 1);
    files_made += static_cast<unsigned long>(nfiles);

    std::vector<std::string> names = g.pool;
    names.push_back("nosuch");
    names.push_back("a description 7");
    std::vector<Lookup> with;
    for (const std::string &n : names) with.push_back(capture.look(n));
    for (int i = 0; i < nfiles; ++i) {
      if (with_index[i]) {
        ASSERT_EQ(rename((paths[i] + ".cdb").c_str(), (paths[i] + ".off").c_str()), 0);
      }
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      const Lookup without = capture.look(names[k]);
      ++lookups;
      found += without.result == 1;
      if (with[k] == without) continue;
      std::string files;
      for (int i = 0; i < nfiles; ++i)
        files += "--- file " + std::to_string(i) + (with_index[i] ? " (indexed)" : "") + "\n" +
                 show(contents[i]) + "\n";
      FAIL() << "seed " << seed + round << ", name " << names[k] << "\n"
             << files << "with index:    " << with[k].result << " " << show(with[k].entry)
             << " err " << show(with[k].err) << "\nwithout index: " << without.result << " "
             << show(without.entry) << " err " << show(without.err);
    }
    for (int i = 0; i < nfiles; ++i) {
      unlink((paths[i] + ".off").c_str());
      unlink(paths[i].c_str());
    }
  }
  printf("%lu files (%lu indexed), %lu lookups (%lu found)\n", files_made, indexed, lookups, found);
}

}  // namespace
