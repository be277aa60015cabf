// The message window's reading of its page: tokens, one printing step and the codes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/MessageLib.h"
#include "imaging/MessageLibText.h"

namespace vek {

namespace msgtext {

size_t TokenEnd(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  if (text[pos] != '[') return pos + SjisCharLen(text, pos);
  // Brackets nest; only one-byte brackets count. An unclosed code runs to the end.
  int32_t depth = 0;
  size_t i = pos;
  while (i < text.size()) {
    const size_t n = SjisCharLen(text, i);
    if (n == 1 && text[i] == '[') ++depth;
    if (n == 1 && text[i] == ']') --depth;
    i += n;
    if (depth == 0) break;
  }
  return i;
}

bool HasPlainChar(std::string_view text) {
  for (size_t i = 0; i < text.size(); i = TokenEnd(text, i))
    if (text[i] != '[') return true;
  return false;
}

}  // namespace msgtext

namespace {

// A code's comma-separated items, split by the list rules. Only the word and two
// arguments are ever read; the count says how many there were.
struct TCodeItems {
  std::array<std::string_view, 3> views{};
  int32_t count = 0;
  TStringList list;  // holds the items when the list rules had work to do

  std::string_view operator[](int32_t i) const { return views[static_cast<size_t>(i)]; }
  int32_t Count() const { return count; }
};

// Without quotes, brackets, line ends or double-byte characters, the list rules split at
// every comma. Most codes look so, those every page starts with among them, and
// splitting them in place spares a list of strings a code.
bool PlainItems(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80 || b == '"' || b == '\r' || b == '{' || b == '}' || b == '(' || b == ')' ||
        b == '[' || b == ']')
      return false;
  }
  return true;
}

void SplitCode(std::string_view inner, TCodeItems& items) {
  if (!PlainItems(inner)) {
    items.list = SplitLine(",", inner, false, false, 0);
    items.count = items.list.Count();
    for (int32_t i = 0; i < std::min(items.count, 3); ++i)
      items.views[static_cast<size_t>(i)] = items.list[i];
    return;
  }
  if (inner.empty()) return;
  for (size_t from = 0;; ++items.count) {
    const size_t comma = inner.find(',', from);
    if (items.count < 3)
      items.views[static_cast<size_t>(items.count)] = inner.substr(from, comma - from);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  ++items.count;
}

// The code word's number: its first four bytes, lower-cased.
int32_t CodeWord(std::string_view word) {
  if (!PlainItems(word)) return StrToFourCC(SjisLowerCase(word));
  uint32_t code = 0;
  for (size_t i = 0; i < word.size() && i < 4; ++i) {
    const uint8_t b = static_cast<uint8_t>(word[i]);
    code |= uint32_t{b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b} << (8 * i);
  }
  return static_cast<int32_t>(code);
}

// The item as an integer, or def when missing or not a number.
int32_t Arg(const TCodeItems& items, int32_t i, int32_t def) {
  return i < items.Count() ? StrToIntDef(items[i], def) : def;
}

// A colour item: a 64-bit integer, "$" hexadecimal allowed, cut to 32 bits.
uint32_t ColorArg(const TCodeItems& items, int32_t i) {
  if (i >= items.Count()) return 0xFFFFFFFFu;
  TIntegerText parsed;
  if (!ParseIntegerText(items[i], true, false, parsed)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(parsed.negative ? (~parsed.magnitude + 1) : parsed.magnitude);
}

int32_t Percent(int64_t value, int64_t percent) {
  return Saturate(value * percent / 100);
}

bool IsHangingBracket(std::string_view ch) {
  return ch == "\x81\x75" || ch == "\x81\x69";  // 「 and （
}

}  // namespace

int32_t TMessageLib::TextWidth(std::string_view text) const {
  int64_t w = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLen(text, i);
    w += (n == 2 ? text_.Width : text_.Width / 2) + int64_t{text_.PitchX};
    i += n;
  }
  return Saturate(w);
}

bool TMessageLib::PageLeft() const {
  return text_.ReadPos >= 0 &&
         static_cast<size_t>(text_.ReadPos) < std::min(pageEnd_, page_.size());
}

std::string_view TMessageLib::NextToken() {
  std::string_view text;
  int32_t* pos;
  if (insertedPos_ >= 0 && static_cast<size_t>(insertedPos_) < inserted_.size()) {
    text = inserted_;
    pos = &insertedPos_;
  } else if (PageLeft()) {
    text = std::string_view(page_).substr(0, std::min(pageEnd_, page_.size()));
    pos = &text_.ReadPos;
  } else {
    return {};
  }
  const size_t from = static_cast<size_t>(*pos);
  const size_t to = msgtext::TokenEnd(text, from);
  *pos = static_cast<int32_t>(to);
  return text.substr(from, to - from);
}

