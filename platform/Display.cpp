/*
 * Shows the game's frame in the SDL window by way of a back buffer in memory that can have 32, 24,
 * 16 or 15 bits a pixel. Drawing goes into the buffer through Put or a lock, and both record the
 * touched rectangles in the dirty region. Present converts just those rectangles into a 32-bit
 * copy of the frame, uploads them to a streaming texture and draws the whole texture. When the
 * render device is lost, locks fail and nothing is shown until Restore makes a new texture and
 * marks the entire frame dirty. The remaining functions write a frame as PNG and post input
 * events.
 */
#include "platform/Display.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"

namespace vek {
namespace {

// Depths 15 and 16 both take two bytes.
int32_t BytesOf(int32_t bitCount) {
  return bitCount == 32 ? 4 : bitCount == 24 ? 3 : 2;
}

// Repeats the top bits in the low ones, so that the range ends at full brightness: 31 becomes 248
// | 7 = 255, and 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
uint32_t Expand5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
// The same for six bits: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
uint32_t Expand6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

// Decodes UTF-8 produced by our own converter (always well formed) into code points.
std::u32string Utf32Of(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length, and each following byte adds six bits: E3 81 82 has length 3
    // and gives 3, then C1, then code point 3042 (hex).
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off at the end is dropped, so the inner loop stays inside the text.
    if (i + static_cast<size_t>(n) > utf8.size()) break;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The gothic face of the status texts, found once through fontconfig.
class TStatusFont {
 public:
  // Built on the first call and kept until the program exits, so the font search runs once.
  static TStatusFont& Get() {
    static TStatusFont font;
    return font;
  }
  FT_Face Face() const { return face_; }

 private:
  // A failure at any step leaves the face null, and DrawText then draws nothing.
  TStatusFont() {
    if (FT_Init_FreeType(&library_) != 0) return;
    std::string path = Match("IPAGothic");
    if (path.empty()) path = Match("monospace:lang=ja");
    if (path.empty() || FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    // Twelve pixels matches the height of the strip that DrawText renders into.
    FT_Set_Pixel_Sizes(face_, 0, 12);
  }
  ~TStatusFont() {
    // The face belongs to the library and has to go first.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  static std::string Match(const char* pattern) {
    std::string result;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return result;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, pat, &r);
    FcChar8* file = nullptr;
    // The file name points into the matched pattern, so it is copied before that pattern is
    // destroyed.
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file)
      result = reinterpret_cast<const char*>(file);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return result;
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The parts of the back buffer written since the last present: a few rectangles,
// overlapping ones joined, all of them joined into one past a handful.
class TDirtyRegion {
 public:
  struct TRect {
    int32_t x1, y1, x2, y2;  // x2, y2 exclusive
  };
  // Clips to the frame first, so stored rectangles lie inside it and Present can use them
  // unchecked. Whatever is empty after clipping is dropped.
  void Add(TRect r, int32_t w, int32_t h) {
    r = {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, w), std::min(r.y2, h)};
    if (r.x1 >= r.x2 || r.y1 >= r.y2) return;
    // A rectangle that touches another one grows it (bands below one another join).
    for (size_t i = 0; i < rects_.size(); ++i) {
      TRect& o = rects_[i];
      // The comparisons include equality, so a shared edge is enough: rows 0 to 10 and rows 10 to
      // 20 of the same width become one rectangle of rows 0 to 20.
      if (r.x1 <= o.x2 && o.x1 <= r.x2 && r.y1 <= o.y2 && o.y1 <= r.y2) {
        TRect u{std::min(o.x1, r.x1), std::min(o.y1, r.y1), std::max(o.x2, r.x2),
                std::max(o.y2, r.y2)};
        rects_.erase(rects_.begin() + static_cast<ptrdiff_t>(i));
        // The joined rectangle may now touch others, so it goes through Add again. Each such call
        // has one rectangle fewer in the list, which ends the recursion. The return is needed
        // because the erase has shifted the list under the loop.
        Add(u, w, h);
        return;
      }
    }
    rects_.push_back(r);
    // The 17th separate rectangle makes all of them collapse into their bounding box; that sends
    // more pixels but keeps the list short.
    if (rects_.size() > kMaxRects) {
      TRect u = rects_[0];
      for (const TRect& o : rects_)
        u = {std::min(u.x1, o.x1), std::min(u.y1, o.y1), std::max(u.x2, o.x2),
             std::max(u.y2, o.y2)};
      rects_.assign(1, u);
    }
  }
  void All(int32_t w, int32_t h) {
    rects_.clear();
    Add({0, 0, w, h}, w, h);
  }
  bool Empty() const { return rects_.empty(); }
  const std::vector<TRect>& Rects() const { return rects_; }
  void Clear() { rects_.clear(); }

 private:
  static constexpr size_t kMaxRects = 16;
  std::vector<TRect> rects_;
};

// 0xAARRGGBB rows into one pixel format and back, a row at a time.
void PutRow32(uint32_t* d, const uint32_t* s, int32_t n) {
  // The top byte becomes 255, the same form that ChangedSpan32 compares with; without it, equal
  // pictures with other alpha values would count as changed.
  for (int32_t x = 0; x < n; ++x) d[x] = s[x] | 0xFF000000u;
}
// The span of a 32-bit row that would change, [first, end); empty when nothing would:
// pictures copied again unchanged (a still frozen picture, a band redrawn as it was)
// then cost a read, not a present, and a small change presents no more than itself.
std::pair<int32_t, int32_t> ChangedSpan32(const uint32_t* d, const uint32_t* s, int32_t n) {
  // Whole blocks are skipped first, then single pixels. With 40 pixels of which only number 20
  // differs, first goes to 16 and then 20, end goes from 40 to 24 and then 21, and the result is
  // [20, 21).
  constexpr int32_t kBlock = 16;
  auto differs = [&](int32_t from, int32_t to) {
    uint32_t diff = 0;
    for (int32_t x = from; x < to; ++x) diff |= (s[x] | 0xFF000000u) ^ d[x];
    return diff != 0;
  };
  int32_t first = 0;
  while (first < n && !differs(first, std::min(first + kBlock, n))) first += kBlock;
  if (first >= n) return {0, 0};
  while (!differs(first, first + 1)) ++first;
  // A differing pixel is known to exist at first, so the backward scans need no further bound:
  // they stop there at the latest.
  int32_t end = n;
  while (end - kBlock > first && !differs(end - kBlock, end)) end -= kBlock;
  while (!differs(end - 1, end)) --end;
  return {first, end};
}

void PutRow24(uint8_t* d, const uint32_t* s, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    // Bytes lie in the order blue, green, red, as GetRow24 reads them.
    d[3 * x] = static_cast<uint8_t>(s[x]);
    d[3 * x + 1] = static_cast<uint8_t>(s[x] >> 8);
    d[3 * x + 2] = static_cast<uint8_t>(s[x] >> 16);
  }
}
template <bool k565>
void PutRow16(uint8_t* d, const uint32_t* s, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t c = s[x], r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // FF8040 becomes FC08 with six green bits and 7E08 with five. Low bits are cut off, not
    // rounded.
    const uint32_t v = k565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                            : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    // The low byte goes first, whatever the byte order of the machine.
    d[2 * x] = static_cast<uint8_t>(v);
    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}
void GetRow32(uint32_t* d, const uint8_t* s, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    uint32_t v;
    // memcpy reads the pixel from a byte pointer without needing alignment or breaking the
    // aliasing rules.
    std::memcpy(&v, s + 4 * x, 4);
    d[x] = v | 0xFF000000u;
  }
}
void GetRow24(uint32_t* d, const uint8_t* s, int32_t n) {
  for (int32_t x = 0; x < n; ++x)
    d[x] = 0xFF000000u | (uint32_t{s[3 * x + 2]} << 16) | (uint32_t{s[3 * x + 1]} << 8) | s[3 * x];
}
template <bool k565>
void GetRow16(uint32_t* d, const uint8_t* s, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    // The way back is not exact: FF8040 stored as FC08 returns as FF8242, so a presented frame at
    // this depth can differ from the picture that was put in.
    const uint32_t v = s[2 * x] | (uint32_t{s[2 * x + 1]} << 8);
    d[x] = k565 ? 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) |
                      Expand5(v & 31)
                : 0xFF000000u | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) |
                      Expand5(v & 31);
  }
}

