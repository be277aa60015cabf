/*
 * Provides text, colour, id and integer helpers that keep no state between calls apart from one
 * shared random source. Text is Shift-JIS bytes, and the scanners that look for letters, brackets
 * or path marks step by whole characters, so a trail byte with the same value is not mistaken for
 * one. Case folding preserves length, which comparison and replacement both rely on. Stored text
 * is either a counted string or a fixed field, and each form's writer and reader must agree on the
 * layout. Integer texts pass through one parser before the 32-bit range is applied.
 */
#include "foundation/uMisc.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "foundation/KeyParams.h"
#include "platform/Sjis.h"

namespace vek {

std::string SjisLowerCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    if (IsSJISLeadByte(b)) {
      // A lead byte with no trail ends the text and is kept as it is.
      if (i + 1 >= out.size()) break;
      uint8_t t = static_cast<uint8_t>(out[i + 1]);
      unsigned code = (unsigned(b) << 8) | t;
      unsigned lower = 0;
      if (code >= 0x8260 && code <= 0x8279)
        lower = code + 0x21;  // full-width A-Z
      else if (code >= 0x839F && code <= 0x83B6)
        lower = code + 0x20;                        // Greek capitals
      else if (code >= 0x8440 && code <= 0x8460) {  // Cyrillic capitals
        // Index 14 (0x844E) gives 0x847E, and index 15 (0x844F) gives 0x8480, one step over the
        // gap.
        unsigned idx = code - 0x8440;
        lower = 0x8470 + idx + (idx >= 15 ? 1 : 0);  // the lower range skips 0x847F
      }
      // Storing the low byte is enough, because none of the three ranges changes its lead byte:
      // 0x8260 becomes 0x8281, and 0x8460 becomes 0x8491.
      if (lower) out[i + 1] = static_cast<char>(lower & 0xFF);
      i += 2;
    } else {
      if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
      ++i;
    }
  }
  return out;
}

std::string SjisUpperCaseAscii(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); i += SjisCharLen(out, i)) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 32);
  }
  return out;
}

// Unequal lengths can be refused at once because lower-casing keeps the byte count; the exact
// comparison then spares equal texts two temporary strings.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  return SjisLowerCase(a) == SjisLowerCase(b);
}

// Walks from the start, since a byte seen alone does not tell whether it is a lead or a trail. Two
// double-byte characters with a limit of 3 give 2 bytes. The result is a view into the caller's
// text and must not outlive it.
std::string_view CutText(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t n = 0;
  while (n < text.size()) {
    const size_t len = SjisCharLen(text, n);
    if (n + len > limit) break;
    n += len;
  }
  return text.substr(0, n);
}

// Each separator forgets the dot seen before it, so "a.b/c" has no extension while "x.tar.gz"
// gives ".gz". The result points into name.
std::string_view FileExtension(std::string_view name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); i += SjisCharLen(name, i)) {
    const char c = name[i];
    if (c == '.')
      dot = i;
    else if ((c == '\\' || c == '/' || c == ':') && SjisCharLen(name, i) == 1)
      dot = std::string_view::npos;
  }
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

void WriteStreamString(TStream* stream, std::string_view text) {
  if (!stream) return;
  // The limit is the largest length the 16-bit prefix can hold, so the cast below loses nothing.
  const std::string_view cut = CutText(text, 0xFFFF);
  stream->WriteU16(static_cast<uint16_t>(cut.size()));
  stream->WriteBuffer(cut.data(), cut.size());
}

void ReadStreamString(TStream* stream, std::string& text) {
  if (!stream) return;
  text = ReadStreamString(*stream);
}

std::string ReadStreamString(TStream& stream) {
  uint16_t n = stream.ReadU16();
  return stream.ReadBytes(n);
}

