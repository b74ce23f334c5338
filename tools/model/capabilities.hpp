// The predefined capabilities of the compiled terminfo format: for each, the
// array and position it has in a compiled entry, its terminfo name, its
// two-letter code in our files and its long variable name.
//
// The rows are generated at build time from capabilities.tsv.  Three
// codes name two rows each: "MT" (the flag OTMT and the string smgtb) and
// "ma" (the number max_attributes and the string OTma) differ in kind, so
// find_by_code tells them apart; "ML" names two strings, smgl and smglr, and
// find_by_code gives smgl, the first in table order.
#pragma once

#include <span>
#include <string>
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

// Flags that mean something only beside strings of the entry, as terminfo(5)
// describes them: a status line (hs, and es for escapes on it) is reached by
// ts and left by fs; colours that can be changed (cc, and hl for their
// notation) are changed by Ic or Ip; a printer that does not echo (5i) is
// turned on by po and off by pf.  A flag without its strings promises a
// program what it cannot do.
struct FlagNeeds {
  const char *flag;        // code
  const char *strings[2];  // codes
  bool any;                // one of the strings is enough, else both
};
std::span<const FlagNeeds> flag_needs();

// The strings a flag lacks, given which codes the entry holds ("ts fs",
// "Ic or Ip"); empty when it lacks none.
template <typename Has>
std::string missing_strings(const FlagNeeds &n, Has has) {
  const bool first = has(n.strings[0]), second = has(n.strings[1]);
  if (n.any ? first || second : first && second) return "";
  if (n.any) return std::string(n.strings[0]) + " or " + n.strings[1];
  if (!first && !second) return std::string(n.strings[0]) + " and " + n.strings[1];
  return first ? n.strings[1] : n.strings[0];
}

}  // namespace tcap
