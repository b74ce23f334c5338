/*
 * Copies printable ASCII and escapes the rest; a backslash or caret is copied too, so the output
 * cannot always be turned back into the bytes.
 */
#include "bytes.hpp"

#include <cstdio>

namespace tcap {

std::string readable(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1b) {
      out += "\\E";
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c >= 0x7f) {
      // Room for the backslash, three digits and the NUL.
      char oct[5];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tcap
