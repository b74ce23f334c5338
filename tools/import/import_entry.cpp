// Whole terminfo entries in our format: names, capabilities in table order,
// what was left out, and the cuts that keep an entry within 1023 characters.
#include "import_entry.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "capabilities.hpp"
#include "chars.hpp"

namespace tcap::import {
namespace {

using tcap::CapKind;
using tcap::Capability;

// Rows of the table by kind and index.
const std::array<std::vector<const Capability *>, 3> &by_index() {
  static const auto table = [] {
    std::array<std::vector<const Capability *>, 3> t;
    for (const Capability &c : tcap::capabilities()) t[static_cast<unsigned>(c.kind)].push_back(&c);
    return t;
  }();
  return table;
}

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
constexpr const char *group_names[] = {"obsolete", "printer", "keys past F12",
                                       "extended", "rare strings", "common strings"};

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
constexpr int never_dropped = 9;

// The place of a two-character code in common_codes, or -1.
int common_rank(std::string_view code) {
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

Group group_of(const Capability &c) {
  if (c.kind != CapKind::string) return kept;
  if (tcap::is_obsolete(c)) return obsolete;
  const std::string_view code(c.code), name(c.terminfo);
  if (((code[0] == 'Y' || code[0] == 'Z') && code != "ZH" && code != "ZR") || name == "mc0" ||
      name == "mc4" || name == "mc5" || name == "mc5p")
    return printer;
  // kf13 to kf63: past F12.
  const bool key = name.size() >= 3 && name.substr(0, 2) == "kf" &&
                   std::all_of(name.begin() + 2, name.end(), is_digit);
  if (key && (name.size() > 4 || (name.size() == 4 && name > "kf12"))) return far_keys;
  return common_rank(code) >= 0 ? common : rare;
}

struct Field {
  std::string text;  // "am", "co#80", "cm=\E[%i%d;%dH"
  std::string terminfo;  // its terminfo name, for the comment
  Group group;
  int order;  // for dropping: within a group the highest goes first
};

bool printable_name(std::string_view name, bool description) {
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == ':' || c == '|') return false;
    if (c == ' ' && !description) return false;
  }
  return true;
}

// A two-letter name that can stand as a field's name.
bool usable_code(std::string_view name) {
  if (name.size() != 2) return false;
  for (char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':' || c == '|' || c == '=' || c == '#' || c == '@' ||
        c == '\\' || c == '^')
      return false;
  return true;
}

// Comment lines of at most 78 columns: "# head: a b c ...".
void comment_list(std::string *out, const std::string &head,
                  const std::vector<std::string> &items) {
  if (items.empty()) return;
  std::string line = "# " + head + ":";
  bool empty = true;  // no item on this line yet
  for (const std::string &item : items) {
    if (line.size() + 1 + item.size() > 78 && !empty) {
      *out += line + "\n";
      line = "#  ";
    }
    line += ' ';
    line += item;
    empty = false;
  }
  *out += line + "\n";
}

// The entry as lines: names, then fields, a line feed after at most 78
// columns, each continued line starting with a tab.  *joined gets the
// length that the library sees once the lines are joined.
std::string layout(const std::string &names, const std::vector<Field> &fields,
                   std::size_t *joined) {
  std::string text = names + ":";
  std::size_t width = text.size() + 8;  // the tab
  std::size_t length = text.size();
  bool first = true;
  for (const Field &f : fields) {
    if (first || width + f.text.size() + 1 > 78) {
      text += "\\\n\t:";
      length += 2;
      width = 9;
      first = false;
    }
    text += f.text + ":";
    length += f.text.size() + 1;
    width += f.text.size() + 1;
  }
  text += "\n";
  *joined = length;
  return text;
}

// The names of an entry, as it will be written.
struct Names {
  std::vector<std::string> parts;     // the entry's names, then the file's name
  std::vector<std::string> written;   // those a lookup can carry and no entry took
  std::vector<std::string> left_out;  // escaped: those a lookup cannot carry
  std::string description;            // empty when left out
  std::string file_name;              // the name of the file of the entry
  bool file_named = false;            // it was not among the entry's names
  std::string field;                  // "name|name|description"
  std::size_t longest = 0;            // the longest name, with the description
};

// Names: the terminal's names, then the description, last.
Names entry_names(const terminfo::Entry &entry, const std::string &source,
                  const std::set<std::string> &taken) {
  Names n;
  std::vector<std::string> &parts = n.parts;
  {
    std::string_view rest(entry.names);
    for (;;) {
      const std::size_t bar = rest.find('|');
      parts.emplace_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  std::string &description = n.description;
  if (parts.size() >= 2) {
    description = parts.back();
    parts.pop_back();
    for (char &c : description)
      if (c == ':') c = ' ';
    if (description.size() > name_max) description.resize(name_max);
    while (!description.empty() && description.back() == ' ') description.pop_back();
    if (!printable_name(description, true) || taken.count(description) != 0 ||
        description.empty() || description[0] == '#')
      description.clear();
  }
  // The name of the file is a name of the terminal too: a lookup of the
  // compiled database finds the entry by it, whatever the entry says.
  if (const std::size_t slash = source.rfind('/'); slash != std::string::npos)
    n.file_name = source.substr(slash + 1);
  n.file_named = !n.file_name.empty() &&
                 std::find(parts.begin(), parts.end(), n.file_name) == parts.end();
  if (n.file_named) parts.push_back(n.file_name);
  std::vector<std::string> &names = n.written;
  for (const std::string &name : parts) {
    if (name.empty() || name.size() > name_max || name[0] == '#' ||
        !printable_name(name, false)) {
      n.left_out.push_back(escape(name));
      continue;
    }
    if (taken.count(name) != 0 || std::find(names.begin(), names.end(), name) != names.end())
      continue;
    names.push_back(name);
  }
  for (const std::string &name : names) {
    if (!n.field.empty()) n.field += '|';
    n.field += name;
  }
  if (!names.empty() && !description.empty() && description != names.back())
    n.field += "|" + description;
  n.longest = description.size();
  for (const std::string &name : names) n.longest = std::max(n.longest, name.size());
  return n;
}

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

// A string of the table as a field, or where it goes in *f when it cannot be one.
void add_string(const Capability &cap, std::string_view value, Fields *f, Stats *stats) {
  if (tcap::find_by_code(cap.code, CapKind::string) != &cap) {
    f->left_out["the code " + std::string(cap.code) + " is " +
                tcap::find_by_code(cap.code, CapKind::string)->terminfo + "'s"]
        .push_back(cap.terminfo);
    return;
  }
  Converted c = convert_string(value, !read_not_sent(cap));
  if (!c.ok && f->colours > 0 && colour_string(cap.terminfo)) {
    const std::string_view name(cap.terminfo);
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
  f->fields.push_back({std::string(cap.code) + "=" + c.text, cap.terminfo,
                       g == common && rank < never_dropped ? kept : g,
                       g == common ? rank : f->order});
  f->codes.insert({cap.code, CapKind::string});
}

// Capabilities of the table, in table order.
void add_predefined(const terminfo::Entry &entry, Fields *f, Stats *stats) {
  const auto &rows = by_index();
  const tcap::Capability *colors = tcap::find_by_terminfo("colors");
  f->colours = colors->index < entry.numbers.size() ? entry.numbers[colors->index] : -1;
  int &order = f->order;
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

// Capabilities of the extended section, after those of the table.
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
    if (tcap::find_by_code(x.name, kind) != nullptr || f->codes.count({x.name, kind}) != 0) {
      f->left_out["extended, the name of a predefined capability"].push_back(x.name);
      continue;
    }
    std::string text = x.name;
    if (kind == CapKind::number) {
      text += "#" + std::to_string(x.number);
    } else if (kind == CapKind::string) {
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

// The entry's lines once it fits: the text, the length the library sees,
// and what was dropped for it, by group.
struct Fitted {
  std::string body;
  std::size_t joined = 0;
  std::vector<std::vector<std::string>> dropped;
};

// The 1023-character limit: as the file holds the entry, and as tgetent
// builds it for the longest name, behind co# and li# of up to four digits.
// Drops from *all until the entry fits, leaving there the fields kept.
// False when the fields that are never dropped do not fit by themselves.
bool fit_to_length(const std::string &names_field, std::size_t longest_name,
                   std::vector<Field> *all, Stats *stats, Fitted *out) {
  std::vector<Field> &fields = *all;
  std::vector<std::vector<std::string>> dropped(kept);
  // The order of dropping: the lowest group first, in it the highest order.
  std::vector<std::size_t> victims;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].group != kept) victims.push_back(i);
  std::sort(victims.begin(), victims.end(), [&](std::size_t a, std::size_t b) {
    if (fields[a].group != fields[b].group) return fields[a].group < fields[b].group;
    return fields[a].order > fields[b].order;
  });
  std::vector<bool> gone(fields.size());
  std::size_t next = 0;
  auto fits_length = [&](std::size_t joined) {
    const std::size_t loaded = joined - names_field.size() + longest_name + 17;
    return joined <= entry_max && loaded <= entry_max;
  };
  auto drop_one = [&] {
    const std::size_t v = victims[next++];
    gone[v] = true;
    dropped[fields[v].group].push_back(fields[v].terminfo);
    ++stats->dropped_for_length;
  };
  // Without the line breaks the entry is shorter than with them: drop on
  // that count first, then line the rest up and drop on the real length.
  std::size_t plain = names_field.size() + 1;
  for (const Field &f : fields) plain += f.text.size() + 1;
  while (!fits_length(plain) && next < victims.size()) {
    plain -= fields[victims[next]].text.size() + 1;
    drop_one();
  }
  std::vector<Field> kept_fields;
  auto rebuild = [&] {
    kept_fields.clear();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!gone[i]) kept_fields.push_back(fields[i]);
  };
  rebuild();
  std::size_t joined = 0;
  std::string body = layout(names_field, kept_fields, &joined);
  while (!fits_length(joined) && next < victims.size()) {
    drop_one();
    rebuild();
    body = layout(names_field, kept_fields, &joined);
  }
  // What was dropped before the cut that made the entry fit may fit again:
  // put back in the order of dropping, each that still leaves it in bounds.
  for (std::size_t k = 0; k + 1 < next; ++k) {
    const std::size_t v = victims[k];
    gone[v] = false;
    rebuild();
    std::size_t length = 0;
    std::string text = layout(names_field, kept_fields, &length);
    if (fits_length(length)) {
      body.swap(text);
      joined = length;
      --stats->dropped_for_length;
      std::vector<std::string> &list = dropped[fields[v].group];
      list.erase(std::find(list.begin(), list.end(), fields[v].terminfo));
    } else {
      gone[v] = true;
    }
  }
  rebuild();
  fields.swap(kept_fields);
  *out = {std::move(body), joined, std::move(dropped)};
  return fits_length(joined);
}

// Flags whose strings were left out or dropped go too (flag_needs()): true
// when one went, named in f->left_out.
bool drop_lone_flags(Fields *f) {
  std::set<std::string> strings;
  for (const Field &field : f->fields)
    if (field.text.size() > 2 && field.text[2] == '=') strings.insert(field.text.substr(0, 2));
  bool dropped = false;
  for (const tcap::FlagNeeds &n : tcap::flag_needs()) {
    const auto flag = std::find_if(f->fields.begin(), f->fields.end(),
                                   [&](const Field &field) { return field.text == n.flag; });
    if (flag == f->fields.end()) continue;
    const std::string missing =
        tcap::missing_strings(n, [&](const char *code) { return strings.count(code) != 0; });
    if (missing.empty()) continue;
    const bool one = n.any || missing.size() == 2;
    f->left_out[std::string("a flag without its ") + (one ? "string " : "strings ") + missing]
        .push_back(flag->terminfo);
    f->fields.erase(flag);
    dropped = true;
  }
  return dropped;
}

// The comment above the entry: where it comes from, then what was left
// out, changed or dropped, and why.
std::string entry_comment(const Names &n, const std::string &source, const Fields &f,
                          Fitted *fitted, Stats *stats) {
  std::string text = "# " + n.written.front() + ", from " + escape(source) + "\n";
  for (auto &[reason, list] : f.left_out) {
    comment_list(&text, "left out, " + reason, list);
    stats->left_out[reason] += static_cast<long>(list.size());
  }
  if (n.file_named &&
      std::find(n.written.begin(), n.written.end(), n.file_name) != n.written.end())
    comment_list(&text, "the name of its file, added to its names", {n.file_name});
  for (auto &[note, list] : f.notes) comment_list(&text, note, list);
  const std::string count = std::to_string(f.colours);
  comment_list(&text, "the same bytes as the conditional for all " + count + " colours",
               f.exact);
  comment_list(&text,
               "index form, same palette entry for all " + count + " colours",
               f.palette);
  comment_list(&text, "left out, extended names of other than two letters",
               f.extended_left_out);
  stats->extended_left_out += static_cast<long>(f.extended_left_out.size());
  comment_list(&text, "left out, names a lookup cannot carry", n.left_out);
  for (int g = 0; g < kept; ++g) {
    std::vector<std::string> &dropped = fitted->dropped[g];
    std::sort(dropped.begin(), dropped.end());
    comment_list(&text, std::string("dropped for the 1023-character limit, ") + group_names[g],
                 dropped);
  }
  return text;
}

}  // namespace

Result convert_entry(const terminfo::Entry &entry, const std::string &source,
                     std::set<std::string> *taken, std::string *out, Stats *stats) {
  const Names names = entry_names(entry, source, *taken);
  if (names.written.empty())
    return names.left_out.size() == names.parts.size() ? Result::no_name : Result::taken;

  Fields fields;
  add_predefined(entry, &fields, stats);
  add_extended(entry, &fields, stats);

  Fitted fitted;
  if (!fit_to_length(names.field, names.longest, &fields.fields, stats, &fitted))
    return Result::empty;  // flags and numbers alone too long: cannot happen
  if (drop_lone_flags(&fields)) fitted.body = layout(names.field, fields.fields, &fitted.joined);
  if (fields.fields.empty()) {
    ++stats->empty;
    return Result::empty;
  }

  *out += entry_comment(names, source, fields, &fitted, stats) + fitted.body;
  for (const std::string &n : names.written) taken->insert(n);
  if (!names.description.empty()) taken->insert(names.description);
  ++stats->entries;
  if (fitted.joined > stats->largest) {
    stats->largest = fitted.joined;
    stats->largest_name = names.written.front();
  }
  return Result::written;
}

}  // namespace tcap::import
