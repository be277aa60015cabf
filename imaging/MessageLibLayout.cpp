// The message window's layout: tokens, one printing step, the codes, line breaks, full
// pages, scrolling, ruby and picture glyphs.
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
  char lower[4] = {};
  const size_t n = std::min<size_t>(word.size(), 4);
  for (size_t i = 0; i < n; ++i)
    lower[i] = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
  return StrToFourCC(std::string_view(lower, n));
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

bool IsSpace(std::string_view ch) {
  return ch == " " || ch == "\x81\x40";
}

// The line-break classes of a character: bit 0 known, bit 1 may not end a line, bit 2
// may not start one. Worked out once per character code, since the sets are long lists
// that each line end would scan again. Message windows live on the main thread only.
uint8_t BreakClass(std::string_view ch) {
  const auto classify = [](std::string_view c) {
    return static_cast<uint8_t>(1 | (IsNoLineEndChar(c) ? 2 : 0) | (IsNoLineStartChar(c) ? 4 : 0));
  };
  if (ch.empty() || ch.size() > 2) return classify(ch);
  // Up to two bytes, the code names the text exactly.
  const uint32_t code =
      ch.size() == 2 ? uint32_t{static_cast<uint8_t>(ch[0])} << 8 | static_cast<uint8_t>(ch[1])
                     : static_cast<uint8_t>(ch[0]);
  static std::array<uint8_t, 65536> known{};
  uint8_t& c = known[code];
  if (c == 0) c = classify(ch);
  return c;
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

void TMessageLib::AdvanceCounters() {
  ++pageChars_;
  ++lineChars_;
}

void TMessageLib::CountTextTime() {
  if (!text_.CountTextTime) return;
  const TSystemData& s = Settings();
  AutoDelay() = Saturate(int64_t{AutoDelay()} + std::max(s.AutoPlayWaitTime, s.MessageSpeed));
}

bool TMessageLib::PrintChar(std::string_view ch) {
  TMessageLibState& t = text_;
  if (AreaEmpty()) return true;
  if (limit_ != 0 && limit_ < int64_t{used_} + (3 * (int64_t{t.Width} + t.PitchX)) / 2) return true;
  if (t.WaitLeft > 0 || WrapLine(ch) || PageFull()) return false;

  const int32_t w = std::clamp(t.Width, 0, kMaxCharSide);
  const int32_t h = std::clamp(t.Height, 0, kMaxCharSide);
  TTextExtent e;
  if (w > 0 && h > 0)
    e = surface_->DrawText(ch, t.Vertical ? h : w, t.Vertical ? w : h, t.PenX, t.PenY, t.Color,
                           t.FontSlot, t.Vertical != 0, &surfaceMap_);
  MarkDirty(t.PenX, t.PenY, Saturate(int64_t{t.PenX} + e.X), Saturate(int64_t{t.PenY} + e.Y));
  AdvanceCounters();
  const int32_t advance = Saturate(int64_t{t.Vertical ? e.Y : e.X} + t.PitchX);
  if (t.Vertical)
    t.PenY = Saturate(int64_t{t.PenY} + advance);
  else
    t.PenX = Saturate(int64_t{t.PenX} + advance);
  used_ = Saturate(int64_t{used_} + advance);
  lineHeight_ = std::max(lineHeight_, t.Height);
  wrapped_ = false;
  CountTextTime();
  return true;
}

bool TMessageLib::WrapLine(std::string_view ch) {
  const TMessageLibState& t = text_;
  const double pen = t.Vertical ? t.PenY : t.PenX;
  const double e = std::nearbyint(
      (static_cast<double>(ch.size()) + 2) * (static_cast<double>(t.Width) + t.PitchX) * 0.5 + pen);
  // The end is passed only when less than the character's own advance is left, so
  // that a line of exactly fitting full-width text breaks one character early.
  if (e <= LineExtent()) return false;
  // A character that does not fit even an empty line is printed there, overflowing.
  if (wrapped_ || lineChars_ == 0) return false;
  const uint8_t breakClass = BreakClass(ch);
  if ((breakClass & 2) == 0) {
    if (IsSpace(ch) || ((breakClass & 4) != 0 && hang_ == 0)) {
      ++hang_;
      return false;
    }
  }
  NewLine(0);
  wrapped_ = true;
  return true;
}

void TMessageLib::NewLine(int32_t h) {
  TMessageLibState& t = text_;
  lineHeight_ = std::max(lineHeight_, t.Height);
  if (h <= 0) h = Saturate(int64_t{lineHeight_} + t.PitchY);
  if (t.Vertical) {
    t.PenX = Saturate(int64_t{t.PenX} - h);
    t.PenY = t.Indent;
  } else {
    t.PenX = t.Indent;
    t.PenY = Saturate(int64_t{t.PenY} + h);
  }
  lineChars_ = 0;
  lineHeight_ = 0;
  hang_ = 0;
  wrapped_ = false;
}

void TMessageLib::NewLineToEdge(int32_t h) {
  NewLine(h);
  if (text_.Vertical)
    text_.PenY = 0;
  else
    text_.PenX = 0;
}

bool TMessageLib::PageFull() {
  if (!pageFullTest_) return false;
  const TMessageLibState& t = text_;
  // Vertical columns run out to the left.
  const bool full = t.Vertical ? t.PenX < 0 : int64_t{t.PenY} + t.Height > AreaHeight();
  if (!full) return false;
  if (instant_ || t.AutoScroll)
    ScrollPage();
  else
    text_.State = 2;
  return true;
}

void TMessageLib::ScrollPage() {
  TMessageLibState& t = text_;
  int64_t a = 0, b = 0;
  if (t.Vertical) {
    if (t.PenX > AreaWidth())
      a = int64_t{t.PenX} - AreaWidth();
    else if (t.PenX < 0)
      a = t.PenX;
    t.PenX = Saturate(t.PenX - a);
    t.PenY = t.Indent;
  } else {
    const int64_t over = int64_t{t.PenY} - (int64_t{AreaHeight()} - t.Height);
    if (over > 0)
      b = over;
    else if (t.PenY < 0)
      b = t.PenY;
    t.PenX = t.Indent;
    t.PenY = Saturate(t.PenY - b);
  }
  if (a != 0 || b != 0) {
    surfaceMap_.Settle();
    surface_->ShiftImage(t.BackColor & 0x00FFFFFFu, Saturate(-a), Saturate(-b));
    surfaceMap_.Shifted(Saturate(-a), Saturate(-b), t.BackColor & 0x00FFFFFFu);
    surface_->Changed();
    const TTextRect before = extent_;
    if (!extent_.Empty()) {
      const auto move = [](int32_t v, int64_t d, int32_t hi) {
        return static_cast<int32_t>(std::clamp<int64_t>(v - d, 0, std::max(hi, 0)));
      };
      extent_.X1 = move(extent_.X1, a, AreaWidth());
      extent_.X2 = move(extent_.X2, a, AreaWidth());
      extent_.Y1 = move(extent_.Y1, b, AreaHeight());
      extent_.Y2 = move(extent_.Y2, b, AreaHeight());
    }
    if (Compositor() && !before.Empty()) {
      const float x = static_cast<float>(int64_t{WindowX()} + t.AreaX1);
      const float y = static_cast<float>(int64_t{WindowY()} + t.AreaY1);
      Compositor()->AddDirtyRect(
          x + static_cast<float>(before.X1), y + static_cast<float>(before.Y1),
          x + static_cast<float>(before.X2), y + static_cast<float>(before.Y2));
    }
  }
  t.State = 1;
}

void TMessageLib::SendDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (State().Source.empty() && Compositor()) {
    const int64_t ox = int64_t{WindowX()} + text_.AreaX1;
    const int64_t oy = int64_t{WindowY()} + text_.AreaY1;
    Compositor()->AddDirtyRect(static_cast<float>(ox + x1), static_cast<float>(oy + y1),
                               static_cast<float>(ox + x2), static_cast<float>(oy + y2));
  }
}

