// The database scan on random files (entry shapes, long names fields,
// continuations, comments, CR LF, NULs, lines around the 1023-character
// limit, lines of one backslash, entries continued to within a few
// characters of the limit, each shape landing on every offset of a
// 1024-byte block boundary), then on the fuzz corpus's database files.  The
// result, the entry, the bytes on standard error and the number of reads
// must be the ones that the tool's model of the format (tools/model/model.hpp)
// gives.
//
// The library is called in this process, through tgetent with TERMCAP
// "x:tc=NAME:" and TERMPATH naming the files, with descriptor 2 sent to a
// memory file.  TERMCAP_DIFF_FILES sets the number of random files (10,000
// by default) and TERMCAP_DIFF_SEED the first seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "model.hpp"
#include "support.hpp"
#include "termcap.h"

// --- Reads ------------------------------------------------------------------------
//
// Every read of the process passes through here, so that the reads made
// during one tgetent can be counted.

namespace {
bool counting_reads = false;
long reads_counted = 0;
long reads_not_of_a_block = 0;  // reads that asked for other than 1024 bytes
}  // namespace

extern "C" ssize_t read(int fd, void *buf, size_t n) {
  if (counting_reads) {
    ++reads_counted;
    if (n != 1024) ++reads_not_of_a_block;
  }
  return syscall(SYS_read, fd, buf, n);
}

namespace {

// --- One comparison ---------------------------------------------------------------

struct Outcome {
  int result = 0;
  std::string entry;
  std::string err;
  long reads = 0;
};

// One lookup as the library and the model see it.
struct Answers {
  Outcome library;
  Outcome model;

  // What differs, or "" (the reads only when `reads` is set).
  std::string differences(bool reads = true) const {
    std::string d;
    if (library.result != model.result || library.entry != model.entry) d += " result/entry";
    if (library.err != model.err) d += " stderr";
    if (reads && library.reads != model.reads) d += " reads";
    return d;
  }
};

// Readable bytes, cut after about `max` characters.
std::string shown(const std::string &s, size_t max = 400) {
  std::string out = tcap::readable(s.substr(0, max));
  if (s.size() > max) out += "...";
  return out;
}

std::string shown(const Outcome &o) {
  return std::to_string(o.result) + " '" + shown(o.entry) + "' err '" + shown(o.err) +
         "' reads " + std::to_string(o.reads);
}

// The model's result, entry, standard error and reads for "x:tc=NAME:"
// over the files: each file's entries gathered from its bytes, and a file
// that does not open passed over.
Outcome model_lookup(const std::vector<std::string> &files, const std::string &termcap) {
  std::vector<tcap::FileEntries> gathered;
  std::vector<tcap::File> list;
  gathered.reserve(files.size());
  for (const std::string &f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      list.push_back({false, nullptr});
      continue;
    }
    gathered.push_back(tcap::read_entries(std::string(std::istreambuf_iterator<char>(in), {})));
    list.push_back({true, &gathered.back()});
  }
  const tcap::Resolution r = tcap::resolve(list, termcap);
  return {r.result, r.text, r.diagnostics, r.block_reads};
}

// Runs the library and the model on the same files and name.
class Comparison {
 public:
  Comparison() {
    err_fd_ = memfd_create("termcap-diff-stderr", MFD_CLOEXEC);
    if (err_fd_ < 0) abort();
  }
  ~Comparison() { close(err_fd_); }

  // With `home`, the library searches the default list that HOME gives,
  // which `files` must be, instead of TERMPATH.
  Answers run(const std::vector<std::string> &files, const std::string &name,
              const std::string *home = nullptr) {
    std::string termpath;
    for (const std::string &f : files) termpath += (termpath.empty() ? "" : " ") + f;
    const std::string termcap = "x:tc=" + name + ":";
    if (home != nullptr) {
      unsetenv("TERMPATH");
      setenv("HOME", home->c_str(), 1);
    } else {
      setenv("TERMPATH", termpath.c_str(), 1);
    }
    setenv("TERMCAP", termcap.c_str(), 1);

    Answers a;
    Outcome &lib = a.library;
    char bp[1024];
    fflush(stderr);
    const int saved = dup(2);
    dup2(err_fd_, 2);
    reads_counted = 0;
    counting_reads = true;
    lib.result = tgetent(bp, "x");
    counting_reads = false;
    dup2(saved, 2);
    close(saved);
    lib.entry = bp;
    lib.reads = reads_counted;
    lib.err = take_err();

    a.model = model_lookup(files, termcap);
    return a;
  }

