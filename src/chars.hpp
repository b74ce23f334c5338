// Character classes that the library's modules share.
#pragma once

namespace chars {

// An ASCII decimal digit, whatever the locale.
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace chars
