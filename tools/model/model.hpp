// The database format as the library reads it: entries gathered from a
// file's bytes, names matched, the trailing tc= reference expanded, fields
// scanned, strings decoded and numbers read.  tcap explains entries with it
// (show, check, list), and the tgetent fuzz target checks the library
// against it on every input, so it stays what the library does.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tcap {

// The library's limits.
inline constexpr std::size_t entry_max = 1023;  // characters of an entry, NUL aside
inline constexpr std::size_t name_max = 63;     // longest name a tc= lookup carries
inline constexpr int depth_max = 32;            // nested tc= lookups
inline constexpr std::size_t files_max = 31;    // names in a search list
inline constexpr std::size_t path_max = 511;    // characters of the file-name text

inline constexpr std::size_t npos = std::string_view::npos;

// One entry as the library gathers it.
struct Entry {
  std::string text;  // what the library compares: up to a NUL byte, if any
  std::string after_nul;  // from that NUL byte on: gathered, never read
  int first_line = 0;
  int last_line = 0;
  bool cut = false;   // longer than 1023 characters: cut, the rest read as another entry
  bool rest = false;  // begins with the rest of a cut line
  // Offset in the file just past the last byte that the library reads to
  // gather the entry: its line feed, the character dropped at a cut, or
  // the byte after a dropped CR (which decides that no line feed follows).
  std::size_t read_to = 0;
  // Offsets in text where a continued line begins, with that line's number.
  std::vector<std::pair<std::size_t, int>> joins;

  // The line on which the character at `offset` stands.
  int line_at(std::size_t offset) const;
};

// The entries of one file, and where text begins that no entry takes.
struct FileEntries {
  std::vector<Entry> entries;
  std::size_t bytes = 0;     // the file's size
  int unread_line = 0;       // 0 when the file ends after a complete entry
  bool no_final_lf = false;  // the text there is a last line without a line feed
};

// Gathers the entries of a file: lines end at a line feed, a CR before a
// line feed is dropped, a backslash before a line feed joins the next line,
// a character that would be the 1024th is dropped and the entry cut there,
// and text after the last line feed belongs to no entry.
FileEntries read_entries(std::string_view data);

// Whether the entry carries `name`: one of the names before the first ':',
// compared in full; a comment carries none.
bool carries(std::string_view entry, std::string_view name);

// The names field, and its names one by one.
std::string_view names_field(std::string_view entry);
std::vector<std::string_view> names(std::string_view entry);
// The names a terminal is looked up by: all but the last of several, which
// describes the terminal.
std::vector<std::string_view> lookup_names(std::string_view entry);

// Start of the field that the library takes as the last one (after the last
// ':' before the entry's last two characters); npos for a bad entry.
std::size_t last_field(std::string_view entry);

// The trailing tc= reference: the field where it starts and the name.
struct Reference {
  std::size_t field = npos;
  std::string_view name;
};
bool reference(std::string_view entry, Reference *ref);

// --- The search list ---------------------------------------------------------

// Whether a TERMCAP value names files rather than holding an entry: it
// begins with '/' or '\', or with a drive (a letter, ':', then '/' or '\').
bool names_files(std::string_view termcap);

// A list of file names (TERMCAP or TERMPATH) as the library splits it:
// blanks and semicolons separate, in runs; the first character always
// belongs to the first name; a text longer than 511 characters loses the
// name that the cut goes through; 31 names at most.
struct FileList {
  std::vector<std::string> names;  // at least one, maybe empty
  std::size_t dropped = 0;         // names past the 31st, never searched
  bool cut = false;                // the text was longer than 511 characters
};
FileList split_list(std::string_view text);

// The per-user file: .termcap in the HOME folder (no '/' added after a
// '/', '\' or ':').  None ("") when HOME is unset or empty, and none for a
// privileged process.
std::string user_file(const char *home, bool privileged);

// The system database's name as the library writes it into its list: the
// build's fixed path; else the installed database beside the library's
// file (found through `library_function`, any function of the library),
// when that name fits the list (a lookup reads the configured installed
// path in its place when it is not there); else the configured installed
// path.  "" when the name does not fit the list.
std::string library_database(const void *library_function);

