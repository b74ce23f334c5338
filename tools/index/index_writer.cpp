// The index of a database file: every name the scan of the file finds,
// with the entry as a lookup in that file leaves it, in one pass over the
// file's entries (read by the model, as the library reads them).
#include "index_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "model.hpp"
#include "src/index_format.hpp"
#include "temp_file.hpp"

namespace tcap {
namespace {

namespace fmt = index_format;

void put32(std::string &out, std::uint32_t v) {
  char b[4];
  fmt::store32(b, v);
  out.append(b, 4);
}
void put64(std::string &out, std::uint64_t v) {
  char b[8];
  fmt::store64(b, v);
  out.append(b, 8);
}

std::uint32_t cdb_hash(std::string_view key) { return fmt::hash(key.data(), key.size()); }

// What a lookup of a name in this file alone gives for one entry: the
// entry expanded, with the tc= lookups its chain nests, or nothing when the
// library must scan (a message, a reference that leaves the file, a loop).
struct Expansion {
  enum { unvisited, visiting, done } state = unvisited;
  bool ok = false;
  int nested = 0;
  std::string text;
};

class Expander {
 public:
  Expander(const std::vector<Entry> &entries, std::size_t usable,
           const std::unordered_map<std::string_view, std::size_t> &first)
      : entries_(entries), usable_(usable), first_(first), done_(entries.size()) {}

  // As the library's expansion of the trailing reference, within the file.
  const Expansion &expand(std::size_t i) {
    Expansion &x = done_[i];
    if (x.state == Expansion::done) return x;
    x.state = Expansion::visiting;
    x.ok = expand_into(entries_[i].text, x);
    x.state = Expansion::done;
    return x;
  }

 private:
  bool expand_into(const std::string &e, Expansion &x) {
    const std::size_t field = last_field(e);
    if (field == npos) return false;  // "Bad termcap entry"
    Reference ref;
    if (!reference(e, &ref)) {
      x.text = e;
      return true;
    }
    const std::string_view name = ref.name;
    // Only a plain name that fits a lookup is followed here.
    if (name.empty() || name.size() > name_max || name.find('|') != npos) return false;
    const auto it = first_.find(name);
    if (it == first_.end() || it->second >= usable_) return false;     // leaves the file
    if (done_[it->second].state == Expansion::visiting) return false;  // a loop
    const Expansion &y = expand(it->second);
    if (!y.ok || y.nested + 1 > depth_max) return false;
    const std::string_view tail = std::string_view(y.text).substr(y.text.find(':') + 1);
    if (field + tail.size() > entry_max) return false;  // "Termcap entry too long"
    x.text = e.substr(0, field);
    x.text += tail;
    x.nested = y.nested + 1;
    return true;
  }

  const std::vector<Entry> &entries_;
  std::size_t usable_;
  const std::unordered_map<std::string_view, std::size_t> &first_;
  std::vector<Expansion> done_;
};

// Writes records into a cdb, its tables in the layout that lets the
// library find a name's table from the file's size (src/index_format.hpp): every
// table with the same power-of-two slot count, the identity value spread
// over the hash fields of the first empty slots of each table, and a pad
// record that makes the records end at an offset whose remainder by 2048
// is log2 of the slot count.
class CdbWriter {
 public:
  CdbWriter() : out_(fmt::header_size, '\0') {}

  void add(std::string_view key, std::string_view value) {
    slots_[fmt::table_of(cdb_hash(key))].push_back(
        {cdb_hash(key), static_cast<std::uint32_t>(out_.size())});
    put32(out_, static_cast<std::uint32_t>(key.size()));
    put32(out_, static_cast<std::uint32_t>(value.size()));
    out_ += key;
    out_ += value;
  }

  std::string finish(std::string_view identity_value) && {
    const std::size_t carriers = fmt::carriers;
    const std::uint32_t pad_hash = cdb_hash(pad_key);
    std::size_t most = 0;
    for (std::size_t t = 0; t < fmt::tables; ++t)
      most = std::max(most, slots_[t].size() + (t == fmt::table_of(pad_hash) ? 1 : 0));
    // Half full at most, else as full as 128 slots allow with room for the
    // identity; past that the records end on a multiple of 2048, which the
    // library reads as a plain cdb.
    unsigned log = fmt::min_log_slots;
    while ((std::size_t{1} << log) < std::max(2 * most, most + carriers)) ++log;
    if (log > fmt::max_log_slots) {
      log = fmt::min_log_slots;
      while ((std::size_t{1} << log) < most + carriers) ++log;
    }
    const std::size_t count = std::size_t{1} << log;
    const std::size_t mark = log <= fmt::max_log_slots ? log : 0;
    const std::size_t pad_head = fmt::record_head + pad_key.size();
    const std::size_t header_size = fmt::header_size;
    const std::size_t pad =
        (header_size + mark - (out_.size() + pad_head) % header_size) % header_size;
    add(pad_key, std::string(pad, ' '));

    std::string header;
    for (const auto &table : slots_) {
      std::vector<Slot> placed(count);
      for (const Slot &s : table) {
        std::size_t i = fmt::first_slot(s.hash, static_cast<unsigned>(count));
        while (placed[i].pos != 0) i = (i + 1) % count;
        placed[i] = s;
      }
      // An empty slot's hash is never read by a cdb reader: the first ones
      // carry the identity, four bytes each.
      std::size_t carried = 0;
      for (Slot &s : placed) {
        if (s.pos != 0 || carried == carriers) continue;
        s.hash = fmt::u32(identity_value.data() + 4 * carried++);
      }
      put32(header, static_cast<std::uint32_t>(out_.size()));
      put32(header, static_cast<std::uint32_t>(count));
      for (const Slot &s : placed) {
        put32(out_, s.hash);
        put32(out_, s.pos);
      }
    }
    out_.replace(0, fmt::header_size, header);
    return std::move(out_);
  }

