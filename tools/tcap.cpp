// tcap: terminal capabilities from the shell.  Sends, prints or tests one
// capability of a terminal, as the POSIX utility for this does; shows an
// entry as the library's queries see it; and checks database files the way
// the library reads them.  Uses nothing but the public header.
#include "termcap.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifndef TCAP_VERSION
#define TCAP_VERSION "0"
#endif
#ifndef TCAP_SYSTEM_DATABASE
#define TCAP_SYSTEM_DATABASE "/kuv/etc/termcap.dat"
#endif
#ifndef TCAP_SOURCE_DATABASE
#define TCAP_SOURCE_DATABASE ""
#endif
#ifndef TCAP_INSTALLED_DATABASE
#define TCAP_INSTALLED_DATABASE "/usr/local/share/termcap/termcap.dat"
#endif
#ifndef TCAP_BUILD_DIR
#define TCAP_BUILD_DIR ""
#endif

namespace {

// Exit statuses, numbered as POSIX numbers them for terminal queries.
constexpr int exit_ok = 0;
constexpr int exit_absent = 1;      // capability absent; check reported faults
constexpr int exit_usage = 2;       // bad command line; FILE unreadable
constexpr int exit_no_entry = 3;    // the terminal cannot be loaded
constexpr int exit_operand = 4;     // COL LINE do not fit the capability
constexpr int exit_error = 5;       // output or system failure

constexpr int entry_max = 1023;     // characters of an entry, NUL aside
constexpr int name_max = 15;        // longest name a lookup can carry
constexpr int depth_max = 32;       // nested tc= lookups
constexpr int files_max = 31;       // names in a search list

constexpr char msg_too_long[] = "Termcap entry too long\n";
constexpr char msg_bad_entry[] = "Bad termcap entry\n";
constexpr char msg_loop[] = "Infinite tc= loop\n";

constexpr char help_text[] =
    R"(Usage: tcap [-T NAME] CAP [COL LINE]
       tcap show [-T NAME]
       tcap check FILE...
       tcap --help | --version

Query terminal capabilities through the termcap library.

  tcap [-T NAME] CAP     Send string capability CAP to standard output
                         (decoded, followed by its padding), print numeric
                         capability CAP in decimal, or test boolean
                         capability CAP through the exit status.
  tcap [-T NAME] CAP COL LINE
                         Expand cursor-motion capability CAP (such as cm)
                         for column COL and line LINE, counted from 0, and
                         send the result.
  tcap show [-T NAME]    List the entry as the queries see it: its names,
                         then one capability per line in entry order, with
                         string values escaped (\E, ^X, \ooo) and notes on
                         fields that an earlier field hides or cancels.
  tcap check FILE...     Read database files as the library reads them and
                         report faults by file and line.  The library itself
                         resolves each tc= reference, in the same file and
                         the files after it.

Options:
  -T NAME     terminal name (default: $TERM)
  --help      show this help and exit
  --version   show the version and the database files and exit

CAP is a two-character capability name such as cl, cm, co or am.

Files searched: the names in TERMCAP when it begins with '/', '\' or a drive
such as c:/, else those in TERMPATH.  When neither names files, tcap searches
$HOME/.termcap, the system database and then its own database (--version
shows both).  TERMCAP may also hold an entry.

Exit status:
  0  done; boolean capability present; check found no fault
  1  capability absent; check reported faults
  2  usage error, or a FILE that cannot be read
  3  the terminal cannot be loaded
  4  COL and LINE given for a capability that takes none, or that cannot
     be expanded with them
  5  output error
)";

// --- Small helpers -------------------------------------------------------------