bool TMessageLib::Step(bool force) {
  const bool insertedLeft = static_cast<size_t>(insertedPos_) < inserted_.size();
  if (!insertedLeft && !PageLeft()) {
    text_.State = 0;
    return true;
  }
  text_.State = 1;
  if (text_.WaitLeft > 0) {
    if (!force) return false;
    text_.WaitLeft = 0;
  }
  for (;;) {
    const int32_t pagePos = text_.ReadPos;
    const int32_t insertedPos = insertedPos_;
    // A code may replace the inserted text the token views; nothing reads it after.
    const std::string_view token = NextToken();
    if (token.empty()) return false;
    const auto rewind = [&] {
      text_.ReadPos = pagePos;
      insertedPos_ = insertedPos;
    };
    if (token[0] != '[') {
      if (lineChars_ == 0 && IsHangingBracket(token)) {
        if (text_.Vertical)
          text_.PenY = Saturate(int64_t{text_.PenY} - text_.Indent);
        else
          text_.PenX = Saturate(int64_t{text_.PenX} - text_.Indent);
        AdvanceCounters();
      }
      if (!PrintChar(token)) rewind();
      return false;
    }
    bool endStep = false;
    const bool done = ExecuteCode(token, endStep);
    if (!done) rewind();
    if (endStep) return false;
  }
}

