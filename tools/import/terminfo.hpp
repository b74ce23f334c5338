// Reading compiled terminfo entries: the binary files of /lib/terminfo and
// /usr/share/terminfo, described in term(5).
//
// A compiled file is outside input.  parse() checks every count and offset
// against the bytes it has and never reads past them; a file it cannot make
// sense of gets one line of explanation and nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tcap::terminfo {

// Values of a compiled entry, by their array index.  A flag is 1 (present)
// or 0 (absent or cancelled); a number is its value, absent -1 and cancelled
// -2; a string is present or not.
struct String {
  bool present = false;
  std::string value;  // the stored bytes, escapes and % codes as the file has them
};

// A member of the extended section: a name of the entry's own choosing.
struct Extended {
  enum class Kind : unsigned char { flag, number, string } kind = Kind::flag;
  std::string name;
  int number = 0;     // for a number
  std::string value;  // for a string
};

struct Entry {
  std::string names;          // "xterm-256color|xterm with 256 colors"
  bool wide_numbers = false;  // magic 01036: numbers are 32 bits wide
  std::vector<signed char> flags;
  std::vector<int> numbers;
  std::vector<String> strings;
  std::vector<Extended> extended;  // present members only, in file order
};

// Decodes one compiled entry.  On a fault it returns false and puts a short
// description (no file name, no line feed) into *error.
bool parse(const unsigned char *data, std::size_t size, Entry *entry, std::string *error);

// Reads and decodes the file; errors as for parse(), plus the file's own.
bool read_file(const std::string &path, Entry *entry, std::string *error);

// The folders to search, in order: `dir` when given (-d), else TERMINFO,
// ~/.terminfo, the folders of TERMINFO_DIRS (an empty member stands for
// /usr/share/terminfo), /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
// Repeats are kept once, at their first place.
std::vector<std::string> search_folders(const char *dir);

// The machine's own compiled folders, which its packages fill: /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo; no user's.
std::vector<std::string> system_folders();


// The path of the compiled file for `name` in `folder` ("x/xterm", else
// "78/xterm"), or "" when there is none.  A name that could leave the folder
// ('/' in it, "." or "..") has none.
std::string find_in(const std::string &folder, std::string_view name);

}  // namespace tcap::terminfo