[[noreturn]] void usage_error(const char *fmt, ...) {
  fputs("tcap: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputs("\nTry 'tcap --help' for more information.\n", stderr);
  exit(exit_usage);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_list_separator(char c) { return c == ' ' || c == ';'; }

// Readable form of bytes.  Controls become ^X (escape \E), bytes 127 and up
// \ooo.  In a string value ':', '\' and '^' are escaped too, so that the
// text can be written back into an entry as it stands.
std::string escaped(std::string_view s, bool value) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1b) {
      out += "\\E";
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c >= 0x7f) {
      char oct[5];
      snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else if (value && (c == ':' || c == '\\' || c == '^')) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The number in a numeric field as the library reads it: base 8 after a
// leading 0, digits only, wrapping modulo 2^32.
int read_number(std::string_view digits) {
  const unsigned base = !digits.empty() && digits[0] == '0' ? 8 : 10;
  unsigned v = 0;
  for (size_t i = 0; i < digits.size() && is_digit(digits[i]); ++i)
    v = v * base + static_cast<unsigned>(digits[i] - '0');
  return static_cast<int>(v);
}

// The same digits read in base 10, wrapping alike.
int read_decimal(std::string_view digits) {
  unsigned v = 0;
  for (size_t i = 0; i < digits.size() && is_digit(digits[i]); ++i)
    v = v * 10 + static_cast<unsigned>(digits[i] - '0');
  return static_cast<int>(v);
}

// The encoded text of a string value decoded as the library decodes it.
// Like the library it reads on past a ':' that an escape takes.
std::string decode_string(std::string_view e, size_t p) {
  static constexpr char from[] = "E^\\:nrtbf";
  static constexpr char to[] = "\033^\\:\n\r\t\b\f";
  auto at = [&](size_t i) { return i < e.size() ? e[i] : '\0'; };
  std::string out;
  for (;;) {
    char c = at(p++);
    if (c == '\0' || c == ':') break;
    if (c == '^') {
      if (at(p) == '\0') break;
      c = static_cast<char>(at(p++) & 0x1f);
    } else if (c == '\\') {
      if (at(p) == '\0') break;
      c = at(p++);
      if (const char *hit = strchr(from, c); hit != nullptr && c != '\0') {
        c = to[hit - from];
      } else if (is_digit(c)) {
        if (at(p) == '\0') break;
        unsigned v = static_cast<unsigned>(c - '0');
        v = (v << 3) | static_cast<unsigned char>(at(p++) - '0');
        if (is_digit(at(p))) v = (v << 3) | static_cast<unsigned>(at(p++) - '0');
        c = static_cast<char>(v & 0xff);
      }
    }
    out += c;
  }
  return out;
}

// Splits a file-name list as the library does: blanks and semicolons
// separate, the first character always belongs to the first name, at most
// 31 names.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> names;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && is_list_separator(text[i])) {
      names.push_back(cur);
      cur.clear();
      while (i + 1 < text.size() && is_list_separator(text[i + 1])) ++i;
      continue;
    }
    cur += text[i];
  }
  if (names.empty() || !cur.empty()) names.push_back(cur);  // a trailing run adds no name
  if (names.size() > files_max) names.resize(files_max);
  return names;
}

// True when TERMCAP names database files rather than holding an entry.
bool names_files(const char *termcap) {
  if (termcap == nullptr || termcap[0] == '\0') return false;
  if (termcap[0] == '/' || termcap[0] == '\\') return true;
  const auto letter = static_cast<unsigned char>(termcap[0] | 0x20);
  return letter >= 'a' && letter <= 'z' && termcap[1] == ':' &&
         (termcap[2] == '/' || termcap[2] == '\\');
}

// --- The shipped database ---------------------------------------------------------

std::string real_path(const char *path) {
  char buf[PATH_MAX];
  return realpath(path, buf) != nullptr ? std::string(buf) : std::string();
}

// The tool run from its build folder reads data/ of the source tree, so that
// an uninstalled build works and tests see the database under test; an
// installed tool reads the installed copy.  Deciding by the location of the
// running binary (not by which file exists) keeps an installed tool off a
// source tree that happens to be on the same machine.
std::string shipped_database() {
  const std::string self = real_path("/proc/self/exe");
  const std::string build_dir = real_path(TCAP_BUILD_DIR);
  if (!self.empty() && !build_dir.empty() &&
      self.substr(0, self.rfind('/')) == build_dir)
    return TCAP_SOURCE_DATABASE;
  return TCAP_INSTALLED_DATABASE;
}

// When neither TERMCAP nor TERMPATH names files, lists the library's own
// defaults and then the shipped database in TERMPATH.  A name that holds a
// blank or semicolon cannot stand in a list and is left out.
void add_shipped_database() {
  if (names_files(getenv("TERMCAP")) || getenv("TERMPATH") != nullptr) return;
  std::string user = ".termcap";
  if (const char *home = getenv("HOME"); home != nullptr && home[0] != '\0') {
    user = home;
    const char last = user.back();
    if (last != '/' && last != '\\' && last != ':') user += '/';
    user += ".termcap";
  }
  std::string list;
  for (const std::string &f : {user, std::string(TCAP_SYSTEM_DATABASE), shipped_database()}) {
    if (f.find_first_of(" ;") != std::string::npos) continue;
    if (!list.empty()) list += ' ';
    list += f;
  }
  setenv("TERMPATH", list.c_str(), 1);
}

[[noreturn]] void cannot_load(const char *term) {
  const char *termcap = getenv("TERMCAP");
  std::string searched;
  if (termcap != nullptr && termcap[0] != '\0' && !names_files(termcap)) searched = " $TERMCAP";
  const char *list = names_files(termcap) ? termcap : getenv("TERMPATH");
  if (list != nullptr)
    for (const std::string &f : split_list(list))
      if (!f.empty()) searched += " " + f;
  fprintf(stderr, "tcap: cannot load terminal '%s'; searched:%s\n", term,
          searched.empty() ? " no files" : searched.c_str());
  exit(exit_no_entry);
}

// --- Query ------------------------------------------------------------------------

std::string output;  // what tputs sends, written out in one piece

int collect(int c) {
  output += static_cast<char>(c);
  return c;
}