void TMessageLib::MarkDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  surface_->Changed();
  if (dirtyBatch_ == 0) {
    SendDirty(x1, y1, x2, y2);
  } else if (x1 != x2 || y1 != y2) {  // the compositor ignores a point
    // Both corners, so that the joined rectangle covers even one drawn backwards.
    const int32_t lx = std::min(x1, x2), hx = std::max(x1, x2);
    const int32_t ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (!dirtyPending_) {
      dirtyX1_ = lx, dirtyY1_ = ly, dirtyX2_ = hx, dirtyY2_ = hy;
      dirtyPending_ = true;
    } else {
      dirtyX1_ = std::min(dirtyX1_, lx), dirtyY1_ = std::min(dirtyY1_, ly);
      dirtyX2_ = std::max(dirtyX2_, hx), dirtyY2_ = std::max(dirtyY2_, hy);
    }
  }
  const int32_t w = std::max(AreaWidth(), 0), h = std::max(AreaHeight(), 0);
  const auto clampTo = [](int64_t v, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi));
  };
  extent_.X1 = std::min(extent_.X1, clampTo(x1, w));
  extent_.Y1 = std::min(extent_.Y1, clampTo(y1, h));
  extent_.X2 = std::max(extent_.X2, clampTo(int64_t{x2} + 2, w));
  extent_.Y2 = std::max(extent_.Y2, clampTo(int64_t{y2} + 2, h));
}

