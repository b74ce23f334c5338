// The capabilities of a terminfo entry as fields of ours (import_fields.hpp).
#include "import_fields.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "chars.hpp"

namespace tcap::import {
namespace {

using tcap::CapKind;
using tcap::Capability;

// Rows of the table by kind and index.
const std::array<std::vector<const Capability *>, 3> &by_index() {
  // Built once, on the first call. Each row goes to the end of the list for its kind, so its place
  // there is the order of the table within that kind. add_predefined reads lists 0, 1 and 2 as
  // flags, numbers and strings, so the values of CapKind must stay in that order.
  static const auto table = [] {
    std::array<std::vector<const Capability *>, 3> t;
    for (const Capability &c : tcap::capabilities()) t[static_cast<unsigned>(c.kind)].push_back(&c);
    return t;
  }();
  return table;
}

// Strings that screen programs use, the most needed first: when an entry
// is too long, these go last, from the end of this list.  The first nine
// are never dropped.
constexpr std::string_view common_codes[] = {
    "cl", "ce", "cm", "cd", "ho", "up", "do", "nd", "le",  // never dropped
    "bl", "cr", "ta", "so", "se", "us", "ue", "md", "me", "mr", "mb", "mh", "vi", "ve",
    "vs", "ti", "te", "ks", "ke", "cs", "sf", "sr", "sc", "rc", "al", "dl", "AL", "DL",
    "ic", "dc", "IC", "DC", "im", "ei", "ch", "cv", "AF", "AB", "Sf", "Sb", "op", "ZH",
    "ZR", "as", "ae", "ac", "eA", "ku", "kd", "kr", "kl", "kh", "@7", "kb", "kD", "kI",
    "kP", "kN", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k;", "F1", "F2",
    "bt", "LE", "RI", "UP", "DO", "SF", "SR", "ec", "cb", "kB", "vb", "fl", "nw", "ct",
    "st", "is", "rs", "i1", "i2", "r1", "r2", "ff", "nl", "hd", "hu", "ll", "kA", "kL",
    "kE", "kS", "kF", "kR"};
// Counts from the front of common_codes: "le" has rank 8 and is kept, "bl" has rank 9 and can be
// dropped. A code inserted among the first nine pushes "le" out unless this number grows too.
constexpr int never_dropped = 9;

// The place of a two-character code in common_codes, or -1.
int common_rank(std::string_view code) {
  // A direct lookup on both bytes of the code: "cl" is 0x63 and 0x6c, so its rank 0 stands at
  // 0x636c. The places of codes outside the list stay at -1.
  static const auto ranks = [] {
    std::array<short, 1 << 16> r;
    r.fill(-1);
    for (std::size_t i = 0; i < std::size(common_codes); ++i)
      r[static_cast<unsigned char>(common_codes[i][0]) << 8 |
        static_cast<unsigned char>(common_codes[i][1])] = static_cast<short>(i);
    return r;
  }();
  if (code.size() != 2) return -1;
  return ranks[static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1])];
}

bool colour_string(std::string_view terminfo) {
  return terminfo == "setaf" || terminfo == "setab" || terminfo == "setf" || terminfo == "setb";
}

// Strings that programs read rather than send: keys, labels, the graphics
// pairs, user strings, mouse information.
bool read_not_sent(const Capability &c) {
  const std::string_view v(c.variable);
  return v.substr(0, 4) == "key_" || v.substr(0, 5) == "lab_f" || v.substr(0, 4) == "user" ||
         v == "acs_chars" || v == "mouse_info" || std::string_view(c.terminfo) == "OTko";
}