// The tty's line speed as a speed code, for padding; 0 (no padding) when
// standard output is no terminal or runs at a speed without a code.
short speed_code() {
  termios t{};
  if (tcgetattr(STDOUT_FILENO, &t) != 0) return 0;
  static constexpr speed_t speeds[] = {B50,  B75,  B110,  B134,  B150,  B200,  B300,
                                       B600, B1200, B1800, B2400, B4800, B9600, B19200};
  const speed_t s = cfgetospeed(&t);
  for (size_t i = 0; i < sizeof speeds / sizeof *speeds; ++i)
    if (speeds[i] == s) return static_cast<short>(i + 1);
  return 0;
}

bool parse_int(const char *text, int *value) {
  char *end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

int run_query(const char *term, const char *cap, const char *col_text, const char *line_text) {
  int col = 0, line = 0;
  const bool motion = col_text != nullptr;
  if (motion && !parse_int(col_text, &col))
    usage_error("COL '%s' is not a whole number", col_text);
  if (motion && !parse_int(line_text, &line))
    usage_error("LINE '%s' is not a whole number", line_text);

  static char entry[1024];
  if (tgetent(entry, term) != 1) cannot_load(term);

  static char area[1024];
  char *ap = area;
  const char *value = tgetstr(cap, &ap);
  if (value == nullptr) {
    const int n = tgetnum(cap);
    const bool flag = n == -1 && tgetflag(cap) == 1;
    if (n == -1 && !flag) return exit_absent;
    if (motion) {
      fprintf(stderr, "tcap: %s is a %s and takes no COL and LINE\n", cap,
              flag ? "boolean capability" : "number");
      return exit_operand;
    }
    if (flag) return exit_ok;
    if (printf("%d\n", n) < 0 || fflush(stdout) != 0) return exit_error;
    return exit_ok;
  }

  // What a program would set before tgoto and tputs.
  static char strings[2048];
  char *sp = strings;
  BC = tgetstr("bc", &sp);
  UP = tgetstr("up", &sp);
  const char *pc = tgetstr("pc", &sp);
  PC = pc != nullptr ? pc[0] : '\0';
  ospeed = speed_code();

  if (motion) {
    const char *moved = tgoto(value, col, line);
    if (strcmp(moved, "OOPS") == 0 && strchr(value, '%') != nullptr) {
      fprintf(stderr, "tcap: %s cannot be expanded for column %d, line %d\n", cap, col, line);
      return exit_operand;
    }
    value = moved;
  }
  tputs(value, 1, collect);
  if (fwrite(output.data(), 1, output.size(), stdout) != output.size() || fflush(stdout) != 0) {
    fprintf(stderr, "tcap: cannot write: %s\n", strerror(errno));
    return exit_error;
  }
  return exit_ok;
}

// --- Show ------------------------------------------------------------------------

// Query kinds, by the type marker that ends their scan.
enum class Kind { number, string, flag };

bool decides(Kind k, char marker) {
  if (marker == '@') return true;
  switch (k) {
    case Kind::number: return marker == '#';
    case Kind::string: return marker == '=';
    case Kind::flag: return marker == ':' || marker == '\0';
  }
  return false;
}

// The scan of the queries, step for step: the index of the type marker of
// the field that decides query k for the name a b, or npos.  Like the
// library it steps from where it stands, so that the field after an empty
// field, or after the one-character field "a", is never examined.
size_t deciding_marker(std::string_view e, char a, char b, Kind k) {
  size_t p = 0;
  for (;;) {
    while (p < e.size() && e[p++] != ':') {
    }
    if (p >= e.size()) return std::string_view::npos;
    if (e[p++] != a) continue;
    if (p >= e.size()) return std::string_view::npos;
    if (e[p++] != b) continue;
    if (decides(k, p < e.size() ? e[p] : '\0')) return p;
  }
}

struct Field {
  size_t start, end;  // [start, end) in the entry, ':' excluded
};

std::vector<Field> capability_fields(std::string_view e) {
  std::vector<Field> fields;
  size_t p = e.find(':');
  while (p != std::string_view::npos) {
    const size_t s = p + 1;
    p = e.find(':', s);
    fields.push_back({s, p == std::string_view::npos ? e.size() : p});
  }
  return fields;
}

std::string field_text(std::string_view e, const Field &f) {
  return std::string(e.substr(f.start, f.end - f.start));
}

bool all_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_blank);
}

// Whether the scan for a name that begins with `a` ever looks at the field
// that starts at `start`: it passes over the field after an empty field, and
// the field after the one-character field "a".
bool examined(std::string_view e, char a, size_t start) {
  size_t p = 0;
  for (;;) {
    while (p < e.size() && e[p++] != ':') {
    }
    if (p > start || p >= e.size()) return false;
    if (p == start) return true;
    if (e[p++] != a || p >= e.size()) continue;
    ++p;
  }
}

// Why the scan for the name a b passes over field i.
std::string skip_reason(std::string_view e, const std::vector<Field> &fields, size_t i) {
  const Field &prev = fields[i - 1];
  if (prev.end == prev.start) return "follows an empty field";
  return "follows the field '" + escaped(e.substr(prev.start, 1), false) + "'";
}

