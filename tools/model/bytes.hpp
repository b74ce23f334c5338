// Bytes written so that a person can read them: what tcap prints of names,
// values and messages, and what the tests print when bytes differ.
#pragma once

#include <string>
#include <string_view>

namespace tcap {

// Controls as ^X (escape as \E), bytes from 127 up as \ooo, the rest as
// they are.
std::string readable(std::string_view bytes);

}  // namespace tcap
