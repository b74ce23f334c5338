// Who the terminal says it is: the primary and secondary device attributes
// as the DEC manuals and the xterm control sequences document define them,
// the version report, and the entries whose names match.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "probe_checks.hpp"
#include "tool.hpp"

namespace tcap::probe {

namespace {

std::vector<int> numbers(std::string_view params) {
  std::vector<int> v;
  int n = 0;
  bool any = false;
  for (const char c : params) {
    if (c == ';') {
      v.push_back(n);
      n = 0;
      any = false;
    } else if (n < 100000) {
      n = n * 10 + (c - '0');
      any = true;
    }
  }
  if (any || !v.empty()) v.push_back(n);
  return v;
}

struct Name {
  int code;
  const char *text;
};

// The first parameter of the primary attributes: the conformance level.
constexpr Name classes[] = {{1, "VT100"},  {6, "VT102"},  {62, "VT220"},
                            {63, "VT320"}, {64, "VT420"}, {65, "VT510"}};
// Its other parameters, for the VT220 class and up.
constexpr Name features[] = {
    {1, "132 columns"},          {2, "printer"},
    {3, "ReGIS graphics"},       {4, "sixel"},
    {6, "selective erase"},      {8, "user-defined keys"},
    {9, "national character sets"}, {15, "technical characters"},
    {16, "locator port"},        {17, "terminal state interrogation"},
    {18, "user windows"},        {21, "horizontal scrolling"},
    {22, "ANSI colour"},         {28, "rectangular editing"},
    {29, "ANSI text locator"},
};
// The first parameter of the secondary attributes: the DEC models, and the
// letters by which some emulators name themselves.
constexpr Name models[] = {
    {0, "VT100"},  {1, "VT220"},  {2, "VT240"},  {18, "VT330"}, {19, "VT340"},
    {24, "VT320"}, {41, "VT420"}, {61, "VT510"}, {64, "VT520"}, {65, "VT525"},
    {77, "mintty"}, {83, "screen"}, {84, "tmux"}, {85, "rxvt-unicode"},
};

const char *lookup(const Name *table, std::size_t n, int code) {
  for (std::size_t i = 0; i < n; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}
template <std::size_t N>
const char *lookup(const Name (&table)[N], int code) {
  return lookup(table, N, code);
}

std::string primary(std::string_view params) {
  const std::vector<int> v = numbers(params);
  if (v.empty()) return "(empty)";
  const char *cls = lookup(classes, v[0]);
  std::string s = cls != nullptr ? std::string(cls) + "-class" : "class " + std::to_string(v[0]);
  std::string extras;
  if (v[0] == 1 || v[0] == 6) {
    if (v.size() > 1 && (v[1] & 2) != 0) extras = "advanced video";
  } else {
    for (std::size_t i = 1; i < v.size(); ++i) {
      const char *f = lookup(features, v[i]);
      extras += (extras.empty() ? "" : ", ") +
                (f != nullptr ? std::string(f) : std::to_string(v[i]));
    }
  }
  return extras.empty() ? s : s + ", " + extras;
}

std::string secondary(std::string_view params) {
  const std::vector<int> v = numbers(params);
  if (v.empty()) return "(empty)";
  const char *model = lookup(models, v[0]);
  std::string s = "type " + std::to_string(v[0]);
  if (model != nullptr) s += std::string(" (") + model + ")";
  if (v.size() > 1) s += ", version " + std::to_string(v[1]);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The terminal's own name, lower case: the first word of the version
// report ("tmux 3.3a", "XTerm(379)"), else the model of the secondary
// attributes when it is an emulator.
std::string identity_word(const Identity &who) {
  std::string w;
  for (const char c : who.version) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      break;
    w += lower(c);
  }
  if (!w.empty()) return w;
  const std::vector<int> v = numbers(who.secondary);
  if (!v.empty() && v[0] >= 77)
    if (const char *model = lookup(models, v[0])) return model;
  return {};
}

bool contains(std::string_view name, std::string_view word) {
  std::string n;
  for (const char c : name) n += lower(c);
  return n.find(word) != std::string::npos;
}

}  // namespace

std::vector<std::string> describe(const Identity &who) {
  std::vector<std::string> lines;
  lines.push_back("version report: " +
                  (who.version.empty() ? std::string("no answer") : escaped(who.version)));
  lines.push_back("primary attributes: " +
                  (who.primary.empty() ? std::string("no answer") : primary(who.primary)));
  lines.push_back("secondary attributes: " +
                  (who.secondary.empty() ? std::string("no answer") : secondary(who.secondary)));
  return lines;
}

std::string suggest(const Identity &who, const char *term) {
  const std::string word = identity_word(who);
  if (word.empty()) return {};
  std::vector<std::string> found;
  for (const Database &db : read_databases(search_list().files, false))
    for (const Entry &e : db.entries.entries) {
      if (e.text.empty() || e.text[0] == '#') continue;
      for (const std::string_view n : lookup_names(e.text)) {
        // A -core entry holds parts that others share, no terminal of its own.
        if (n.find(' ') != npos || n.ends_with("-core") || !contains(n, word)) continue;
        std::string s = escaped(n) + (n == term ? " (TERM)" : "");
        bool seen = false;
        for (const std::string &f : found) seen |= f == s;
        if (!seen) found.push_back(s);
      }
    }
  // TERM's name first.
  std::stable_partition(found.begin(), found.end(),
                        [](const std::string &s) { return s.ends_with(" (TERM)"); });
  std::string line;
  for (std::size_t i = 0; i < found.size() && i < 12; ++i) line += (i == 0 ? "" : ", ") + found[i];
  return line.empty() ? "no entry named after " + word : line;
}

}  // namespace tcap::probe