int run_show(const char *term) {
  static char entry[1024];
  if (tgetent(entry, term) != 1) cannot_load(term);
  const std::string_view e(entry);
  const size_t names_end = std::min(e.find(':'), e.size());
  std::string out = escaped(e.substr(0, names_end), false) + "\n";

  const std::vector<Field> fields = capability_fields(e);
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field &f = fields[i];
    const std::string text = field_text(e, f);
    if (all_blank(text)) continue;  // layout (continuation lines), or empty
    std::string line = "  ";
    std::vector<std::string> notes;
    const size_t len = f.end - f.start;
    const char marker = len > 2 ? e[f.start + 2] : '\0';
    const bool capability = len >= 2 && (len == 2 || strchr("#=@", marker) != nullptr);
    if (!capability) {
      line += escaped(text, false);
      notes.push_back("not a capability field");
    } else {
      const char a = e[f.start], b = e[f.start + 1];
      const char id[3] = {a, b, '\0'};
      // Which queries this field decides, and the earlier field that decides
      // the others.
      bool decides_any = false;
      size_t earlier = std::string_view::npos;
      for (const Kind k : {Kind::number, Kind::string, Kind::flag}) {
        if (marker != '@' && !decides(k, marker)) continue;
        const size_t m = deciding_marker(e, a, b, k);
        if (m == f.start + 2) decides_any = true;
        if (m < f.start + 2) earlier = m;
      }

      line += escaped(std::string_view(id, 2), false);
      if (marker == '#') {
        const std::string digits = text.substr(3);
        line += "#" + escaped(digits, false);
        const int v = decides_any ? tgetnum(id) : read_number(digits);
        if (std::to_string(v) != digits) notes.push_back("reads as " + std::to_string(v));
      } else if (marker == '=') {
        std::string value;
        if (decides_any) {
          // The library's own decoding; the advance of the area gives the
          // length even when the value holds NUL bytes.
          static char area[1024];
          char *ap = area;
          const char *s = tgetstr(id, &ap);
          value.assign(s, static_cast<size_t>(ap - s - 1));
        } else {
          value = decode_string(e, f.start + 3);
        }
        line += "=" + escaped(value, true);
      } else if (marker == '@') {
        line += "@";
      }
      if (decides_any) {
        // nothing to say
      } else if (earlier != std::string_view::npos) {
        const char m = earlier < e.size() ? e[earlier] : '\0';
        const std::string by = std::string(id) + (m == '#' || m == '=' || m == '@' ? std::string(1, m) : "");
        notes.push_back(marker == '@' ? "no effect: an earlier field decides every query"
                        : m == '@'    ? "cancelled by an earlier " + by
                                      : "hidden by an earlier " + by);
      } else if (!examined(e, a, f.start)) {
        notes.push_back("never examined: " + skip_reason(e, fields, i));
      }
    }
    out += line;
    for (size_t n = 0; n < notes.size(); ++n) out += (n == 0 ? "  (" : "; ") + notes[n];
    if (!notes.empty()) out += ")";
    out += "\n";
  }
  if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
    fprintf(stderr, "tcap: cannot write: %s\n", strerror(errno));
    return exit_error;
  }
  return exit_ok;
}

// --- Check: reading files as the library does ---------------------------------

struct RawEntry {
  std::string text;        // as gathered; the library sees it up to a NUL byte
  std::vector<int> lines;  // line of each character
  int first_line = 0;
  int last_line = 0;
  bool cut = false;        // longer than 1023: the rest became another entry
  bool rest = false;       // begins with the rest of a cut line
  std::string_view view() const { return std::string_view(text.c_str()); }
  int line_at(size_t i) const { return i < lines.size() ? lines[i] : last_line; }
};

struct DbFile {
  std::string path;  // as given
  std::string data;
  std::vector<RawEntry> entries;
  int unread_line = 0;  // line where text that the library never reads starts
  bool no_final_lf = false;
};

// Gathers the entries of a file byte by byte, exactly as the library reads
// them: a CR before a LF is dropped, a backslash before a LF joins the next
// line, a character that would be the 1024th is dropped with the entry cut
// there, and text after the last LF belongs to no entry.
void read_entries(DbFile &db) {
  const std::string &d = db.data;
  int line = 1;
  RawEntry cur;
  cur.first_line = 1;
  bool after_cut = false;
  for (size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    if (c == '\r' && i + 1 < d.size() && d[i + 1] == '\n') continue;
    if (c == '\n') {
      if (!cur.text.empty() && cur.text.back() == '\\') {
        cur.text.pop_back();
        cur.lines.pop_back();
        ++line;
        continue;
      }
      cur.last_line = line;
      cur.rest = after_cut;
      db.entries.push_back(std::move(cur));
      cur = RawEntry();
      after_cut = false;
      cur.first_line = ++line;
      continue;
    }
    if (cur.text.size() == static_cast<size_t>(entry_max)) {
      cur.cut = true;
      cur.last_line = line;
      cur.rest = after_cut;
      db.entries.push_back(std::move(cur));
      cur = RawEntry();
      after_cut = true;
      cur.first_line = line;
      continue;  // the character that did not fit is dropped
    }
    cur.text += c;
    cur.lines.push_back(line);
  }
  if (!d.empty() && d.back() != '\n') {
    db.no_final_lf = true;
    db.unread_line = line;
  } else if (!cur.text.empty()) {
    db.unread_line = cur.first_line;  // a backslash joins the end of the file
  }
}

