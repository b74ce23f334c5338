// What the library's rooms share and its users never see: the limits and
// buffer sizes, the current entry, the diagnostics, bounded text, and the calls by which
// tgetent reaches the file list and the scan.
#pragma once

#include "platform.hpp"

namespace internal {

// --- Limits ----------------------------------------------------------------------

constexpr int entry_size = 1024;  // entry buffer, NUL included
constexpr int block_size = 1024;  // one read of a database file
constexpr int max_depth = 32;     // tc= lookups that one tgetent nests
constexpr int name_size = 64;     // a name looked up, NUL included: terminal names run long
constexpr int path_size = 512;    // the list's file-name text, NUL included
constexpr int max_files = 31;     // names in the list; one more slot for the null
// The most files a list holds: each name takes a character and, but for the
// last, a separator of the text.
constexpr int most_files = max_files < path_size / 2 ? max_files : path_size / 2;

// The entry that the queries read: the buffer of the last tgetent.  Null
// until the first.  Defined in entry.cpp.
extern char *current_entry;

// --- Diagnostics ------------------------------------------------------------------

inline constexpr char msg_too_long[] = "Termcap entry too long\n";
inline constexpr char msg_bad_entry[] = "Bad termcap entry\n";
inline constexpr char msg_loop[] = "Infinite tc= loop\n";

template <unsigned long N>
void diagnose(const char (&msg)[N]) noexcept {
  platform::write_diagnostic(msg, N - 1);
}

// --- Bounded text -----------------------------------------------------------------

// Writes text into [out, end], keeping the last byte for a NUL: the file-name
// text and the built entry.  Remembers the first character that did not fit.
struct Writer {
  char *out;
  char *end;  // where the NUL goes when the text fills the room
  bool cut = false;
  char next = 0;  // first character dropped, when cut

  Writer(char *buf, int size) noexcept : out(buf), end(buf + size - 1) {}

  void put(const char *s, const char *s_end = nullptr) noexcept {
    for (; s != s_end && *s != '\0' && !cut; ++s) {
      if (out == end) {
        cut = true;
        next = *s;
      } else {
        *out++ = *s;
      }
    }
  }
  void put_int(int v) noexcept {
    char digits[12];
    char *d = digits + sizeof digits;
    *--d = '\0';
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do *--d = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
    if (v < 0) *--d = '-';
    put(d);
  }
  // Ends the text with a NUL; true when it was written whole.
  bool finish() noexcept {
    *out = '\0';
    return !cut;
  }
};

// --- The file list (file_list.cpp) ------------------------------------------------

// Builds the list of database files afresh: the names in `termcap` (the
// value of TERMCAP) when `termcap_names_files`, else those in TERMPATH, else
// the per-user file and the system-wide database.  Returns its first slot;
// a null slot ends it.  Valid until the next call.
char *const *list_database_files(const char *termcap, bool termcap_names_files) noexcept;

// The file that stands in for the list's slot `file` when that is not there
// or does not open, else nullptr: the system database where the build
// installed it, for the one beside the library's file.  Valid until the
// list is built again.
const char *stand_in(const char *file) noexcept;

// --- The scan (scan/search.cpp) ----------------------------------------------------------

// The characters that end a name in the names field: '|', ':' and the NUL
// that ends the entry.
inline constexpr struct NameEnds {
  bool set[256] = {};
  constexpr NameEnds() {
    set[0] = set[static_cast<unsigned char>('|')] = set[static_cast<unsigned char>(':')] = true;
  }
  constexpr bool operator[](unsigned char c) const { return set[c]; }
} ends_name;

// Whether `name` is one of the names in the names field of the entry whose
// first bytes are [e, end): 1 or 0, or -1 when those bytes do not settle it.
// A null `end` stands for the whole NUL-terminated entry, which always
// settles it.  A comment never carries a name.
int names_carry(const char *e, const char *end, const char *name) noexcept;

// The name a search looks for.  A plain name (not empty, no '|' or ':') can
// only start at the start of a name in the names field, and a comparison
// with it stops at the first separator; the scan judges such names many
// bytes at a time where it can.
struct Wanted {
  const char *name;
  bool plain;
};

Wanted wanted(const char *name) noexcept;

// Searches the database file `file` for an entry that carries the wanted
// name and leaves it in buf (entry_size bytes): 1 when found, 0 when not,
// -1 when the file does not open.  The file is closed in every case.
int search_file(const char *file, char *buf, const Wanted &w, bool known_regular = false) noexcept;

}  // namespace internal