// The tests run in order of precedence: an obsolete string stays obsolete even when its code is in
// common_codes, and a far key is found before the rank is asked for.
Group group_of(const Capability &c) {
  if (c.kind != CapKind::string) return kept;
  if (tcap::is_obsolete(c)) return obsolete;
  const std::string_view code(c.code), name(c.terminfo);
  // ZH and ZR are in common_codes, so they must pass by this test for the other Y and Z codes.
  if (((code[0] == 'Y' || code[0] == 'Z') && code != "ZH" && code != "ZR") || name == "mc0" ||
      name == "mc4" || name == "mc5" || name == "mc5p")
    return printer;
  // kf13 to kf63: past F12.
  const bool key = name.size() >= 3 && name.substr(0, 2) == "kf" &&
                   std::all_of(name.begin() + 2, name.end(), is_digit);
  // Comparing as text works because both names have four characters: "kf13" is above "kf12",
  // "kf10" is not. "kf9" has three and stays out; five or more count as far.
  if (key && (name.size() > 4 || (name.size() == 4 && name > "kf12"))) return far_keys;
  return common_rank(code) >= 0 ? common : rare;
}

// A two-letter name that can stand as a field's name.
bool usable_code(std::string_view name) {
  if (name.size() != 2) return false;
  // These characters have a meaning in the entry's syntax or cannot be printed. Where char is
  // signed, bytes from 0x80 up are negative and fall to the first comparison.
  for (char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':' || c == '|' || c == '=' || c == '#' || c == '@' ||
        c == '\\' || c == '^')
      return false;
  return true;
}

// A string of the table as a field, or where it goes in *f when it cannot be one.
void add_string(const Capability &cap, std::string_view value, Fields *f, Stats *stats) {
  // Rows may share a code, but a lookup by code gives one row. The others are left out under that
  // row's name, so one code never yields two string fields from the table.
  if (tcap::find_by_code(cap.code, CapKind::string) != &cap) {
    f->left_out["the code " + std::string(cap.code) + " is " +
                tcap::find_by_code(cap.code, CapKind::string)->terminfo + "'s"]
        .push_back(cap.terminfo);
    return;
  }
  Converted c = convert_string(value, !read_not_sent(cap));
  // The second attempt, for colour strings that convert_string refused. It needs the number of
  // colours, which add_predefined sets before it reaches the strings.
  if (!c.ok && f->colours > 0 && colour_string(cap.terminfo)) {
    const std::string_view name(cap.terminfo);
    // Five letters mean setaf or setab, the ansi pair; a final 'b' means background, as in setab
    // and setb.
    const Colour k = convert_colour(value, f->colours, name.size() == 5, name.back() == 'b');
    if (k.ok) {
      c.ok = true;
      c.parameterised = true;
      c.text = k.text;
      ++(k.palette ? stats->colour_palette : stats->colour_exact);
      (k.palette ? f->palette : f->exact).push_back(cap.terminfo);
    }
  }
  if (!c.ok) {
    f->left_out[c.reason].push_back(cap.terminfo);
    return;
  }
  if (c.parameterised) ++stats->parameterised;
  if (c.padding_dropped) ++stats->padding_dropped;
  if (c.padding_moved) f->notes["padding moved to the front"].push_back(cap.terminfo);
  if (c.padding_dropped)
    f->notes["padding dropped, the text begins with a digit, '.' or '*'"].push_back(
        cap.terminfo);
  const Group g = group_of(cap);
  const int rank = common_rank(cap.code);
  // Common strings are ordered by rank, the rest by their place in the table. As the highest order
  // is dropped first, "kR" at the end of common_codes goes before "bl", while "cl" with rank 0
  // becomes kept.
  f->fields.push_back({std::string(cap.code) + "=" + c.text, cap.terminfo,
                       g == common && rank < never_dropped ? kept : g,
                       g == common ? rank : f->order});
  f->codes.insert({cap.code, CapKind::string});
}

}  // namespace