bool read_file(DbFile &db) {
  const int fd = open(db.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) db.data.append(buf, static_cast<size_t>(n));
  const int saved = errno;
  close(fd);
  errno = saved;
  return n == 0;
}

// The name match of the library: a whole name of the names field, never in
// a comment.
bool carries(std::string_view e, std::string_view name) {
  if (!e.empty() && e[0] == '#') return false;
  size_t p = 0;
  for (;;) {
    size_t n = 0;
    while (n < name.size() && p < e.size() && e[p] == name[n]) ++n, ++p;
    if (n == name.size() && (p == e.size() || e[p] == '|' || e[p] == ':')) return true;
    while (p < e.size() && e[p] != '|' && e[p] != ':') ++p;
    if (p == e.size() || e[p] != '|') return false;
    ++p;
  }
}

// Start of the field that the library takes as the last one (the text after
// the last ':' before the entry's last two characters), or npos for an
// entry that the library calls bad.
size_t last_field(std::string_view e) {
  if (e.size() < 3) return std::string_view::npos;
  for (size_t i = e.size() - 2; i-- > 0;)
    if (e[i] == ':') return i + 1;
  return std::string_view::npos;
}

bool is_reference(std::string_view e, size_t last) { return e[last] == 't' && e[last + 1] == 'c'; }

// The name of a trailing reference, as the library copies it.
bool reference(std::string_view e, std::string *name, size_t *at = nullptr) {
  const size_t s = last_field(e);
  if (s == std::string_view::npos || e[s] != 't' || e[s + 1] != 'c') return false;
  size_t p = s + 2 < e.size() ? s + 3 : s + 2;
  const size_t end = std::min(e.find(':', p), e.size());
  *name = std::string(e.substr(p, end - p));
  if (at != nullptr) *at = s;
  return true;
}

std::string first_name(std::string_view e) {
  return std::string(e.substr(0, std::min(e.find_first_of("|:"), e.size())));
}

struct Report {
  size_t file;
  int line;
  std::string text;
};

struct Checker {
  std::vector<DbFile> files;
  std::vector<Report> reports;
  std::string tmp;  // private folder: the entry under test and links to the files
  char mark = 0;    // a byte that occurs in no file: names nothing can refer to

  void report(size_t file, int line, std::string text) {
    reports.push_back({file, line, std::move(text)});
  }
  std::string where(size_t file, const RawEntry &x) const {
    return files[file].path + ":" + std::to_string(x.first_line);
  }

  // --- The walk: the library's expansion replayed over our own reading, to
  // explain what the library reports.

  struct Found {
    size_t file;
    const RawEntry *entry;
  };
  // One past the last file in the search list of an entry of file `file`:
  // the list holds the entry under test, then at most 30 files.
  size_t reach(size_t file) const { return std::min(files.size(), file + files_max - 1); }

  bool lookup(std::string_view name, size_t from, size_t end, Found *found) const {
    for (size_t f = from; f < end; ++f)
      for (const RawEntry &x : files[f].entries)
        if (carries(x.view(), name)) {
          *found = {f, &x};
          return true;
        }
    return false;
  }

  enum class Fault { none, bad, missing, loop };
  struct Walk {
    Fault fault = Fault::none;
    Found at{};             // the entry where the chain fails
    std::string name;       // the reference that fails
    std::vector<Found> chain;
    bool cycle = false;
    bool cut = false;       // an expansion exceeded 1023 characters
    int length = 0;
    size_t end = 0;         // one past the last file searched
  };

  void expand(Found x, size_t from, int depth, Walk &w) const {
    const std::string_view e = x.entry->view();
    w.chain.push_back(x);
    w.length = static_cast<int>(e.size());
    std::string name;
    if (last_field(e) == std::string_view::npos) {
      w.fault = Fault::bad;
      w.at = x;
      return;
    }
    size_t at = 0;
    if (!reference(e, &name, &at)) return;
    if (depth + 1 > depth_max) {
      w.fault = Fault::loop;
      return;
    }
    Found next{};
    if (name.size() > static_cast<size_t>(name_max) || !lookup(name, from, w.end, &next)) {
      w.fault = Fault::missing;
      w.at = x;
      w.name = name;
      return;
    }
    for (const Found &seen : w.chain)
      if (seen.entry == next.entry) {
        w.chain.push_back(next);
        w.fault = Fault::loop;
        w.cycle = true;
        return;
      }
    expand(next, next.file, depth + 1, w);
    if (w.fault != Fault::none) return;
    const std::string_view ne = next.entry->view();
    const int tail = w.length - static_cast<int>(ne.find(':')) - 1;
    w.length = static_cast<int>(at) + tail;
    if (w.length > entry_max) {
      w.cut = true;
      w.length = entry_max;
    }
  }