 private:
  std::string take_err() {
    std::string s;
    const off_t n = lseek(err_fd_, 0, SEEK_CUR);
    s.resize(static_cast<size_t>(n));
    if (n > 0 && pread(err_fd_, s.data(), s.size(), 0) != n) abort();
    if (ftruncate(err_fd_, 0) != 0 || lseek(err_fd_, 0, SEEK_SET) != 0) abort();
    return s;
  }

  int err_fd_ = -1;
};

void write_file(const std::string &path, const std::string &content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) abort();
}

// --- Random files -----------------------------------------------------------------

// How often the generator made the shapes that only a few files would hold
// by chance, and how many of them stand inside one block of the file, where
// a scan may pass over whole lines at once.
struct ShapeCount {
  long made = 0;
  long in_one_block = 0;
  void add(std::size_t from, std::size_t to) {  // the key line's bytes, line feed included
    ++made;
    if (from / 1024 == to / 1024) ++in_one_block;
  }
};
ShapeCount backslash_line_count;  // lines of one backslash
ShapeCount near_limit_count;      // continued entries whose last line ends at 1019 to 1027

// Names looked up and written into entries.  None holds ':' (it would end
// the tc= name).  The long ones are prefixes of one another, of 15 to 64
// characters, around the 63 that a tc= lookup carries.
const std::string long_name = "terminal-with-a-name-long-enough-to-fill-the-name-area-of-a-tc-l";
const std::vector<std::string> vocabulary = {
    "ansi", "vt", "vt100", "x", "a", "ab", "t", "c", "#c", " ansi", "ANSI console", "a|b", "", "\r",
    long_name.substr(0, 15), long_name.substr(0, 16), long_name.substr(0, 40),
    long_name.substr(0, 62), long_name.substr(0, 63), long_name.substr(0, 64),
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  const std::string &word() { return vocabulary[pick(static_cast<int>(vocabulary.size()))]; }

  // A name of the vocabulary, remembered as one that the file carries.
  std::string named() {
    placed_.push_back(word());
    return placed_.back();
  }

  // The name to look up: mostly one that the file carries somewhere, and
  // often a name that stands only after a cut.
  std::string wanted() {
    if (!markers_.empty() && chance(50)) return markers_[pick(static_cast<int>(markers_.size()))];
    if (!placed_.empty() && chance(70)) return placed_[pick(static_cast<int>(placed_.size()))];
    return word();
  }

  std::string line_end() {
    switch (pick(10)) {
      case 0: return "\r\n";
      case 1: return "\\\r\n";
      case 2: return "\\\n";
      case 3: return "\\\\\n";
      default: return "\n";
    }
  }

  // A description of 40 to 100 characters, as the names fields of real
  // entries end with: names after it stand past the field's first 64
  // bytes, and the first characters of names occur inside it.
  std::string description() {
    static constexpr char letters[] = "avtxcb1 -(),.";
    std::string s;
    for (int n = 40 + pick(61); n > 0; --n) s += letters[pick(sizeof letters - 1)];
    return s;
  }

  std::string names() {
    std::string s = named();
    for (int n = pick(3); n > 0; --n) s += "|" + named();
    if (chance(15)) {
      s += "|" + description();
      if (chance(50)) s += "|" + named();
    }
    return s;
  }

  std::string field() {
    switch (pick(12)) {
      case 0: return "tc=" + word();
      case 1: return "co#80";
      case 2: return "s=\\E[H\\\\";
      case 3: return std::string("n\0ul", 4);
      case 4: return "\t";
      case 5: return "cr=\r";
      case 6: return "";
      case 7: return "tc";
      default: return "am";
    }
  }

  // Bytes from an alphabet of the characters that matter to the scan; line
  // feeds only when `lines`.
  std::string garbage(int len, bool lines = true) {
    static constexpr char alphabet[] = "a|:\\\r#tc= \tx\n\n";
    std::string s;
    for (int i = 0; i < len; ++i) s += alphabet[pick(sizeof alphabet - (lines ? 1 : 3))];
    if (len > 0 && chance(10)) s[pick(len)] = '\0';
    return s;
  }

  std::string entry() {
    std::string s = names();
    for (int n = pick(6); n > 0; --n) {
      s += ":" + field();
      if (chance(25)) s += (chance(50) ? "\\\n\t" : "\\\r\n  ");
    }
    if (chance(40)) s += ":";
    if (chance(30)) s += ":tc=" + word() + ":";
    return s + line_end();
  }

  // A line of about the length limit: 1023, 1024 or 1025 characters, or
  // near them, or twice as long; a CR, backslash, '|' or ':' may stand at
  // the limit.
  std::string long_line() {
    static constexpr int lengths[] = {1021, 1022, 1023, 1024, 1025, 1026, 2046, 2047, 2048, 2049};
    int len = chance(80) ? lengths[pick(10)] : 900 + pick(1300);
    std::string s = chance(50) ? names() + ":" : garbage(8, false);
    while (static_cast<int>(s.size()) < len)
      s += chance(90) ? "f" + std::to_string(pick(100)) + ":" : garbage(4, false);
    s.resize(len);
    if (chance(30)) {
      static constexpr char at_limit[] = "\r\\|:";
      const int where = 1021 + pick(5);
      if (where < len) s[where] = at_limit[pick(4)];
    }
    if (chance(50)) {
      // A name of its own around the limit, so that where the rest of the
      // line starts shows in what is found.
      const std::string name = marker();
      const size_t at = static_cast<size_t>(1019 + pick(9));
      s.insert(at < s.size() ? at : 0, name + (chance(50) ? "|" : ":"));
    }
    return s + line_end();
  }

  // Lines of one backslash, mostly after a line that ends in two: the entry
  // keeps ending in a backslash, so an empty line after them continues it
  // too.  The line after them shows where the entry ended.  `at` is the
  // offset in the file where the text goes.
  std::string backslash_lines(std::size_t at) {
    std::string s = names() + ":" + field();
    switch (pick(5)) {
      case 0: s += "\\\n"; break;  // a single one: the backslash line is empty
      case 1: s += "\\\\\r\n"; break;
      case 2: s += "\n"; break;  // the backslash line starts an entry
      default: s += "\\\\\n"; break;
    }
    for (int n = 1 + pick(3); n > 0; --n) {
      const std::string line = chance(80) ? "\\\n" : "\\\r\n";
      backslash_line_count.add(at + s.size(), at + s.size() + line.size() - 1);
      s += line;
    }
    if (chance(60)) s += chance(80) ? "\n" : "\r\n";
    return s + marker() + ":am" + line_end();
  }

  // An entry continued over two or three lines, the last of which ends at
  // character 1019 to 1027 of the joined entry, mostly in a backslash: the
  // cut falls on it, after it or not at all, which shows in the names of
  // the next line.
  std::string near_limit(std::size_t at) {
    const int end = 1019 + pick(9);
    std::string body = chance(80) ? names() + ":" : garbage(8, false);
    while (static_cast<int>(body.size()) < end)
      body += chance(90) ? "f" + std::to_string(pick(100)) + ":" : garbage(4, false);
    body.resize(end);
    if (chance(70)) body[end - 1] = '\\';
    // Break it into lines at one or two places, each a backslash and a
    // line feed that drop out again.
    std::vector<int> breaks = {1 + pick(end - 1)};
    if (chance(50)) breaks.push_back(1 + pick(end - 1));
    if (breaks.size() == 2 && breaks[0] > breaks[1]) std::swap(breaks[0], breaks[1]);
    std::string s;
    int from = 0;
    for (const int b : breaks) {
      s += body.substr(from, b - from) + "\\\n";
      from = b;
    }
    const std::size_t last = s.size();
    s += body.substr(from) + "\n";
    near_limit_count.add(at + last, at + s.size() - 1);
    return s + marker() + ":am" + line_end();
  }

  // A HOME under `root` of about `edge` characters, the longest whose
  // .termcap fits the file list beside the system database: mostly within a
  // few characters of it, some far shorter or longer, some ending in '/'.
  std::string home(const std::string &root, std::size_t edge) {
    const std::size_t shortest = root.size() + 3;
    std::size_t len = chance(80) ? edge - 6 + static_cast<std::size_t>(pick(13))
                                 : shortest + static_cast<std::size_t>(pick(600));
    if (len < shortest) len = shortest;
    std::string h = root + "/" + tt::long_path(len - root.size() - 1);
    std::filesystem::create_directories(h);
    if (chance(20)) h += "/";
    return h;
  }

  std::string comment() { return "#" + garbage(pick(30)) + (chance(20) ? "\\\n" : "\n"); }

  std::string file() {
    std::string s;
    // A prefix of complete comment lines that moves everything after it
    // across the block boundaries, by any offset.
    int prefix = pick(1024) + (chance(30) ? 1024 : 0);
    while (prefix > 0) {
      const int line = prefix > 1000 ? 1000 : prefix;
      s += line == 1 ? "\n" : "#" + std::string(line - 2, 'c') + "\n";
      prefix -= line;
    }
    for (int n = 1 + pick(10); n > 0; --n) {
      switch (pick(14)) {
        case 0: case 1: s += long_line(); break;
        case 2: s += comment(); break;
        case 3: s += chance(50) ? "\n" : "\r\n"; break;
        case 4: s += garbage(1 + pick(60)); break;
        case 5: s += "ansi:a:\\\\\n\n:b:\n"; break;
        case 6: s += backslash_lines(s.size()); break;
        case 7: s += near_limit(s.size()); break;
        default: s += entry(); break;
      }
    }
    if (chance(20)) s += names() + ":last";  // no line feed
    return s;
  }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> placed_;
  std::vector<std::string> markers_;  // each in one place only, where an entry may start

  // A new name of its own, for a place whose being the start of an entry
  // shows what the scan did before it.
  std::string marker() {
    markers_.push_back("L" + std::to_string(markers_.size()));
    return markers_.back();
  }
};

