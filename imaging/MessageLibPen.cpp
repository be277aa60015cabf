// The message window's pen: characters, line breaks, full pages, scrolling, the dirty
// area, ruby and picture glyphs.
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/MessageLib.h"

namespace vek {

namespace {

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

}  // namespace

void TMessageLib::AdvanceCounters() {
  ++pageChars_;
  ++lineChars_;
}

void TMessageLib::CountTextTime() {
  if (!text_.CountTextTime) return;
  const TSystemData& s = Settings();
  AutoDelay() = Saturate(int64_t{AutoDelay()} + std::max(s.AutoPlayWaitTime, s.MessageSpeed));
}

// The pen past a character or picture glyph just placed.
void TMessageLib::AdvancePen(int32_t advance) {
  TMessageLibState& t = text_;
  AdvanceCounters();
  if (t.Vertical)
    t.PenY = Saturate(int64_t{t.PenY} + advance);
  else
    t.PenX = Saturate(int64_t{t.PenX} + advance);
  used_ = Saturate(int64_t{used_} + advance);
  lineHeight_ = std::max(lineHeight_, t.Height);
  wrapped_ = false;
  CountTextTime();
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
  AdvancePen(Saturate(int64_t{t.Vertical ? e.Y : e.X} + t.PitchX));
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
  AdvancePen(Saturate(int64_t{t.Width} + t.PitchX));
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