  // --- The library's verdict

  struct Verdict {
    int result = 0;
    std::string err;
  };

  // Loads the entry through the library in a child process: the entry, its
  // names masked, stands alone in the first file of the search list, then
  // come its own file and the files after it, so that its references are
  // looked for exactly where the library would look for them.  Masking the
  // names keeps an earlier entry of the same name from being found instead,
  // and keeps the entry's length and the length of its first name.
  bool verdict(size_t file, const RawEntry &x, Verdict *v) {
    std::string text(x.view());
    const size_t names_end = std::min(text.find(':'), text.size());
    const size_t first_end = std::min(text.find_first_of("|:"), text.size());
    std::string name;
    if (first_end >= 1 && first_end <= static_cast<size_t>(name_max)) {
      for (size_t i = 0; i < names_end; ++i)
        if (text[i] != '|') text[i] = mark;
      name.assign(first_end, mark);
    } else if (names_end > 0) {
      for (size_t i = 0; i < names_end; ++i) text[i] = i == 1 ? '|' : mark;
      name.assign(1, mark);
    }
    // A trailing backslash (only where a cut fell) would join the line after.
    if (!text.empty() && text.back() == '\\') return false;
    if (!text.empty() && text.back() == '\r') text += '\r';
    text += '\n';

    const std::string under_test = tmp + "/e";
    const int fd = open(under_test.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) return false;
    std::string path = "e";
    for (size_t f = file; f < reach(file); ++f) path += " " + std::to_string(f);

    int err[2];
    if (pipe(err) != 0) return false;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(err[0]);
      close(err[1]);
      return false;
    }
    if (pid == 0) {
      // No terminal anywhere: the console size is the library's default, the
      // same for every run.
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (chdir(tmp.c_str()) != 0) _exit(100);
      unsetenv("TERMCAP");
      setenv("TERMPATH", path.c_str(), 1);
      char bp[1024];
      _exit(tgetent(bp, name.c_str()) == 1 ? 1 : 0);
    }
    close(err[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) v->err.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;
    v->result = WEXITSTATUS(status);
    return true;
  }

  void check_references(size_t file, const RawEntry &x) {
    const std::string_view e = x.view();
    const std::string who = "'" + escaped(first_name(e), false) + "'";
    Walk w;
    w.end = reach(file);
    expand({file, &x}, file, 1, w);
    // tgetent joins the entry behind "name:co#80:li#24:" in the end.
    const int head = static_cast<int>(first_name(e).size()) + 13;
    const bool top_cut = w.fault == Fault::none &&
                         head + w.length - static_cast<int>(e.find(':')) - 1 > entry_max;
    Verdict v;
    if (!verdict(file, x, &v)) {
      if (w.fault != Fault::none || w.cut || top_cut)
        report(file, x.first_line, who + ": the library could not be asked about this entry");
      return;
    }
    const bool said_loop = v.err.find(msg_loop) != std::string::npos;
    const bool said_bad = v.err.find(msg_bad_entry) != std::string::npos;
    const bool said_long = v.err.find(msg_too_long) != std::string::npos;
    std::string ref;
    size_t ref_at = 0;
    const int ref_line = reference(e, &ref, &ref_at) ? x.line_at(ref_at) : x.first_line;

    if (v.result == 1) {
      if (said_long && w.cut)
        report(file, ref_line,
               who + ": longer than 1023 characters after tc= expansion; the library cuts it");
      else if (said_long && top_cut && !x.cut)
        report(file, x.first_line,
               who + ": longer than 1023 characters once tgetent puts co# and li# in front;"
                     " the library cuts it");
      return;
    }
    if (said_loop) {
      std::string how = "needs more than 32 nested lookups";
      if (w.fault == Fault::loop && w.cycle) {
        how = "loops: ";
        for (size_t i = 0; i < w.chain.size(); ++i)
          how += (i == 0 ? "" : " -> ") + escaped(first_name(w.chain[i].entry->view()), false);
      }
      report(file, ref_line, who + ": tc= chain " + how + " (\"Infinite tc= loop\")");
    } else if (said_bad) {
      if (w.fault == Fault::bad && w.at.entry == &x)
        report(file, x.first_line,
               who + ": bad entry: " +
                   (e.size() < 3 ? "shorter than three characters"
                                 : "no ':' before its last two characters"));
      else if (w.fault == Fault::bad)
        report(file, ref_line,
               who + ": tc= chain reaches the bad entry at " + where(w.at.file, *w.at.entry));
      else
        report(file, x.first_line, who + ": the library calls it a bad entry");
    } else if (w.fault == Fault::missing) {
      const std::string what =
          w.name.size() > static_cast<size_t>(name_max)
              ? "names more than 15 characters, which no lookup can carry"
              : "does not resolve: no entry named '" + escaped(w.name, false) +
                    "' in this file or a later one";
      if (w.at.entry == &x)
        report(file, ref_line, who + ": tc=" + escaped(w.name, false) + " " + what);
      else
        report(file, ref_line,
               who + ": tc= chain breaks: tc=" + escaped(w.name, false) + " of the entry at " +
                   where(w.at.file, *w.at.entry) + " " + what);
    } else {
      std::string said = v.err;
      while (!said.empty() && said.back() == '\n') said.pop_back();
      for (char &c : said)
        if (c == '\n') c = ' ';
      report(file, x.first_line,
             who + ": the library cannot load it" + (said.empty() ? "" : " (\"" + said + "\")"));
    }
  }

