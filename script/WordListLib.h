// Word lists: a statement's command word and arguments, an expression's tokens, a
// variable name with its indices. Splitting honours double quotes, brackets,
// parentheses and braces, byte-wise in Shift-JIS (a trail byte is never taken for a
// quote, bracket or separator).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

inline constexpr int kWordListSize = 33;

struct TWordList {
  std::array<std::string, kWordListSize> Words;
  std::array<uint8_t, kWordListSize> Flags{};  // carried along, no meaning
  int32_t Count = 0;

  const std::string& operator[](int i) const { return Words[static_cast<size_t>(i)]; }
  std::string& operator[](int i) { return Words[static_cast<size_t>(i)]; }
};

// A byte of code 0 to 32.
constexpr bool IsScriptSpace(char c) {
  return static_cast<uint8_t>(c) <= 32;
}
std::string_view TrimScriptSpaces(std::string_view text);

void ClearWordList(TWordList& list);
void CopyWordList(TWordList& dest, const TWordList& source);
// Nothing for an empty text. A full list loses its last word; the result tells
// whether everything was kept.
bool InsertWord(TWordList& list, int position, std::string_view text);
// Non-empty words moved down in order; the places above Count are emptied.
void PackWordList(TWordList& list);
// Splits at the separator outside quotes, brackets and braces. A text of nothing but
// spaces leaves the list as it was. Words past the list's capacity are dropped and the
// result is false.
bool SplitWords(TWordList& list, std::string_view text, char separator);
// The inside of the first group: quotes and braces keep their spaces, brackets and
// parentheses lose those outside quotes.
std::string GetBracketContent(std::string_view text);
// The text before the first group, spaces left out.
std::string GetHeadWord(std::string_view text);
// Head word in place 0 (unless empty), then the arguments of its first group.
bool SplitCall(TWordList& list, std::string_view text, char separator);

}  // namespace vek