bool TMessageLib::PrintRuby(std::string_view base, std::string_view ruby) {
  TMessageLibState& t = text_;
  if (AreaEmpty()) return true;
  if (limit_ != 0 && limit_ < int64_t{used_} + t.Width) return true;
  // The ruby waits with its base, so that it does not show before a pending wait ends.
  if (t.WaitLeft > 0 || WrapLine(base) || PageFull()) return false;

  const int64_t b = static_cast<int64_t>(base.size()) * (int64_t{t.Width} + t.PitchX) / 2;
  const int64_t r =
      (static_cast<int64_t>(ruby.size()) - 1) * (int64_t{t.RubyWidth} + t.RubyPitchX) / 2;
  const int64_t centre = (b - r) / 2;
  int64_t x, y;
  if (t.Vertical) {
    x = int64_t{t.PenX} + t.RubyOffsetY;
    y = int64_t{t.PenY} + t.RubyOffsetX + centre;
  } else {
    x = int64_t{t.PenX} + t.RubyOffsetX + centre;
    y = int64_t{t.PenY} + t.RubyOffsetY;
  }
  const int32_t rw = std::clamp(t.RubyWidth, 0, kMaxCharSide);
  const int32_t rh = std::clamp(t.RubyHeight, 0, kMaxCharSide);
  for (size_t i = 0; i < ruby.size();) {
    const size_t n = SjisCharLen(ruby, i);
    TTextExtent e;
    if (rw > 0 && rh > 0)
      e = surface_->DrawText(ruby.substr(i, n), t.Vertical ? rh : rw, t.Vertical ? rw : rh,
                             Saturate(x), Saturate(y), t.RubyColor, t.RubyFont, t.Vertical != 0,
                             &surfaceMap_);
    MarkDirty(Saturate(x), Saturate(y), Saturate(x + e.X), Saturate(y + e.Y));
    if (t.Vertical)
      y += int64_t{e.Y} + t.RubyPitchX;
    else
      x += int64_t{e.X} + t.RubyPitchX;
    i += n;
  }
  // The ruby is on the line now: a base that the limit then drops must not leave the
  // next ruby free to pass the line end.
  wrapped_ = false;
  inserted_ = std::string(base) +
              inserted_.substr(std::min(inserted_.size(), static_cast<size_t>(insertedPos_)));
  insertedPos_ = 0;
  return true;
}

