// The database format as the library reads it (model.hpp): the tool's one
// reader of the files, which the tgetent fuzz target holds to the library.
#include "model.hpp"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chars.hpp"

namespace tcap {

namespace {

bool ends_name(char c) { return c == '|' || c == ':'; }
bool is_separator(char c) { return c == ' ' || c == ';'; }

}  // namespace

// Each join pairs a text offset with the number of the line that begins there. Two joins share an
// offset when a line holds only a backslash, and going on to the last one not past offset gives
// the line the character stands on.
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
  out.bytes = d.size();
  int line = 1;
  Entry cur;
  cur.first_line = 1;
  bool after_cut = false;
  // Ends the current entry and starts an empty one. It takes line as the entry's last line, so
  // callers raise line and set first_line only after the call; read_to is how many bytes of d were
  // read to complete the entry.
  auto finish = [&](bool cut, std::size_t read_to) {
    cur.cut = cut;
    cur.rest = after_cut;
    cur.last_line = line;
    cur.read_to = read_to;
    // The library compares an entry up to a NUL byte.
    if (const std::size_t nul = cur.text.find('\0'); nul != std::string::npos) {
      // The part kept aside begins with the NUL itself. The offsets in joins are left alone, so
      // they can lie past the shortened text.
      cur.after_nul = cur.text.substr(nul);
      cur.text.resize(nul);
    }
    out.entries.push_back(std::move(cur));
    cur = Entry();
  };
  for (std::size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    // Dropping the CR here lets the backslash test below work on lines that end in CR LF.
    if (c == '\r' && i + 1 < d.size() && d[i + 1] == '\n') continue;
    if (c == '\n') {
      if (!cur.text.empty() && cur.text.back() == '\\') {
        cur.text.pop_back();
        cur.joins.emplace_back(cur.text.size(), ++line);
        continue;
      }
      finish(false, i + 1);
      after_cut = false;
      cur.first_line = ++line;
      continue;
    }
    if (cur.text.size() == entry_max) {
      // The character that did not fit is dropped; a CR only once the next
      // byte shows that no line feed follows it.
      finish(true, c == '\r' && i + 1 < d.size() ? i + 2 : i + 1);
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

// Tries name at the start of each alternative before the first colon. After a mismatch p moves on
// to the next bar without going back, and a full match counts only before a bar, a colon or the
// end: vt10 is not found in "vt100|x:".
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

// The result has at least one element, and an empty alternative stays as an empty view: "a||b:am:"
// gives a, an empty one and b.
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

std::vector<std::string_view> lookup_names(std::string_view e) {
  std::vector<std::string_view> out = names(e);
  // Of several names the last is left out here, though carries still matches it; a sole name is
  // kept, so the result is not empty.
  if (out.size() > 1) out.pop_back();
  return out;
}

// Starting three characters from the end guarantees two characters from the returned position on,
// which reference reads without a length check of its own.
std::size_t last_field(std::string_view e) {
  if (e.size() < 3) return npos;
  for (std::size_t i = e.size() - 2; i-- > 0;)
    if (e[i] == ':') return i + 1;
  return npos;
}

bool reference(std::string_view e, Reference *ref) {
  const std::size_t s = last_field(e);
  if (s == npos || e[s] != 't' || e[s + 1] != 'c') return false;
  // One character after tc is skipped whatever it is, and an entry that ends with tc gives an
  // empty name. In "x:tc=y:" s is 2, p is 5 and the name is y.
  const std::size_t p = s + 2 < e.size() ? s + 3 : s + 2;
  const std::size_t end = std::min(e.find(':', p), e.size());
  *ref = {s, e.substr(p, end - p)};
  return true;
}

// --- The search list ---------------------------------------------------------

bool names_files(std::string_view t) {
  if (t.empty()) return false;
  if (t[0] == '/' || t[0] == '\\') return true;
  // Setting bit 0x20 folds upper case onto lower, so both C:/x and c:/x count as files, while c:x
  // does not.
  const auto letter = static_cast<unsigned char>(t[0] | 0x20);
  return letter >= 'a' && letter <= 'z' && t.size() >= 3 && t[1] == ':' &&
         (t[2] == '/' || t[2] == '\\');
}

// Gives at least one name, empty for empty text. The first character goes into the first name even
// when it is a separator; later runs of separators divide names as one, and a run at the end adds
// none.
FileList split_list(std::string_view text) {
  FileList out;
  std::string_view t = text.substr(0, std::min(text.size(), path_max));
  if (text.size() > path_max) {
    out.cut = true;
    // A separator just past the limit means that the last name is whole. Otherwise the name was
    // cut in the middle and is removed entirely, so that no shortened path is searched.
    if (!is_separator(text[path_max])) {
      std::size_t p = t.size() - 1;
      while (p > 0 && !is_separator(t[p])) --p;
      t = t.substr(0, p);
    }
  }
  out.names.emplace_back();
  std::size_t i = 0;
  if (!t.empty()) out.names.back() += t[i++];
  while (i < t.size()) {
    if (!is_separator(t[i])) {
      out.names.back() += t[i++];
      continue;
    }
    while (i < t.size() && is_separator(t[i])) ++i;
    if (i == t.size()) break;
    if (out.names.size() == files_max) {
      // The rest are never searched: count them.
      for (bool in_name = false; i < t.size(); ++i) {
        if (!is_separator(t[i]) && !in_name) ++out.dropped;
        in_name = !is_separator(t[i]);
      }
      break;
    }
    out.names.emplace_back();
  }
  return out;
}

std::string user_file(const char *home, bool privileged) {
  if (privileged || home == nullptr || home[0] == '\0') return "";
  std::string user = home;
  const char last = user.back();
  // A home such as c: gets no slash and gives c:.termcap.
  if (last != '/' && last != '\\' && last != ':') user += '/';
  return user + ".termcap";
}

// The first setting that applies wins: a fixed system path, then a path relative to the directory
// the library was loaded from, then the installed path. A fixed path over path_max gives an empty
// result at once, while a path beside the library that is too long falls through to the installed
// one.
std::string library_database(const void *library_function) {
  const auto fitting = [](std::string name) { return name.size() <= path_max ? name : ""; };
  if (TCAP_MODEL_SYSTEM_DATABASE[0] != '\0') return fitting(TCAP_MODEL_SYSTEM_DATABASE);
  Dl_info info{};
  const char *lib = nullptr;
  if (TCAP_MODEL_DATABASE_FROM_LIBDIR[0] != '\0' && dladdr(library_function, &info) != 0)
    lib = info.dli_fname;
  const char *slash = lib != nullptr ? std::strrchr(lib, '/') : nullptr;
  if (slash != nullptr) {
    const std::string beside =
        std::string(lib, slash + 1) + TCAP_MODEL_DATABASE_FROM_LIBDIR;
    if (beside.size() <= path_max) return beside;
  }
  return fitting(TCAP_MODEL_DATABASE_INSTALLED);
}

std::string library_imported(const void *library_function, std::string_view system) {
  // What path_max leaves after the system path and one separator. The subtraction wraps when
  // system is path_max or longer, so the test below must return before room is used.
  const std::size_t room = path_max - (system.empty() ? 0 : system.size() + 1);
  const auto fitting = [room](std::string name) { return name.size() <= room ? name : ""; };
  const std::string installed = TCAP_MODEL_IMPORTED_INSTALLED;
  if (installed.empty() || (!system.empty() && system.size() >= path_max)) return "";
  Dl_info info{};
  const char *lib = nullptr;
  if (TCAP_MODEL_IMPORTED_FROM_LIBDIR[0] != '\0' && dladdr(library_function, &info) != 0)
    lib = info.dli_fname;
  const char *slash = lib != nullptr ? std::strrchr(lib, '/') : nullptr;
  // In its installed directory the library uses the installed path as it stands; only a library
  // loaded from elsewhere looks beside itself.
  if (slash != nullptr && std::string_view(lib, slash) != TCAP_MODEL_LIBDIR_INSTALLED) {
    const std::string beside = std::string(lib, slash + 1) + TCAP_MODEL_IMPORTED_FROM_LIBDIR;
    if (beside.size() <= room) return beside;
  }
  return fitting(installed);
}

// A system or imported path costs its length and one separator, and an empty one costs nothing:
// lengths 20, 30 and 0 need 51.
bool user_file_fits(std::string_view user, std::string_view system, std::string_view imported) {
  return user.size() + (system.empty() ? 0 : system.size() + 1) +
             (imported.empty() ? 0 : imported.size() + 1) <=
         path_max;
}

// A colon would end the names field, and in built_entry it would start a field of its own.
bool refused_name(std::string_view name) { return name.empty() || name.find(':') != npos; }

// The size stands before tc=, so after resolve it hides the size in the entry named, because
// deciding_marker takes the first match. For vt, 80 and 24 the text is vt:co#80:li#24:tc=vt:.
std::string built_entry(std::string_view name, int cols, int lines) {
  const std::string n(name);
  return n + ":co#" + std::to_string(cols) + ":li#" + std::to_string(lines) + ":tc=" + n + ":";
}

// Writes bytes so that decode gives them back. A colon goes in octal although decode knows it
// behind a backslash, because names_field, last_field and deciding_marker stop at a colon, escaped
// or not. In caret form 0x1c would bring in a bare backslash. Octal has three digits each time, so
// a digit that follows is not drawn in.
std::string encode(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1b) {
      out += "\\E";
    } else if (c == ':' || c == 0x1c || c == 0 || c >= 0x7f) {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '^') {
      out += "\\^";
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

// --- Files -------------------------------------------------------------------

int open_file(const char *path, bool pipes, std::string *error) {
  // O_NONBLOCK keeps the open of a pipe without a writer from waiting, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is then checked on the descriptor, so it
  // is that of the file actually opened.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    *error = std::strerror(errno);
  } else if (S_ISREG(st.st_mode)) {
    return fd;
  } else if (S_ISFIFO(st.st_mode) && pipes) {
    // Reads of a pipe wait for its writer, as reads of standard input do.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    *error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *error = std::strerror(EISDIR);
  } else {
    *error = pipes ? "not a regular file or a pipe" : "not a regular file";
  }
  // The message is taken before the close, which could change errno. On success the caller owns
  // the descriptor and error is untouched.
  close(fd);
  return -1;
}

// --- The queries -------------------------------------------------------------

bool decides(Query q, char marker) {
  // An @ settles a query of any kind. Other markers count only for their own kind, so a search for
  // a number goes on past a string with the same code.
  if (marker == '@') return true;
  switch (q) {
    case Query::number: return marker == '#';
    case Query::string: return marker == '=';
    case Query::flag: return marker == ':' || marker == '\0';
  }
  return false;
}

// Each character compared is used up, even a colon: in "x::am:" the second colon is compared with
// a, the scan resumes behind it, and am is not found.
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

// Walks as deciding_marker does and tells whether a field at start is ever compared. In "x::am:",
// with a as the first character, start 2 is and start 3 is not.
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

// Stops at the first non-digit and gives 0 when there is nothing to read. The digits 8 and 9 are
// accepted in base 8 too, so 019 gives 1 * 8 + 9 = 17. The sum is unsigned, so a long number
// wraps.
int read_digits(std::string_view digits, unsigned base) {
  unsigned v = 0;
  for (std::size_t i = 0; i < digits.size() && is_digit(digits[i]); ++i)
    v = v * base + static_cast<unsigned>(digits[i] - '0');
  return static_cast<int>(v);
}

// p is the first character of the value. The end of e, a NUL and a bare colon stop the loop, while
// a colon after a caret or backslash is consumed as part of the value.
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
      // strchr would also match a NUL, at the end of from, so the test for the end must come
      // first.
      if (const char *hit = std::strchr(from, c); hit != nullptr) {
        c = to[hit - from];
      } else if (is_digit(c)) {
        if (at(p) == '\0') return out;
        unsigned v = static_cast<unsigned>(c - '0');
        // The second character is taken whatever it is, the third only if it is a digit. For \033
        // v goes 0, 3, 27.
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

  // The first entry that carries `name`, from file `from` on, with the
  // reads and messages of the library's lookup.
  bool find(std::string_view name, std::size_t from, Place *found) {
    // A lookup starts again at the top of file from, so the same blocks and messages can be
    // counted several times in one resolve.
    for (std::size_t f = from; f < files.size(); ++f) {
      if (!files[f].opens) continue;
      if (files[f].entries == nullptr) {
        ++r.block_reads;  // a folder: its one read fails
        continue;
      }
      const std::vector<Entry> &entries = files[f].entries->entries;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // This comes before the match test, so a cut entry gives the message whether it is passed
        // over or found.
        if (entries[i].cut) r.diagnostics += "Termcap entry too long\n";
        if (carries(entries[i].text, name)) {
          // Only the blocks up to the end of this entry count: a read_to of 1024 adds 1, and 1025
          // adds 2.
          r.block_reads += static_cast<long>((entries[i].read_to + 1023) / 1024);
          *found = {f, i};
          return true;
        }
      }
      // Read to the end: the last read returns nothing.
      r.block_reads += static_cast<long>((files[f].entries->bytes + 1023) / 1024 + 1);
    }
    return false;
  }

  const std::string &text(Place p) const { return files[p.file].entries->entries[p.entry].text; }

  // The library does not see a cycle: it looks up the entries of the cycle
  // again and again, from `at` on, until the lookups are too deep.
  void go_round(Place at, int depth) {
    // Each entry of the cycle has already been looked up with success from the same file, so
    // neither result is checked. find adds its reads and messages and moves at to the next entry;
    // depth alone ends the loop.
    for (;; ++depth) {
      Reference ref;
      reference(text(at), &ref);
      if (depth > depth_max) break;
      find(ref.name, at.file, &at);
    }
    r.diagnostics += "Infinite tc= loop\n";
  }

  // Expands `entry` (found at `self`; npos for the entry given) whose own
  // reference is lookup number `depth`; its references are looked up from
  // file `from` on.  True when complete; `entry` is unchanged on failure.
  bool expand(std::string &entry, Place self, std::size_t from, int depth) {
    if (last_field(entry) == npos) {
      r.diagnostics += "Bad termcap entry\n";
      r.fault = Fault::bad;
      r.at = self;
      return false;
    }
    Reference ref;
    if (!reference(entry, &ref)) return true;
    if (depth > depth_max) {
      r.diagnostics += "Infinite tc= loop\n";
      r.fault = Fault::loop;
      return false;
    }
    Place next;
    // A name over name_max fails before the lookup, so it adds no reads or messages.
    if (ref.name.size() > name_max || !find(ref.name, from, &next)) {
      r.fault = Fault::missing;
      r.at = self;
      r.name = std::string(ref.name);
      return false;
    }
    // Tested before the push, or each entry would find itself. After a cycle the chain ends with
    // the entry that closed it.
    const bool seen = std::find(r.chain.begin(), r.chain.end(), next) != r.chain.end();
    r.chain.push_back(next);
    if (seen) {
      // The same lookup from the same place finds the same entry each time.
      r.fault = Fault::loop;
      r.cycle = true;
      go_round(next, depth + 1);
      return false;
    }
    // A copy, because the recursive call rewrites it and the parsed entries serve later lookups.
    // Its own reference is searched from the file it was found in, not the one after.
    std::string found = text(next);
    if (!expand(found, next, next.file, depth + 1)) return false;
    // The recursive call has made sure that found holds a colon, so only its names are left out.
    std::string joined = entry.substr(0, ref.field) + found.substr(found.find(':') + 1);
    // The cut is made at each level on the way out, so an inner one can lose fields before the
    // outer text is joined. depth is 1 only for the entry given to resolve.
    if (joined.size() > entry_max) {
      r.diagnostics += "Termcap entry too long\n";
      joined.resize(entry_max);
      (depth == 1 ? r.cut_top : r.cut_nested) = true;
    }
    entry = std::move(joined);
    return true;
  }
};

}  // namespace

// Expander writes faults, reads and messages straight into r, while the text is stored only at the
// end.
Resolution resolve(std::span<const File> files, std::string entry) {
  Resolution r;
  Expander x{files, r};
  r.result = x.expand(entry, Place{}, 0, 1) ? 1 : 0;
  r.text = std::move(entry);
  return r;
}

}  // namespace tcap
