// The index beside a database file: used while it matches its file, and
// ignored, with the file scanned as before, once the file is edited in any
// way, when it is malformed or hostile, or when it is not to be trusted.
// Indexes that lie (records that disagree with their file) show every wrong
// "believe" as well as every wrong "refuse".  Also read and written by
// tinycdb's cdb tool, where that is installed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "index_writer.hpp"
#include "src/index_format.hpp"
#include "support.hpp"
#include "termcap.h"

namespace {

namespace fmt = index_format;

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

unsigned u32(const std::string &s, std::size_t at) { return fmt::u32(s.data() + at); }
void set32(std::string &s, std::size_t at, unsigned v) { fmt::store32(s.data() + at, v); }
unsigned cdb_hash(const std::string &key) { return fmt::hash(key.data(), key.size()); }
std::size_t header_slot(const std::string &key) {
  return fmt::slot_size * fmt::table_of(cdb_hash(key));
}

// Where the identity value lies in an index's identity record.
constexpr std::size_t identity_value_at =
    fmt::identity_at + fmt::record_head + fmt::identity_key_len;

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
  p.table = u32(cdb, header_slot(key));
  p.count = u32(cdb, header_slot(key) + 4);
  for (unsigned i = 0; i < p.count; ++i) {
    const std::size_t s = p.table + fmt::slot_size * ((fmt::first_slot(h, p.count) + i) % p.count);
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
      {"the identity cut", [](std::string &c) { c.resize(fmt::identity_at + 40); }},
      {"cut in the records", [](std::string &c) { c.resize(find(c, "b").record + 10); }},
      {"the tables cut", [](std::string &c) { c.resize(c.size() - 9); }},
      {"one byte short", [](std::string &c) { c.pop_back(); }},
      {"another file's identity",
       [](std::string &c) { c[identity_value_at + fmt::field_at(fmt::id_size)] ^= 1; }},
      {"another version", [](std::string &c) { c[identity_value_at + fmt::version_at] = 2; }},
      {"a value length past the end",
       [](std::string &c) { set32(c, find(c, "a").record + 4, 0xfffffff0u); }},
      {"a value longer than an entry",
       [](std::string &c) { set32(c, find(c, "a").record + 4, 1026); }},
      {"a value running into the next record",
       [](std::string &c) {
         const Place p = find(c, "a");
         set32(c, p.record + 4, u32(c, p.record + 4) + 12);
       }},
      {"a table past the end", [](std::string &c) { set32(c, header_slot("a"), 0xfffffff0u); }},
      {"a table of 2^32-1 slots",
       [](std::string &c) { set32(c, header_slot("a") + 4, 0xffffffffu); }},
      {"a table before the records", [](std::string &c) { set32(c, header_slot("a"), 16); }},
      {"a hash chain round the table, every slot another key",
       [](std::string &c) {
         const Place p = find(c, "a");
         for (unsigned i = 0; i < p.count; ++i) {
           set32(c, p.table + 8 * i, cdb_hash("a"));
           set32(c, p.table + 8 * i + 4, fmt::identity_at);
         }
       }},
      {"a slot pointing past the end",
       [](std::string &c) { set32(c, find(c, "a").slot + 4, 0xfffffff0u); }},
      {"an entry with no ':'",
       [](std::string &c) {
         const std::size_t text = find(c, "c").record + 8 + 1 + 2;
         for (std::size_t i = text; i < text + 11; ++i)
           if (c[i] == ':') c[i] = '-';
       }},
      {"an entry holding a NUL",
       [](std::string &c) { c[find(c, "c").record + 8 + 1 + 2 + 1] = '\0'; }},
      {"an unknown kind", [](std::string &c) { c[find(c, "c").record + 8 + 1] = 'x'; }},
      {"a chain deeper than the limit",
       [](std::string &c) { c[find(c, "a").record + 8 + 1 + 1] = 40; }},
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
           if (u32(c, p.table + 8 * i + 4) == 0) set32(c, p.table + 8 * i + 4, fmt::identity_at);
       }},
      {"a slot pointing at the start of its own table",
       [](std::string &c) {
         const Place p = find(c, "a");
         set32(c, p.slot + 4, static_cast<unsigned>(p.table));
       }},
      {"a slot pointing into the tables",
       [](std::string &c) {
         set32(c, find(c, "a").slot + 4, static_cast<unsigned>(c.size() - 64));
       }},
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
      if (plain)
        bytes.append((fmt::header_size - bytes.size() % fmt::header_size) % fmt::header_size, '\0');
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
  constexpr std::size_t header = fmt::header_size;
  auto to_plain = [](std::string s) {
    return s.append((header - s.size() % header) % header, '\0');
  };
  auto headless = [](std::string s) { return s.replace(0, header, std::string(header, '\0')); };
  for (const std::string &bytes : {index, headless(index), to_plain(index)}) {
    spill(path + ".cdb", bytes);
    EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#7:");
    EXPECT_EQ(look(path, "y").result, 0);  // no record in a clean index: not in the file
  }
  spill(path + ".cdb", to_plain(headless(index)));
  EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#1:li#2:");
  EXPECT_EQ(look(path, "y").result, 1);
}