// The caller supplies all 128 bytes. Clearing the field first leaves no old bytes behind a shorter
// text. The cut at 127 counts bytes, not characters.
void PutFixedText(uint8_t* field, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), kFixedTextSize - 1);
  std::fill(field, field + kFixedTextSize, 0);
  field[0] = static_cast<uint8_t>(n);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), field + 1);
}

std::string GetFixedText(const uint8_t* field) {
  // The stored length may be up to 255; clamping it to 127 keeps the read inside the field.
  size_t n = std::min<size_t>(field[0], kFixedTextSize - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

void WriteFixedText(TStream& stream, std::string_view text) {
  uint8_t field[kFixedTextSize];
  PutFixedText(field, text);
  stream.WriteBuffer(field, sizeof field);
}

std::string ReadFixedText(TStream& stream) {
  uint8_t field[kFixedTextSize];
  stream.ReadBuffer(field, sizeof field);
  return GetFixedText(field);
}

// Positions are characters counted from 1: first 2 and count 2 give the second and third.
// Positions below 1 use up count without yielding text, so first 0 and count 2 give one character.
std::string MBCopy(std::string_view text, int first, int count) {
  if (count <= 0) return {};
  // Computed in 64 bits because first + count can pass the int range when a caller asks for
  // "everything".
  const int64_t last = int64_t(first) + count - 1;
  std::string out;
  int64_t index = 1;
  for (size_t i = 0; i < text.size() && index <= last; ++index) {
    size_t n = SjisCharLen(text, i);
    if (index >= first) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// Whether ch is one whole character of set (matched on character starts only).
static bool InCharSet(std::string_view set, std::string_view ch) {
  if (ch.empty()) return false;
  for (size_t i = 0; i < set.size(); i += SjisCharLen(set, i)) {
    size_t n = SjisCharLen(set, i);
    if (set.substr(i, n) == ch) return true;
  }
  return false;
}

bool IsNoLineEndChar(std::string_view ch) {
  return InCharSet(Sjis(u8"([{<（「〔［｛〈《『【＜"), ch);
}

bool IsNoLineStartChar(std::string_view ch) {
  return InCharSet(Sjis(u8" 　),.>]}、。，＞」〕］｝〉》』】：；:;"
                        u8"ゝゞヽヾ々っゃゅょぁぃぅぇぉゎッャュョァィゥェォヮヵヶ・♪♭♯￥＄Σ☆★※！？!"
                        u8"?＄～-－－―～"),
                   ch);
}

// Weights make the order of bytes matter: "AB" gives 65 + 2 * 66 = 197, "BA" gives 196. The weight
// repeats every 256 bytes, so the 256th byte counts as zero, and the sum wraps at 32 bits.
uint32_t WeightedStringSum(std::string_view text) {
  uint32_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i)
    sum += uint32_t(static_cast<uint8_t>(text[i])) * uint32_t((i + 1) % 256);
  return sum;
}

int StrToBoolDef(std::string_view text, int def) {
  std::string u = SjisUpperCaseAscii(text);
  if (u == "TRUE") return 1;
  if (u == "FALSE") return 0;
  return def;
}

// Pieces keep their quotes and brackets: a,(b,c),"d,e" split at a comma gives a, then (b,c), then
// "d,e". The separator is compared with one character at a time, so a longer one never matches.
// With removeSpaces, blanks inside quotes go too.
TStringList SplitLine(std::string_view separator, std::string_view text, bool removeSpaces,
                      bool stopAtComment, int minCount) {
  TStringList list;
  std::string cur;
  bool quoted = false;
  int depth = 0;
  bool lastWasSeparator = false;
  for (size_t i = 0; i < text.size();) {
    size_t n = SjisCharLen(text, i);
    std::string_view ch = text.substr(i, n);
    lastWasSeparator = false;
    // CR LF ends a piece whatever the quote or bracket state, and that state carries on into the
    // next line. A lone CR or LF is ordinary text.
    if (n == 1 && ch[0] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      list.Add(std::move(cur));
      // A moved-from string has unspecified contents, so it is cleared before the next piece is
      // gathered.
      cur.clear();
      i += 2;
      continue;
    }
    if (removeSpaces && n == 1 && (ch[0] == ' ' || ch[0] == '\t')) {
      i += 1;
      continue;
    }
    if (stopAtComment && n == 1 && ch[0] == '/' && i + 1 < text.size() && text[i + 1] == '/') break;
    if (n == 1) {
      char c = ch[0];
      if (c == '"')
        quoted = !quoted;
      else if (c == '{' || c == '(' || c == '[')
        ++depth;
      else if (c == '}' || c == ')' || c == ']')
        --depth;
    }
    if (!separator.empty() && ch == separator) {
      lastWasSeparator = true;
      if (depth == 0 && !quoted) {
        list.Add(std::move(cur));
        cur.clear();
        i += n;
        continue;
      }
    }
    cur.append(ch);
    i += n;
  }
  if (!cur.empty()) list.Add(std::move(cur));
  // A closing separator stands for one more empty piece: "a," gives "a" and "". Without this, the
  // empty remainder would be lost.
  if (lastWasSeparator) list.Add(std::string());
  while (list.Count() < minCount) list.Add(std::string());
  return list;
}

// Drops alpha, swaps red with blue and sets the top byte to 2: 0xFF102030 becomes 0x02302010.
uint32_t ARGBToColor(uint32_t argb) {
  uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return 0x02000000u | (b << 16) | (g << 8) | r;
}

static uint32_t PerChannel(uint32_t a, uint32_t b, uint32_t (*f)(uint32_t, uint32_t)) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= (f((a >> shift) & 0xFF, (b >> shift) & 0xFF) & 0xFF) << shift;
  return out;
}

// Factor 0 gives a and 255 gives b, alpha included. The two weights add up to 255, so a channel
// cannot spill into the next: 100 and 200 at factor 51 give (20400 + 10200) / 255 = 120.
uint32_t BlendARGB(uint32_t a, uint32_t b, int factor) {
  uint32_t f = static_cast<uint32_t>(std::clamp(factor, 0, 255));
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    out |= ((x * (255 - f) + y * f) / 255) << shift;
  }
  return out;
}

uint32_t MultiplyARGB(uint32_t a, uint32_t b) {
  return PerChannel(a, b, [](uint32_t x, uint32_t y) { return x * y / 255; });
}

uint32_t AddARGBSaturated(uint32_t a, uint32_t b) {
  return PerChannel(a, b, [](uint32_t x, uint32_t y) { return std::min<uint32_t>(x + y, 255); });
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to,
                                 bool wholeChars) {
  if (from.empty()) return std::string(text);
  // Lower-casing changes no lead byte and no single byte but A-Z, and keeps every
  // character's length: a match can start only where the byte, ASCII-folded, is the
  // lowered pattern's first, and is checked by lowering just the bytes it covers.
  const std::string lowFrom = SjisLowerCase(from);
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::string out;
  // Start of the text not yet copied; misses only move i, and the whole stretch is appended at the
  // next hit or at the end.
  size_t at = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLen(text, i);
    bool hit = text.size() - i >= from.size() && fold(text[i]) == lowFrom[0] &&
               SjisLowerCase(text.substr(i, from.size())) == lowFrom;
    if (hit && wholeChars) {
      // Steps by characters from the match start; landing past its end means the last matched byte
      // is the lead of a longer character.
      size_t end = i;
      while (end < i + from.size()) end += SjisCharLen(text, end);
      hit = end == i + from.size();
    }
    if (!hit) {
      i += n;
      continue;
    }
    out.append(text.substr(at, i - at));
    out.append(to);
    i += from.size();
    at = i;
  }
  out.append(text.substr(at));
  return out;
}

