/*
 * Turns termcap text into entries and answers lookups on them in memory, without opening files
 * itself. read_entries cuts the text into logical lines; resolve takes one entry and, through
 * Expander, puts the body of the entry its closing tc field names in place of that field,
 * searching the parsed files in order. The query functions work on such text: deciding_marker
 * finds where a capability is settled, and read_number or decode can turn what follows into a
 * value. The string_views handed out point into the caller's text, which must outlive them.
 */
#include "model.hpp"

#include <algorithm>
#include <cstring>

#include "chars.hpp"

namespace tcap {

namespace {

bool ends_name(char c) { return c == '|' || c == ':'; }

}  // namespace

int Entry::line_at(std::size_t offset) const {
  int line = first_line;
  for (const auto &[at, l] : joins) {
    if (at > offset) break;
    line = l;
  }
  return line;
}

FileEntries read_entries(std::string_view d) {
  FileEntries out;
  int line = 1;
  Entry cur;
  cur.first_line = 1;
  bool after_cut = false;
  auto finish = [&](bool cut) {
    cur.cut = cut;
    cur.rest = after_cut;
    cur.last_line = line;
    // The library compares an entry up to a NUL byte.
    if (const std::size_t nul = cur.text.find('\0'); nul != std::string::npos)
      cur.text = cur.text.substr(0, nul);
    out.entries.push_back(std::move(cur));
    cur = Entry();
  };
  for (std::size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    if (c == '\r' && i + 1 < d.size() && d[i + 1] == '\n') continue;
    if (c == '\n') {
      // Only the last character is looked at, so a doubled backslash before the line feed joins as
      // well. The backslash is removed before the offset is taken, so the join marks the next
      // line's first character.
      if (!cur.text.empty() && cur.text.back() == '\\') {
        cur.text.pop_back();
        cur.joins.emplace_back(cur.text.size(), ++line);
        continue;
      }
      finish(false);
      after_cut = false;
      cur.first_line = ++line;
      continue;
    }
    // Line feeds are handled above, so an entry of exactly entry_max characters is still whole.
    // One character more makes it a cut entry, and what follows up to the line feed becomes
    // further entries marked rest.
    if (cur.text.size() == entry_max) {
      finish(true);  // the character that did not fit is dropped
      after_cut = true;
      cur.first_line = line;
      continue;
    }
    cur.text += c;
  }
  if (!d.empty() && d.back() != '\n') {
    out.no_final_lf = true;
    out.unread_line = line;
  } else if (!cur.text.empty()) {
    out.unread_line = cur.first_line;  // a backslash joins the end of the file
  }
  return out;
}

bool carries(std::string_view e, std::string_view name) {
  if (!e.empty() && e[0] == '#') return false;
  std::size_t p = 0;
  for (;;) {
    std::size_t n = 0;
    while (n < name.size() && p < e.size() && e[p] == name[n]) ++n, ++p;
    if (n == name.size() && (p == e.size() || ends_name(e[p]))) return true;
    while (p < e.size() && !ends_name(e[p])) ++p;
    if (p == e.size() || e[p] != '|') return false;
    ++p;
  }
}

std::string_view names_field(std::string_view e) { return e.substr(0, e.find(':')); }

std::vector<std::string_view> names(std::string_view e) {
  const std::string_view field = names_field(e);
  std::vector<std::string_view> out;
  for (std::size_t p = 0;;) {
    const std::size_t end = std::min(field.find('|', p), field.size());
    out.push_back(field.substr(p, end - p));
    if (end == field.size()) return out;
    p = end + 1;
  }
}

// The search starts three characters from the end, so a closing colon does not count as the start
// of a field. In "x:am:tc=y:" the result is 5, the position of the t.
std::size_t last_field(std::string_view e) {
  if (e.size() < 3) return npos;
  for (std::size_t i = e.size() - 2; i-- > 0;)
    if (e[i] == ':') return i + 1;
  return npos;
}

bool reference(std::string_view e, Reference *ref) {
  const std::size_t s = last_field(e);
  if (s == npos || e[s] != 't' || e[s + 1] != 'c') return false;
  const std::size_t p = s + 2 < e.size() ? s + 3 : s + 2;
  const std::size_t end = std::min(e.find(':', p), e.size());
  *ref = {s, e.substr(p, end - p)};
  return true;
}

// --- The queries -------------------------------------------------------------

bool decides(Query q, char marker) {
  if (marker == '@') return true;
  switch (q) {
    case Query::number: return marker == '#';
    case Query::string: return marker == '=';
    case Query::flag: return marker == ':' || marker == '\0';
  }
  return false;
}

// Returns the position of the marker behind the code, or npos. A field whose marker does not
// decide q is passed over: in "x:ab=y:ab#5:" a number query for ab skips the string and returns 9.
std::size_t deciding_marker(std::string_view e, char a, char b, Query q) {
  std::size_t p = 0;
  for (;;) {
    while (p < e.size() && e[p++] != ':') {
    }
    if (p >= e.size()) return npos;
    if (e[p++] != a) continue;
    if (p >= e.size()) return npos;
    if (e[p++] != b) continue;
    if (decides(q, p < e.size() ? e[p] : '\0')) return p;
  }
}

// Repeats the walk of deciding_marker for a code that begins with a. The second character is
// stepped over without a comparison, because deciding_marker uses it up whether it matches or not.
bool examined(std::string_view e, char a, std::size_t start) {
  std::size_t p = 0;
  for (;;) {
    while (p < e.size() && e[p++] != ':') {
    }
    if (p > start || p >= e.size()) return false;
    if (p == start) return true;
    if (e[p++] != a || p >= e.size()) continue;
    ++p;
  }
}

int read_number(std::string_view digits) {
  return read_digits(digits, !digits.empty() && digits[0] == '0' ? 8 : 10);
}

int read_digits(std::string_view digits, unsigned base) {
  unsigned v = 0;
  for (std::size_t i = 0; i < digits.size() && is_digit(digits[i]); ++i)
    v = v * base + static_cast<unsigned>(digits[i] - '0');
  return static_cast<int>(v);
}

// A caret keeps the low five bits of the next character, so ^[ gives 0x1b. A backslash before a
// character that is neither in from nor a digit gives that character itself.
std::string decode(std::string_view e, std::size_t p) {
  static constexpr char from[] = "E^\\:nrtbf";
  static constexpr char to[] = "\033^\\:\n\r\t\b\f";
  auto at = [&](std::size_t i) { return i < e.size() ? e[i] : '\0'; };
  std::string out;
  for (;;) {
    char c = at(p++);
    if (c == '\0' || c == ':') return out;
    if (c == '^') {
      if (at(p) == '\0') return out;
      c = static_cast<char>(at(p++) & 0x1f);
    } else if (c == '\\') {
      if (at(p) == '\0') return out;
      c = at(p++);
      if (const char *hit = std::strchr(from, c); hit != nullptr) {
        c = to[hit - from];
      } else if (is_digit(c)) {
        if (at(p) == '\0') return out;
        unsigned v = static_cast<unsigned>(c - '0');
        v = ((v << 3) | static_cast<unsigned char>(at(p++) - '0')) & 0xff;
        if (is_digit(at(p))) v = ((v << 3) | static_cast<unsigned>(at(p++) - '0')) & 0xff;
        c = static_cast<char>(v);
      }
    }
    out += c;
  }
}

// --- tc= expansion -----------------------------------------------------------

namespace {

struct Expander {
  std::span<const File> files;
  Resolution &r;