  // --- Checks on one file's own text

  void check_fields(size_t file, const RawEntry &x) {
    const std::string_view e = x.view();
    const size_t last = last_field(e);
    const std::vector<Field> fields = capability_fields(e);
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field &f = fields[i];
      const std::string text = field_text(e, f);
      const int line = x.line_at(f.start);
      if (last != std::string_view::npos && f.start > last && is_reference(e, last)) {
        if (!all_blank(text))
          report(file, line,
                 "'" + escaped(text, false) +
                     "' follows the tc= reference; the expansion drops it");
        continue;
      }
      if (text.size() >= 2 && text[0] == 't' && text[1] == 'c') {
        if (f.start != last)
          report(file, line,
                 "'" + escaped(text, false) + "' is not the last field; the library ignores it");
        continue;
      }
      if (text.size() >= 2 && i > 0 && !examined(e, text[0], f.start))
        report(file, line,
               "'" + escaped(text, false) + "' is never examined by the queries: it " +
                   skip_reason(e, fields, i));
      if (text.size() >= 3 && text[2] == '#') {
        const std::string digits = text.substr(3);
        const int v = read_number(digits);
        const bool plain =
            !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
        const char *why = " is not a plain number";
        if (plain) {
          if (v != read_decimal(digits))
            why = " has a leading 0 and reads in base 8";  // 07 reads as 7 all the same
          else if (digits.size() > 10 || std::stoll(digits) > INT_MAX)
            why = " does not fit an int";
          else
            continue;
        }
        report(file, line,
               "'" + escaped(text, false) + "'" + why + "; the library reads " +
                   std::to_string(v));
      }
    }
  }

  void check_names(size_t file, size_t index, std::map<std::string, Found> &seen) {
    const RawEntry &x = files[file].entries[index];
    const std::string_view e = x.view();
    const std::string_view names = e.substr(0, std::min(e.find(':'), e.size()));
    size_t p = 0;
    for (;;) {
      const size_t end = std::min(names.find('|', p), names.size());
      const std::string name(names.substr(p, end - p));
      const int line = x.line_at(p);
      if (name.size() > static_cast<size_t>(name_max)) {
        report(file, line,
               "name '" + escaped(name, false) +
                   "' is longer than 15 characters; no lookup can reach it");
      } else if (!name.empty()) {
        const auto [it, fresh] = seen.try_emplace(name, Found{file, &x});
        if (!fresh && it->second.entry != &x)
          report(file, line,
                 "name '" + escaped(name, false) + "' is already carried by the entry at " +
                     where(it->second.file, *it->second.entry) +
                     "; a lookup of it finds that one");
      }
      if (end == names.size()) break;
      p = end + 1;
    }
  }

  void check_file(size_t file, std::map<std::string, Found> &seen) {
    const DbFile &db = files[file];
    for (size_t i = 0; i < db.entries.size(); ++i) {
      const RawEntry &x = db.entries[i];
      const std::string_view e = x.view();
      if (x.rest) continue;  // reported with the entry that was cut
      if (x.cut)
        report(file, x.first_line,
               "entry longer than 1023 characters; the library cuts it at line " +
                   std::to_string(x.last_line) + " and reads the rest as another entry");
      if (!e.empty() && e[0] == '#') {
        if (x.last_line > x.first_line)
          report(file, x.first_line,
                 "comment ends in a backslash; line " + std::to_string(x.first_line + 1) +
                     " is part of the comment");
        continue;
      }
      if (all_blank(e)) continue;
      check_names(file, i, seen);
      check_fields(file, x);
      check_references(file, x);
    }
    if (db.no_final_lf)
      report(file, db.unread_line, "last line has no line feed; the library never reads it");
    else if (db.unread_line > 0)
      report(file, db.unread_line,
             "entry continues past the end of the file; the library never reads it");
  }

  // A byte in none of the files: masked names made of it match nothing
  // that a reference can name.
  bool choose_mark() {
    for (int c = 1; c < 256; ++c) {
      if ((c >= '\t' && c <= '\r') || (c >= ' ' && c < 0x7f)) continue;
      const bool used = std::any_of(files.begin(), files.end(), [&](const DbFile &db) {
        return db.data.find(static_cast<char>(c)) != std::string::npos;
      });
      if (!used) {
        mark = static_cast<char>(c);
        return true;
      }
    }
    return false;
  }
};

