// Code page 932 (Shift-JIS) conversions at the edges of the engine.
#pragma once
#include <string>
#include <string_view>

namespace vek {

// Undecodable bytes become U+FFFD; never fails.
std::string SjisToUtf8(std::string_view sjis);
// As SjisToUtf8, but false when some bytes were not a CP932 character.
bool TrySjisToUtf8(std::string_view sjis, std::string& out);
// Characters without a CP932 form become "?"; never fails.
std::string Utf8ToSjis(std::string_view utf8);
// As Utf8ToSjis, but false when some character had no CP932 form.
bool TryUtf8ToSjis(std::string_view utf8, std::string& out);
// Well-formed UTF-8: no stray continuation, overlong form, surrogate or code point
// above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The CP932 bytes of a UTF-8 literal of the system's own texts, converted once and cached.
const std::string& Sjis(const char8_t* literal);

}  // namespace vek