class TSdlDisplay : public TDisplayDevice {
 public:
  // The buffer is allocated before Restore creates the texture. With no renderer the object still
  // exists, but locks fail until a later Restore succeeds.
  TSdlDisplay(int32_t w, int32_t h) : frameW_(w), frameH_(h) {
    SDL_AddEventWatch(&TSdlDisplay::Watch, this);
    Allocate(32);
    if (auto* r = MainSdlRenderer()) SDL_RenderSetLogicalSize(r, frameW_, frameH_);
    Restore();
    // A form or question opened during the game stands over the last frame shown.
    SetModalBackdrop(this, [this](SDL_Renderer* r) { PaintLastFrame(r); });
  }
  ~TSdlDisplay() override {
    // The backdrop and the event watch both hold a pointer to this object, so they are withdrawn
    // before the texture and the members go.
    ClearModalBackdrop(this);
    SDL_DelEventWatch(&TSdlDisplay::Watch, this);
    if (texture_) SDL_DestroyTexture(texture_);
  }

  // No list of modes is consulted: a size exists when it fits within the desktop, because full
  // screen keeps the desktop mode and the renderer scales the frame.
  bool ModeExists(int32_t width, int32_t height, int32_t bitCount) override {
    if (bitCount != 32 && bitCount != 24 && bitCount != 16 && bitCount != 15) return false;
    SDL_DisplayMode mode;
    if (width <= 0 || height <= 0 || !MainSdlWindow()) return false;
    // A failed lookup gives a negative index, which falls back to display 0.
    int index = std::max(0, SDL_GetWindowDisplayIndex(MainSdlWindow()));
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return false;
    return width <= mode.w && height <= mode.h;
  }

