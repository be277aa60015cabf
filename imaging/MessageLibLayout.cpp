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

// The window's codes, one row a code word: the lock-mask bit that switches it off and
// what it does. A handler answers false when the code must be read again later (its
// character did not fit); a word no row names is passed over.
bool TMessageLib::ExecuteCode(std::string_view token, bool& endStep) {
  std::string_view inner = token;
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
  if (!inner.empty() && inner.front() == '[') inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
  TCodeItems items;
  SplitCode(inner, items);
  if (items.Count() == 0) return true;

  struct TCall {
    TMessageLib& m;
    TMessageLibState& t;
    const TCodeItems& items;
    int32_t args;  // items after the word
    int32_t code;
    bool& endStep;
  };
  struct TRow {
    int32_t code;
    int32_t lock;
    bool (*act)(TCall& c);
  };
  // Handlers shared by a code and its percent form.
  constexpr auto size = [](TCall& c) {
    TMessageLibState& t = c.t;
    if (c.args < 2) {
      t.Width = t.PrevWidth;
      t.Height = t.PrevHeight;
      return true;
    }
    const bool scaled = c.code == StrToFourCC("sp");
    const int32_t w = scaled ? Percent(t.Width, Arg(c.items, 1, 100)) : Arg(c.items, 1, 32);
    const int32_t h = scaled ? Percent(t.Height, Arg(c.items, 2, 100)) : Arg(c.items, 2, 32);
    t.PrevWidth = t.Width;
    t.PrevHeight = t.Height;
    t.Width = std::clamp(w, 0, kMaxCharSide);
    t.Height = std::clamp(h, 0, kMaxCharSide);
    return true;
  };
  constexpr auto pitch = [](TCall& c) {
    TMessageLibState& t = c.t;
    if (c.args < 2) {
      t.PitchX = t.PrevPitchX;
      t.PitchY = t.PrevPitchY;
    } else {
      const bool scaled = c.code == StrToFourCC("pip");
      const int32_t x = scaled ? Percent(t.PitchX, Arg(c.items, 1, 32)) : Arg(c.items, 1, 32);
      const int32_t y = scaled ? Percent(t.PitchY, Arg(c.items, 2, 32)) : Arg(c.items, 2, 32);
      t.PrevPitchX = t.PitchX;
      t.PrevPitchY = t.PitchY;
      t.PitchX = x;
      t.PitchY = y;
    }
    // Keeps the pen clear of the first line's pitch; vertically the first column
    // stays inside the surface.
    if (t.Vertical)
      t.PenX = std::min(t.PenX, Saturate(int64_t{c.m.surface_->GetWidth()} - t.PitchY));
    else
      t.PenY = std::max(t.PenY, t.PitchY);
    return true;
  };
  constexpr auto position = [](TCall& c) {
    TMessageLibState& t = c.t;
    if (c.args < 2) {
      t.PenX = t.PenY = 0;
    } else {
      const bool scaled = c.code == StrToFourCC("pp");
      const int32_t areaW = c.m.AreaWidth(), areaH = c.m.AreaHeight();
      const int32_t x = scaled ? Percent(areaW, Arg(c.items, 1, 0)) : Arg(c.items, 1, 0);
      const int32_t y = scaled ? Percent(areaH, Arg(c.items, 2, 0)) : Arg(c.items, 2, 0);
      t.PenX = std::clamp(x, 0, std::max(areaW, 0));
      t.PenY = std::clamp(y, 0, std::max(areaH, 0));
    }
    // Only the plain position starts the line's hanging afresh: a character placed
    // by percent after a hung one still breaks.
    if (c.code == StrToFourCC("p")) c.m.hang_ = 0;
    return true;
  };
  constexpr auto indent = [](TCall& c) {
    if (c.args < 1) return true;
    TMessageLibState& t = c.t;
    const int32_t d = c.code == StrToFourCC("ip")
                          ? Percent(int64_t{t.Width} + t.PitchX, Arg(c.items, 1, 100))
                          : Arg(c.items, 1, 0);
    if (t.Vertical)
      t.PenY = Saturate(int64_t{t.PenY} + d);
    else
      t.PenX = Saturate(int64_t{t.PenX} + d);
    t.PenX = std::max(t.PenX, 0);
    t.PenY = std::max(t.PenY, 0);
    return true;
  };
  constexpr auto placeText = [](TCall& c) {
    if (c.args < 1) return true;
    TMessageLibState& t = c.t;
    TMessageLib& m = c.m;
    const std::string_view text = c.items[1];
    const int64_t room = int64_t{m.LineExtent()} - m.TextWidth(text);
    const int32_t at =
        Saturate(std::max<int64_t>(c.code == StrToFourCC("pc") ? room / 2 : room - t.Width, 0));
    if (t.Vertical)
      t.PenY = at;
    else
      t.PenX = at;
    // Printed next, before what remains of earlier inserted text.
    // The item may view the inserted text: the new text is built before it is replaced.
    m.inserted_ = std::string(text) + m.inserted_.substr(std::min(
                                          m.inserted_.size(), static_cast<size_t>(m.insertedPos_)));
    m.insertedPos_ = 0;
    return true;
  };
  static constexpr TRow kRows[] = {
      {StrToFourCC("c"), kLockColor,
       [](TCall& c) {
         if (c.args == 0) {
           c.t.Color = c.t.PrevColor;
         } else {
           c.t.PrevColor = c.t.Color;
           c.t.Color = ColorArg(c.items, 1);
         }
         return true;
       }},
      {StrToFourCC("f"), kLockFont,
       [](TCall& c) {
         if (c.args == 0) {
           c.t.FontSlot = c.t.PrevFontSlot;
           return true;
         }
         const int32_t n = Arg(c.items, 1, 0);
         if (n >= 0 && n < kFontSlots) {
           c.t.PrevFontSlot = c.t.FontSlot;
           c.t.FontSlot = n;
         }
         return true;
       }},
      {StrToFourCC("s"), kLockSize, size},
      {StrToFourCC("sp"), kLockSize, size},
      {StrToFourCC("pi"), kLockPitch, pitch},
      {StrToFourCC("pip"), kLockPitch, pitch},
      {StrToFourCC("p"), kLockPos, position},
      {StrToFourCC("pp"), kLockPos, position},
      {StrToFourCC("n"), kLockNewLine,
       [](TCall& c) {
         c.m.NewLine(Arg(c.items, 1, 0));
         return true;
       }},
      {StrToFourCC("np"), kLockNewLine,
       [](TCall& c) {
         c.m.NewLine(Percent(int64_t{c.t.Height} + c.t.PitchY, Arg(c.items, 1, 100)));
         return true;
       }},
      {StrToFourCC("nn"), kLockNewLineEdge,
       [](TCall& c) {
         c.m.NewLineToEdge(Arg(c.items, 1, 0));
         return true;
       }},
      {StrToFourCC("nnp"), kLockNewLineEdge,
       [](TCall& c) {
         c.m.NewLineToEdge(Percent(int64_t{c.t.Height} + c.t.PitchY, Arg(c.items, 1, 0)));
         return true;
       }},
      {StrToFourCC("w"), kLockWait,
       [](TCall& c) {
         if (c.m.instant_) return true;
         c.t.State = 1;
         c.t.WaitLeft = Arg(c.items, 1, 100);
         return true;
       }},
      {StrToFourCC("spd"), kLockSpeed,
       [](TCall& c) {
         c.t.Speed = Arg(c.items, 1, -1);
         return true;
       }},
      {StrToFourCC("rpi"), kLockRubyPitch,
       [](TCall& c) {
         c.t.RubyPitchX = c.args < 2 ? 0 : Arg(c.items, 1, 0);
         c.t.RubyPitchY = c.args < 2 ? 0 : Arg(c.items, 2, 0);
         return true;
       }},
      {StrToFourCC("rs"), kLockRubySize,
       [](TCall& c) {
         c.t.RubyWidth = c.args < 2 ? 12 : std::clamp(Arg(c.items, 1, 32), 0, kMaxCharSide);
         c.t.RubyHeight = c.args < 2 ? 12 : std::clamp(Arg(c.items, 2, 32), 0, kMaxCharSide);
         return true;
       }},
      {StrToFourCC("rb"), kLockRuby,
       [](TCall& c) {
         if (c.args < 2) return true;
         c.endStep = true;
         return c.m.PrintRuby(c.items[1], c.items[2]);
       }},
      {StrToFourCC("rp"), kLockRubyOffset,
       [](TCall& c) {
         c.t.RubyOffsetX = c.args < 2 ? 0 : Arg(c.items, 1, 0);
         c.t.RubyOffsetY = c.args < 2 ? -12 : Arg(c.items, 2, 0);
         return true;
       }},
      {StrToFourCC("rf"), kLockRubyFont,
       [](TCall& c) {
         if (c.args == 0) {
           c.t.RubyFont = 7;
         } else {
           const int32_t n = Arg(c.items, 1, 0);
           if (n >= 0 && n < kFontSlots) c.t.RubyFont = n;
         }
         return true;
       }},
      {StrToFourCC("rc"), kLockRubyColor,
       [](TCall& c) {
         c.t.PrevRubyColor = c.t.RubyColor;
         c.t.RubyColor = c.args == 0 ? 0xFFFFFFFFu : ColorArg(c.items, 1);
         return true;
       }},
      {StrToFourCC("x"), kLockGlyph,
       [](TCall& c) {
         if (c.args < 1) return true;
         c.endStep = true;
         return c.m.DrawGlyphImage(Arg(c.items, 1, 0));
       }},
      {StrToFourCC("i"), kLockIndent, indent},
      {StrToFourCC("ip"), kLockIndent, indent},
      {StrToFourCC("pc"), kLockCentre, placeText},
      {StrToFourCC("pr"), kLockRight, placeText},
      {StrToFourCC("lim"), kLockLimit,
       [](TCall& c) {
         if (c.args < 1) return true;
         c.m.limit_ = Arg(c.items, 1, 0);
         c.m.used_ = 0;
         return true;
       }},
  };
  const int32_t code = CodeWord(items[0]);
  for (const TRow& row : kRows) {
    if (row.code != code) continue;
    if ((lockMask_ & row.lock) != 0) return true;
    TCall call{*this, text_, items, items.Count() - 1, code, endStep};
    return row.act(call);
  }
  return true;
}

}  // namespace vek