// --- Lying indexes --------------------------------------------------------------
//
// Well-formed indexes whose records tell of other contents than their file
// holds: a lookup shows the lie when the reader believes the index and the
// truth when it scans the file, so that a reader that believes what it must
// not, or refuses what it must take, gives the other answer.

constexpr char truth_x[] = "x:co#80:li#24:co#1:li#2:";
constexpr char lie_x[] = "x:co#80:li#24:co#7:";

// The identity value that a clean index of `path` records.
std::string identity_value(const std::string &path) {
  std::string v(fmt::magic, fmt::magic_len);
  v += identity(path);
  put64(v, fmt::flag_clean);
  return v;
}

using Records = std::vector<std::pair<std::string, std::string>>;

// A cdb as another writer may make one: the records in the order given,
// then every table, each of slots(n) slots for its n keys.
std::string plain_cdb(const Records &records, const std::function<unsigned(unsigned)> &slots) {
  std::string out(fmt::header_size, '\0');
  std::vector<std::pair<unsigned, unsigned>> tables[fmt::tables];  // hash, position
  auto put = [&out](unsigned a, unsigned b) {
    char bytes[8];
    fmt::store32(bytes, a);
    fmt::store32(bytes + 4, b);
    out.append(bytes, 8);
  };
  for (const auto &[key, value] : records) {
    tables[fmt::table_of(cdb_hash(key))].emplace_back(cdb_hash(key), out.size());
    put(static_cast<unsigned>(key.size()), static_cast<unsigned>(value.size()));
    out += key + value;
  }
  for (unsigned t = 0; t < fmt::tables; ++t) {
    const unsigned count = slots(static_cast<unsigned>(tables[t].size()));
    set32(out, fmt::slot_size * t, static_cast<unsigned>(out.size()));
    set32(out, fmt::slot_size * t + 4, count);
    std::vector<std::pair<unsigned, unsigned>> placed(count);
    for (const auto &[hash, pos] : tables[t]) {
      unsigned i = (hash >> 8) % count;  // as the cdb format has it, any count
      while (placed[i].second != 0) i = (i + 1) % count;
      placed[i] = {hash, pos};
    }
    for (const auto &[hash, pos] : placed) put(hash, pos);
  }
  return out;
}

// Every part of the file's identity is held against the file: an index
// that differs in one part alone is stale.
TEST(LyingIndex, EveryPartOfTheIdentityIsChecked) {
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  spill(path + ".cdb", tcap::build_index(lie, identity(path)));
  ASSERT_EQ(look(path, "x").entry, lie_x);
  const char *parts[] = {
      "device",     "inode", "size", "modification seconds", "nanoseconds", "status change seconds",
      "nanoseconds"};
  static_assert(std::size(parts) == fmt::id_fields);
  for (int f = 0; f < fmt::id_fields; ++f) {
    SCOPED_TRACE(parts[f]);
    std::string id = identity(path);
    id[8 * f] ^= 1;
    spill(path + ".cdb", tcap::build_index(lie, id));
    EXPECT_EQ(look(path, "x").entry, truth_x);
  }
}

