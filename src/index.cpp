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

// Whether the identity record describes the data file; *clean gets its flag.
bool describes(const char *rec, const FileStatus &data, bool *clean) noexcept {
  if (u32(rec) != identity_key_len || u32(rec + 4) != identity_value_len) return false;
  if (memcmp(rec + 8, identity_key, identity_key_len) != 0) return false;
  const char *v = rec + 8 + identity_key_len;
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

// Looks the name up in the index open on fd.
[[gnu::noinline]] IndexAnswer look_up(int fd, const FileStatus &data, const FileStatus &index,
                                      const char *name, char *buf, int depth) noexcept {
  const int len = static_cast<int>(strlen(name));
  const unsigned h = cdb_hash(name, len);
  const unsigned table = h & 255;

  // The name's header slot and the identity record in one read; the header
  // between them lands in buf, which is scratch until an entry is found.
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
  bool clean = false;
  if (!describes(identity, data, &clean)) return IndexAnswer::no_index;
  const IndexAnswer none = clean ? IndexAnswer::absent : IndexAnswer::scan;

  const unsigned long long pos = u32(slot);
  const unsigned count = u32(slot + 4);
  if (count == 0) return none;
  if (pos < header_size || pos + 8ull * count > index.size) return IndexAnswer::scan;

  unsigned s = (h >> 8) % count;
  int records = 0;
  char slots[8 * slots_per_read];
  for (unsigned probed = 0; probed < count && probed < max_probes;) {
    unsigned k = count - s;
    if (k > count - probed) k = count - probed;
    if (k > slots_per_read) k = slots_per_read;
    const ReadPart part = {slots, static_cast<int>(8 * k)};
    if (platform::read_at(fd, pos + 8ull * s, &part, 1) != static_cast<long>(8 * k))
      return IndexAnswer::scan;
    for (unsigned i = 0; i < k; ++i) {
      const unsigned record = u32(slots + 8 * i + 4);
      if (record == 0) return none;
      if (u32(slots + 8 * i) != h) continue;
      if (++records > max_records) return IndexAnswer::scan;
      switch (read_record(fd, record, name, len, buf, depth)) {
        case Record::found: return IndexAnswer::found;
        case Record::scan: return IndexAnswer::scan;
        case Record::other_key: break;
      }
    }
    probed += k;
    s = (s + k) % count;
  }
  return IndexAnswer::scan;
}

}  // namespace

[[gnu::noinline]] IndexAnswer consult_index(const char *file, const char *name, char *buf,
                                          int depth) noexcept {
  FileStatus data;
  if (!platform::file_status(file, &data)) return IndexAnswer::no_file;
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