  // The given size applies to the window alone. The frame keeps the size it was created with, and
  // the logical size makes SDL scale it. The new depth replaces the back buffer, so the picture
  // has to be drawn again.
  bool SetFullScreen(int32_t width, int32_t height, int32_t bitCount) override {
    SDL_Window* win = MainSdlWindow();
    if (!win || !ModeExists(width, height, bitCount)) return false;
    Allocate(bitCount);
    SDL_SetWindowSize(win, width, height);
    if (SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    if (auto* r = MainSdlRenderer()) SDL_RenderSetLogicalSize(r, frameW_, frameH_);
    return true;
  }

  // Windowed mode always works at 32 bits, whatever depth full screen had, and also starts from a
  // black buffer.
  bool SetWindowed(int32_t width, int32_t height) override {
    SDL_Window* win = MainSdlWindow();
    if (!win || width <= 0 || height <= 0) return false;
    SDL_SetWindowFullscreen(win, 0);
    Allocate(32);
    SetMainWindowClientSize(width, height);
    if (auto* r = MainSdlRenderer()) SDL_RenderSetLogicalSize(r, frameW_, frameH_);
    return true;
  }

  bool IsFullScreen() const override {
    SDL_Window* win = MainSdlWindow();
    // The desktop full screen flag includes this bit, so the test covers both kinds.
    return win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
  }

  bool Lock(TBackBufferDesc& desc) override { return LockArea(desc, 0, 0, frameW_, frameH_); }

  // The description covers the whole buffer, with Memory at its top left corner; the area says
  // only what will be sent. Pixels written outside it stay unseen until something else marks them.
  // An empty area gives access without marking anything, which suits reading.
  bool LockArea(TBackBufferDesc& desc, int32_t x, int32_t y, int32_t width,
                int32_t height) override {
    if (lost_ || !texture_) return false;
    desc.Width = frameW_;
    desc.Height = frameH_;
    desc.Pitch = pitch_;
    desc.Memory = Back();
    // A depth of 15 is reported as 16 and told apart by the green mask: 03E0 for five green bits,
    // 07E0 for six.
    desc.BitCount = bitCount_ == 15 ? 16 : bitCount_;
    desc.GreenMask = bitCount_ == 16 ? 0x07E0 : bitCount_ == 15 ? 0x03E0 : 0x0000FF00;
    // Marking happens here, so Unlock has nothing left to do. The writing must be finished before
    // the next Present, which clears the marks. The sums are taken in 64 bits so that a huge width
    // cannot overflow.
    if (width > 0 && height > 0)
      dirty_.Add({x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, INT32_MAX)),
                  static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, INT32_MAX))},
                 frameW_, frameH_);
    return true;
  }
  void Unlock() override {}

  bool Restore() override {
    SDL_Renderer* r = MainSdlRenderer();
    // Without a renderer the old texture and the lost flag stay as they are.
    if (!r) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    // The top byte is not alpha: 32-bit rows go to the texture as they are.
    texture_ =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frameW_, frameH_);
    lost_ = texture_ == nullptr;
    // A new texture holds nothing yet: everything goes up again.
    dirty_.All(frameW_, frameH_);
    return !lost_;
  }

  void Present() override {
    // Read and cleared in one step, so an event that arrives later in this call is kept for the
    // next present.
    const bool repaint = repaint_.exchange(false);
    // The call stands first: behind the || it would be skipped whenever repaint is true.
    const bool uncovered = TakeMainWindowOverdrawn() || repaint;
    // Before the first present there is no converted copy, so the whole frame has to be converted.
    if (presented_.empty()) dirty_.All(frameW_, frameH_);
    if (dirty_.Empty() && !uncovered) return;
    // After the first time this changes nothing, and rows outside the dirty rectangles keep their
    // earlier pixels.
    presented_.resize(static_cast<size_t>(frameW_) * static_cast<size_t>(frameH_));
    SDL_Renderer* r = MainSdlRenderer();
    // Without a usable texture the converted copy and the counts are still brought up to date, so
    // PresentedFrame works with nothing on screen.
    const bool show = r && texture_ && !lost_;
    for (const auto& rect : dirty_.Rects()) {
      const int32_t w = rect.x2 - rect.x1;
      for (int32_t y = rect.y1; y < rect.y2; ++y) {
        const uint8_t* s = Back() + static_cast<size_t>(y) * static_cast<size_t>(pitch_) +
                           static_cast<size_t>(rect.x1) * static_cast<size_t>(BytesOf(bitCount_));
        uint32_t* d = presented_.data() + static_cast<size_t>(y) * static_cast<size_t>(frameW_) +
                      static_cast<size_t>(rect.x1);
        switch (bitCount_) {
          case 32:
            GetRow32(d, s, w);
            break;
          case 24:
            GetRow24(d, s, w);
            break;
          case 16:
            GetRow16<true>(d, s, w);
            break;
          // The remaining depth is 15.
          default:
            GetRow16<false>(d, s, w);
            break;
        }
      }
      stats_.PixelsSent += int64_t{w} * (rect.y2 - rect.y1);
      if (!show) continue;
      SDL_Rect area{rect.x1, rect.y1, w, rect.y2 - rect.y1};
      // 32-bit rows go up unconverted; the other depths from their converted copy.
      if (bitCount_ == 32)
        SDL_UpdateTexture(texture_, &area,
                          Back() + static_cast<size_t>(rect.y1) * static_cast<size_t>(pitch_) +
                              static_cast<size_t>(rect.x1) * 4,
                          pitch_);
      else
        SDL_UpdateTexture(texture_, &area,
                          presented_.data() +
                              static_cast<size_t>(rect.y1) * static_cast<size_t>(frameW_) +
                              static_cast<size_t>(rect.x1),
                          frameW_ * 4);
    }
    // Cleared even when nothing was shown; the marks are not lost, since Restore marks the whole
    // frame again.
    dirty_.Clear();
    ++stats_.Shown;
    if (!show) return;
    // The window is cleared first because scaling to the logical size can leave borders, and SDL
    // does not promise the old contents after a present.
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    // The entire texture is drawn although only parts were uploaded; it still holds the rest from
    // earlier presents.
    SDL_RenderCopy(r, texture_, nullptr, nullptr);
    SDL_RenderPresent(r);
  }

  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    Put(x, y, pixels, width, height, stride);
  }

  // Works in two passes: the first adds up the advances to size the strip, the second renders and
  // blends the glyphs. The strip is opaque, so the background colour covers what was behind the
  // text.
  void DrawText(int32_t x, int32_t y, std::string_view sjis, uint32_t color,
                uint32_t background) override {
    FT_Face face = TStatusFont::Get().Face();
    std::u32string text = Utf32Of(SjisToUtf8(sjis));
    constexpr int32_t kHeight = 12;
    std::vector<uint32_t> strip;
    int32_t width = 0;
    if (face) {
      for (char32_t c : text)
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
          width += static_cast<int32_t>(face->glyph->advance.x >> 6);
    }
    // A text wider than the frame is cut, which also bounds the strip's memory.
    width = std::min(width, frameW_);
    if (width <= 0) return;
    strip.assign(static_cast<size_t>(width) * kHeight, background | 0xFF000000u);
    int32_t ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    int32_t pen = 0;
    for (char32_t c : text) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      // bitmap_top counts upwards from the baseline, while rows count down: with an ascent of 10
      // and a bitmap_top of 9 the glyph starts in row 1.
      int32_t top = ascent - face->glyph->bitmap_top;
      for (int32_t row = 0; row < static_cast<int32_t>(bm.rows); ++row) {
        int32_t sy = top + row;
        // Glyph parts above, below or beside the strip are dropped pixel by pixel.
        if (sy < 0 || sy >= kHeight) continue;
        for (int32_t col = 0; col < static_cast<int32_t>(bm.width); ++col) {
          int32_t sx = pen + face->glyph->bitmap_left + col;
          if (sx < 0 || sx >= width) continue;
          uint32_t a = bm.buffer[row * bm.pitch + col];
          uint32_t& d =
              strip[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
          uint32_t out = 0xFF000000u;
          for (int sh = 0; sh < 24; sh += 8) {
            // Blends with what the strip already holds, so overlapping glyphs add to each other.
            // Colour 200 over 100 with coverage 51 gives (200 * 51 + 100 * 204) / 255 = 120.
            uint32_t fc = (color >> sh) & 0xFF, bc = (d >> sh) & 0xFF;
            out |= ((fc * a + bc * (255 - a)) / 255) << sh;
          }
          d = out;
        }
      }
      pen += static_cast<int32_t>(face->glyph->advance.x >> 6);
    }
    Put(x, y, strip.data(), width, kHeight, width);
  }

  // The size is 0 by 0 until the first present. The reference is to the live copy, which the next
  // Present changes.
  const std::vector<uint32_t>& PresentedFrame(int32_t& width, int32_t& height) const override {
    width = presented_.empty() ? 0 : frameW_;
    height = presented_.empty() ? 0 : frameH_;
    return presented_;
  }
  TPresentStats PresentStats() const override { return stats_; }

 private:
  // Draws the last uploaded frame, or black when there is none, and leaves the presenting to the
  // caller.
  void PaintLastFrame(SDL_Renderer* r) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (texture_ && !lost_ && !presented_.empty()) SDL_RenderCopy(r, texture_, nullptr, nullptr);
  }

  // Called on the thread that raises the event: the main thread for these.
  static int Watch(void* self, SDL_Event* e) {
    // Only flags are set here; the texture itself is rebuilt by Restore, outside the event
    // callback.
    auto* d = static_cast<TSdlDisplay*>(self);
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) d->lost_ = true;
    // An uncovered or resized window shows nothing of its own until the next present.
    if (e->type == SDL_WINDOWEVENT && (e->window.event == SDL_WINDOWEVENT_EXPOSED ||
                                       e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      d->repaint_ = true;
    // SDL ignores the result of an event watch.
    return 0;
  }

  uint8_t* Back() { return reinterpret_cast<uint8_t*>(back_.data()); }

  // A depth change starts from a black buffer, as a new primary surface does.
  void Allocate(int32_t bitCount) {
    bitCount_ = bitCount;
    pitch_ = frameW_ * BytesOf(bitCount);
    // The buffer is made of 32-bit words, so the byte count is rounded up: 5 pixels of 24 bits in
    // one row are 15 bytes and take 4 words.
    back_.assign((static_cast<size_t>(pitch_) * static_cast<size_t>(frameH_) + 3) / 4, 0);
    dirty_.All(frameW_, frameH_);
  }

  void Put(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
           int32_t stride) {
    // The stride counts pixels, not bytes, and a stride below the width is refused.
    if (!pixels || width <= 0 || height <= 0 || stride < width) return;
    // The clipping is done in 64 bits, since x + width can exceed 32 bits.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t{x} + width, frameW_);
    int64_t y1 = std::min<int64_t>(int64_t{y} + height, frameH_);
    if (x0 >= x1 || y0 >= y1) return;
    const auto n = static_cast<int32_t>(x1 - x0);
    if (bitCount_ == 32) {
      // Only what differs is written; rows in a run count as changed together.
      int64_t run = -1;
      int32_t left = 0, right = 0;
      // Goes one row past the end: that last turn has an empty span and so closes a run reaching
      // the bottom row.
      for (int64_t dy = y0; dy <= y1; ++dy) {
        std::pair<int32_t, int32_t> span{0, 0};
        if (dy < y1) {
          uint32_t* row = back_.data() + dy * frameW_ + x0;
          // Skips the clipped part of the source: with x = -3, x0 is 0 and each row starts at its
          // fourth pixel.
          const uint32_t* src = pixels + (dy - y) * stride + (x0 - x);
          span = ChangedSpan32(row, src, n);
          if (span.second > span.first)
            PutRow32(row + span.first, src + span.first, span.second - span.first);
        }
        if (span.second > span.first) {
          if (run < 0) {
            run = dy;
            left = span.first;
            right = span.second;
          }
          // A run grows to the widest span among its rows. If rows 5 to 7 change, the rectangle is
          // added at row 8 with 5 as its top and 8 as its exclusive bottom.
          left = std::min(left, span.first);
          right = std::max(right, span.second);
        } else if (run >= 0) {
          dirty_.Add({static_cast<int32_t>(x0) + left, static_cast<int32_t>(run),
                      static_cast<int32_t>(x0) + right, static_cast<int32_t>(dy)},
                     frameW_, frameH_);
          run = -1;
        }
      }
      return;
    }
    // The other depths are written without comparing, so the whole clipped rectangle counts as
    // changed.
    for (int64_t dy = y0; dy < y1; ++dy) {
      uint8_t* row = Back() + dy * pitch_ + x0 * BytesOf(bitCount_);
      const uint32_t* src = pixels + (dy - y) * stride + (x0 - x);
      switch (bitCount_) {
        case 24:
          PutRow24(row, src, n);
          break;
        case 16:
          PutRow16<true>(row, src, n);
          break;
        default:
          PutRow16<false>(row, src, n);
          break;
      }
    }
    dirty_.Add({static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                static_cast<int32_t>(y1)},
               frameW_, frameH_);
  }

  int32_t frameW_, frameH_;
  // Keeps 15 and 16 apart, although LockArea reports both as 16.
  int32_t bitCount_ = 32;
  int32_t pitch_ = 0;
  std::vector<uint32_t> back_;  // pitch_ bytes a row
  // The last presented frame as opaque 32-bit pixels, empty before the first present; also the
  // upload source for depths other than 32.
  std::vector<uint32_t> presented_;
  TDirtyRegion dirty_;
  TPresentStats stats_;
  SDL_Texture* texture_ = nullptr;
  // Set by Watch on a device reset and when no texture could be made; a successful Restore clears
  // it.
  bool lost_ = false;
  // Atomic because Watch runs on whichever thread raises the event.
  std::atomic<bool> repaint_{false};
};