bool TMessageLib::ExecuteCode(std::string_view token, bool& endStep) {
  std::string_view inner = token;
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
  if (!inner.empty() && inner.front() == '[') inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
  TCodeItems items;
  SplitCode(inner, items);
  if (items.Count() == 0) return true;
  const int32_t args = items.Count() - 1;
  const int32_t code = CodeWord(items[0]);
  const auto locked = [&](int32_t bit) { return (lockMask_ & bit) != 0; };
  TMessageLibState& t = text_;

  switch (code) {
    case StrToFourCC("c"):
      if (locked(kLockColor)) break;
      if (args == 0) {
        t.Color = t.PrevColor;
      } else {
        t.PrevColor = t.Color;
        t.Color = ColorArg(items, 1);
      }
      break;
    case StrToFourCC("f"):
      if (locked(kLockFont)) break;
      if (args == 0) {
        t.FontSlot = t.PrevFontSlot;
      } else {
        const int32_t n = Arg(items, 1, 0);
        if (n >= 0 && n < kFontSlots) {
          t.PrevFontSlot = t.FontSlot;
          t.FontSlot = n;
        }
      }
      break;
    case StrToFourCC("s"):
    case StrToFourCC("sp"):
      if (locked(kLockSize)) break;
      if (args < 2) {
        t.Width = t.PrevWidth;
        t.Height = t.PrevHeight;
      } else {
        const bool scaled = code == StrToFourCC("sp");
        const int32_t w = scaled ? Percent(t.Width, Arg(items, 1, 100)) : Arg(items, 1, 32);
        const int32_t h = scaled ? Percent(t.Height, Arg(items, 2, 100)) : Arg(items, 2, 32);
        t.PrevWidth = t.Width;
        t.PrevHeight = t.Height;
        t.Width = std::clamp(w, 0, kMaxCharSide);
        t.Height = std::clamp(h, 0, kMaxCharSide);
      }
      break;
    case StrToFourCC("pi"):
    case StrToFourCC("pip"):
      if (locked(kLockPitch)) break;
      if (args < 2) {
        t.PitchX = t.PrevPitchX;
        t.PitchY = t.PrevPitchY;
      } else {
        const bool scaled = code == StrToFourCC("pip");
        const int32_t x = scaled ? Percent(t.PitchX, Arg(items, 1, 32)) : Arg(items, 1, 32);
        const int32_t y = scaled ? Percent(t.PitchY, Arg(items, 2, 32)) : Arg(items, 2, 32);
        t.PrevPitchX = t.PitchX;
        t.PrevPitchY = t.PitchY;
        t.PitchX = x;
        t.PitchY = y;
      }
      // Keeps the pen clear of the first line's pitch; vertically the first column
      // stays inside the surface.
      if (t.Vertical)
        t.PenX = std::min(t.PenX, Saturate(int64_t{surface_->GetWidth()} - t.PitchY));
      else
        t.PenY = std::max(t.PenY, t.PitchY);
      break;
    case StrToFourCC("p"):
    case StrToFourCC("pp"):
      if (locked(kLockPos)) break;
      if (args < 2) {
        t.PenX = t.PenY = 0;
      } else {
        const bool scaled = code == StrToFourCC("pp");
        const int32_t x = scaled ? Percent(AreaWidth(), Arg(items, 1, 0)) : Arg(items, 1, 0);
        const int32_t y = scaled ? Percent(AreaHeight(), Arg(items, 2, 0)) : Arg(items, 2, 0);
        t.PenX = std::clamp(x, 0, std::max(AreaWidth(), 0));
        t.PenY = std::clamp(y, 0, std::max(AreaHeight(), 0));
      }
      // Only the plain position starts the line's hanging afresh: a character placed
      // by percent after a hung one still breaks.
      if (code == StrToFourCC("p")) hang_ = 0;
      break;
    case StrToFourCC("n"):
      if (locked(kLockNewLine)) break;
      NewLine(Arg(items, 1, 0));
      break;
    case StrToFourCC("np"):
      if (locked(kLockNewLine)) break;
      NewLine(Percent(int64_t{t.Height} + t.PitchY, Arg(items, 1, 100)));
      break;
    case StrToFourCC("nn"):
      if (locked(kLockNewLineEdge)) break;
      NewLineToEdge(Arg(items, 1, 0));
      break;
    case StrToFourCC("nnp"):
      if (locked(kLockNewLineEdge)) break;
      NewLineToEdge(Percent(int64_t{t.Height} + t.PitchY, Arg(items, 1, 0)));
      break;
    case StrToFourCC("w"):
      if (locked(kLockWait) || instant_) break;
      t.State = 1;
      t.WaitLeft = Arg(items, 1, 100);
      break;
    case StrToFourCC("spd"):
      if (locked(kLockSpeed)) break;
      t.Speed = Arg(items, 1, -1);
      break;
    case StrToFourCC("rpi"):
      if (locked(kLockRubyPitch)) break;
      t.RubyPitchX = args < 2 ? 0 : Arg(items, 1, 0);
      t.RubyPitchY = args < 2 ? 0 : Arg(items, 2, 0);
      break;
    case StrToFourCC("rs"):
      if (locked(kLockRubySize)) break;
      t.RubyWidth = args < 2 ? 12 : std::clamp(Arg(items, 1, 32), 0, kMaxCharSide);
      t.RubyHeight = args < 2 ? 12 : std::clamp(Arg(items, 2, 32), 0, kMaxCharSide);
      break;
    case StrToFourCC("rb"):
      if (locked(kLockRuby) || args < 2) break;
      endStep = true;
      return PrintRuby(items[1], items[2]);
    case StrToFourCC("rp"):
      if (locked(kLockRubyOffset)) break;
      t.RubyOffsetX = args < 2 ? 0 : Arg(items, 1, 0);
      t.RubyOffsetY = args < 2 ? -12 : Arg(items, 2, 0);
      break;
    case StrToFourCC("rf"):
      if (locked(kLockRubyFont)) break;
      if (args == 0) {
        t.RubyFont = 7;
      } else {
        const int32_t n = Arg(items, 1, 0);
        if (n >= 0 && n < kFontSlots) t.RubyFont = n;
      }
      break;
    case StrToFourCC("rc"):
      if (locked(kLockRubyColor)) break;
      t.PrevRubyColor = t.RubyColor;
      t.RubyColor = args == 0 ? 0xFFFFFFFFu : ColorArg(items, 1);
      break;
    case StrToFourCC("x"):
      if (locked(kLockGlyph) || args < 1) break;
      endStep = true;
      return DrawGlyphImage(Arg(items, 1, 0));
    case StrToFourCC("i"):
    case StrToFourCC("ip"): {
      if (locked(kLockIndent) || args < 1) break;
      const int32_t d = code == StrToFourCC("ip")
                            ? Percent(int64_t{t.Width} + t.PitchX, Arg(items, 1, 100))
                            : Arg(items, 1, 0);
      if (t.Vertical)
        t.PenY = Saturate(int64_t{t.PenY} + d);
      else
        t.PenX = Saturate(int64_t{t.PenX} + d);
      t.PenX = std::max(t.PenX, 0);
      t.PenY = std::max(t.PenY, 0);
      break;
    }
    case StrToFourCC("pc"):
    case StrToFourCC("pr"): {
      if (locked(code == StrToFourCC("pc") ? kLockCentre : kLockRight) || args < 1) break;
      const std::string_view text = items[1];
      const int64_t room = int64_t{LineExtent()} - TextWidth(text);
      const int32_t at =
          Saturate(std::max<int64_t>(code == StrToFourCC("pc") ? room / 2 : room - t.Width, 0));
      if (t.Vertical)
        t.PenY = at;
      else
        t.PenX = at;
      // Printed next, before what remains of earlier inserted text.
      // The item may view the inserted text: the new text is built before it is replaced.
      inserted_ = std::string(text) +
                  inserted_.substr(std::min(inserted_.size(), static_cast<size_t>(insertedPos_)));
      insertedPos_ = 0;
      break;
    }
    case StrToFourCC("lim"):
      if (locked(kLockLimit) || args < 1) break;
      limit_ = Arg(items, 1, 0);
      used_ = 0;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace vek