 private:
  static constexpr std::string_view pad_key{fmt::pad_key, fmt::pad_key_len};
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t pos = 0;
  };
  std::string out_;
  std::vector<Slot> slots_[fmt::tables];
};

}  // namespace

std::string index_identity(const struct stat &st) {
  std::uint64_t field[fmt::id_fields] = {};
  field[fmt::id_device] = st.st_dev;
  field[fmt::id_inode] = st.st_ino;
  field[fmt::id_size] = static_cast<std::uint64_t>(st.st_size);
  field[fmt::id_modified] = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  field[fmt::id_modified_ns] = static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  field[fmt::id_changed] = static_cast<std::uint64_t>(st.st_ctim.tv_sec);
  field[fmt::id_changed_ns] = static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
  std::string id;
  for (const std::uint64_t f : field) put64(id, f);
  return id;
}

namespace {

bool later(const timespec &a, const timespec &b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool read_all(int fd, std::size_t size, std::string &data) {
  data.assign(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, data.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  char extra;
  return pread(fd, &extra, 1, static_cast<off_t>(size)) == 0;
}

// Waits until the file system's clock, as a file's status change shows it,
// has passed `changed`: an edit after that gets another time, even one
// within the same tick as the edit before the index was made.
bool clock_passed(int probe_fd, const timespec &changed) {
  for (int tries = 0; tries < 2000; ++tries) {
    struct stat st {};
    if (futimens(probe_fd, nullptr) != 0 || fstat(probe_fd, &st) != 0) return false;
    if (later(st.st_ctim, changed)) return true;
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

std::string build_index(std::string_view data, std::string_view identity) {
  const FileEntries file = read_entries(data);
  const std::vector<Entry> &entries = file.entries;
  // Entries from the first cut one on are left to the scan: the scan may
  // write a message there, and reads everything before an entry it finds.
  std::size_t usable = 0;
  while (usable < entries.size() && !entries[usable].cut && !entries[usable].rest) ++usable;
  const bool clean = usable == entries.size();

  std::unordered_map<std::string_view, std::size_t> first;
  std::vector<std::pair<std::string_view, std::size_t>> order;
  for (std::size_t i = 0; i < usable; ++i) {
    const std::string &e = entries[i].text;
    if (!e.empty() && e[0] == '#') continue;
    for (const std::string_view name : names(e)) {
      if (name.empty() || name.size() > name_max) continue;
      if (first.emplace(name, i).second) order.emplace_back(name, i);
    }
  }

  CdbWriter cdb;
  std::string id(fmt::magic, fmt::magic_len);
  id += identity;
  put64(id, clean ? fmt::flag_clean : 0);
  cdb.add(std::string_view(fmt::identity_key, fmt::identity_key_len), id);
  Expander expander(entries, usable, first);
  for (const auto &[name, i] : order) {
    const Expansion &x = expander.expand(i);
    std::string value;
    if (x.ok) {
      value = fmt::record_entry;
      value += static_cast<char>(x.nested);
      value += x.text;
    } else {
      value = fmt::record_scan;
    }
    cdb.add(name, value);
  }
  return std::move(cdb).finish(id);
}

bool write_index(const std::string &data_path, std::string &error) {
  const int fd = open_file(data_path.c_str(), false, &error);
  if (fd < 0) return false;
  const std::string index_path = data_path + ".cdb";
  std::string temp = index_path + ".XXXXXX";
  const int out = make_temp(temp.data());
  if (out < 0) {
    error = index_path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  auto fail = [&](const std::string &why) {
    error = why;
    close(fd);
    close(out);
    unlink(temp.c_str());
    release_temp();
    return false;
  };

  // The contents are read once the clock has passed the file's last change,
  // and taken only when the file did not change while they were read.
  std::string data;
  struct stat before {};
  bool steady = false;
  for (int tries = 0; tries < 5 && !steady; ++tries) {
    struct stat after {};
    if (fstat(fd, &before) != 0) return fail(std::strerror(errno));
    if (static_cast<std::uint64_t>(before.st_size) > (std::uint64_t{1} << 31))
      return fail("too large to index");
    if (!clock_passed(out, before.st_ctim)) return fail("the file system's clock stands still");
    if (!read_all(fd, static_cast<std::size_t>(before.st_size), data) || fstat(fd, &after) != 0)
      continue;
    steady = index_identity(before) == index_identity(after);
  }
  if (!steady) return fail("the file changed while it was read");

  const std::string bytes = build_index(data, index_identity(before));
  if (bytes.size() > 0xffffffffu) return fail("too large to index");
  if (geteuid() == 0 && fchown(out, before.st_uid, before.st_gid) != 0)
    return fail(index_path + ": " + std::strerror(errno));
  if (fchmod(out, before.st_mode & 0666) != 0)
    return fail(index_path + ": " + std::strerror(errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(out, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(index_path + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  if (close(out) != 0) {
    error = index_path + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    release_temp();
    return false;
  }
  close(fd);
  if (rename(temp.c_str(), index_path.c_str()) != 0) {
    error = index_path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    release_temp();
    return false;
  }
  release_temp();
  return true;
}

}  // namespace tcap
