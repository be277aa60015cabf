/*
 * Breaks script text into words and edits the fixed-size lists that hold them. SplitCall joins the
 * pieces: GetBracketContent takes the inside of the first group, SplitWords cuts it at the
 * separator, and InsertWord puts the text from GetHeadWord in front. The scanners step by
 * SjisCharLen, so a double-byte character is copied whole before its bytes can be compared with a
 * delimiter.
 */
#include "script/WordListLib.h"

#include "foundation/uMisc.h"

namespace vek {

std::string_view TrimScriptSpaces(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsScriptSpace(text[b])) ++b;
  while (e > b && IsScriptSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

void ClearWordList(TWordList& list) {
  for (auto& w : list.Words) w.clear();
  list.Flags.fill(0);
  list.Count = 0;
}

void CopyWordList(TWordList& dest, const TWordList& source) {
  dest = source;
}

bool InsertWord(TWordList& list, int position, std::string_view text) {
  if (text.empty()) return true;
  if (position > list.Count) position = list.Count;
  if (position < 0) position = 0;
  bool fits = list.Count < kWordListSize;
  // In a full list the last usable place is 32: the shift overwrites the word there, and an
  // insertion at 33 is refused with the list unchanged.
  int last = fits ? list.Count : kWordListSize - 1;
  if (position > last) return false;
  for (int i = last; i > position; --i) list[i] = std::move(list[i - 1]);
  list[position] = std::string(text);
  if (fits) ++list.Count;
  return fits;
}

void PackWordList(TWordList& list) {
  int n = 0;
  for (int i = 0; i < list.Count && i < kWordListSize; ++i) {
    if (list[i].empty()) continue;
    // A string must not be moved onto itself, which could lose its text. {"a", "", "b"} becomes
    // {"a", "b"} with Count 2; Flags stay where they were.
    if (n != i) list[n] = std::move(list[i]);
    ++n;
  }
  for (int i = n; i < kWordListSize; ++i) list[i].clear();
  list.Count = n;
}

// An empty piece before a separator counts as a word, one after the last separator does not:
// "a,,b," gives "a", "" and "b". Quotes and brackets stay in the words. The list is emptied before
// text is read, so text must not view one of its words.
bool SplitWords(TWordList& list, std::string_view text, char separator) {
  if (TrimScriptSpaces(text).empty()) return true;
  ClearWordList(list);
  int braces = 0, brackets = 0;
  bool quoted = false, fits = true;
  std::string word;
  auto end_word = [&] {
    if (list.Count < kWordListSize)
      list[list.Count++] = std::move(word);
    else
      fits = false;
    word.clear();
  };
  for (size_t i = 0; i < text.size();) {
    size_t n = SjisCharLen(text, i);
    if (n == 2) {
      word.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    char c = text[i++];
    if (c == 31) continue;
    if (c == '{')
      ++braces;
    else if (c == '}')
      --braces;
    if (braces == 0) {
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted) {
        if (c == '[' || c == '(')
          ++brackets;
        else if (c == ']' || c == ')')
          --brackets;
        else if (brackets == 0 && c == separator) {
          end_word();
          continue;
        }
      }
    }
    word += c;
  }
  if (!word.empty()) end_word();
  return fits;
}

std::string GetBracketContent(std::string_view text) {
  std::string out;
  if (TrimScriptSpaces(text).empty()) return out;
  int braces = 0, brackets = 0;
  bool quoted = false;
  char closer = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = SjisCharLen(text, i);
    if (n == 2) {
      if (closer) out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    char c = text[i++];
    if (c == '{')
      ++braces;
    else if (c == '}')
      --braces;
    if (braces == 0) {
      if (c == '"')
        quoted = !quoted;
      else if (!quoted && (c == '[' || c == '('))
        ++brackets;
      else if (!quoted && (c == ']' || c == ')'))
        --brackets;
    }
    if (!quoted && braces == 0 && IsScriptSpace(c)) continue;
    if (!closer) {
      switch (c) {
        case '(':
          closer = ')';
          break;
        case '[':
          closer = ']';
          break;
        case '"':
          closer = '"';
          break;
        case '{':
          closer = '}';
          break;
        default:
          break;
      }
      continue;
    }
    // The opener has already raised its own count or set quoted, so the group ends where its
    // partner undoes that: "f(a, (b))" gives "a,(b)". Without a partner the rest of the text is
    // returned.
    if (c == closer && brackets == 0 && !quoted && braces == 0) break;
    out += c;
  }
  return out;
}

std::string GetHeadWord(std::string_view text) {
  std::string out;
  if (TrimScriptSpaces(text).empty()) return out;
  for (size_t i = 0; i < text.size();) {
    size_t n = SjisCharLen(text, i);
    char c = text[i];
    if (n == 1 && (c == '"' || c == '(' || c == '[' || c == '{')) break;
    if (n == 2 || !IsScriptSpace(c)) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

bool SplitCall(TWordList& list, std::string_view text, char separator) {
  // SplitWords leaves the list alone when the group is blank, so without this "cmd()" would keep
  // old arguments behind the new head.
  ClearWordList(list);
  if (text.empty()) return true;
  bool fits = SplitWords(list, GetBracketContent(text), separator);
  return InsertWord(list, 0, GetHeadWord(text)) && fits;
}

}  // namespace vek
