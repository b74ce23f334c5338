// tgetent: the entry it writes or takes from TERMCAP, the search for an
// entry through the database files, and the expansion of tc= references.
#include <string.h>

#include "index.hpp"
#include "internal.hpp"
#include "platform.hpp"
#include "termcap.h"

namespace internal {
constinit char *current_entry = nullptr;  // the entry the queries read
}  // namespace internal

namespace {

using namespace internal;

constinit char own_entry[entry_size] = {};  // the current entry when tgetent gets no buffer

// Where a lookup stands: the lookups that enclose it, and which files, from
// the one at hand on (bit 0), a lookup of this tgetent found without a
// usable index, so that the nested lookups of a chain do not ask again.
// One word, so that it takes no more room than the depth alone would in
// each lookup of a chain: the depth in the low bits, the files above.
class Level {
 public:
  constexpr Level() = default;
  int depth() const { return static_cast<int>(bits_ & depth_mask); }
  Level deeper() const { return Level(bits_ + 1); }
  bool no_index() const { return (bits_ >> depth_bits & 1) != 0; }
  void set_no_index() { bits_ |= 1ull << depth_bits; }
  void next_file() { bits_ = (bits_ & depth_mask) | (bits_ >> (depth_bits + 1) << depth_bits); }

 private:
  static constexpr int depth_bits = 8;
  static constexpr unsigned long long depth_mask = (1ull << depth_bits) - 1;
  static_assert(max_depth <= depth_mask, "the depth fits its bits");
  static_assert(depth_bits + most_files <= 64, "a bit for every file of the list");
  explicit constexpr Level(unsigned long long bits) : bits_(bits) {}
  unsigned long long bits_ = 0;
};

int expand_reference(char *entry, char *const *files, Level level) noexcept;

// What the database file `file` gives a lookup of `name`: no_file, absent,
// found (buf holds the entry expanded) or entry (buf holds it as the file
// has it).  A plain name is first asked of the file's index, which answers
// as the scan and expansion within the file would, or leaves it to them.
Answer look_in(const char *file, char *buf, const char *name, const Wanted &w,
               Level &level) noexcept {
  bool regular = false;  // what the index's check found at the file's name
  if (w.plain && !level.no_index()) {
    const Answer a = consult_index(file, name, buf, level.depth(), &regular);
    if (a.kind == Answer::no_file || a.kind == Answer::absent || a.kind == Answer::found) return a;
    if (a.kind != Answer::scan) level.set_no_index();  // not asked again in this tgetent
  }
  switch (search_file(file, buf, w, regular)) {
    case 1: return Answer{Answer::entry};
    case 0: return Answer{Answer::absent};
    default: return Answer{Answer::no_file};
  }
}

// Looks `name` up in the database files from `files` on, leaving the entry
// found, expanded, in buf.  1 when found and expanded, 0 when not found or
// not expandable, -1 when no file could be opened.
int find_entry(char *buf, const char *name, char *const *files, Level level) noexcept {
  const Wanted w = wanted(name);
  int opened = 0;
  for (; *files != nullptr; ++files, level.next_file()) {
    const char *file = *files;
    Answer::Kind found = look_in(file, buf, name, w, level).kind;
    while (found == Answer::no_file && (file = stand_in(file)) != nullptr)
      found = look_in(file, buf, name, w, level).kind;
    if (found == Answer::no_file) continue;
    ++opened;
    if (found == Answer::found) return 1;
    // The entry's own reference resolves in this file or a later one, never
    // an earlier one.  The list runs from the user's own files to the
    // system-wide database, so an entry takes capabilities over only from a
    // file of its own standing or a more general one: a per-user file cannot
    // answer the reference of a system entry with an entry of the same name.
    // And a chain only ever moves forward through the list.
    if (found == Answer::entry) return expand_reference(buf, files, level);
  }
  return opened > 0 ? 0 : -1;
}

// Puts the capabilities of the expanded entry `found` in the place of the
// reference field `field` of `entry`, as far as the entry's room allows.
void take_over(char *entry, char *field, const char *found) noexcept {
  const char *tail = strchr(found, ':');  // present: its expansion succeeded
  const int head = static_cast<int>(field - entry);
  int tail_len = static_cast<int>(strlen(tail + 1));
  if (head + tail_len > entry_size - 1) {
    diagnose(msg_too_long);
    tail_len = entry_size - 1 - head;
  }
  memcpy(field, tail + 1, tail_len);
  field[tail_len] = '\0';
}

// Expands the trailing tc= reference of `entry` in place, looking the entry
// it names up from `files` on.  1 when the entry is complete, 0 on failure
// with the entry unchanged.
int expand_reference(char *entry, char *const *files, Level level) noexcept {
  const int len = static_cast<int>(strlen(entry));
  int colon = len - 3;
  while (colon >= 0 && entry[colon] != ':') --colon;
  if (colon < 0) {
    diagnose(msg_bad_entry);
    return 0;
  }
  char *const field = entry + colon + 1;
  if (field[0] != 't' || field[1] != 'c') return 1;

  // The name starts after "tc=", or is empty when the field is just "tc".
  char *const name = field[2] != '\0' ? field + 3 : field + 2;
  int n = 0;
  while (name[n] != '\0' && name[n] != ':' && n < name_size) ++n;
  const bool name_fits = n < name_size;

  if (level.depth() == max_depth) {
    diagnose(msg_loop);
    return 0;
  }
  char found[entry_size];
  // A name longer than name_size - 1 is never looked up cut short, which
  // could find another terminal: it fails like a lookup that finds nothing.
  // The name is looked up where it stands, ended for the lookup by a NUL in
  // place of the byte after it, which is put back: a copy would cost every
  // level of a chain its room on the stack.
  int result = 0;
  if (name_fits) {
    const char after = name[n];
    name[n] = '\0';
    result = find_entry(found, name, files, level.deeper());
    name[n] = after;
  }
  if (result != 1) return 0;
  take_over(entry, field, found);
  return 1;
}

// No entry is named with a ':', which ends a name in every names field.
// Such a name is refused before anything is read: written into the built
// entry, the text after its ':' would stand as capability fields of its
// own (x:am gives x:co#80:li#24:tc=x:am:, which ends in am, not in a
// reference), so that a TERM of a set-user-ID program could hand it any
// capability.  The empty name, an unset terminal's (TERM= in a container
// or from cron), names no terminal either: it would match a blank line,
// whose expansion fails with a message, or an entry whose names field
// holds an empty name by a slip ("|x", "a||b").
bool names_no_terminal(const char *name) noexcept {
  return name == nullptr || name[0] == '\0' || strchr(name, ':') != nullptr;
}

// The files are searched only through the reference of an entry written
// here, name:co#C:li#L:tc=name:, not directly: the entry found is then
// expanded and joined by the one path that resolves every reference, and
// lands behind the live console size, whose co and li win over the file's
// since a query takes the first field of a name.  False when the entry does
// not fit: the name is too long to resolve.
bool write_console_entry(Writer &w, const char *name) noexcept {
  int cols = 0, lines = 0;
  platform::console_size(&cols, &lines);
  w.put(name);
  w.put(":co#");
  w.put_int(cols);
  w.put(":li#");
  w.put_int(lines);
  w.put(":tc=");
  w.put(name);
  w.put(":");
  return w.finish();
}

}  // namespace

extern "C" int tgetent(char *bp, const char *name) noexcept {
  if (bp == nullptr) bp = own_entry;
  current_entry = bp;
  if (names_no_terminal(name)) {
    bp[0] = '\0';  // queries then answer absent
    return 0;
  }

  const char *termcap = platform::environment("TERMCAP");
  const bool has_termcap = termcap != nullptr && termcap[0] != '\0';
  const bool names_files =
      has_termcap && (termcap[0] == '/' || termcap[0] == '\\' ||
                      platform::has_drive_designator(termcap));
  char *const *files = list_database_files(termcap, names_files);

  Writer w(bp, entry_size);
  if (has_termcap && !names_files && names_carry(termcap, nullptr, name) == 1) {
    w.put(termcap);  // taken as it stands
    if (!w.finish()) diagnose(msg_too_long);
    return expand_reference(bp, files, Level());
  }
  // The built entry's reference is the first of the lookups a chain may nest.
  return write_console_entry(w, name) ? expand_reference(bp, files, Level()) : 0;
}
