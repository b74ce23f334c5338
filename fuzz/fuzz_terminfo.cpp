// The reader of compiled terminfo entries and the translation to our format
// on a fuzzed compiled file.
//
// Input: the bytes of a compiled file.  The reader must refuse it with a
// reason or give an entry whose every part came from inside the input; the
// translation of each string must be printable text with no ':' of its
// own; and the entry written must stay within the library's 1023
// characters, its names within 63.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "terminfo.hpp"
#include "import_entry.hpp"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

bool printable(const std::string &s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tcap::terminfo::Entry e;
  std::string error;
  if (!tcap::terminfo::parse(data, size, &e, &error)) {
    check(!error.empty() && error.find('\n') == std::string::npos, "a one-line reason");
    return 0;
  }
  check(e.names.size() < size && e.names.find('\0') == std::string::npos, "names from the input");
  for (signed char f : e.flags) check(f == 0 || f == 1, "flags 0 or 1");
  for (const auto &s : e.strings) {
    check(s.present || s.value.empty(), "absent strings empty");
    check(s.value.find('\0') == std::string::npos, "strings end at their NUL");
    check(s.value.size() < size, "strings from the input");
  }
  for (const auto &s : e.strings) {
    if (!s.present) continue;
    const tcap::import::Converted c = tcap::import::convert_string(s.value);
    check(c.ok != (c.reason != nullptr), "a translation or a reason");
    if (c.ok) {
      check(printable(c.text) && c.text.find(':') == std::string::npos, "escaped text");
      check(c.delay <= c.text.size(), "delay inside the text");
    }
  }

  std::set<std::string> taken;
  tcap::import::Stats stats;
  std::string out;
  if (tcap::import::convert_entry(e, "fuzz", &taken, &out, &stats) !=
      tcap::import::Result::written) {
    check(out.empty(), "nothing written for an entry left out");
    return 0;
  }
  // The entry: the lines after the comment, joined as the library joins them.
  std::string entry;
  std::size_t p = 0;
  while (p < out.size() && out[p] == '#') p = out.find('\n', p) + 1;
  for (; p < out.size(); ++p) {
    if (out[p] == '\\' && p + 1 < out.size() && out[p + 1] == '\n') {
      ++p;
      continue;
    }
    if (out[p] != '\n') entry += out[p];
  }
  check(!entry.empty() && entry.size() <= tcap::import::entry_max, "entry within 1023");
  check(entry[0] != '#', "entry is not a comment");
  check(out.back() == '\n', "ends in a line feed");
  const std::string names = entry.substr(0, entry.find(':'));
  check(entry.find(':') != std::string::npos && names.find("||") == std::string::npos,
        "names field");
  for (std::size_t b = 0;;) {
    const std::size_t bar = names.find('|', b);
    check((bar == std::string::npos ? names.size() : bar) - b <= tcap::import::name_max,
          "names within 63");
    if (bar == std::string::npos) break;
    b = bar + 1;
  }
  check(entry.find("::") == std::string::npos, "no empty field");
  for (char c : entry) check(c != '\0' && c != '\n', "no NUL or line feed in the entry");
  return 0;
}
