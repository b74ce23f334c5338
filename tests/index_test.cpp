// The index beside a database file: used while it matches its file, and
// ignored, with the file scanned as before, once the file is edited in any
// way, when it is malformed or hostile, or when it is not to be trusted.
// Also read and written by tinycdb's cdb tool, where that is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "index_writer.hpp"
#include "support.hpp"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void put64(std::string &out, unsigned long long v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
}

// The identity that an index records of the file at `path`.
std::string identity(const std::string &path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return tcap::index_identity(st);
}

// An index of `path` that tells of other contents: while the library uses
// it, lookups show those contents.  The clock is let pass before the caller
// changes the file, so that the change gets another time.
void lying_index(const std::string &path, const std::string &contents) {
  spill(path + ".cdb", tcap::build_index(contents, identity(path)));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

tt::Loaded look(const std::string &path, const char *name) {
  return tt::load(tt::path_env(path), name);
}

constexpr char original[] = "x|the terminal:co#1:tc=y:\ny:li#2:\n";
constexpr char lie[] = "x|the terminal:co#7:\n";

// Each way of changing the file: the next lookup shows the new contents.
TEST(Index, EveryEditMakesTheIndexStale) {
  struct Edit {
    const char *what;
    std::function<void(const tt::TempDir &, const std::string &)> apply;
    const char *entry;  // x afterwards, after the console size
  };
  const std::vector<Edit> edits = {
      {"in place, same size",
       [](const tt::TempDir &, const std::string &p) {
         const int fd = open(p.c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "3", 1, 18), 1);
         close(fd);
       },
       "co#3:li#2:"},
      {"replaced by rename",
       [](const tt::TempDir &d, const std::string &p) {
         ASSERT_EQ(rename(d.write("new", "x:co#4:\n").c_str(), p.c_str()), 0);
       },
       "co#4:"},
      {"appended",
       [](const tt::TempDir &, const std::string &p) {
         std::ofstream(p, std::ios::app) << "z:am:\n";
       },
       "co#1:li#2:"},
      {"touched",
       [](const tt::TempDir &, const std::string &p) {
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0);
       },
       "co#1:li#2:"},
      {"copied over",
       [](const tt::TempDir &, const std::string &p) { spill(p, "x|the terminal:co#5:\ny:li#2:\n"); },
       "co#5:"},
      {"copied over keeping the modification time",
       [](const tt::TempDir &, const std::string &p) {
         struct stat st{};
         ASSERT_EQ(stat(p.c_str(), &st), 0);
         spill(p, "x|the terminal:co#6:tc=y:\ny:li#2:\n");
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       },
       "co#6:li#2:"},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.what);
    tt::TempDir dir;
    const std::string path = dir.write("db", original);
    lying_index(path, lie);
    EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#7:");  // the index speaks
    e.apply(dir, path);
    const tt::Loaded after = look(path, "x");
    EXPECT_EQ(after.result, 1);
    EXPECT_EQ(after.entry, std::string("x:co#80:li#24:") + e.entry);
    EXPECT_EQ(look(path, "z").result, std::string(e.what) == "appended" ? 1 : 0);
  }
}

// The real writer, then an edit at once: the index made in the same tick
// as an earlier change must not outlive the next one.
TEST(Index, AnEditRightAfterIndexingShows) {
  for (int round = 0; round < 20; ++round) {
    tt::TempDir dir;
    const std::string path = dir.write("db", original);
    std::string error;
    ASSERT_TRUE(tcap::write_index(path, error)) << error;
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "9", 1, 18), 1);
    close(fd);
    ASSERT_EQ(look(path, "x").entry, "x:co#80:li#24:co#9:li#2:");
  }
}

// --- Hostile and foreign indexes -----------------------------------------------

unsigned u32(const std::string &s, std::size_t at) {
  unsigned v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}
void set32(std::string &s, std::size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}
unsigned cdb_hash(const std::string &key) {
  unsigned h = 5381;
  for (const char c : key) h = ((h << 5) + h) ^ static_cast<unsigned char>(c);
  return h;
}