// The record of a name: believed as an entry of kind 'e' whose chain keeps
// the lookup within the depth limit (the lookup of x is the second level),
// else left to the scan.
TEST(LyingIndex, ARecordIsBelievedOnlyAsAnEntryWithinTheDepthLimit) {
  struct Case {
    const char *what;
    std::function<void(std::string &, std::size_t value)> patch;
    const char *entry;
  };
  const std::vector<Case> cases = {
      {"as written", [](std::string &, std::size_t) {}, lie_x},
      {"a record of an unknown kind", [](std::string &c, std::size_t v) { c[v] = 'x'; }, truth_x},
      {"a chain that reaches exactly 32 levels",
       [](std::string &c, std::size_t v) { c[v + 1] = 31; }, lie_x},
      {"a chain one level deeper", [](std::string &c, std::size_t v) { c[v + 1] = 32; }, truth_x},
  };
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  // The scan of x looks y up in the index again: y is told as it is.
  const std::string index = tcap::build_index(std::string(lie) + "y:li#2:\n", identity(path));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string bytes = index;
    k.patch(bytes, find(bytes, "x").record + fmt::record_head + 1);
    spill(path + ".cdb", bytes);
    EXPECT_EQ(look(path, "x").entry, k.entry);
  }
}

// A name whose first slot is its table's last, and taken: its record is in
// the table's first slots.
TEST(LyingIndex, AProbeWrapsRoundTheEndOfItsTable) {
  tt::TempDir dir;
  const std::string path = dir.write("db", "t2777:am:\nt3600:bw:\n");
  spill(path + ".cdb", tcap::build_index("t2777:co#1:\nt3600:co#2:\n", identity(path)));
  const Place p = find(slurp(path + ".cdb"), "t3600");
  ASSERT_LT(p.slot - p.table, fmt::slot_size * fmt::first_slot(cdb_hash("t3600"), p.count));
  EXPECT_EQ(look(path, "t3600").entry, "t3600:co#80:li#24:co#2:");
  EXPECT_EQ(look(path, "t2777").entry, "t2777:co#80:li#24:co#1:");
}

// Tables of 128 slots, the largest of the fixed layout, are found from the
// index's size alone (here with the header wiped, which would send the
// reader to a scan).
TEST(LyingIndex, TablesOf128SlotsAreFoundFromTheSize) {
  std::string file = original, told = lie;
  for (int i = 0, n = 0; n < 40; ++i) {
    const std::string name = "n" + std::to_string(i);
    if (fmt::table_of(cdb_hash(name)) != fmt::table_of(cdb_hash("x"))) continue;
    file += name + ":am:\n";
    told += name + ":am:\n";
    ++n;
  }
  tt::TempDir dir;
  const std::string path = dir.write("db", file);
  std::string index = tcap::build_index(told, identity(path));
  ASSERT_EQ(fmt::fixed_tables(index.size()).slots, 128u);
  index.replace(0, fmt::header_size, std::string(fmt::header_size, '\0'));
  spill(path + ".cdb", index);
  EXPECT_EQ(look(path, "x").entry, lie_x);
}

// An index whose size tells of the fixed layout but whose tables carry no
// magic in their empty slots is read through its header.
TEST(LyingIndex, TheFixedLayoutNeedsTheMagicInTheEmptySlots) {
  tt::TempDir dir;
  const std::string path = dir.write("db", original);
  std::string index = tcap::build_index(lie, identity(path));
  index.append((fmt::header_size - index.size() % fmt::header_size) % fmt::header_size, '\0');
  index.append(32 * fmt::header_size + 5, '\0');  // 32-slot tables of nothing but zeros
  ASSERT_EQ(fmt::fixed_tables(index.size()).slots, 32u);
  spill(path + ".cdb", index);
  EXPECT_EQ(look(path, "x").entry, lie_x);
}