std::uint64_t env_number(const char *name, std::uint64_t fallback) {
  const char *v = getenv(name);
  return v != nullptr && *v != '\0' ? std::stoull(v) : fallback;
}

class ScanDifferential : public testing::Test {
 protected:
  // Compares, and on a difference reports everything needed to replay it.
  bool same(const std::vector<std::string> &files, const std::string &name,
            const std::string &what, const std::string *home = nullptr) {
    const Answers a = cmp_.run(files, name, home);
    ++compared_;
    const std::string differences = a.differences(reads_compared_);
    if (differences.empty()) return true;
    std::string contents;
    for (const std::string &f : files) {
      std::ifstream in(f, std::ios::binary);
      contents += "\n  " + f + ": '" +
                  shown(std::string(std::istreambuf_iterator<char>(in), {}), 100000) + "'";
    }
    ADD_FAILURE() << what << ", name '" << shown(name) << "'" << contents
                  << "\n  differs in:" << differences << "\n  library:  " << shown(a.library)
                  << "\n  model:    " << shown(a.model);
    return false;
  }

  // Memory-backed where it can be: the files are rewritten for every case.
  const tt::TempDir temp_{"termcap-diff", tt::TempDir::Backing::memory};
  const std::string dir_ = temp_.root(), db_ = temp_.path("db"), db2_ = temp_.path("db2");
  Comparison cmp_;
  long compared_ = 0;
  bool reads_compared_ = true;
};

