// Whole terminfo entries in our format: names, the capabilities as fields
// (import_fields.cpp) laid out in lines, the cuts that keep an entry within
// 1023 characters, and the comment that says what was left out.
#include "import_entry.hpp"

#include <algorithm>
#include <vector>

#include "capabilities.hpp"
#include "import_fields.hpp"

namespace tcap::import {
namespace {

bool printable_name(std::string_view name, bool description) {
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == ':' || c == '|') return false;
    if (c == ' ' && !description) return false;
  }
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
