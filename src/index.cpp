// The index beside a database file (format in index.hpp): checked against
// the file's identity and its trust, then read with a few positioned reads
// into the caller's entry buffer.  Anything unexpected in it makes the
// caller scan the file instead.
#include "index.hpp"

#include <string.h>

#include "internal.hpp"
#include "platform.hpp"

namespace internal {
namespace {

using platform::FileStatus;
using platform::ReadPart;

constexpr int header_size = 2048;
constexpr int key_max = 63;  // the longest name a lookup carries
constexpr int max_depth = 32;
constexpr int path_room = 512 + 4;  // a file of the list, and ".cdb"

constexpr char identity_key[] = ":tcap-index";
constexpr int identity_key_len = sizeof identity_key - 1;
constexpr char magic[] = "tcapidx\1";
constexpr int identity_value_len = 8 + 7 * 8 + 8;
constexpr int identity_record = 8 + identity_key_len + identity_value_len;

constexpr int slots_per_read = 8;
constexpr unsigned max_log_slots = 7;  // the fixed layout's tables: at most 128 slots
constexpr unsigned max_probes = 256;   // a longer run is left to the scan
constexpr int max_records = 8;         // keys read that are not the name

unsigned u32(const char *p) noexcept {
  const auto *b = reinterpret_cast<const unsigned char *>(p);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
}

unsigned long long u64(const char *p) noexcept {
  return u32(p) | static_cast<unsigned long long>(u32(p + 4)) << 32;
}

unsigned cdb_hash(const char *s, int n) noexcept {
  unsigned h = 5381;
  for (int i = 0; i < n; ++i) h = ((h << 5) + h) ^ static_cast<unsigned char>(s[i]);
  return h;
}

// Whether an identity value (the magic, FILE's identity, the flags)
// describes the data file; *clean gets its flag.
bool describes(const char *v, const FileStatus &data, bool *clean) noexcept {
  if (memcmp(v, magic, 8) != 0) return false;
  const unsigned long long id[7] = {
      data.device,
      data.inode,
      data.size,
      static_cast<unsigned long long>(data.modified),
      static_cast<unsigned long long>(data.modified_ns),
      static_cast<unsigned long long>(data.changed),
      static_cast<unsigned long long>(data.changed_ns)};
  for (int i = 0; i < 7; ++i)
    if (u64(v + 8 + 8 * i) != id[i]) return false;
  *clean = (u64(v + 64) & 1) != 0;
  return true;
}

// Whether the identity record (lengths, key, value) describes the data file.
bool record_describes(const char *rec, const FileStatus &data, bool *clean) noexcept {
  if (u32(rec) != identity_key_len || u32(rec + 4) != identity_value_len) return false;
  if (memcmp(rec + 8, identity_key, identity_key_len) != 0) return false;
  return describes(rec + 8 + identity_key_len, data, clean);
}

// An index is believed no more than its data file: one that lets others
// write what the data file does not is ignored, and a privileged process
// takes only an index of the data file's owner that nobody else may write.
bool trusted(const FileStatus &index, const FileStatus &data) noexcept {
  constexpr unsigned others_write = 022;
  if (!index.regular || (index.mode & ~data.mode & others_write) != 0) return false;
  if (platform::privileged() && (index.owner != data.owner || (index.mode & others_write) != 0))
    return false;
  return true;
}

enum class Record { other_key, scan, found };

// Reads the record at `pos` in one read: its lengths and key into `head`,
// the rest of its value into buf; when the key is the name, moves the entry
// to the start of buf.
Record read_record(int fd, unsigned pos, const char *name, int len, char *buf,
                   int depth) noexcept {
  constexpr int head_size = 8 + key_max + 1;
  char head[head_size];
  const ReadPart parts[] = {{head, head_size}, {buf, entry_size}};
  const long got = platform::read_at(fd, pos, parts, 2);
  if (got < 8 + len) return Record::scan;
  if (u32(head) != static_cast<unsigned>(len) || memcmp(head + 8, name, len) != 0)
    return Record::other_key;
  const unsigned long long value_len = u32(head + 4);
  if (value_len < 2 || value_len - 2 > entry_size - 1 ||
      static_cast<unsigned long long>(got) < 8 + len + value_len)
    return Record::scan;
  // The value's first bytes are in head after the key, the rest in buf.
  const char *value = head + 8 + len;
  const int in_head = head_size - 8 - len;  // at least 1
  const int nested = static_cast<unsigned char>(in_head >= 2 ? value[1] : buf[0]);
  if (value[0] != 'e' || depth + nested > max_depth) return Record::scan;
  const int text_len = static_cast<int>(value_len) - 2;
  if (in_head >= 2) {
    const int a = in_head - 2 < text_len ? in_head - 2 : text_len;
    memmove(buf + a, buf, text_len - a);
    memcpy(buf, value + 2, a);
  } else {
    memmove(buf, buf + 1, text_len);
  }
  buf[text_len] = '\0';
  // The caller expands behind the entry's first ':'.
  if (memchr(buf, '\0', text_len) != nullptr || memchr(buf, ':', text_len) == nullptr)
    return Record::scan;
  return Record::found;
}

// A name's hash and its probe of a table: the slots from its first on,
// until an empty slot or the name's record.
struct Probe {
  const char *name;
  int len;
  unsigned hash;
  int records = 0;  // records read that were another key's
  unsigned long long records_end = 0;  // where the tables begin
};

enum class Run { found, scan, none, more };

// Probes k slots held at `slots` for the name: found (the entry in buf),
// scan, none (an empty slot: the name has no record) or more (no answer in
// these slots).
Run probe_slots(int fd, const char *slots, unsigned k, Probe &p, char *buf, int depth) noexcept {
  for (unsigned i = 0; i < k; ++i) {
    const unsigned record = u32(slots + 8 * i + 4);
    if (record == 0) return Run::none;
    if (u32(slots + 8 * i) != p.hash) continue;
    if (++p.records > max_records) return Run::scan;
    if (record < header_size + identity_record || record >= p.records_end) return Run::scan;
    switch (read_record(fd, record, p.name, p.len, buf, depth)) {
      case Record::found: return Run::found;
      case Record::scan: return Run::scan;
      case Record::other_key: break;
    }
  }
  return Run::more;
}

IndexAnswer answer_of(Run run, bool clean) noexcept {
  switch (run) {
    case Run::found: return IndexAnswer::found;
    case Run::none: return clean ? IndexAnswer::absent : IndexAnswer::scan;
    default: return IndexAnswer::scan;
  }
}

// Where the layout that tcap index writes puts the tables.  Every table has
// the same slot count C, a power of two from 2 to 2^max_log_slots, the
// tables end the file, and the records before them end at an offset whose
// remainder by 2048 is log2 C.  So the index's size alone gives C and the
// place of each table, and one read brings a name's whole table, with the
// identity that vouches for it spread over the hash fields of its first
// empty slots, which cdb readers never look at.  slots is 0 for a size
// that no such layout has; a cdb of another layout may still have such a
// size, and then shows no identity in its empty slots.
struct Tables {
  unsigned long long at = 0;  // table 0
  unsigned slots = 0;
};

Tables fixed_tables(unsigned long long size) noexcept {
  const unsigned log = static_cast<unsigned>(size % header_size);
  Tables t;
  if (log < 1 || log > max_log_slots) return t;
  const unsigned slots = 1u << log;
  if (size < header_size + identity_record + 256ull * 8 * slots) return t;
  t.at = size - 256ull * 8 * slots;
  t.slots = slots;
  return t;
}

// Gathers the identity value from the hash fields of a table's empty
// slots: false when it has too few.
bool carried_identity(const char *slots, unsigned n, char *value) noexcept {
  int got = 0;
  for (unsigned i = 0; i < n && got < identity_value_len; ++i) {
    if (u32(slots + 8 * i + 4) != 0) continue;
    memcpy(value + got, slots + 8 * i, 4);
    got += 4;
  }
  return got == identity_value_len;
}

// Looks the name up in the index open on fd.
[[gnu::noinline]] IndexAnswer look_up(int fd, const FileStatus &data, const FileStatus &index,
                                      const char *name, char *buf, int depth) noexcept {
  const int len = static_cast<int>(strlen(name));
  Probe p{name, len, cdb_hash(name, len)};
  const unsigned table = p.hash & 255;
  bool clean = false;

  // The layout of tcap index: the name's table, the identity in its empty
  // slots, in one read, then the name's record.
  if (const Tables t = fixed_tables(index.size); t.slots != 0) {
    char slots[8 << max_log_slots];
    const int size = 8 * static_cast<int>(t.slots);
    const ReadPart part = {slots, size};
    if (platform::read_at(fd, t.at + static_cast<unsigned long long>(size) * table, &part, 1) !=
        size)
      return IndexAnswer::no_index;
    p.records_end = t.at;
    char identity[identity_value_len];
    if (carried_identity(slots, t.slots, identity) && memcmp(identity, magic, 8) == 0) {
      if (!describes(identity, data, &clean)) return IndexAnswer::no_index;
      const unsigned first = (p.hash >> 8) % t.slots;
      Run run = probe_slots(fd, slots + 8 * first, t.slots - first, p, buf, depth);
      if (run == Run::more) run = probe_slots(fd, slots, first, p, buf, depth);
      return answer_of(run == Run::more ? Run::none : run, clean);
    }
  }

  // Any other cdb: the name's header slot and the identity record in one
  // read (the header between them lands in buf, which is scratch until an
  // entry is found), then the slots a few at a time, then the records.
  char slot[8];
  char identity[identity_record];
  ReadPart parts[4];
  int n = 0;
  parts[n++] = {slot, 8};
  int between = header_size - 8 * static_cast<int>(table) - 8;
  while (between > 0) {
    const int piece = between < entry_size ? between : entry_size;
    parts[n++] = {buf, piece};
    between -= piece;
  }
  parts[n++] = {identity, identity_record};
  const long want = header_size - 8 * static_cast<long>(table) + identity_record;
  if (platform::read_at(fd, 8ull * table, parts, n) != want) return IndexAnswer::no_index;
  if (!record_describes(identity, data, &clean)) return IndexAnswer::no_index;

  // Tables follow the records, which follow the identity record.
  const unsigned long long pos = u32(slot);
  const unsigned count = u32(slot + 4);
  if (pos < header_size + identity_record || pos + 8ull * count > index.size)
    return IndexAnswer::scan;
  if (count == 0) return answer_of(Run::none, clean);
  p.records_end = pos;

  unsigned s = (p.hash >> 8) % count;
  char slots[8 * slots_per_read];
  for (unsigned probed = 0; probed < count && probed < max_probes;) {
    unsigned k = count - s;
    if (k > count - probed) k = count - probed;
    if (k > slots_per_read) k = slots_per_read;
    const ReadPart part = {slots, static_cast<int>(8 * k)};
    if (platform::read_at(fd, pos + 8ull * s, &part, 1) != static_cast<long>(8 * k))
      return IndexAnswer::scan;
    const Run run = probe_slots(fd, slots, k, p, buf, depth);
    if (run != Run::more) return answer_of(run, clean);
    probed += k;
    s = (s + k) % count;
  }
  return IndexAnswer::scan;
}

}  // namespace

[[gnu::noinline]] IndexAnswer consult_index(const char *file, const char *name, char *buf,
                                          int depth, bool *regular) noexcept {
  FileStatus data;
  if (!platform::file_status(file, &data)) return IndexAnswer::no_file;
  if (regular != nullptr) *regular = data.regular;
  // The index answers without opening the file: only for a regular file
  // that this process can read.
  if (!data.regular || !platform::surely_readable(data)) return IndexAnswer::no_index;
  if (strlen(name) > key_max) return IndexAnswer::scan;
  char path[path_room];
  Writer w(path, path_room);
  w.put(file);
  w.put(".cdb");
  if (!w.finish()) return IndexAnswer::no_index;
  const int fd = platform::open_index(path);
  if (fd < 0) return IndexAnswer::no_index;
  IndexAnswer answer = IndexAnswer::no_index;
  FileStatus index;
  if (platform::file_status(fd, &index) && trusted(index, data))
    answer = look_up(fd, data, index, name, buf, depth);
  platform::close_database(fd);
  return answer;
}

}  // namespace internal
