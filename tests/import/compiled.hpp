// Writing compiled terminfo entries for the tests, in the layout of term(5).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace compiled {

// Lays out a described terminal as the bytes of a compiled entry. A test fills a Spec, and build()
// appends header, names, flags, numbers, string offsets and string table, then an extended section
// if there are Ext items. The order of the appends is the layout, and the put helpers write each
// integer low byte first.
struct Ext {
  char kind;  // 'b', 'n' or 's'
  std::string name;
  int number = 0;
  std::string value;
};

struct Spec {
  int magic = 0432;
  std::string names = "test|a test terminal";
  std::vector<signed char> flags;
  std::vector<int> numbers;
  std::vector<std::optional<std::string>> strings;  // nullopt: absent (-1)
  std::vector<Ext> extended;
};

inline void put16(std::string &out, int v) {
  // 300 goes out as 2c 01 and -1 as ff ff; higher bits are dropped.
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string &out, int v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

inline std::string build(const Spec &s) {
  // The magic widens the numbers only; counts and offsets stay 16-bit.
  const bool wide = s.magic == 01036;
  std::string table;
  std::vector<int> offsets;
  for (const auto &str : s.strings) {
    if (!str) {
      // An absent string keeps its slot, so later strings keep their index.
      offsets.push_back(-1);
      continue;
    }
    offsets.push_back(static_cast<int>(table.size()));
    table += *str;
    table += '\0';
  }
  std::string out;
  put16(out, s.magic);
  put16(out, static_cast<int>(s.names.size() + 1));
  put16(out, static_cast<int>(s.flags.size()));
  put16(out, static_cast<int>(s.numbers.size()));
  put16(out, static_cast<int>(s.strings.size()));
  put16(out, static_cast<int>(table.size()));
  out += s.names;
  out += '\0';
  for (signed char f : s.flags) out += static_cast<char>(f);
  // Numbers start at an even offset: 12 header bytes and 21 of the default names make 33, so
  // without flags one NUL is added.
  if (out.size() % 2) out += '\0';
  for (int n : s.numbers) wide ? put32(out, n) : put16(out, n);
  for (int o : offsets) put16(out, o);
  out += table;
  if (s.extended.empty()) return out;

  if (out.size() % 2) out += '\0';
  std::vector<const Ext *> by_kind[3];
  // Values and names go out grouped by kind; a letter other than b or n counts as a string.
  for (const Ext &e : s.extended) by_kind[e.kind == 'b' ? 0 : e.kind == 'n' ? 1 : 2].push_back(&e);
  std::string values, names;
  std::vector<int> value_offsets, name_offsets;
  for (const Ext *e : by_kind[2]) {
    value_offsets.push_back(static_cast<int>(values.size()));
    values += e->value;
    values += '\0';
  }
  for (int k = 0; k < 3; ++k)
    for (const Ext *e : by_kind[k]) {
      // Counted from the first name, not from the values that stand before it in the table.
      name_offsets.push_back(static_cast<int>(names.size()));
      names += e->name;
      names += '\0';
    }
  put16(out, static_cast<int>(by_kind[0].size()));
  put16(out, static_cast<int>(by_kind[1].size()));
  put16(out, static_cast<int>(by_kind[2].size()));
  put16(out, static_cast<int>(value_offsets.size() + name_offsets.size()));
  put16(out, static_cast<int>(values.size() + names.size()));
  for (std::size_t i = 0; i < by_kind[0].size(); ++i) out += '\1';
  if (out.size() % 2) out += '\0';
  for (const Ext *e : by_kind[1]) wide ? put32(out, e->number) : put16(out, e->number);
  for (int o : value_offsets) put16(out, o);
  for (int o : name_offsets) put16(out, o);
  out += values + names;
  return out;
}

}  // namespace compiled