bool TMessageLib::DrawGlyphImage(int32_t n) {
  TMessageLibState& t = text_;
  if (AreaEmpty()) return true;
  if (limit_ != 0 && limit_ < int64_t{used_} + t.Width) return true;
  if (t.WaitLeft > 0 || WrapLine("\x82\xA0") || PageFull()) return false;

  const int32_t cw = std::max(t.GlyphWidth, 2), ch = std::max(t.GlyphHeight, 2);
  if (glyphs_ && !glyphs_->Empty()) {
    const int32_t columns = (glyphs_->GetWidth() + cw - 1) / cw;
    const int32_t rows = (glyphs_->GetHeight() + ch - 1) / ch;
    // An index outside the sheet is ignored.
    if (n < 0 || n / columns >= rows) return true;
    const float sx = static_cast<float>(int64_t{n % columns} * cw);
    const float sy = static_cast<float>(int64_t{n / columns} * ch);
    const int32_t dw = t.Vertical ? t.Height : t.Width;
    const int32_t dh = t.Vertical ? t.Width : t.Height;
    surfaceMap_.Settle();  // the picture is blended over what is there
    if (dw > 0 && dh > 0)
      glyphs_->StretchDrawTo(surface_.get(), 0, static_cast<float>(t.PenX),
                             static_cast<float>(t.PenY), static_cast<float>(int64_t{t.PenX} + dw),
                             static_cast<float>(int64_t{t.PenY} + dh), sx, sy,
                             sx + static_cast<float>(cw), sy + static_cast<float>(ch), 0xFFFFFFu,
                             255, kBlendAlpha, 0, surface_->GetHeight());
    // A pixel's margin around the cell covers the scaled draw's rounding.
    surfaceMap_.Touch(Saturate(int64_t{t.PenX} - 1), Saturate(int64_t{t.PenY} - 1),
                      Saturate(int64_t{t.PenX} + dw + 1), Saturate(int64_t{t.PenY} + dh + 1));
    MarkDirty(t.PenX, t.PenY, Saturate(int64_t{t.PenX} + dw), Saturate(int64_t{t.PenY} + dh));
  }
  AdvanceCounters();
  const int32_t advance = Saturate(int64_t{t.Width} + t.PitchX);
  if (t.Vertical)
    t.PenY = Saturate(int64_t{t.PenY} + advance);
  else
    t.PenX = Saturate(int64_t{t.PenX} + advance);
  used_ = Saturate(int64_t{used_} + advance);
  lineHeight_ = std::max(lineHeight_, t.Height);
  wrapped_ = false;
  CountTextTime();
  return true;
}

bool TMessageLib::LoadGlyphImage(std::string_view fileName, int32_t cellWidth, int32_t cellHeight) {
  text_.GlyphWidth = std::max(cellWidth, 2);
  text_.GlyphHeight = std::max(cellHeight, 2);
  if (fileName.empty()) {
    ClearGlyphImage();
    return true;
  }
  const std::string resolved = ResolveDataFile(fileName);
  if (resolved.empty()) return false;
  if (glyphs_ && resolved == text_.GlyphFile) return true;
  std::unique_ptr<TMemoryStream> stream = OpenDataFile(resolved);
  if (!stream) return false;
  auto sheet = std::make_unique<TARGB8888>();
  try {
    if (!sheet->LoadFromStream(stream.get(), SjisLowerCase(resolved)) || sheet->Empty())
      return false;
  } catch (const EImageLoadError&) {
    return false;
  }
  glyphs_ = std::move(sheet);
  text_.GlyphFile = CutText(resolved, TMessageLibState::kTextLength);
  return true;
}

void TMessageLib::ClearGlyphImage() {
  glyphs_.reset();
  text_.GlyphFile.clear();
}

}  // namespace vek