// The imported terminfo database's name as the library writes it into its
// list after the system database `system` (as library_database names it):
// the build's configured file, beside the library's file when the build
// found it relative to the library and the library is not in the folder
// it was installed to.  "" when the build has none, or the name does not
// fit the list after `system`.
std::string library_imported(const void *library_function, std::string_view system);

// Whether the default list holds the per-user file `user` (not empty) ahead
// of the system database `system` and the imported one `imported` (as
// library_database and library_imported name them): they must all fit the
// list together, else the per-user file is left out.
bool user_file_fits(std::string_view user, std::string_view system,
                    std::string_view imported = {});

// Whether tgetent refuses `name` outright: the empty name, and a name
// holding ':', which no entry can carry.  It loads nothing (an empty entry, result 0) and opens no
// file.
bool refused_name(std::string_view name);

// The entry that tgetent builds for `name` when TERMCAP holds none of it:
// the console's size ahead of a reference to the name itself.
std::string built_entry(std::string_view name, int cols, int lines);

// The inverse of decode(): bytes written as a string value that decodes to
// exactly those bytes (\E, ^X, \\, \^, and \ooo for ':', NUL, 0x1c and bytes
// from 127 up), with no ':' that would end the field.
std::string encode(std::string_view bytes);

// --- Files -------------------------------------------------------------------

// Opens a database file (or a compiled terminfo entry) as the library opens
// one: never waiting (a pipe without a writer, a device), and keeping only
// regular files, and pipes when `pipes` is set.  Returns the descriptor, or
// -1 with the reason in *error.
int open_file(const char *path, bool pipes, std::string *error);

// --- The queries -------------------------------------------------------------

enum class Query { number, string, flag };

// Whether a field with this type marker answers query q (a cancel answers all).
bool decides(Query q, char marker);

// The scan of the queries, step for step: the index of the type marker of
// the field that decides query q for the name `a` `b`, or npos.  Like the
// library it steps on from where it stands, so that the field after an
// empty field, or after the one-character field "a", is never examined.
std::size_t deciding_marker(std::string_view entry, char a, char b, Query q);

// Whether a scan for a name that begins with `a` looks at the field that
// starts at `start`.
bool examined(std::string_view entry, char a, std::size_t start);

// A number after '#': base 8 after a leading 0, digits only, modulo 2^32.
int read_number(std::string_view digits);
// The leading decimal digits of `digits` taken in `base`, wrapping alike.
int read_digits(std::string_view digits, unsigned base);

// The string value whose text starts at `pos` (after the '='), decoded.
std::string decode(std::string_view entry, std::size_t pos);

// --- tc= expansion -----------------------------------------------------------

// One file of a search list.  A file that does not open is passed over; a
// folder opens and holds no entry.
struct File {
  bool opens = true;
  const FileEntries *entries = nullptr;
};

struct Place {
  std::size_t file = npos;
  std::size_t entry = npos;
  bool operator==(const Place &) const = default;
};

enum class Fault { none, bad, missing, loop };

struct Resolution {
  int result = 0;           // as tgetent's: 1 resolved, 0 not
  std::string text;         // the expanded entry, or the entry unchanged on failure
  Fault fault = Fault::none;
  Place at;                 // bad / missing: the entry where the chain fails
  std::string name;         // missing: the name that no lookup finds
  std::vector<Place> chain; // the entries looked up, in order
  bool cycle = false;       // loop: the chain came back to an entry on it
  bool cut_top = false;     // the join into the given entry was longer than 1023 and cut
  bool cut_nested = false;  // so was a join further down the chain
  // What the library writes to standard error on the way, byte for byte
  // ("Termcap entry too long\n" for each cut entry that a lookup reads and
  // each join cut, "Bad termcap entry\n", "Infinite tc= loop\n"), and the
  // 1024-byte reads that its lookups make.
  std::string diagnostics;
  long block_reads = 0;
};

// Expands `entry` as the library expands an entry whose own reference is
// the first lookup: references are looked up from file 0 of `files` on, and
// a found entry's references from its own file on.  A lookup reads a file
// from its start, through the entry it finds or to the file's end; a chain
// that comes back to an entry on it is followed, as the library follows
// it, until the lookups are too deep.
Resolution resolve(std::span<const File> files, std::string entry);

}  // namespace tcap
