// Text helpers shared by the message window's sources.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vek::msgtext {

// The end of the token at pos: one character, or a code from "[" to the "]" that closes
// it (nested brackets counted; an unclosed code runs to the end).
size_t TokenEnd(std::string_view text, size_t pos);
// Some token of the text is a character rather than a code.
bool HasPlainChar(std::string_view text);

}  // namespace vek::msgtext
