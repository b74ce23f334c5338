// The capabilities of a terminfo entry as fields of ours (import_fields.cpp),
// each with the group that says how early it goes when the entry is too
// long; what cannot be a field is named with the reason.  Shared by the
// conversion of whole entries (import_entry.cpp).
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capabilities.hpp"
#include "import_entry.hpp"

namespace tcap::import {

// Which capabilities go first when an entry is too long: the lower the
// group, the earlier.  Within a group the later rows of the table go first.
enum Group : int {
  obsolete = 0,   // kept by compilers only for converting old entries
  printer = 1,    // printers and micro-motion
  far_keys = 2,   // function keys past F12
  extended = 3,   // two-letter members of the extended section
  rare = 4,       // strings outside the common set below
  common = 5,     // strings that screen programs use
  kept = 6,       // flags and numbers: never dropped
};
inline constexpr const char *group_names[] = {"obsolete", "printer", "keys past F12",
                                       "extended", "rare strings", "common strings"};


struct Field {
  std::string text;  // "am", "co#80", "cm=\E[%i%d;%dH"
  std::string terminfo;  // its terminfo name, for the comment
  Group group;
  int order;  // for dropping: within a group the highest goes first
};

// The capabilities of an entry, as fields, and what became of the others.
struct Fields {
  std::vector<Field> fields;
  std::map<std::string, std::vector<std::string>> left_out;  // reason -> terminfo names
  std::map<std::string, std::vector<std::string>> notes;
  std::set<std::pair<std::string, CapKind>> codes;
  long colours = -1;  // the entry's colors#, or -1
  // Colour strings from conditionals: the same bytes for every colour, or
  // the same palette entry.
  std::vector<std::string> exact, palette;
  std::vector<std::string> extended_left_out;  // escaped
  int order = 0;                               // of the next field
};

// Capabilities of the table, in table order.
void add_predefined(const terminfo::Entry &entry, Fields *f, Stats *stats);
// Capabilities of the extended section, after those of the table.
void add_extended(const terminfo::Entry &entry, Fields *f, Stats *stats);
// Flags whose strings were left out or dropped go too (flag_needs()): true
// when one went, named in f->left_out.
bool drop_lone_flags(Fields *f);

}  // namespace tcap::import