std::string StripTags(std::string_view text) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLen(text, i);
    // A double-byte character yields 0 here, so a trail byte equal to a bracket leaves the depth
    // alone.
    const char c = n == 1 ? text[i] : 0;
    if (c == '[') {
      ++depth;
    } else if (c == ']' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// A bijective mix: XOR with the key, then rotate right by 5, so no bit is lost.
uint32_t MixIdWord(uint32_t x) {
  for (int round = 0; round < 31; ++round) {
    x ^= keyparams::kMixIdWord;
    x = (x >> 5) | (x << 27);
  }
  return x;
}

std::string CreateUniqueId() {
  static std::random_device device;
  uint8_t g[16];
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = device();
    for (int k = 0; k < 4; ++k) g[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  uint32_t d1 = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 | uint32_t(g[3]) << 24;
  uint32_t d2 = uint32_t(g[4]) | uint32_t(g[5]) << 8;
  uint32_t d3 = uint32_t(g[6]) | uint32_t(g[7]) << 8;
  const uint8_t* e = g + 8;
  // Each of the 16 random bytes is used exactly once, and MixIdWord is reversible, so different
  // bytes always give different ids. Changing this order changes which id a given set of bytes
  // produces.
  uint32_t w[4] = {
      uint32_t(e[0]) << 24 | uint32_t(e[3]) << 16 | uint32_t(e[7]) << 8 | e[6],
      uint32_t(e[1]) << 24 | uint32_t(e[4]) << 16 | uint32_t(e[2]) << 8 | e[5],
      d3 << 16 | d2,
      d1,
  };
  char buf[33];
  std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", MixIdWord(w[0]), MixIdWord(w[1]),
                MixIdWord(w[2]), MixIdWord(w[3]));
  return buf;
}

// Works on a local result, so out is untouched on failure. The sign comes before the prefix, as in
// "-$10", and trailing blanks are refused.
bool ParseIntegerText(std::string_view text, bool skipLeadingBlanks, bool allow0x,
                      TIntegerText& out) {
  size_t i = 0;
  if (skipLeadingBlanks)
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  TIntegerText r;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    r.hex = true;
    ++i;
  } else if (allow0x && i + 1 < text.size() && text[i] == '0' &&
             (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    r.hex = true;
    i += 2;
  }
  // Refuses an empty text, a bare sign and a prefix without digits.
  if (i >= text.size()) return false;
  const uint64_t base = r.hex ? 16 : 10;
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint64_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint64_t>(c - '0');
    else if (r.hex && c >= 'a' && c <= 'f')
      d = static_cast<uint64_t>(c - 'a' + 10);
    else if (r.hex && c >= 'A' && c <= 'F')
      d = static_cast<uint64_t>(c - 'A' + 10);
    else
      return false;
    // Tests before multiplying, as the product could wrap unnoticed. With 1844674407370955161
    // gathered, a next decimal digit of 5 still fits and 6 does not.
    if (r.magnitude > (UINT64_MAX - d) / base) return false;
    r.magnitude = r.magnitude * base + d;
  }
  out = r;
  return true;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  TIntegerText t;
  if (!ParseIntegerText(text, true, true, t)) return false;
  if (t.hex) {  // up to 32 bits, wrapping into the sign
    if (t.magnitude > 0xFFFFFFFFull) return false;
    uint32_t u = static_cast<uint32_t>(t.magnitude);
    // "$FFFFFFFF" gives -1, and so does "-$1"; unsigned subtraction keeps the negation well
    // defined.
    value = static_cast<int32_t>(t.negative ? 0u - u : u);
    return true;
  }
  // The negative side reaches one further, so -2147483648 is accepted and 2147483648 refused. The
  // negation is done in 64 bits because 2147483648 does not fit int32_t.
  if (t.magnitude > (t.negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  value = static_cast<int32_t>(t.negative ? -static_cast<int64_t>(t.magnitude)
                                          : static_cast<int64_t>(t.magnitude));
  return true;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
  int32_t v;
  return TryStrToInt(text, v) ? v : def;
}

}  // namespace vek
