// The predefined capabilities of the compiled terminfo format: for each, the
// array and position it has in a compiled entry, its terminfo name, its
// two-letter code in our files and its long variable name.
//
// The rows are generated at build time from tools/capabilities.tsv.  Three
// codes name two rows each: "MT" (the flag OTMT and the string smgtb) and
// "ma" (the number max_attributes and the string OTma) differ in kind, so
// find_by_code tells them apart; "ML" names two strings, smgl and smglr, and
// find_by_code gives smgl, the first in table order.
#pragma once

#include <span>
#include <string_view>

namespace tcap {

enum class CapKind : unsigned char { flag, number, string };

struct Capability {
  CapKind kind;
  unsigned short index;  // position in the compiled entry's array of its kind
  const char *terminfo;  // "cup"
  const char *code;      // "cm"
  const char *variable;  // "cursor_address"; "" for the obsolete rows
};

// Every row, in table order: flags, then numbers, then strings, each by index.
std::span<const Capability> capabilities();

// nullptr when unknown.
const Capability *find_by_terminfo(std::string_view name);
const Capability *find_by_code(std::string_view code, CapKind kind);

// The rows that compilers keep only for converting old entries (OTbs,
// meml, ...): nothing current uses them.
bool is_obsolete(const Capability &cap);

}  // namespace tcap
