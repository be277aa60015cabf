// Small helpers every subsystem shares: the Shift-JIS rule, stream strings and
// fixed text fields, short codes, name sums, list splitting, colours, unique ids.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"
#include "foundation/uStringList.h"
#include "platform/SjisLead.h"

namespace vek {

// Bytes of the character starting at i: 2 for a lead byte followed by a trail, else 1.
inline size_t SjisCharLen(std::string_view s, size_t i) {
  return (IsSJISLeadByte(s[i]) && i + 1 < s.size()) ? 2 : 1;
}

// The one lower-casing of names: ASCII A-Z, full-width A-Z, Greek and Cyrillic
// capitals become lower case; trail bytes are never taken for letters.
std::string SjisLowerCase(std::string_view s);
std::string SjisUpperCaseAscii(std::string_view s);  // ASCII a-z only, Shift-JIS aware
bool SameText(std::string_view a, std::string_view b);

// Stream string: 16-bit length and the bytes. A longer text is cut on a character
// boundary. Reading throws EStreamError on a short stream.
void WriteStreamString(TStream* stream, std::string_view text);
void ReadStreamString(TStream* stream, std::string& text);  // missing stream: text kept
std::string ReadStreamString(TStream& stream);
inline void WriteStreamString(TStream& stream, std::string_view text) {
  WriteStreamString(&stream, text);
}

// Fixed text field: a length byte and 127 bytes, 128 in all.
inline constexpr size_t kFixedTextSize = 128;
void WriteFixedText(TStream& stream, std::string_view text);
std::string ReadFixedText(TStream& stream);
void PutFixedText(uint8_t* field, std::string_view text);  // into a 128-byte field
std::string GetFixedText(const uint8_t* field);

// The packed short code: the first four bytes of a word (all of a shorter one), the
// first byte lowest. Script command words and message codes are compared by it.
constexpr int32_t StrToFourCC(std::string_view word) {
  uint32_t code = 0;
  for (size_t i = 0; i < word.size() && i < 4; ++i)
    code |= uint32_t{static_cast<uint8_t>(word[i])} << (8 * i);
  return static_cast<int32_t>(code);
}
// The longest prefix of at most limit bytes that does not split a character.
std::string_view CutText(std::string_view text, size_t limit);
// The extension from the last dot of the last path component, dot included; empty when
// there is none. A dot in a folder name does not count, nor a trail byte 0x5C as a
// separator.
std::string_view FileExtension(std::string_view name);
// The text without its bracketed codes: every part inside square brackets goes,
// nested brackets counted; an unclosed bracket takes the rest of the text and a
// closing bracket outside any stays as text.
std::string StripTags(std::string_view text);
// Every occurrence of `from`, ignoring case, replaced by `to`; the text put in is not
// searched again. An occurrence starts on a character boundary and, with wholeChars,
// also ends on one (the reader's macros ask only the start).
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to,
                                 bool wholeChars = true);
std::string MBCopy(std::string_view text, int first, int count);
bool IsNoLineEndChar(std::string_view ch);
bool IsNoLineStartChar(std::string_view ch);
uint32_t WeightedStringSum(std::string_view text);
int StrToBoolDef(std::string_view text, int def);

// Splits at the separator honouring quotes and brackets (see the list rules).
TStringList SplitLine(std::string_view separator, std::string_view text, bool removeSpaces,
                      bool stopAtComment, int minCount);

uint32_t ARGBToColor(uint32_t argb);
uint32_t BlendARGB(uint32_t a, uint32_t b, int factor);
uint32_t MultiplyARGB(uint32_t a, uint32_t b);
uint32_t AddARGBSaturated(uint32_t a, uint32_t b);

uint32_t MixIdWord(uint32_t x);
std::string CreateUniqueId();  // 32 upper-case hexadecimal digits

// The parts of an integer text: an optional sign, then decimal digits, or
// hexadecimal ones after "$" (or "0x" when allowed). False when anything else is
// there or the digits exceed 64 bits; callers apply their own range rules.
struct TIntegerText {
  bool negative = false;
  bool hex = false;
  uint64_t magnitude = 0;
};
bool ParseIntegerText(std::string_view text, bool skipLeadingBlanks, bool allow0x,
                      TIntegerText& out);

// Integer parsing as the settings readers do it: decimal, or hexadecimal after "$";
// false (value untouched) when the text is not a whole number in 32 bits.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t def);

}  // namespace vek