void add_predefined(const terminfo::Entry &entry, Fields *f, Stats *stats) {
  const auto &rows = by_index();
  const tcap::Capability *colors = tcap::find_by_terminfo("colors");
  f->colours = colors->index < entry.numbers.size() ? entry.numbers[colors->index] : -1;
  // The loops below advance this for absent capabilities too, so the order reflects the place in
  // the table and not the number of fields made. add_string reads it through f->order.
  int &order = f->order;
  // The entry may hold fewer flags than the table or more; the shorter of the two ends the loop,
  // here and in the two loops below.
  for (std::size_t i = 0; i < entry.flags.size() && i < rows[0].size(); ++i, ++order)
    if (entry.flags[i] == 1) {
      f->fields.push_back({rows[0][i]->code, rows[0][i]->terminfo, kept, order});
      f->codes.insert({rows[0][i]->code, CapKind::flag});
    }
  for (std::size_t i = 0; i < entry.numbers.size() && i < rows[1].size(); ++i, ++order)
    if (entry.numbers[i] >= 0) {
      f->fields.push_back({std::string(rows[1][i]->code) + "#" + std::to_string(entry.numbers[i]),
                           rows[1][i]->terminfo, kept, order});
      f->codes.insert({rows[1][i]->code, CapKind::number});
    }
  for (std::size_t i = 0; i < entry.strings.size() && i < rows[2].size(); ++i, ++order)
    if (entry.strings[i].present) add_string(*rows[2][i], entry.strings[i].value, f, stats);
}

void add_extended(const terminfo::Entry &entry, Fields *f, Stats *stats) {
  for (const terminfo::Extended &x : entry.extended) {
    ++f->order;
    const CapKind kind = x.kind == terminfo::Extended::Kind::flag     ? CapKind::flag
                         : x.kind == terminfo::Extended::Kind::number ? CapKind::number
                                                                      : CapKind::string;
    if (!usable_code(x.name)) {
      f->extended_left_out.push_back(escape(x.name));
      continue;
    }
    // The second test catches a name repeated within the extended section. Since codes gets a name
    // once its field is made, a repeat can still stand in when the first string failed to convert.
    // The same name with another kind passes.
    if (tcap::find_by_code(x.name, kind) != nullptr || f->codes.count({x.name, kind}) != 0) {
      f->left_out["extended, the name of a predefined capability"].push_back(x.name);
      continue;
    }
    std::string text = x.name;
    if (kind == CapKind::number) {
      text += "#" + std::to_string(x.number);
    } else if (kind == CapKind::string) {
      // Extended names that begin with 'k' are treated as keys, which programs read, so they are
      // converted as not sent through tputs.
      const Converted c = convert_string(x.value, x.name[0] != 'k');
      if (!c.ok) {
        f->left_out[c.reason].push_back(escape(x.name));
        continue;
      }
      if (c.parameterised) ++stats->parameterised;
      if (c.padding_dropped) ++stats->padding_dropped;
      text += "=" + c.text;
    }
    f->fields.push_back({text, x.name, Group::extended, f->order});
    f->codes.insert({x.name, kind});
  }
}

// Runs after fit_to_length in convert_entry, so strings dropped for length count as missing too.
// On true the caller must lay the entry out again, as its text still holds the flag.
bool drop_lone_flags(Fields *f) {
  std::set<std::string> strings;
  // The third character tells the kinds apart: '=' for a string, '#' for a number, nothing for a
  // flag. "cm=..." adds "cm".
  for (const Field &field : f->fields)
    if (field.text.size() > 2 && field.text[2] == '=') strings.insert(field.text.substr(0, 2));
  bool dropped = false;
  for (const tcap::FlagNeeds &n : tcap::flag_needs()) {
    // A flag's text is its bare code, so a number such as "co#80" cannot match.
    const auto flag = std::find_if(f->fields.begin(), f->fields.end(),
                                   [&](const Field &field) { return field.text == n.flag; });
    if (flag == f->fields.end()) continue;
    const std::string missing =
        tcap::missing_strings(n, [&](const char *code) { return strings.count(code) != 0; });
    if (missing.empty()) continue;
    // A length of two is a single code, hence the singular.
    const bool one = n.any || missing.size() == 2;
    f->left_out[std::string("a flag without its ") + (one ? "string " : "strings ") + missing]
        .push_back(flag->terminfo);
    // Comes after the flag's name is recorded, because erasing ends the iterator's use. The set of
    // strings stays true, as a flag is not in it.
    f->fields.erase(flag);
    dropped = true;
  }
  return dropped;
}

}  // namespace tcap::import