TEST_F(ScanDifferential, ReadsAreSeen) {
  write_file(db_, std::string(1500, '\n') + "ansi:am:\n");
  const Answers a = cmp_.run({db_}, "ansi");
  EXPECT_EQ(a.library.reads, 2) << "the reads of the library are not counted";
  EXPECT_EQ(a.differences(), "") << shown(a.library) << " / " << shown(a.model);
  EXPECT_EQ(a.model.entry, "x:am:");
  EXPECT_EQ(reads_not_of_a_block, 0);
}

TEST_F(ScanDifferential, RandomFiles) {
  const std::uint64_t count = env_number("TERMCAP_DIFF_FILES", 10000);
  const std::uint64_t seed = env_number("TERMCAP_DIFF_SEED", 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    Generator g(seed + i);
    const std::string text = g.file();
    write_file(db_, text);
    std::vector<std::string> files = {db_};
    if (g.chance(10)) {
      // A second file, or a name that does not open.
      if (g.chance(50)) write_file(db2_, g.file());
      files.push_back(g.chance(50) ? db2_ : dir_ + "/missing");
    }
    const std::string name = g.wanted();
    if (!same(files, name, "seed " + std::to_string(seed + i))) break;
  }
  EXPECT_EQ(reads_not_of_a_block, 0);
  printf("%ld random files compared\n", compared_);
  printf("%ld lines of one backslash (%ld inside one block), %ld entries continued to "
         "1019-1027 characters (%ld with the last line inside one block)\n",
         backslash_line_count.made, backslash_line_count.in_one_block, near_limit_count.made,
         near_limit_count.in_one_block);
}