// Turns frame coordinates into window coordinates, taking scaling and borders into account;
// without a renderer they pass unchanged.
SDL_Point ToWindow(int32_t x, int32_t y) {
  SDL_Point p{x, y};
  if (SDL_Renderer* r = MainSdlRenderer()) {
    int wx = 0, wy = 0;
    SDL_RenderLogicalToWindow(r, static_cast<float>(x), static_cast<float>(y), &wx, &wy);
    p = {wx, wy};
  }
  return p;
}

}  // namespace

std::unique_ptr<TDisplayDevice> CreateWindowDisplay(int32_t frameWidth, int32_t frameHeight) {
  // The main window must exist before this call; otherwise the result is null.
  if (!MainSdlWindow() || frameWidth <= 0 || frameHeight <= 0) return nullptr;
  return std::make_unique<TSdlDisplay>(frameWidth, frameHeight);
}

bool WriteFramePng(const char* path, const std::vector<uint32_t>& pixels, int32_t width,
                   int32_t height) {
  // A larger pixel vector is accepted and its surplus ignored.
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    // The top byte is dropped, so the file has no transparency.
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  png_image image;
  // libpng's simplified interface needs the structure zeroed before the version is set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 means rows packed without gaps, as rgb is.
  return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

void PostMouseMove(int32_t x, int32_t y) {
  SDL_Window* win = MainSdlWindow();
  if (!win) return;
  // SDL translates mouse events to logical coordinates when a logical size is set, so the posted
  // position has to be in window coordinates.
  SDL_Point p = ToWindow(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(win);
  e.motion.x = p.x;
  e.motion.y = p.y;
  SDL_PushEvent(&e);
}

void PostMouseButton(int32_t button, bool down, int32_t x, int32_t y) {
  // Buttons are numbered 0 left, 1 right, 2 middle here, while SDL numbers the middle one before
  // the right.
  static constexpr uint8_t kButtons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  SDL_Window* win = MainSdlWindow();
  if (!win || button < 0 || button > 2) return;
  SDL_Point p = ToWindow(x, y);
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(win);
  e.button.button = kButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = p.x;
  e.button.y = p.y;
  SDL_PushEvent(&e);
}

// Takes the same path through the event queue as a real quit request, so it acts when the event
// loop reads it, not during this call.
void PostCloseRequest() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace vek