int run_check(const std::vector<const char *> &paths) {
  Checker c;
  bool unreadable = false;
  for (const char *p : paths) {
    DbFile db;
    db.path = p;
    if (!read_file(db)) {
      fprintf(stderr, "tcap: cannot read '%s': %s\n", p, strerror(errno));
      unreadable = true;
      continue;
    }
    read_entries(db);
    c.files.push_back(std::move(db));
  }

  const char *tmpdir = getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") +
                        "/tcap-check-XXXXXX";
  const char *dir = mkdtemp(pattern.data());
  if (dir == nullptr || !c.choose_mark()) {
    fprintf(stderr, "tcap: cannot prepare the library's lookups: %s\n",
            dir == nullptr ? strerror(errno) : "every byte value occurs in the files");
    if (dir != nullptr) rmdir(dir);
    return exit_error;
  }
  c.tmp = dir;
  // Links with short names let any file name stand in the search list.
  bool linked = true;
  int link_error = 0;
  for (size_t f = 0; f < c.files.size() && linked; ++f) {
    const std::string target = real_path(c.files[f].path.c_str());
    const std::string link = c.tmp + "/" + std::to_string(f);
    linked = !target.empty() && symlink(target.c_str(), link.c_str()) == 0;
    link_error = errno;
  }

  std::map<std::string, Checker::Found> seen;
  if (linked)
    for (size_t f = 0; f < c.files.size(); ++f) c.check_file(f, seen);

  for (size_t f = 0; f < c.files.size(); ++f) unlink((c.tmp + "/" + std::to_string(f)).c_str());
  unlink((c.tmp + "/e").c_str());
  rmdir(c.tmp.c_str());
  if (!linked) {
    fprintf(stderr, "tcap: cannot prepare the library's lookups: %s\n", strerror(link_error));
    return exit_error;
  }

  std::stable_sort(c.reports.begin(), c.reports.end(), [](const Report &a, const Report &b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  std::string out;
  for (const Report &r : c.reports)
    out += c.files[r.file].path + ":" + std::to_string(r.line) + ": " + r.text + "\n";
  if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
    fprintf(stderr, "tcap: cannot write: %s\n", strerror(errno));
    return exit_error;
  }
  if (unreadable) return exit_usage;
  return c.reports.empty() ? exit_ok : exit_absent;
}

// --- Command line -------------------------------------------------------------------

int print_version() {
  printf("tcap %s\nsystem database: %s\nshipped database: %s\n", TCAP_VERSION,
         TCAP_SYSTEM_DATABASE, shipped_database().c_str());
  return fflush(stdout) == 0 ? exit_ok : exit_error;
}

bool looks_numeric(const char *s) {
  return s[0] == '-' && is_digit(s[1]);
}

}  // namespace

int main(int argc, char **argv) {
  const char *term = nullptr;
  std::vector<const char *> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (options_done || a[0] != '-' || a[1] == '\0' || looks_numeric(a)) {
      operands.push_back(a);
    } else if (strcmp(a, "--") == 0) {
      options_done = true;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(help_text, stdout);
      return fflush(stdout) == 0 ? exit_ok : exit_error;
    } else if (strcmp(a, "--version") == 0 || strcmp(a, "-V") == 0) {
      return print_version();
    } else if (strncmp(a, "-T", 2) == 0) {
      if (term != nullptr) usage_error("-T given twice");
      term = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
      if (term == nullptr) usage_error("-T needs a terminal name");
    } else {
      usage_error("unknown option '%s'", a);
    }
  }
  if (operands.empty()) usage_error("missing capability name, 'show' or 'check'");

  const std::string_view command = operands[0];
  if (command == "check") {
    if (term != nullptr) usage_error("check takes no -T");
    if (operands.size() == 1) usage_error("check needs at least one FILE");
    return run_check(std::vector<const char *>(operands.begin() + 1, operands.end()));
  }
  if (command == "show") {
    if (operands.size() > 1) usage_error("show takes no operands, only -T NAME");
  } else {
    if (command.size() != 2)
      usage_error("'%s' is no capability name (two characters) and no command", operands[0]);
    if (operands.size() == 2) usage_error("LINE missing: give both COL and LINE");
    if (operands.size() > 3) usage_error("too many operands after %s COL LINE", operands[0]);
  }
  if (term == nullptr) term = getenv("TERM");
  if (term == nullptr || term[0] == '\0') usage_error("no terminal named: set TERM or give -T NAME");

  add_shipped_database();
  if (command == "show") return run_show(term);
  return run_query(term, operands[0], operands.size() == 3 ? operands[1] : nullptr,
                   operands.size() == 3 ? operands[2] : nullptr);
}
