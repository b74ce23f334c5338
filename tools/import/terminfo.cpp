// Decodes compiled terminfo files, every count and offset checked against
// the bytes there are, and finds them in the folders that hold them.
#include "terminfo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.hpp"

namespace tcap::terminfo {
namespace {

// Compared with a 16-bit little-endian read: 0432 is 0x011A, so the file begins with the bytes 1A
// 01; 01036 is 0x021E, bytes 1E 02.
constexpr int magic_short = 0432;              // numbers of 16 bits
constexpr int magic_wide = 01036;              // numbers of 32 bits
constexpr std::size_t largest_file = 1 << 16;  // compiled entries stay below 32768 bytes

// A cursor over the file's bytes that refuses to move past the end.
class Bytes {
 public:
  Bytes(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

  std::size_t pos() const { return pos_; }
  // Cannot wrap below zero: every move of pos_ checks this value first, so pos_ stays at or below
  // size_.
  std::size_t left() const { return size_ - pos_; }
  bool at_end() const { return pos_ >= size_; }

  bool skip(std::size_t n) {
    if (n > left()) return false;
    pos_ += n;
    return true;
  }
  // Numbers are aligned to even offsets: a byte of filler may come first.
  bool align() { return pos_ % 2 == 0 || skip(1); }

  // Little-endian whatever the host, and the cast to 16 bits brings the sign back: the bytes FF FF
  // give -1 and FE FF give -2, which read_strings depends on. A failed read moves nothing and
  // leaves *v alone.
  bool short_int(int *v) {
    if (left() < 2) return false;
    *v = static_cast<std::int16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool long_int(int *v) {
    if (left() < 4) return false;
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    const std::uint32_t u = static_cast<std::uint32_t>(data_[pos_]) |
                            static_cast<std::uint32_t>(data_[pos_ + 1]) << 8 |
                            static_cast<std::uint32_t>(data_[pos_ + 2]) << 16 |
                            static_cast<std::uint32_t>(data_[pos_ + 3]) << 24;
    *v = static_cast<std::int32_t>(u);
    pos_ += 4;
    return true;
  }
  // Points into the caller's buffer, so compare with left() before reading through it.
  const unsigned char *here() const { return data_ + pos_; }

 private:
  const unsigned char *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Returns false so that a check can set the message and leave in one statement.
bool fail(std::string *error, std::string text) {
  *error = std::move(text);
  return false;
}

// The NUL-terminated string at `offset` of a table of `size` bytes.
bool table_string(const unsigned char *table, std::size_t size, int offset, std::string *out) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= size) return false;
  // The search stops at the end of the table, so a last string without its NUL is refused instead
  // of running into the bytes that follow.
  const void *nul = std::memchr(table + offset, 0, size - static_cast<std::size_t>(offset));
  if (nul == nullptr) return false;
  out->assign(reinterpret_cast<const char *>(table + offset),
              static_cast<const unsigned char *>(nul) - (table + offset));
  return true;
}

bool read_counts(Bytes &in, int n, int *out) {
  for (int i = 0; i < n; ++i)
    if (!in.short_int(&out[i])) return false;
  return true;
}

// A section as the header and the extended section both lay it out: flags,
// numbers, string offsets, the string table.
struct Section {
  std::vector<signed char> flags;  // as stored
  std::vector<int> numbers;
  std::vector<int> offsets;        // the strings', then (extended) the names'
  // Not a copy: it points into the bytes given to parse, so strings have to be copied out while
  // those are alive.
  const unsigned char *table = nullptr;
  std::size_t table_size = 0;
};

// Reads a section of `flags`, `numbers` and `offsets` members and a table of
// `table_size` bytes.  `what` ("" or "extended ") begins each error.
bool read_section(Bytes &in, bool wide, int flags, int numbers, int offsets, int table_size,
                  const std::string &what, Section *s, std::string *error) {
  // The callers have refused negative counts already; the cast relies on that. The check comes
  // before the copy because assign reads straight from the buffer.
  if (static_cast<std::size_t>(flags) > in.left())
    return fail(error, what + "flags run past the end of the file");
  s->flags.assign(reinterpret_cast<const signed char *>(in.here()),
                  reinterpret_cast<const signed char *>(in.here()) + flags);
  in.skip(static_cast<std::size_t>(flags));
  // Alignment counts from the start of the file, not of the section. With a 12-byte header, 6
  // bytes of names and 3 flags the position is 21, so one filler byte is skipped and the numbers
  // start at 22.
  if (!in.align()) return fail(error, what + "numbers run past the end of the file");
  // Sized before the bytes are known to be there, which stays small because a count is a 16-bit
  // number, 32767 at most.
  s->numbers.resize(static_cast<std::size_t>(numbers));
  for (int &v : s->numbers)
    if (!(wide ? in.long_int(&v) : in.short_int(&v)))
      return fail(error, what + "numbers run past the end of the file");
  s->offsets.resize(static_cast<std::size_t>(offsets));
  // Offsets take 16 bits even in a file with wide numbers; only the numbers section grows.
  if (!read_counts(in, offsets, s->offsets.data()))
    return fail(error, what + "string offsets run past the end of the file");
  if (static_cast<std::size_t>(table_size) > in.left())
    return fail(error, what + "string table runs past the end of the file");
  s->table = in.here();
  s->table_size = static_cast<std::size_t>(table_size);
  // Leaves the cursor behind the table, where parse looks for the extended section.
  in.skip(s->table_size);
  return true;
}

// The strings of the first `count` offsets of the section; -1 (absent) and
// -2 (cancelled) leave a string not present.
bool read_strings(const Section &s, std::size_t count, const std::string &what,
                  std::vector<String> *strings, std::string *error) {
  strings->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int off = s.offsets[i];
    if (off == -1 || off == -2) continue;
    if (off < 0 || static_cast<std::size_t>(off) >= s.table_size)
      return fail(error, what + "string offset past the string table");
    // The offset is within the table by now, so the only failure left is a missing NUL.
    if (!table_string(s.table, s.table_size, off, &(*strings)[i].value))
      return fail(error, what + "string without a NUL");
    (*strings)[i].present = true;
  }
  return true;
}

// Adds the capabilities that carry their own names. Each flag, number and string has one name, and
// the names follow that same order; the offsets list holds those of the string values first and
// those of the names after them. Entries that are absent or cancelled are dropped, but their names
// must still be well formed.
bool parse_extended(Bytes &in, bool wide, Entry *entry, std::string *error) {
  int h[5];
  if (!read_counts(in, 5, h)) return fail(error, "extended section cut short in its header");
  const int flags = h[0], numbers = h[1], strings = h[2], table_size = h[4];
  if (flags < 0 || numbers < 0 || strings < 0 || h[3] < 0 || table_size < 0)
    return fail(error, "extended section has a negative count");
  // Cannot overflow: three counts of at most 32767 make 98301.
  const int names = flags + numbers + strings;
  Section section;
  std::vector<String> values;
  if (!read_section(in, wide, flags, numbers, strings + names, table_size, "extended ",
                    &section, error) ||
      !read_strings(section, static_cast<std::size_t>(strings), "extended ", &values, error))
    return false;

  // The values come first in the table, the names after the last value.
  const unsigned char *table = section.table;
  const std::size_t size = section.table_size;
  std::size_t names_at = 0;
  // Finds the end of the value that reaches furthest, its NUL included. Values "ab" at 0 and "c"
  // at 3 end at 3 and 5, so the names start at 5. Without any present value they start at 0. Each
  // value's NUL lies inside the table, so names_at never exceeds size and the subtraction below
  // cannot wrap.
  for (int i = 0; i < strings; ++i)
    if (values[static_cast<std::size_t>(i)].present)
      names_at = std::max(names_at,
                          static_cast<std::size_t>(section.offsets[static_cast<std::size_t>(i)]) +
                              values[static_cast<std::size_t>(i)].value.size() + 1);
  for (int i = 0; i < names; ++i) {
    // Name offsets count from names_at, not from the start of the table. With 1 flag, 2 numbers
    // and 1 string, i is 0 for the flag, 1 and 2 for the numbers and 3 for values[0].
    const int off = section.offsets[static_cast<std::size_t>(strings + i)];
    std::string name;
    if (off < 0 || !table_string(table + names_at, size - names_at, off, &name))
      return fail(error, off < 0 || static_cast<std::size_t>(off) >= size - names_at
                             ? "extended name offset past the string table"
                             : "extended name without a NUL");
    Extended x;
    x.kind = Extended::Kind::flag;
    x.name = std::move(name);
    if (i < flags) {
      if (section.flags[static_cast<std::size_t>(i)] != 1) continue;
    } else if (i < flags + numbers) {
      x.kind = Extended::Kind::number;
      x.number = section.numbers[static_cast<std::size_t>(i - flags)];
      // Negative numbers mark a capability as absent or cancelled.
      if (x.number < 0) continue;
    } else {
      // The value is moved out below, which is fine only because names_at has already been worked
      // out from its length.
      String &value = values[static_cast<std::size_t>(i - flags - numbers)];
      if (!value.present) continue;
      x.kind = Extended::Kind::string;
      x.value = std::move(value.value);
    }
    entry->extended.push_back(std::move(x));
  }
  return true;
}

}  // namespace

// Reads the sections in file order, since each one's place follows from the sizes before it. The
// entry is cleared first and filled as the reading goes on, so after a failure it may be half
// filled. Its strings are copies and do not need `data` afterwards.
bool parse(const unsigned char *data, std::size_t size, Entry *entry, std::string *error) {
  *entry = Entry{};
  Bytes in(data, size);
  int h[6];
  if (!read_counts(in, 6, h)) return fail(error, "too short for a compiled terminfo header");
  if (h[0] != magic_short && h[0] != magic_wide) {
    char text[64];
    // The mask undoes the sign extension: a stored 0xffff was read as -1 and prints as 0177777.
    std::snprintf(text, sizeof text, "bad magic number 0%o, not a compiled terminfo entry",
                  static_cast<unsigned>(h[0]) & 0xffff);
    return fail(error, text);
  }
  entry->wide_numbers = h[0] == magic_wide;
  const int names = h[1], flags = h[2], numbers = h[3], strings = h[4], table_size = h[5];
  if (names < 0 || flags < 0 || numbers < 0 || strings < 0 || table_size < 0)
    return fail(error, "header has a negative count");

  if (names == 0) return fail(error, "empty names section");
  if (static_cast<std::size_t>(names) > in.left())
    return fail(error, "names section runs past the end of the file");
  const void *nul = std::memchr(in.here(), 0, static_cast<std::size_t>(names));
  if (nul == nullptr) return fail(error, "names section without a NUL");
  entry->names.assign(reinterpret_cast<const char *>(in.here()),
                      static_cast<const unsigned char *>(nul) - in.here());
  // Skips the section by its stated size, not by the length of the string, as bytes may follow the
  // NUL.
  in.skip(static_cast<std::size_t>(names));

  Section section;
  if (!read_section(in, entry->wide_numbers, flags, numbers, strings, table_size, "", &section,
                    error) ||
      !read_strings(section, static_cast<std::size_t>(strings), "", &entry->strings, error))
    return false;
  entry->flags = std::move(section.flags);
  // Anything but 1, a cancelled flag among them, becomes 0.
  for (signed char &f : entry->flags) f = f == 1 ? 1 : 0;
  entry->numbers = std::move(section.numbers);

  // An extended section may follow, at an even offset.
  if (in.pos() % 2 != 0) in.skip(1);
  // A single filler byte at the end is accepted too; anything beyond it has to be a valid extended
  // section, or the whole entry fails.
  if (in.at_end()) return true;
  return parse_extended(in, entry->wide_numbers, entry, error);
}

bool read_file(const std::string &path, Entry *entry, std::string *error) {
  // Never waits on a pipe or a device; regular files only.
  const int fd = open_file(path.c_str(), false, error);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) > largest_file) {
    close(fd);
    return fail(error, "larger than any compiled terminfo entry");
  }
  std::vector<unsigned char> data;
  unsigned char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept because close may change errno.
      const int e = errno;
      close(fd);
      return fail(error, std::strerror(e));
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
    // Counted again while reading, because the file can grow after fstat.
    if (data.size() > largest_file) {
      close(fd);
      return fail(error, "larger than any compiled terminfo entry");
    }
  }
  close(fd);
  // An empty file arrives here with size 0 and fails at the header, before any byte is touched.
  return parse(data.data(), data.size(), entry, error);
}

