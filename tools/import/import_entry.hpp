// Turning compiled terminfo entries into entries of our own format.
//
// Strings are re-escaped (\E, ^X, \072 for ':', \\, \^, octal for bytes
// with no printable form).  Parameterised strings become our cursor codes
// only where the codes give the same bytes; anything else is left out and
// named, with the reason, in the comment above the entry.  An entry longer
// than the library's 1023 characters drops capabilities in a fixed order
// (see drop_group) and names them too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "model.hpp"
#include "terminfo.hpp"

namespace tcap::import {

// The longest name a lookup can carry, and the longest entry: the
// library's limits, from the model.
using tcap::entry_max;
using tcap::name_max;

// Our escapes for raw bytes: the model's escaper, which its decoder inverts.
inline std::string escape(std::string_view bytes) { return encode(bytes); }

// Our code for a parameter sent as one byte, `add` (-128 to 127) added: %.
// for none, else %+ and the byte.
inline std::string byte_code(long add) {
  return add == 0 ? "%." : "%+" + escape(std::string(1, static_cast<char>(add & 0xff)));
}

// One terminfo string value in our format.
struct Converted {
  bool ok = false;
  bool parameterised = false;    // held % codes that take parameters
  bool padding_dropped = false;  // padding could not stand in front of the text
  bool padding_moved = false;    // padding inside the text, moved to the front
  std::string text;              // our encoding, delay first; when ok
  std::size_t delay = 0;         // characters of the delay in front of text
  const char *reason = nullptr;  // why not, when !ok
};
// `sent`: the string goes to the terminal through tputs (not a key, a
// label, the graphics pairs or other text that programs read).
Converted convert_string(std::string_view value, bool sent = true);

// A text that tputs sends starts with its delay: digits, a '.' and one more
// digit, a '*'.  A text that itself begins with one of those characters is
// written behind the guard "0*", a delay of nothing that ends there.
inline bool starts_delay(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '*'; }
inline constexpr const char *delay_guard = "0*";

// A colour string (setaf, setab: `ansi`; setf, setb) for the colours 0 to
// colours - 1, in our format (see import_colour.cpp for the rules).
struct Colour {
  bool ok = false;
  bool palette = false;  // the palette index form, not the same bytes below 16
  std::string text;
};
Colour convert_colour(std::string_view value, long colours, bool ansi, bool background);

// What one conversion did, summed over entries.
struct Stats {
  long entries = 0;
  long parameterised = 0;  // parameterised strings translated
  long padding_dropped = 0;
  std::map<std::string, long> left_out;  // reason -> strings left out
  long extended_left_out = 0;
  long dropped_for_length = 0;
  long colour_exact = 0;    // colour conditionals written as one code, same bytes
  long colour_palette = 0;  // written in the palette index form
  long empty = 0;           // entries with no capability left
  std::size_t largest = 0;  // longest entry written, as the library reads it
  std::string largest_name;
};

// Converts one entry, from the file `source`, to text ending in a line
// feed: comment lines, then the entry.  Names in *taken are left out and the
// ones written are added.  Nothing is written when the entry keeps no name
// of its own (`taken`: every name that a lookup can carry is taken;
// `no_name`: none can be carried) or no capability (the library would call
// it a bad entry).
enum class Result { written, taken, no_name, empty };
Result convert_entry(const terminfo::Entry &entry, const std::string &source,
                     std::set<std::string> *taken, std::string *out, Stats *stats);

}  // namespace tcap::import