// Long HOMEs: the per-user file is searched ahead of the system database
// (and the imported one) when they all fit the 511-character list, and left
// out when they do not, as the model says; the databases are always
// searched.
TEST_F(ScanDifferential, LongHomes) {
  const std::string system = tcap::library_database(reinterpret_cast<const void *>(&tgetent));
  ASSERT_FALSE(system.empty());
  // The imported terminfo database after it, when the build has one.
  const std::string imported =
      tcap::library_imported(reinterpret_cast<const void *>(&tgetent), system);
  // The build indexes the system database, and a lookup that its index
  // answers reads nothing of it, which the model does not know: then the
  // reads are not compared (the index's own tests hold it to the scan).
  if (struct stat st{}; stat((system + ".cdb").c_str(), &st) == 0 ||
                        (!imported.empty() && stat((imported + ".cdb").c_str(), &st) == 0)) {
    reads_compared_ = false;
    printf("%s.cdb is there: the reads are not compared\n", system.c_str());
  }
  const std::size_t edge = tcap::path_max - system.size() - 1 -
                           (imported.empty() ? 0 : imported.size() + 1) - std::strlen("/.termcap");
  const std::uint64_t count = env_number("TERMCAP_DIFF_FILES", 10000) / 20;
  const std::uint64_t seed = env_number("TERMCAP_DIFF_SEED", 1);
  long with_user = 0, without_user = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    Generator g(seed + i);
    const std::string home = g.home(dir_, edge);
    const std::string user = tcap::user_file(home.c_str(), false);
    write_file(user, g.file());
    std::vector<std::string> files;
    if (tcap::user_file_fits(user, system, imported)) files.push_back(user);
    (files.empty() ? without_user : with_user) += 1;
    files.push_back(system);
    if (!imported.empty()) files.push_back(imported);
    const std::string name = g.wanted();
    if (!same(files, name, "HOME of " + std::to_string(home.size()) + ", seed " +
                               std::to_string(seed + i), &home))
      break;
  }
  EXPECT_GT(with_user, 0);
  EXPECT_GT(without_user, 0);
  printf("%ld HOMEs whose .termcap is searched, %ld whose .termcap is left out\n", with_user,
         without_user);
}

// The database part of every input in the tgetent fuzz corpus, looked up
// under the input's own name and under every name of the vocabulary.
TEST_F(ScanDifferential, FuzzCorpus) {
  long inputs = 0;
  for (const auto &entry : std::filesystem::directory_iterator(TERMCAP_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data(std::istreambuf_iterator<char>(in), {});
    // One flags byte, then the name, TERMCAP, TERMPATH and HOME, each ended
    // by a NUL, then the database file.
    size_t at = data.empty() ? 0 : 1;
    std::string texts[4];
    for (std::string &t : texts) {
      const size_t nul = data.find('\0', at);
      t = data.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
      at = nul == std::string::npos ? data.size() : nul + 1;
    }
    write_file(db_, data.substr(at));
    ++inputs;
    std::vector<std::string> names = vocabulary;
    if (texts[0].find(':') == std::string::npos) names.push_back(texts[0]);
    for (const std::string &name : names)
      if (!same({db_}, name, entry.path().filename().string())) return;
  }
  EXPECT_GT(inputs, 0);
  printf("%ld corpus inputs, %ld lookups compared\n", inputs, compared_);
}

}  // namespace