  // The first entry that carries `name`, from file `from` on.
  bool find(std::string_view name, std::size_t from, Place *found) const {
    for (std::size_t f = from; f < files.size(); ++f) {
      if (!files[f].opens || files[f].entries == nullptr) continue;
      const std::vector<Entry> &entries = *files[f].entries;
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (carries(entries[i].text, name)) {
          *found = {f, i};
          return true;
        }
    }
    return false;
  }

  // Expands `entry` (found at `self`; npos for the entry given) whose own
  // reference is lookup number `depth`; its references are looked up from
  // file `from` on.  True when complete; `entry` is unchanged on failure.
  bool expand(std::string &entry, Place self, std::size_t from, int depth) {
    if (last_field(entry) == npos) {
      r.fault = Fault::bad;
      r.at = self;
      return false;
    }
    Reference ref;
    if (!reference(entry, &ref)) return true;
    if (depth > depth_max) {
      r.fault = Fault::loop;
      return false;
    }
    Place next;
    if (ref.name.size() > name_max || !find(ref.name, from, &next)) {
      r.fault = Fault::missing;
      r.at = self;
      r.name = std::string(ref.name);
      return false;
    }
    const bool seen = std::find(r.chain.begin(), r.chain.end(), next) != r.chain.end();
    r.chain.push_back(next);
    if (seen) {
      // The same lookup from the same place finds the same entry each time.
      r.fault = Fault::loop;
      r.cycle = true;
      return false;
    }
    std::string found = (*files[next.file].entries)[next.entry].text;
    if (!expand(found, next, next.file, depth + 1)) return false;
    // The names of the found entry are left out, and its fields replace the reference:
    // "a:co#80:tc=b:" with "b|bee:am:" gives "a:co#80:am:".
    std::string joined = entry.substr(0, ref.field) + found.substr(found.find(':') + 1);
    if (joined.size() > entry_max) {
      joined.resize(entry_max);
      (depth == 1 ? r.cut_top : r.cut_nested) = true;
    }
    entry = std::move(joined);
    return true;
  }
};

}  // namespace

// The entry given has no place in the files, so it gets a default Place and does not enter the
// chain. On failure text holds the entry as it was passed in.
Resolution resolve(std::span<const File> files, std::string entry) {
  Resolution r;
  Expander x{files, r};
  r.result = x.expand(entry, Place{}, 0, 1) ? 1 : 0;
  r.text = std::move(entry);
  return r;
}

}  // namespace tcap