// Cdbs of other writers: a record may end right where the tables begin,
// tables may begin right after the identity record, and a name's first
// slot is its hash modulo the slot count, which need not be a power of two.
TEST(LyingIndex, CdbsOfOtherWritersAreReadToTheirBounds) {
  tt::TempDir dir;
  // A name whose first slot of six differs from the one a mask would give,
  // and whose table comes before the identity's: the tables of no keys
  // take no room, so its table begins right where the records end.
  std::string name = "x";
  for (int i = 0; (cdb_hash(name) >> 8) % 6 == ((cdb_hash(name) >> 8) & 5) ||
                  fmt::table_of(cdb_hash(name)) >= fmt::table_of(cdb_hash(fmt::identity_key));
       ++i)
    name = "m" + std::to_string(i);
  const std::string path = dir.write("db", name + "|the terminal:co#1:\n");
  const std::string id = identity_value(path);
  const std::string told = std::string("e\0", 2) + name + "|the terminal:co#7:";
  const std::string lie_entry = name + ":co#80:li#24:co#7:";
  auto twice = [](unsigned n) { return 2 * n; };
  auto six = [](unsigned) { return 6u; };
  spill(path + ".cdb", plain_cdb({{fmt::identity_key, id}, {name, told}}, twice));
  EXPECT_EQ(look(path, name.c_str()).entry, lie_entry) << "the last record, up to the tables";
  spill(path + ".cdb", plain_cdb({{fmt::identity_key, id}, {name, told}}, six));
  EXPECT_EQ(look(path, name.c_str()).entry, lie_entry) << "tables of six slots";
  spill(path + ".cdb", plain_cdb({{fmt::identity_key, id}}, twice));
  EXPECT_EQ(look(path, name.c_str()).result, 0) << "no names: the tables follow the identity";
}

// Each file of the list is asked for its index, also after a file without
// one.
TEST(LyingIndex, EachFileOfTheListIsAskedForItsIndex) {
  tt::TempDir dir;
  const std::string first = dir.write("first", "other:am:\n");
  const std::string second = dir.write("second", original);
  spill(second + ".cdb", tcap::build_index(lie, identity(second)));
  EXPECT_EQ(tt::load(tt::path_env(first + " " + second), "x").entry, lie_x);
}

// The installed database stands in for the one beside the library only in
// the list that named that one: a later call's list, whose first name is
// at the same place, never finds a stand-in.  The installed database is put
// in place in a mount namespace of the child's own.
TEST(LyingIndex, AStandInIsForTheListThatNamedIt) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: cannot mount the installed database";
  if (std::string(TERMCAP_TEST_DATABASE_FROM_LIBDIR).empty())
    GTEST_SKIP() << "the build fixes the system database: no database beside the library";
  tt::TempDir dir;
  tt::Env env;  // no TERMCAP, TERMPATH or HOME: the system database alone
  const tt::Outcome o = tt::isolated(env, [&dir] {
    namespace fs = std::filesystem;
    const fs::path installed = TERMCAP_TEST_DATABASE_INSTALLED;
    fs::path above = installed.parent_path();
    while (!fs::exists(above)) above = above.parent_path();
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", above.c_str(), "tmpfs", 0, nullptr) != 0)
      return std::string("no mount namespace");
    fs::create_directories(installed.parent_path());
    spill(installed, "installed:am:\n");
    char bp[1024];
    tgetent(bp, "vt100");  // the list names the database beside the library
    setenv("TERMPATH", dir.path("none").c_str(), 1);
    return std::to_string(tgetent(bp, "installed"));
  });
  if (o.out == "no mount namespace") GTEST_SKIP() << o.out;
  EXPECT_EQ(o.out, "0");
  EXPECT_EQ(o.err, "");
}

// --- Other users' indexes (as root) --------------------------------------------

constexpr uid_t nobody = 65534;
constexpr gid_t spare_group = 65534;

// Whose an index may be, and who may write it, against each mode of the
// file: believed only when its owner is the file's or root, and nobody may
// write it who may not write the file.
TEST(LyingIndex, TrustFollowsOwnersAndGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: cannot give files to other users";
  struct Index {
    const char *what;
    uid_t data_owner;
    uid_t owner;
    bool spare_group;  // the index's group is not the file's
    mode_t added;      // write bits the index has beyond the file's
  };
  const Index indexes[] = {
      {"another user's", 0, nobody, false, 0},
      {"root's, of another user's file", nobody, 0, false, 0},
      {"the file owner's", nobody, nobody, false, 0},
      {"group-writable, the file's group", 0, 0, false, 020},
      {"group-writable, another group", 0, 0, true, 020},
      {"writable by others", 0, 0, false, 002},
  };
  const mode_t data_modes[] = {0644, 0664, 0646, 0666};
  // Believed, by index (rows) and data-file mode (columns).
  const bool believed[][4] = {
      {false, false, false, false}, {true, true, true, true},     {true, true, true, true},
      {false, true, false, true},   {false, false, false, false}, {false, false, true, true},
  };
  for (std::size_t i = 0; i < std::size(indexes); ++i) {
    for (std::size_t m = 0; m < std::size(data_modes); ++m) {
      const Index &k = indexes[i];
      SCOPED_TRACE(std::string(k.what) + ", file mode " + std::to_string(data_modes[m]));
      tt::TempDir dir;
      const std::string path = dir.write("db", original);
      ASSERT_EQ(chown(path.c_str(), k.data_owner, 0), 0);
      ASSERT_EQ(chmod(path.c_str(), data_modes[m]), 0);
      spill(path + ".cdb", tcap::build_index(lie, identity(path)));
      ASSERT_EQ(chown((path + ".cdb").c_str(), k.owner, k.spare_group ? spare_group : 0), 0);
      ASSERT_EQ(chmod((path + ".cdb").c_str(), data_modes[m] | k.added), 0);
      EXPECT_EQ(look(path, "x").entry, believed[i][m] ? lie_x : truth_x);
    }
  }
}