// Where the index holds `key`: its table's slots and its record.
struct Place {
  std::size_t table = 0;
  unsigned count = 0;
  std::size_t slot = 0;
  std::size_t record = 0;
};
Place find(const std::string &cdb, const std::string &key) {
  const unsigned h = cdb_hash(key);
  Place p;
  p.table = u32(cdb, 8 * (h & 255));
  p.count = u32(cdb, 8 * (h & 255) + 4);
  for (unsigned i = 0; i < p.count; ++i) {
    const std::size_t s = p.table + 8 * (((h >> 8) + i) % p.count);
    const std::size_t r = u32(cdb, s + 4);
    if (u32(cdb, s) == h && cdb.compare(r + 8, key.size(), key) == 0) {
      p.slot = s;
      p.record = r;
      return p;
    }
  }
  ADD_FAILURE() << "no record of " << key;
  return p;
}

const std::string long_name = "d" + std::string(40, 'd');
const std::string database = "a|alpha:co#1:tc=b:\nb|beta:li#2:\nc|gamma:am:\n" + long_name +
                             ":xx=" + std::string(900, 'v') + ":\n";

TEST(Index, HostileIndexesAreIgnored) {
  struct Case {
    const char *what;
    std::function<void(std::string &)> spoil;
  };
  const std::vector<Case> cases = {
      {"empty", [](std::string &c) { c.clear(); }},
      {"the header cut", [](std::string &c) { c.resize(1000); }},
      {"the identity cut", [](std::string &c) { c.resize(2048 + 40); }},
      {"cut in the records", [](std::string &c) { c.resize(find(c, "b").record + 10); }},
      {"the tables cut", [](std::string &c) { c.resize(c.size() - 9); }},
      {"one byte short", [](std::string &c) { c.pop_back(); }},
      {"another file's identity", [](std::string &c) { c[2048 + 8 + 11 + 16] ^= 1; }},
      {"another version", [](std::string &c) { c[2048 + 8 + 11 + 7] = 2; }},
      {"a value length past the end",
       [](std::string &c) { set32(c, find(c, "a").record + 4, 0xfffffff0u); }},
      {"a value longer than an entry",
       [](std::string &c) { set32(c, find(c, "a").record + 4, 1026); }},
      {"a value running into the next record",
       [](std::string &c) {
         const Place p = find(c, "a");
         set32(c, p.record + 4, u32(c, p.record + 4) + 12);
       }},
      {"a table past the end", [](std::string &c) { set32(c, 8 * (cdb_hash("a") & 255), 0xfffffff0u); }},
      {"a table of 2^32-1 slots",
       [](std::string &c) { set32(c, 8 * (cdb_hash("a") & 255) + 4, 0xffffffffu); }},
      {"a table before the records",
       [](std::string &c) { set32(c, 8 * (cdb_hash("a") & 255), 16); }},
      {"a hash chain round the table, every slot another key",
       [](std::string &c) {
         const Place p = find(c, "a");
         for (unsigned i = 0; i < p.count; ++i) {
           set32(c, p.table + 8 * i, cdb_hash("a"));
           set32(c, p.table + 8 * i + 4, 2048);
         }
       }},
      {"a slot pointing past the end", [](std::string &c) { set32(c, find(c, "a").slot + 4, 0xfffffff0u); }},
      {"an entry with no ':'",
       [](std::string &c) {
         const std::size_t text = find(c, "c").record + 8 + 1 + 2;
         for (std::size_t i = text; i < text + 11; ++i)
           if (c[i] == ':') c[i] = '-';
       }},
      {"an entry holding a NUL", [](std::string &c) { c[find(c, "c").record + 8 + 1 + 2 + 1] = '\0'; }},
      {"an unknown kind", [](std::string &c) { c[find(c, "c").record + 8 + 1] = 'x'; }},
      {"a chain deeper than the limit", [](std::string &c) { c[find(c, "a").record + 8 + 1 + 1] = 40; }},
      {"another file's identity in the empty slots of a table",
       [](std::string &c) {
         const Place p = find(c, "a");
         for (unsigned i = 0; i < p.count; ++i)
           if (u32(c, p.table + 8 * i + 4) == 0) c[p.table + 8 * i] ^= 1;
       }},
      {"too few empty slots to hold the identity",
       [](std::string &c) {
         const Place p = find(c, "a");
         for (unsigned i = 0; i < p.count; ++i)
           if (u32(c, p.table + 8 * i + 4) == 0) set32(c, p.table + 8 * i + 4, 2048);
       }},
      {"a slot pointing into the tables",
       [](std::string &c) { set32(c, find(c, "a").slot + 4, static_cast<unsigned>(c.size() - 64)); }},
  };
  tt::TempDir dir;
  const std::string path = dir.write("db", database);
  std::string error;
  ASSERT_TRUE(tcap::write_index(path, error)) << error;
  const std::string good = slurp(path + ".cdb");
  const std::vector<std::string> names = {"a", "alpha", "b", "c", "gamma", "nosuch", long_name};
  std::vector<tt::Guarded> expected;
  ASSERT_EQ(rename((path + ".cdb").c_str(), (path + ".off").c_str()), 0);
  for (const std::string &n : names)
    expected.push_back(tt::load_guarded(tt::path_env(path), n.c_str()));
  // Each spoil on the index as written, read by the size of its tables, and
  // on the same index lengthened to a multiple of 2048 bytes, read through
  // its header as any cdb.
  for (const bool plain : {false, true}) {
    for (const Case &k : cases) {
      SCOPED_TRACE(std::string(k.what) + (plain ? ", read through the header" : ""));
      std::string bytes = good;
      if (plain) bytes.append((2048 - bytes.size() % 2048) % 2048, '\0');
      k.spoil(bytes);
      spill(path + ".cdb", bytes);
      int i = 0;
      for (const std::string &n : names) {
        const tt::Guarded got = tt::load_guarded(tt::path_env(path), n.c_str());
        EXPECT_EQ(got.result, expected[i].result) << n;
        EXPECT_EQ(got.entry(), expected[i].entry()) << n;
        EXPECT_EQ(got.err, expected[i].err) << n;
        EXPECT_TRUE(got.untouched_from(1024)) << n;
        ++i;
      }
    }
  }
}