std::vector<std::string> system_folders() {
  return {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
}

std::vector<std::string> search_folders(const char *dir) {
  std::vector<std::string> out;
  // Drops empty names and repeats, so a folder keeps its earliest place. The comparison is of text
  // only: "/a" and "/a/" both stay.
  auto add = [&out](std::string folder) {
    if (folder.empty()) return;
    for (const std::string &f : out)
      if (f == folder) return;
    out.push_back(std::move(folder));
  };
  // A folder given by the caller replaces the whole search, environment and system folders
  // included.
  if (dir != nullptr) {
    add(dir);
    return out;
  }
  if (const char *t = std::getenv("TERMINFO"); t != nullptr) add(t);
  if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
    add(std::string(home) + "/.terminfo");
  if (const char *dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr && *dirs != '\0') {
    std::string_view rest(dirs);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view item = rest.substr(0, colon);
      // An empty item stands for the system folder at that place: ":/opt/ti" gives
      // /usr/share/terminfo and then /opt/ti, and the add at the end changes nothing.
      add(item.empty() ? std::string("/usr/share/terminfo") : std::string(item));
      // Tested after the add, so the last item, which has no colon behind it, is still taken.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  add("/etc/terminfo");
  add("/lib/terminfo");
  add("/usr/share/terminfo");
  return out;
}

std::string find_in(const std::string &folder, std::string_view name) {
  // The name becomes part of a path: a slash or ".." would lead out of its folder, and a NUL would
  // cut the path short in c_str(). The empty case also protects name[0] below.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return "";
  char hex[3];
  // Some systems name the subfolder by the letter and others by its hexadecimal code: "xterm" is
  // tried as x/xterm, then 78/xterm. The cast keeps a byte above 0x7f to two digits, all that hex
  // has room for.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  const std::string tries[2] = {folder + "/" + name[0] + "/" + std::string(name),
                                folder + "/" + hex + "/" + std::string(name)};
  for (const std::string &path : tries) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return "";
}

}  // namespace tcap::terminfo
