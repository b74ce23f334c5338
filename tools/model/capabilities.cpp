// The capability table, generated from capabilities.tsv, and its lookups by
// terminfo name and by code.
#include "capabilities.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tcap {
namespace {

constexpr Capability table[] = {
#include "capabilities.inc"
};
constexpr std::size_t rows = std::size(table);

constexpr bool less(const char *a, const char *b) {
  return std::string_view(a) < std::string_view(b);
}

// Row numbers sorted by terminfo name.
constexpr auto by_terminfo = [] {
  std::array<unsigned short, rows> order{};
  for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<unsigned short>(i);
  std::sort(order.begin(), order.end(), [](unsigned short a, unsigned short b) {
    return less(table[a].terminfo, table[b].terminfo);
  });
  return order;
}();

// Row numbers sorted by (code, kind, row), so that the first row of a shared
// code is the one found.
constexpr bool code_less(const Capability &a, std::size_t ra, std::string_view code,
                         CapKind kind, std::size_t rb) {
  const std::string_view ca(a.code);
  if (ca != code) return ca < code;
  if (a.kind != kind) return a.kind < kind;
  return ra < rb;
}

constexpr auto by_code = [] {
  std::array<unsigned short, rows> order{};
  for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<unsigned short>(i);
  std::sort(order.begin(), order.end(), [](unsigned short a, unsigned short b) {
    return code_less(table[a], a, table[b].code, table[b].kind, b);
  });
  return order;
}();

// Every row's index must be its position in its own array, counted in table
// order: the compiled reader relies on it.
constexpr bool indices_in_order() {
  unsigned short next[3] = {0, 0, 0};
  for (const Capability &cap : table) {
    auto &expected = next[static_cast<unsigned>(cap.kind)];
    if (cap.index != expected) return false;
    ++expected;
  }
  return true;
}
static_assert(indices_in_order(), "capabilities.tsv: rows out of index order");

}  // namespace

std::span<const Capability> capabilities() { return table; }

const Capability *find_by_terminfo(std::string_view name) {
  auto it = std::lower_bound(by_terminfo.begin(), by_terminfo.end(), name,
                             [](unsigned short row, std::string_view key) {
                               return std::string_view(table[row].terminfo) < key;
                             });
  if (it == by_terminfo.end() || table[*it].terminfo != name) return nullptr;
  return &table[*it];
}

const Capability *find_by_code(std::string_view code, CapKind kind) {
  auto it = std::lower_bound(by_code.begin(), by_code.end(), code,
                             [kind](unsigned short row, std::string_view key) {
                               return code_less(table[row], row, key, kind, 0);
                             });
  if (it == by_code.end() || table[*it].code != code || table[*it].kind != kind)
    return nullptr;
  return &table[*it];
}

bool is_obsolete(const Capability &cap) { return cap.variable[0] == '\0' ||
  std::string_view(cap.terminfo) == "meml" || std::string_view(cap.terminfo) == "memu" ||
  std::string_view(cap.terminfo) == "box1"; }

std::span<const FlagNeeds> flag_needs() {
  static constexpr FlagNeeds table[] = {
      {"hs", {"ts", "fs"}, false}, {"es", {"ts", "fs"}, false}, {"cc", {"Ic", "Ip"}, true},
      {"hl", {"Ic", "Ip"}, true},  {"5i", {"po", "pf"}, false},
  };
  return table;
}

}  // namespace tcap