// Indexes that are well formed and tell of other contents: believed only
// where the trust rule allows, else the file is scanned.
TEST(Index, TrustFollowsTheDataFile) {
  struct Case {
    const char *what;
    mode_t data_mode;
    mode_t index_mode;
    bool used;
  };
  const std::vector<Case> cases = {
      {"same modes", 0644, 0644, true},
      {"index writable by the group", 0644, 0664, false},
      {"index writable by all", 0644, 0666, false},
      {"both writable by the group", 0664, 0664, true},
      {"data file readable by its owner alone", 0600, 0600, true},  // the owner is this user
      {"data file not readable", 0200, 0600, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    tt::TempDir dir;
    const std::string path = dir.write("db", original);
    ASSERT_EQ(chmod(path.c_str(), k.data_mode), 0);
    lying_index(path, lie);
    ASSERT_EQ(chmod((path + ".cdb").c_str(), k.index_mode), 0);
    const tt::Loaded got = look(path, "x");
    if (k.used) {
      EXPECT_EQ(got.entry, "x:co#80:li#24:co#7:");
    } else {
      EXPECT_NE(got.entry, "x:co#80:li#24:co#7:");
    }
  }
}

// A foreign cdb beside the file (no magic, neither in an identity record
// nor in the tables' empty slots) and an index that is a folder are passed
// over.
TEST(Index, ForeignFilesAreIgnored) {
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  const std::string expect = look(path, "x").entry;
  std::string foreign = tcap::build_index(lie, identity(path));
  for (std::size_t at = 0; (at = foreign.find("tcap", at)) != std::string::npos;)
    foreign.replace(at, 4, "note");
  spill(path + ".cdb", foreign);
  EXPECT_EQ(look(path, "x").entry, expect);
  unlink((path + ".cdb").c_str());
  ASSERT_EQ(mkdir((path + ".cdb").c_str(), 0755), 0);
  EXPECT_EQ(look(path, "x").entry, expect);
}

// The tables of an index as tcap index writes it are found from its size,
// without the header; an index whose size tells of no such layout is read
// through its header.  Only with neither is the file scanned.
TEST(Index, TablesAreFoundFromTheSizeOrTheHeader) {
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  const std::string index = tcap::build_index(lie, identity(path));
  auto to_plain = [](std::string s) { return s.append((2048 - s.size() % 2048) % 2048, '\0'); };
  auto headless = [](std::string s) { return s.replace(0, 2048, std::string(2048, '\0')); };
  for (const std::string &bytes : {index, headless(index), to_plain(index)}) {
    spill(path + ".cdb", bytes);
    EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#7:");
    EXPECT_EQ(look(path, "y").result, 0);  // no record in a clean index: not in the file
  }
  spill(path + ".cdb", to_plain(headless(index)));
  EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#1:li#2:");
  EXPECT_EQ(look(path, "y").result, 1);
}

// --- tinycdb -------------------------------------------------------------------

std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool have_cdb() { return system("command -v cdb >/dev/null 2>&1") == 0; }

TEST(Index, TinycdbReadsOurIndex) {
  if (!have_cdb()) GTEST_SKIP() << "cdb (Debian package tinycdb) is not installed";
  tt::TempDir dir;
  const std::string path = dir.write("db", std::string(original) + "w:am:\n");
  std::string error;
  ASSERT_TRUE(tcap::write_index(path, error)) << error;
  EXPECT_EQ(run("cdb -q '" + path + ".cdb' x"), std::string("e\1x|the terminal:co#1:li#2:"));
  EXPECT_EQ(run("cdb -q '" + path + ".cdb' 'the terminal'"),
            std::string("e\1x|the terminal:co#1:li#2:"));
  EXPECT_EQ(run("cdb -q '" + path + ".cdb' w"), std::string("e\0w:am:", 7));
  // -s reads the whole file strictly: records up to the first table, each
  // table where the one before ends.  Six records: the identity, x, "the
  // terminal", y, w and the pad.
  EXPECT_NE(run("cdb -s '" + path + ".cdb' 2>&1").find("number of records: 6\n"), std::string::npos);
  const std::string dump = run("cdb -d '" + path + ".cdb'");
  EXPECT_EQ(dump.rfind("+11,72::tcap-index->tcapidx\1", 0), 0u);
  EXPECT_NE(dump.find("+1,27:x->e\1x|the terminal:co#1:li#2:\n"), std::string::npos);
  EXPECT_NE(dump.find(std::string("+1,7:w->e\0w:am:\n", 16)), std::string::npos);
}

TEST(Index, OurReaderReadsTinycdbsCdb) {
  if (!have_cdb()) GTEST_SKIP() << "cdb (Debian package tinycdb) is not installed";
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  std::string id = "tcapidx";
  id += '\1';
  id += identity(path);
  put64(id, 1);  // clean
  const std::string value = std::string("e\0", 2) + "x|made by cdb:co#9:";
  const std::string input = "+11," + std::to_string(id.size()) + "::tcap-index->" + id + "\n" +
                            "+1," + std::to_string(value.size()) + ":x->" + value + "\n\n";
  spill(dir.path("input"), input);
  ASSERT_EQ(system(("cdb -c '" + path + ".cdb' < '" + dir.path("input") + "'").c_str()), 0);
  EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#9:");
  EXPECT_EQ(look(path, "y").result, 0);  // clean, and no record: not in the file
}

}  // namespace