// What a command wrote, run as `uid` with exactly `env`.
struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run_as(uid_t uid, const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  tt::TempDir io;
  const std::string out = io.path("out"), err = io.path("err");
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(125);
    if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    std::vector<char *> a, e;
    for (const std::string &x : argv) a.push_back(const_cast<char *>(x.c_str()));
    for (const std::string &x : env) e.push_back(const_cast<char *>(x.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
}

// In a folder that anyone may write, another user indexes root's database
// and rewrites the index: root's lookups read the file, and check and show
// name the index that they pass over and its owner.
TEST(LyingIndex, AnotherUsersIndexOfRootsFileIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: cannot act as another user";
  tt::TempDir dir;
  ASSERT_EQ(chmod(dir.root().c_str(), 0755), 0);
  const std::string shared = dir.path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string db = shared + "/termcap.dat";
  spill(db, slurp(TERMCAP_TEST_SYSTEM_DATABASE));
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);
  const std::vector<std::string> env = {"TERMPATH=" + db, "HOME=/nonexistent"};
  const Ran indexed = run_as(nobody, {TCAP_COMMAND, "index", db}, env);
  ASSERT_EQ(indexed.status, 0) << indexed.err;
  struct stat st {};
  ASSERT_EQ(stat((db + ".cdb").c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, nobody);
  std::string index = slurp(db + ".cdb");
  const std::string clear = "cl=\\E[H\\E[J";
  const std::size_t at = index.find(clear);
  ASSERT_NE(at, std::string::npos);
  for (std::size_t i = at; (i = index.find(clear, i)) != std::string::npos;)
    index.replace(i, clear.size(), "cl=PWNED!!!");
  const int fd = open((db + ".cdb").c_str(), O_WRONLY);  // in place: the owner stays
  ASSERT_EQ(pwrite(fd, index.data(), index.size(), 0), static_cast<ssize_t>(index.size()));
  close(fd);

  const Ran cleared = run_as(0, {TCAP_COMMAND, "-T", "vt100", "clear"}, env);
  EXPECT_EQ(cleared.out, "\033[H\033[J");
  EXPECT_EQ(cleared.err, "");
  const std::string reason = "untrusted index: owned by nobody; the file is root's";
  const Ran checked = run_as(0, {TCAP_COMMAND, "check", db}, env);
  EXPECT_EQ(checked.err, "tcap: warning: " + db + ".cdb: " + reason + "; lookups scan " + db +
                             " (tcap index " + db + " renews it)\n");
  const Ran shown = run_as(0, {TCAP_COMMAND, "show", "-T", "vt100"}, env);
  EXPECT_NE(shown.out.find(" (" + db + ".cdb passed over: " + reason + ")\n"), std::string::npos)
      << shown.out;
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
  const std::string id = identity_value(path);
  const std::string value = std::string("e\0", 2) + "x|made by cdb:co#9:";
  const std::string input = "+11," + std::to_string(id.size()) + "::tcap-index->" + id + "\n" +
                            "+1," + std::to_string(value.size()) + ":x->" + value + "\n\n";
  spill(dir.path("input"), input);
  ASSERT_EQ(system(("cdb -c '" + path + ".cdb' < '" + dir.path("input") + "'").c_str()), 0);
  EXPECT_EQ(look(path, "x").entry, "x:co#80:li#24:co#9:");
  EXPECT_EQ(look(path, "y").result, 0);  // clean, and no record: not in the file
}

}  // namespace
