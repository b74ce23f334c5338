// tcap check: the checks of an entry's own text (check.hpp).
#include <limits.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check.hpp"
#include "chars.hpp"
#include "tool.hpp"

namespace tcap::check {

void FieldChecks::check_names(std::size_t file, const Entry &x) {
  std::size_t offset = 0;
  for (const std::string_view n : names(x.text)) {
    const std::string name(n);
    const int line = x.line_at(offset);
    offset += n.size() + 1;
    if (name.size() > name_max) {
      out_.report(file, line,
                  "name '" + escaped(name) + "' is longer than " + std::to_string(name_max) +
                      " characters; no lookup can reach it");
    } else if (!name.empty()) {
      const auto [it, fresh] = seen_.try_emplace(name, Found{file, &x});
      if (!fresh && it->second.entry != &x)
        out_.report(file, line,
                    "name '" + escaped(name) + "' is already carried by the entry at " +
                        out_.where(it->second.file, *it->second.entry) +
                        "; a lookup of it finds that one");
    }
  }
}

// A NUL byte ends the entry for the library, which reads it as a C string:
// the text after it on the entry's lines is gathered, but never read.
void FieldChecks::check_nul(std::size_t file, const Entry &x) {
  const std::string_view e = x.text;
  std::string_view lost = x.after_nul;
  while (!lost.empty() && lost[0] == '\0') lost.remove_prefix(1);
  if ((!e.empty() && e[0] == '#') || lost.find_first_not_of(": \t") == npos) return;
  // Where it stands: the field it ends, or the one before when it begins one.
  std::size_t from = e.rfind(':');
  if (from != npos && from + 1 == e.size() && from > 0) from = e.rfind(':', from - 1);
  from = from == npos ? 0 : from + 1;
  const std::string where =
      e.empty() ? std::string("a NUL byte begins the entry")
                : "'" + escaped(e.substr(from)) + "': a NUL byte after it ends the entry";
  constexpr std::size_t shown = 60;  // of what is lost
  const std::string tail = lost.size() > shown ? escaped(lost.substr(0, shown)) + "'... (" +
                                                     std::to_string(lost.size()) + " characters)"
                                               : escaped(lost) + "'";
  out_.report(file, x.line_at(e.size()), where + " for the library, which never reads '" + tail);
}

// Escapes of a string value that the library reads otherwise than they
// look, walked as the library decodes the value from `start` (the field's
// name): each with what the capability then sends.
void FieldChecks::check_escapes(std::size_t file, const Entry &x, std::size_t start) {
  const std::string_view e = x.text;
  const std::size_t end = std::min(e.find(':', start), e.size());
  auto at = [&](std::size_t i) { return i < e.size() ? e[i] : '\0'; };
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  auto quoted = [](std::string_view bytes) { return "'" + escaped(bytes) + "'"; };
  std::vector<std::string> found;
  for (std::size_t p = start + 3;;) {
    const std::size_t from = p;
    const char c = at(p++);
    if (c == '\0' || c == ':' || from >= end) break;  // later fields speak for themselves
    if (c != '^' && c != '\\') continue;
    const char d = at(p);
    const std::string what = quoted(e.substr(from, 1));
    if (d == '\0') {
      found.push_back(what + " ends the entry: the library drops it");
      break;
    }
    ++p;
    if (c == '^') {
      if (d == '?')
        found.push_back(quoted(e.substr(from, 2)) +
                        " stands for ^_ (0x1F), not DEL: DEL is written '\\177'");
      if (d == ':')
        found.push_back(what +
                        " ends the field: the library takes it with the ':' after it as ^Z "
                        "and goes on into the next field");
      continue;
    }
    if (d == ':') {
      found.push_back(what +
                      " ends the field: with the ':' after it, it is the escape '\\:', "
                      "and the value goes on into the next field");
    } else if (is_digit(d)) {
      std::vector<std::string> why;
      if (!octal(d)) why.push_back(std::string(1, d) + " is not an octal digit");
      const char second = at(p);
      if (second != '\0') ++p;
      if (second == ':')
        why.push_back("it takes in the ':' that ends the field, and the field after it");
      else if (second != '\0' && !octal(second))
        why.push_back("it takes in " + quoted(std::string(1, second)) +
                      ", which is not an octal digit");
      if (second != '\0' && is_digit(at(p)) && !octal(at(p++)))
        why.push_back("it takes in " + quoted(std::string(1, at(p - 1))) +
                      ", which is not an octal digit");
      if (!why.empty()) {
        std::string text = "the octal escape " + quoted(e.substr(from, p - from)) + ": " + why[0];
        for (std::size_t i = 1; i < why.size(); ++i) text += "; " + why[i];
        found.push_back(text);
      }
    } else if (std::string_view("E^\\:nrtbf").find(d) == npos) {
      found.push_back(quoted(e.substr(from, 2)) +
                      " is not an escape the library knows: it stands for " +
                      quoted(std::string(1, d)));
    }
  }
  if (found.empty()) return;
  const std::string bytes = decode(e, start + 3);
  const std::string sends = std::string(e.substr(start, 2)) + " sends " +
                            (bytes.empty() ? std::string("nothing") : quoted(bytes));
  for (const std::string &f : found)
    out_.report(file, x.line_at(start),
                quoted(e.substr(start, end - start)) + ": " + f + "; " + sends);
}

void FieldChecks::check_fields(std::size_t file, const Entry &x) {
  const std::string_view e = x.text;
  const std::size_t last = last_field(e);
  const bool has_reference = last != npos && e[last] == 't' && e[last + 1] == 'c';
  std::size_t prev_start = npos, prev_end = npos;
  for (std::size_t p = e.find(':'); p != npos;) {
    const std::size_t start = p + 1;
    p = e.find(':', start);
    const std::size_t end = p == npos ? e.size() : p;
    const std::string text(e.substr(start, end - start));
    const int line = x.line_at(start);
    const bool first = prev_start == npos;
    const std::string previous =
        first ? "" : std::string(e.substr(prev_start, prev_end - prev_start));
    prev_start = start;
    prev_end = end;
    if (has_reference && start > last) {
      if (!all_blank(text))
        out_.report(file, line,
                    "'" + escaped(text) + "' follows the tc= reference; the expansion drops it");
      continue;
    }
    if (text.size() >= 2 && text[0] == 't' && text[1] == 'c') {
      if (start != last)
        out_.report(file, line,
                    "'" + escaped(text) + "' is not the last field; the library ignores it");
      continue;
    }
    if (text.size() >= 2 && !first && !examined(e, text[0], start))
      out_.report(
          file, line,
          "'" + escaped(text) + "' is never examined by the queries: it " +
              (previous.empty() ? std::string("follows an empty field")
                                : "follows the field '" + escaped(previous.substr(0, 1)) + "'"));
    if (text.size() >= 3 && text[2] == '=') check_escapes(file, x, start);
    if (text.size() >= 3 && text[2] == '#') {
      const std::string digits = text.substr(3);
      const int v = read_number(digits);
      const bool plain = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
      const char *why = " is not a plain number";
      if (plain) {
        if (v != read_digits(digits, 10))
          why = " has a leading 0 and reads in base 8";  // 07 reads as 7 all the same
        else if (digits.size() > 10 || std::stoll(digits) > INT_MAX)
          why = " does not fit an int";
        else
          continue;
      }
      out_.report(file, line,
                  "'" + escaped(text) + "'" + why + "; the library reads " + std::to_string(v));
    }
  }
}

}  // namespace tcap::check
