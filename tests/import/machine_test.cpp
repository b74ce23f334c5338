// The import over this machine's compiled terminfo database (ncurses-base,
// and ncurses-term where installed).
//
// 1. Every parameterised string that the import translates gives, through
//    tgoto, the bytes that terminfo's own evaluation of the original gives,
//    over a grid of lines and columns.
// 2. `import --all` writes a file that `tcap check` passes, with no entry
//    over 1023 characters, and every entry loaded from it answers cl, ce,
//    it and (where translated) cm as its compiled source does.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"
#include "capabilities.hpp"
#include "evaluate.hpp"
#include "run_tool.hpp"
#include "termcap.h"
#include "terminfo.hpp"
#include "import_entry.hpp"

namespace {

const char *const folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
const int grid[] = {0, 1, 4, 9, 10, 99, 100, 999};

struct Source {
  std::string path;
  tcap::terminfo::Entry entry;
};

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every compiled file of the machine, each once.
const std::vector<Source> &machine() {
  static const std::vector<Source> all = [] {
    std::vector<Source> out;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const char *folder : folders)
      for (const std::string &sub : names_in(folder))
        for (const std::string &file : names_in(std::string(folder) + "/" + sub)) {
          Source s{std::string(folder) + "/" + sub + "/" + file, {}};
          struct stat st;
          if (stat(s.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
              !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
          std::string error;
          if (tcap::terminfo::read_file(s.path, &s.entry, &error))
            out.push_back(std::move(s));
          else
            ADD_FAILURE() << s.path << ": " << error;
        }
    return out;
  }();
  return all;
}

// The text without its padding ($<5>, $<5.5*/>).
std::string without_padding(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "$<") == 0) {
      std::size_t j = i + 2;
      bool digits = false;
      while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
        digits |= s[j++] != '.';
      while (j < s.size() && (s[j] == '*' || s[j] == '/')) ++j;
      if (digits && j < s.size() && s[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// The delay in front of a string, as tputs reads it, taken off.
std::string without_delay(const std::string &s) {
  std::size_t i = 0;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  if (i < s.size() && s[i] == '*') ++i;
  return s.substr(i);
}

// Our encoded text decoded by the library, from an entry in TERMCAP.
std::string decoded(const std::string &text) {
  const std::string entry = "x:zz=" + text + ":";
  setenv("TERMCAP", entry.c_str(), 1);
  char bp[1024];
  char area[1024];
  char *ap = area;
  if (tgetent(bp, "x") != 1) return "<no entry>";
  const char *s = tgetstr("zz", &ap);
  return s != nullptr ? s : "<no string>";
}

// Compares tgoto of `ours` (decoded, delay taken off) with the evaluation
// of `original` over the grid; adds a line to *faults for each difference.
void compare(const std::string &who, const std::string &original, const std::string &ours,
             long *points, long *skipped, std::vector<std::string> *faults) {
  static char bc[] = "<bc>", up[] = "<up>";
  const std::string plain = without_padding(original);
  for (int line : grid)
    for (int col : grid) {
      const evaluate::Result r = evaluate::run(plain, line, col);
      if (r.bad) {
        faults->push_back(who + ": the evaluator cannot read it");
        return;
      }
      // %02d and %03d of a value wider than the field: our %2 and %3 show
      // two and three digits only.
      if (r.wider_than_field) {
        ++*skipped;
        continue;
      }
      ++*points;
      for (int with : {1, 0}) {
        BC = with ? bc : nullptr;
        UP = with ? up : nullptr;
        std::string want = evaluate::as_tgoto(r, BC, UP);
        if (!with) want = want.substr(0, want.find('\0'));
        const std::string got = tgoto(ours.c_str(), col, line);
        if (got != want) {
          std::ostringstream m;
          m << who << " line " << line << " col " << col << (with ? " BC/UP set" : "")
            << ": tgoto gives '" << got << "', terminfo '" << want << "'";
          faults->push_back(m.str());
        }
      }
    }
  BC = nullptr;
  UP = nullptr;
}

TEST(Machine, TranslatedParameterStringsGiveTheSameBytes) {
  const char *saved = getenv("TERMCAP");
  const std::string keep = saved != nullptr ? saved : "";
  long strings = 0, points = 0, skipped = 0;
  std::vector<std::string> faults;
  const auto &rows = tcap::capabilities();
  for (const Source &s : machine()) {
    std::vector<std::pair<std::string, std::string>> values;  // name, terminfo text
    for (std::size_t i = 0, k = 0; i < rows.size(); ++i) {
      if (rows[i].kind != tcap::CapKind::string) continue;
      if (k < s.entry.strings.size() && s.entry.strings[k].present)
        values.emplace_back(rows[i].terminfo, s.entry.strings[k].value);
      ++k;
    }
    for (const auto &x : s.entry.extended)
      if (x.kind == tcap::terminfo::Extended::Kind::string) values.emplace_back(x.name, x.value);
    for (const auto &[name, value] : values) {
      const tcap::import::Converted c = tcap::import::convert_string(value);
      if (!c.ok || !c.parameterised) continue;
      ++strings;
      const std::string ours = decoded(c.text).substr(c.delay);
      compare(s.path + " " + name, value, ours, &points, &skipped, &faults);
    }
  }
  if (saved != nullptr)
    setenv("TERMCAP", keep.c_str(), 1);
  else
    unsetenv("TERMCAP");
  std::printf(
      "%zu entries, %ld translated parameterised strings, %ld grid points compared, "
      "%ld beyond %%2 or %%3\n",
      machine().size(), strings, points, skipped);
  EXPECT_GT(strings, 0);
  EXPECT_EQ(faults.size(), 0u);
  for (std::size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
}

// The entries of an import as the library joins their lines; the first
// name and the source from the comment above each.
struct Written {
  std::string name, source;
  std::size_t length;
};
std::vector<Written> written_entries(const std::string &file) {
  std::ifstream in(file);
  std::string line, entry;
  std::vector<Written> written;
  std::string name, source;
  while (std::getline(in, line)) {
    if (entry.empty() && line.rfind("# ", 0) == 0 && line.find(", from /") != std::string::npos) {
      name = line.substr(2, line.find(", from /") - 2);
      source = line.substr(line.find(", from /") + 7);
      continue;
    }
    if (entry.empty() && (line.empty() || line[0] == '#')) continue;
    entry += line;
    if (!entry.empty() && entry.back() == '\\') {
      entry.pop_back();
      continue;
    }
    written.push_back({name, source, entry.size()});
    entry.clear();
  }
  return written;
}

std::string visible(const std::string &bytes) {
  std::string out;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) < 0x20)
      out += "^" + std::string(1, static_cast<char>(c + 0x40));
    else
      out += c;
  return out;
}

// Every entry that --all --force writes whose source has colours: each
// colour string that
// the import writes, through tgoto and tputs, selects for every colour below
// Co the colour that the source's own string selects (the same bytes, or
// SGR sequences that choose the same palette entry).
TEST(Machine, ColourStringsSelectTheSourcesColours) {
  tt::TempDir dir;
  const std::string file = dir.path("all.termcap");
  const Ran imported = run_tool({TCAP_COMMAND, "import", "--all", "--force"}, file);
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::vector<Written> written = written_entries(file);
  tt::Env env;
  env.termpath = file;
  const tt::Outcome o = tt::isolated(env, [&] {
    std::string faults;
    long entries = 0, strings = 0, same = 0, palette = 0, without = 0;
    for (const Written &w : written) {
      tcap::terminfo::Entry src;
      std::string error;
      if (!tcap::terminfo::read_file(w.source, &src, &error)) continue;
      const tcap::Capability *co = tcap::find_by_terminfo("colors");
      const long colours = co->index < src.numbers.size() ? src.numbers[co->index] : -1;
      char bp[1024], area[4096];
      char *ap = area;
      if (colours <= 0 || tgetent(bp, w.name.c_str()) != 1) continue;
      bool any = false;
      for (const char *name : {"setaf", "setab", "setf", "setb"}) {
        const tcap::Capability *cap = tcap::find_by_terminfo(name);
        const bool present =
            cap->index < src.strings.size() && src.strings[cap->index].present;
        const char *ours = tgetstr(cap->code, &ap);
        if (!present) {
          if (ours != nullptr) faults += w.name + " " + name + ": not in the source\n";
          continue;
        }
        if (ours == nullptr) {
          ++without;
          continue;
        }
        any = true;
        ++strings;
        const std::string original = without_padding(src.strings[cap->index].value);
        const bool background = std::string_view(name).back() == 'b';
        const bool sgr = std::string_view(name).size() == 5;
        bool differs = false;
        for (long n = 0; n < colours; ++n) {
          const evaluate::Result want = evaluate::run(original, n, 0);
          const std::string got = without_delay(tgoto(ours, 0, static_cast<int>(n)));
          if (got == want.out) continue;
          differs = true;
          const int a = evaluate::sgr_colour(want.out, background);
          const int b = evaluate::sgr_colour(got, background);
          if (!sgr || a < 0 || a != b) {
            faults += w.name + " " + name + " colour " + std::to_string(n) + ": '" +
                      visible(got) + "' for '" + visible(want.out) + "'\n";
            break;
          }
        }
        ++(differs ? palette : same);
      }
      entries += any;
    }
    if (strings == 0) faults += "no colour string compared\n";
    std::fputs(faults.c_str(), stderr);
    char line[300];
    std::snprintf(line, sizeof line,
                  "%ld entries with colour strings: %ld strings, %ld with the same bytes, "
                  "%ld with the same palette entry; %ld colour strings left out\n",
                  entries, strings, same, palette, without);
    return std::string(line);
  });
  std::printf("%s", o.out.c_str());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err.substr(0, 4000), "");
}

// The per-user file filled as the README says, with --all and with one
// name more: the terminals that loaded before still load, and setaf 1
// still selects colour 1.
TEST(Machine, ImportsIntoTheHomeFileHideNothing) {
  tt::TempDir dir;
  const std::string home = dir.mkdir("home"), user = home + "/.termcap";
  const std::vector<Setting> env = {
      {"HOME", home.c_str()}, {"TERMPATH", nullptr}, {"TERMCAP", nullptr}};
  const char *const terminals[] = {"xterm-256color", "tmux-256color", "screen-256color",
                                   "gnome-256color", "iTerm2.app",    "ms-terminal",
                                   "alacritty",      "st-256color"};
  auto red = [&](const std::string &when) {
    for (const char *t : terminals) {
      const Ran r = run_tool({TCAP_COMMAND, "-T", t, "setaf", "1"}, "", env);
      EXPECT_EQ(r.status, 0) << when << " " << t << ": " << r.err;
      EXPECT_EQ(evaluate::sgr_colour(r.out, false), 1) << when << " " << t << ": " << r.out;
    }
  };
  red("before");
  Ran r = run_tool({TCAP_COMMAND, "import", "--all"}, user, env);
  ASSERT_EQ(r.status, 0) << r.err;
  red("after import --all");
  // Debian's rxvt entry names itself rxvt-color only.
  EXPECT_EQ(run_tool({TCAP_COMMAND, "-T", "rxvt", "longname"}, "", env).status, 0);
  // NCR's fsl, 1$<10>: tputs sends the 1.
  if (access("/usr/share/terminfo/n/ncrvt100an", R_OK) == 0) {
    const Ran fsl = run_tool({TCAP_COMMAND, "-T", "ncrvt100an", "fsl"}, "", env);
    EXPECT_EQ(fsl.out, "1") << fsl.err;
  }
  // One name more, as the README has it: imported only when it does not load.
  r = run_tool({"/bin/sh", "-c",
                std::string("\"$0\" -T xterm-256color longname >/dev/null 2>&1 || "
                            "\"$0\" import xterm-256color >> ~/.termcap"),
                TCAP_COMMAND},
               "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  // And the plain import, which warns.
  r = run_tool({TCAP_COMMAND, "import", "xterm-256color"}, user, env, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("tcap: xterm-256color already loads from /"), std::string::npos) << r.err;
  red("after import xterm-256color");
  const Ran checked = run_tool({TCAP_COMMAND, "check", user}, "", env);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out + checked.err, "");
}

TEST(Machine, AllEntriesCheckCleanAndAnswerAsTheirSource) {
  tt::TempDir dir;
  const std::string file = dir.path("all.termcap");
  // Against the system database alone: the build's imported terminfo
  // database, searched after it by default, carries every name already.
  const Ran imported = run_tool({TCAP_COMMAND, "import", "--all"}, file,
                                {{"TERMPATH", TERMCAP_TEST_SYSTEM_DATABASE}});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // Standard error names each entry passed over, as many as the header says.
  long passed = 0;
  for (std::size_t p = 0; p < imported.err.size(); p = imported.err.find('\n', p) + 1) {
    const std::string line = imported.err.substr(p, imported.err.find('\n', p) - p);
    EXPECT_TRUE(line.rfind("tcap: /", 0) == 0 &&
                line.find(": passed over: ") != std::string::npos)
        << line;
    ++passed;
  }
  std::ifstream head(file);
  std::string text((std::istreambuf_iterator<char>(head)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\n# " + std::to_string(passed) +
                      " entries passed over, named on standard error"),
            std::string::npos);

  const Ran checked = run_tool({TCAP_COMMAND, "check", file});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out + checked.err, "");

  const std::vector<Written> written = written_entries(file);
  std::size_t longest = 0;
  for (const Written &w : written) longest = std::max(longest, w.length);
  std::printf("%zu entries, %zu bytes, longest entry %zu characters\n", written.size(),
              static_cast<std::size_t>(std::ifstream(file, std::ios::ate).tellg()), longest);
  EXPECT_GT(written.size(), 40u);
  EXPECT_LE(longest, 1023u);

  // All in one child: TERMPATH is the file, and no terminal.
  tt::Env env;
  env.termpath = file;
  const tt::Outcome o = tt::isolated(env, [&] {
    std::string faults;
    for (const Written &w : written) {
      tcap::terminfo::Entry src;
      std::string error;
      if (!tcap::terminfo::read_file(w.source, &src, &error)) {
        faults += w.source + ": " + error + "\n";
        continue;
      }
      char bp[1024], area[4096];
      char *ap = area;
      if (tgetent(bp, w.name.c_str()) != 1) {
        faults += w.name + ": not loaded\n";
        continue;
      }
      auto source_string = [&](const char *terminfo) -> const tcap::terminfo::String * {
        const tcap::Capability *c = tcap::find_by_terminfo(terminfo);
        return c->index < src.strings.size() && src.strings[c->index].present
                   ? &src.strings[c->index]
                   : nullptr;
      };
      for (const char *cap : {"clear", "el"}) {
        const tcap::terminfo::String *want = source_string(cap);
        const char *got = tgetstr(tcap::find_by_terminfo(cap)->code, &ap);
        if (want == nullptr) {
          if (got != nullptr) faults += w.name + " " + cap + ": not in the source\n";
          continue;
        }
        const std::string plain = without_padding(want->value);
        if (got == nullptr || (got != plain && without_delay(got) != plain))
          faults += w.name + " " + cap + ": '" + (got ? got : "(none)") + "' for '" + plain + "'\n";
      }
      const int it = tgetnum("it");
      const int it_want = src.numbers.size() > 1 && src.numbers[1] >= 0 ? src.numbers[1] : -1;
      if (it != it_want)
        faults += w.name + " it: " + std::to_string(it) + " for " + std::to_string(it_want) + "\n";
      if (const char *cm = tgetstr("cm", &ap)) {
        const tcap::terminfo::String *cup = source_string("cup");
        if (cup == nullptr) {
          faults += w.name + " cm: not in the source\n";
        } else {
          long points = 0, skipped = 0;
          std::vector<std::string> f;
          const bool padded = without_padding(cup->value) != cup->value;
          compare(w.name + " cm", cup->value, padded ? without_delay(cm) : std::string(cm), &points,
                  &skipped, &f);
          for (const std::string &x : f) faults += x + "\n";
        }
      }
    }
    return faults;
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.substr(0, 4000), "");
}

}  // namespace
