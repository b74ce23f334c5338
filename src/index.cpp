// The index beside a database file (format in index_format.hpp): checked
// against the file's identity and its trust, then read with a few
// positioned reads into the caller's entry buffer.  Anything unexpected in
// it makes the caller scan the file instead, and the answer says why.
#include "index.hpp"

#include <string.h>

#include "index_format.hpp"
#include "internal.hpp"
#include "platform.hpp"

namespace internal {
namespace {

namespace fmt = index_format;
using fmt::u32;
using fmt::u64;
using platform::FileStatus;
using platform::ReadPart;

constexpr int slots_per_read = 8;    // the slots of a plain cdb, read a few at a time
constexpr unsigned max_probes = 256;  // a longer run is left to the scan
constexpr int max_records = 8;        // keys read that are not the name

template <typename Why>
constexpr Answer refusal(Answer::Kind kind, Why why, unsigned index_id = 0, unsigned data_id = 0) {
  return {kind, static_cast<unsigned char>(why), index_id, data_id};
}

// Whether the identity value v (the magic, FILE's identity, the flags)
// describes the data file: else *a says why not.  *clean gets the flag.
bool describes(const char *v, const FileStatus &data, bool *clean, Answer *a) noexcept {
  if (memcmp(v, fmt::magic, fmt::version_at) != 0) {
    *a = refusal(Answer::foreign, Foreign::other_writer);
    return false;
  }
  if (v[fmt::version_at] != fmt::magic[fmt::version_at]) {
    *a = refusal(Answer::foreign, Foreign::other_version);
    return false;
  }
  const unsigned long long id[fmt::id_fields] = {
      data.device,
      data.inode,
      data.size,
      static_cast<unsigned long long>(data.modified),
      static_cast<unsigned long long>(data.modified_ns),
      static_cast<unsigned long long>(data.changed),
      static_cast<unsigned long long>(data.changed_ns)};
  for (int f = 0; f < fmt::id_fields; ++f) {
    if (u64(v + fmt::field_at(f)) != id[f]) {
      *a = refusal(Answer::stale, f);
      return false;
    }
  }
  *clean = (u64(v + fmt::flags_at) & fmt::flag_clean) != 0;
  return true;
}

// Whether a record at the identity's place is the identity record.
bool is_identity_record(const char *rec) noexcept {
  return u32(rec) == fmt::identity_key_len && u32(rec + 4) == fmt::identity_value_len &&
         memcmp(rec + fmt::record_head, fmt::identity_key, fmt::identity_key_len) == 0;
}

// An index is believed no more than its data file: its owner is the file's
// or root, and nobody may write it who may not write the file.  A
// privileged process takes only an index of the file's owner that nobody
// else may write.  Else *a says why not.
bool trusted(const FileStatus &index, const FileStatus &data, Answer *a) noexcept {
  constexpr unsigned group_write = 020, other_write = 002;
  const bool strict = platform::privileged();
  if (!index.regular) {
    *a = refusal(Answer::untrusted, Distrust::not_regular);
  } else if (index.owner != data.owner && (strict || index.owner != 0)) {
    *a = refusal(Answer::untrusted, Distrust::owner, index.owner, data.owner);
  } else if ((index.mode & group_write) != 0 && (strict || (data.mode & group_write) == 0)) {
    *a = refusal(Answer::untrusted, Distrust::group_write);
  } else if ((index.mode & group_write) != 0 && index.group != data.group) {
    *a = refusal(Answer::untrusted, Distrust::other_group, index.group, data.group);
  } else if ((index.mode & other_write) != 0 && (strict || (data.mode & other_write) == 0)) {
    *a = refusal(Answer::untrusted, Distrust::other_write);
  } else {
    return true;
  }
  return false;
}

// A name's hash and its probe of a table: the slots from its first on,
// until an empty slot or the name's record.
struct Probe {
  const char *name;
  int len;
  unsigned hash;
  int depth;                           // lookups that enclose this one
  unsigned long long records_end = 0;  // where the tables begin
  int records = 0;                     // records read that were another key's
};

// Moves the entry of an 'e' value, of text_len bytes, to the start of buf,
// ended by a NUL: the value's first `in_head` bytes are at `value`, the
// rest at the start of buf.  Found when it is an entry that the caller can
// expand, behind its first ':'.
Answer take_entry(const char *value, int in_head, char *buf, int text_len) noexcept {
  if (in_head >= fmt::entry_at) {
    const int a = in_head - fmt::entry_at < text_len ? in_head - fmt::entry_at : text_len;
    memmove(buf + a, buf, static_cast<size_t>(text_len - a));
    memcpy(buf, value + fmt::entry_at, static_cast<size_t>(a));
  } else {
    memmove(buf, buf + 1, static_cast<size_t>(text_len));  // the nesting byte is buf[0]
  }
  buf[text_len] = '\0';
  if (memchr(buf, '\0', static_cast<size_t>(text_len)) != nullptr ||
      memchr(buf, ':', static_cast<size_t>(text_len)) == nullptr)
    return refusal(Answer::malformed, Flaw::value);
  return Answer{Answer::found};
}

// Reads the record at `pos` in one read, its lengths and key into `head`,
// the rest of its value into buf.  False when its key is another name's;
// else *a is the answer, with the entry at the start of buf when found.
bool read_record(int fd, unsigned long long pos, Probe &p, char *buf, Answer *a) noexcept {
  constexpr int head_size = fmt::record_head + name_size;
  char head[head_size];
  const ReadPart parts[] = {{head, head_size}, {buf, entry_size}};
  const long got = platform::read_at(fd, pos, parts, 2);
  const int key_end = fmt::record_head + p.len;
  *a = refusal(Answer::malformed, Flaw::record);
  if (got < key_end) return true;
  const bool mine = u32(head) == static_cast<unsigned>(p.len) &&
                    memcmp(head + fmt::record_head, p.name, static_cast<size_t>(p.len)) == 0;
  if (!mine) return false;
  const unsigned long long value_len = u32(head + 4);
  if (pos + key_end + value_len > p.records_end) return true;
  if (value_len > fmt::entry_at + entry_size - 1) {
    *a = refusal(Answer::malformed, Flaw::value);
    return true;
  }
  if (got < key_end + static_cast<long>(value_len)) return true;
  // The value's first bytes are in head after the key, the rest in buf.
  const char *value = head + key_end;
  const int in_head = head_size - key_end;  // at least 1
  auto nested = [&] { return static_cast<unsigned char>(in_head >= 2 ? value[1] : buf[0]); };
  if (value_len == 1 && value[0] == fmt::record_scan) {
    *a = Answer{Answer::scan};
  } else if (value_len < fmt::entry_at || value[0] != fmt::record_entry) {
    *a = refusal(Answer::malformed, Flaw::kind);
  } else if (p.depth + nested() > max_depth) {
    *a = Answer{Answer::scan};
  } else {
    *a = take_entry(value, in_head, buf, static_cast<int>(value_len) - fmt::entry_at);
  }
  return true;
}

// Probes k slots held at `slots` for the name: false when none of them
// settles it, else *a is the answer (absent at an empty slot).
bool probe_slots(int fd, const char *slots, unsigned k, Probe &p, char *buf, Answer *a) noexcept {
  for (unsigned i = 0; i < k; ++i) {
    const unsigned long long record = u32(slots + fmt::slot_size * i + 4);
    if (record == 0) {
      *a = Answer{Answer::absent};
      return true;
    }
    if (u32(slots + fmt::slot_size * i) != p.hash) continue;
    if (++p.records > max_records) {
      *a = Answer{Answer::scan};
      return true;
    }
    if (record < fmt::identity_at + fmt::identity_record || record >= p.records_end) {
      *a = refusal(Answer::malformed, Flaw::record);
      return true;
    }
    if (read_record(fd, record, p, buf, a)) return true;
  }
  return false;
}

// A name without a record is in no entry only when the index says the file
// is clean.
Answer settled(Answer a, bool clean) noexcept {
  return a.kind == Answer::absent && !clean ? Answer{Answer::scan} : a;
}

// Gathers the identity value from the hash fields of a table's empty
// slots: false when it has too few.
bool carried_identity(const char *slots, unsigned n, char *value) noexcept {
  int got = 0;
  for (unsigned i = 0; i < n && got < fmt::identity_value_len; ++i) {
    if (u32(slots + fmt::slot_size * i + 4) != 0) continue;
    memcpy(value + got, slots + fmt::slot_size * i, 4);
    got += 4;
  }
  return got == fmt::identity_value_len;
}

// The layout of tcap index: the name's table, found from the index's size,
// and the identity in its empty slots, in one read, then the name's record.
// False when the index does not have the layout (no magic in the empty
// slots of the table where it would be): then it is read as any cdb.
bool look_up_fixed(int fd, const FileStatus &data, const FileStatus &index, Probe &p, char *buf,
                   Answer *a) noexcept {
  const fmt::Tables t = fmt::fixed_tables(index.size);
  if (t.slots == 0) return false;
  char slots[fmt::slot_size * fmt::max_slots];
  const int size = fmt::slot_size * static_cast<int>(t.slots);
  const ReadPart part = {slots, size};
  if (platform::read_at(fd, t.at + 1ull * size * fmt::table_of(p.hash), &part, 1) != size) {
    *a = refusal(Answer::malformed, Flaw::slots);
    return true;
  }
  char identity[fmt::identity_value_len];
  if (!carried_identity(slots, t.slots, identity) ||
      memcmp(identity, fmt::magic, fmt::magic_len) != 0)
    return false;
  bool clean = false;
  if (!describes(identity, data, &clean, a)) return true;
  p.records_end = t.at;
  const unsigned first = fmt::first_slot(p.hash, t.slots);
  if (!probe_slots(fd, slots + fmt::slot_size * first, t.slots - first, p, buf, a) &&
      !probe_slots(fd, slots, first, p, buf, a))
    *a = Answer{Answer::absent};
  *a = settled(*a, clean);
  return true;
}

// Reads the name's header slot and the identity record in one read: the
// header between them lands in buf, which is scratch until an entry is
// found.  The bytes of the identity record read, or a negative number.
long read_head(int fd, unsigned table, char *slot, char *identity, char *buf) noexcept {
  ReadPart parts[4];
  int n = 0;
  parts[n++] = {slot, fmt::slot_size};
  for (int between = fmt::header_size - fmt::slot_size * static_cast<int>(table + 1);
       between > 0; between -= entry_size)
    parts[n++] = {buf, between < entry_size ? between : entry_size};
  parts[n++] = {identity, fmt::identity_record};
  const long before = fmt::header_size - fmt::slot_size * static_cast<long>(table);
  const long got = platform::read_at(fd, fmt::slot_size * table, parts, n);
  return got < before ? -1 : got - before;
}

// Why an index that ends inside its identity record, after `n` bytes of it,
// is refused: malformed when what it has is the start of one, else foreign.
Answer cut_identity(const char *rec, long n) noexcept {
  char head[fmt::record_head + fmt::identity_key_len + fmt::magic_len];
  fmt::store32(head, fmt::identity_key_len);
  fmt::store32(head + 4, fmt::identity_value_len);
  memcpy(head + fmt::record_head, fmt::identity_key, fmt::identity_key_len);
  memcpy(head + fmt::record_head + fmt::identity_key_len, fmt::magic, fmt::magic_len);
  const size_t k = n < static_cast<long>(sizeof head) ? static_cast<size_t>(n) : sizeof head;
  if (n > 0 && memcmp(rec, head, k) != 0) return refusal(Answer::foreign, Foreign::other_writer);
  return refusal(Answer::malformed, Flaw::truncated);
}

// Probes the table of `count` slots at `pos`, a few slots a read.
Answer probe_table(int fd, unsigned long long pos, unsigned count, Probe &p, char *buf) noexcept {
  if (count == 0) return Answer{Answer::absent};
  char slots[fmt::slot_size * slots_per_read];
  unsigned s = fmt::first_slot(p.hash, count);
  for (unsigned probed = 0; probed < count && probed < max_probes;) {
    unsigned k = count - s;
    if (k > count - probed) k = count - probed;
    if (k > slots_per_read) k = slots_per_read;
    const int size = fmt::slot_size * static_cast<int>(k);
    const ReadPart part = {slots, size};
    if (platform::read_at(fd, pos + 1ull * fmt::slot_size * s, &part, 1) != size)
      return refusal(Answer::malformed, Flaw::slots);
    if (Answer a; probe_slots(fd, slots, k, p, buf, &a)) return a;
    probed += k;
    s = (s + k) % count;
  }
  return Answer{Answer::scan};
}

// Any other cdb, read through its header: the identity record first among
// the records, the tables after them.
Answer look_up_plain(int fd, const FileStatus &data, const FileStatus &index, Probe &p,
                     char *buf) noexcept {
  char slot[fmt::slot_size];
  char identity[fmt::identity_record];
  const unsigned table = fmt::table_of(p.hash);
  const long got = read_head(fd, table, slot, identity, buf);
  if (got < fmt::identity_record) return cut_identity(identity, got);
  if (!is_identity_record(identity)) return refusal(Answer::foreign, Foreign::other_writer);
  Answer a;
  bool clean = false;
  if (!describes(identity + fmt::record_head + fmt::identity_key_len, data, &clean, &a)) return a;
  const unsigned long long pos = u32(slot);
  const unsigned count = u32(slot + 4);
  if (pos < fmt::identity_at + fmt::identity_record || pos + 8ull * count > index.size)
    return refusal(Answer::malformed, Flaw::table);
  p.records_end = pos;
  return settled(probe_table(fd, pos, count, p, buf), clean);
}

// Looks the name up in the index open on fd.
[[gnu::noinline]] Answer look_up(int fd, const FileStatus &data, const FileStatus &index,
                                 const char *name, char *buf, int depth) noexcept {
  const int len = static_cast<int>(strlen(name));
  Probe p{name, len, fmt::hash(name, static_cast<unsigned long>(len)), depth};
  if (Answer a; look_up_fixed(fd, data, index, p, buf, &a)) return a;
  return look_up_plain(fd, data, index, p, buf);
}

}  // namespace

[[gnu::noinline]] Answer consult_index(const char *file, const char *name, char *buf, int depth,
                                       bool *regular) noexcept {
  FileStatus data;
  if (!platform::file_status(file, &data)) return Answer{Answer::no_file};
  if (regular != nullptr) *regular = data.regular;
  // The index answers without opening the file: only for a regular file
  // that this process can read.
  if (!data.regular) return refusal(Answer::no_index, Unasked::not_regular_file);
  if (!platform::surely_readable(data)) return refusal(Answer::no_index, Unasked::unreadable_file);
  if (strlen(name) >= name_size) return Answer{Answer::scan};
  char path[path_size + 4];
  Writer w(path, sizeof path);
  w.put(file);
  w.put(".cdb");
  if (!w.finish()) return refusal(Answer::no_index, Unasked::long_path);
  const int fd = platform::open_index(path);
  if (fd < 0)
    return refusal(Answer::no_index, fd == -1 ? Unasked::no_index_file : Unasked::unopened);
  Answer a = refusal(Answer::no_index, Unasked::unopened);
  FileStatus index;
  if (platform::file_status(fd, &index) && trusted(index, data, &a))
    a = look_up(fd, data, index, name, buf, depth);
  platform::close_database(fd);
  return a;
}

}  // namespace internal
