// Character classes that the tool's files share.  The library has its own
// (src/chars.hpp), private to src/: the tool reads the database format with
// code of its own (the model), so that the two can be held against each
// other.  (Of src/ it takes only the index reader and the index format's
// header: see tools/CMakeLists.txt.)
#pragma once

namespace tcap {

// An ASCII decimal digit, whatever the locale.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace tcap
