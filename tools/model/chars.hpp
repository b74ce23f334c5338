// Character classes that the tool's files share.
#pragma once

namespace tcap {

// An ASCII decimal digit, whatever the locale.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace tcap
