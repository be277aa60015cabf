#include "platform/Display.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"

namespace vek {
namespace {

int32_t BytesOf(int32_t bitCount) {
  return bitCount == 32 ? 4 : bitCount == 24 ? 3 : 2;
}

uint32_t Expand5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
uint32_t Expand6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

// Decodes UTF-8 produced by our own converter (always well formed) into code points.
std::u32string Utf32Of(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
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
  static TStatusFont& Get() {
    static TStatusFont font;
    return font;
  }
  FT_Face Face() const { return face_; }

 private:
  TStatusFont() {
    if (FT_Init_FreeType(&library_) != 0) return;
    std::string path = Match("IPAGothic");
    if (path.empty()) path = Match("monospace:lang=ja");
    if (path.empty() || FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face_, 0, 12);
  }
  ~TStatusFont() {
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
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file)
      result = reinterpret_cast<const char*>(file);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return result;
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class TSdlDisplay : public TDisplayDevice {
 public:
  TSdlDisplay(int32_t w, int32_t h) : frameW_(w), frameH_(h) {
    SDL_AddEventWatch(&TSdlDisplay::Watch, this);
    Allocate(32);
    if (auto* r = MainSdlRenderer()) SDL_RenderSetLogicalSize(r, frameW_, frameH_);
    Restore();
    // A form or question opened during the game stands over the last frame shown.
    SetModalBackdrop([this](SDL_Renderer* r) { PaintLastFrame(r); });
  }
  ~TSdlDisplay() override {
    SetModalBackdrop(nullptr);
    SDL_DelEventWatch(&TSdlDisplay::Watch, this);
    if (texture_) SDL_DestroyTexture(texture_);
  }

  bool ModeExists(int32_t width, int32_t height, int32_t bitCount) override {
    if (bitCount != 32 && bitCount != 24 && bitCount != 16 && bitCount != 15) return false;
    SDL_DisplayMode mode;
    if (width <= 0 || height <= 0 || !MainSdlWindow()) return false;
    int index = std::max(0, SDL_GetWindowDisplayIndex(MainSdlWindow()));
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return false;
    return width <= mode.w && height <= mode.h;
  }

  bool SetFullScreen(int32_t width, int32_t height, int32_t bitCount) override {
    SDL_Window* win = MainSdlWindow();
    if (!win || !ModeExists(width, height, bitCount)) return false;
    Allocate(bitCount);
    SDL_SetWindowSize(win, width, height);
    if (SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    if (auto* r = MainSdlRenderer()) SDL_RenderSetLogicalSize(r, frameW_, frameH_);
    return true;
  }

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
    return win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
  }

  bool Lock(TBackBufferDesc& desc) override {
    if (lost_ || !texture_) return false;
    desc.Width = frameW_;
    desc.Height = frameH_;
    desc.Pitch = pitch_;
    desc.Memory = back_.data();
    desc.BitCount = bitCount_ == 15 ? 16 : bitCount_;
    desc.GreenMask = bitCount_ == 16 ? 0x07E0 : bitCount_ == 15 ? 0x03E0 : 0x0000FF00;
    return true;
  }
  void Unlock() override {}

  bool Restore() override {
    SDL_Renderer* r = MainSdlRenderer();
    if (!r) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frameW_,
                                 frameH_);
    lost_ = texture_ == nullptr;
    return !lost_;
  }

  void Present() override {
    presented_.resize(static_cast<size_t>(frameW_) * static_cast<size_t>(frameH_));
    for (int32_t y = 0; y < frameH_; ++y) {
      const uint8_t* s = back_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
      uint32_t* d = presented_.data() + static_cast<size_t>(y) * static_cast<size_t>(frameW_);
      for (int32_t x = 0; x < frameW_; ++x) d[x] = Read(s, x);
    }
    SDL_Renderer* r = MainSdlRenderer();
    if (!r || !texture_ || lost_) return;
    SDL_UpdateTexture(texture_, nullptr, presented_.data(), frameW_ * 4);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, texture_, nullptr, nullptr);
    SDL_RenderPresent(r);
  }

  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    Put(x, y, pixels, width, height, stride);
  }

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
    width = std::min(width, frameW_);
    if (width <= 0) return;
    strip.assign(static_cast<size_t>(width) * kHeight, background | 0xFF000000u);
    int32_t ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    int32_t pen = 0;
    for (char32_t c : text) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      int32_t top = ascent - face->glyph->bitmap_top;
      for (int32_t row = 0; row < static_cast<int32_t>(bm.rows); ++row) {
        int32_t sy = top + row;
        if (sy < 0 || sy >= kHeight) continue;
        for (int32_t col = 0; col < static_cast<int32_t>(bm.width); ++col) {
          int32_t sx = pen + face->glyph->bitmap_left + col;
          if (sx < 0 || sx >= width) continue;
          uint32_t a = bm.buffer[row * bm.pitch + col];
          uint32_t& d =
              strip[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
          uint32_t out = 0xFF000000u;
          for (int sh = 0; sh < 24; sh += 8) {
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

  const std::vector<uint32_t>& PresentedFrame(int32_t& width, int32_t& height) const override {
    width = presented_.empty() ? 0 : frameW_;
    height = presented_.empty() ? 0 : frameH_;
    return presented_;
  }

 private:
  void PaintLastFrame(SDL_Renderer* r) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (texture_ && !lost_ && !presented_.empty()) SDL_RenderCopy(r, texture_, nullptr, nullptr);
  }

  static int Watch(void* self, SDL_Event* e) {
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
      static_cast<TSdlDisplay*>(self)->lost_ = true;
    return 0;
  }

  // A depth change starts from a black buffer, as a new primary surface does.
  void Allocate(int32_t bitCount) {
    bitCount_ = bitCount;
    pitch_ = frameW_ * BytesOf(bitCount);
    back_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(frameH_), 0);
  }

  uint32_t Read(const uint8_t* row, int32_t x) const {
    switch (bitCount_) {
      case 32: {
        const uint8_t* p = row + x * 4;
        return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      case 24: {
        const uint8_t* p = row + x * 3;
        return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      case 16: {
        uint32_t v = row[x * 2] | (uint32_t{row[x * 2 + 1]} << 8);
        return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) |
               Expand5(v & 31);
      }
      default: {
        uint32_t v = row[x * 2] | (uint32_t{row[x * 2 + 1]} << 8);
        return 0xFF000000u | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) |
               Expand5(v & 31);
      }
    }
  }

  void Write(uint8_t* row, int32_t x, uint32_t c) const {
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (bitCount_) {
      case 32:
        row[x * 4] = static_cast<uint8_t>(b);
        row[x * 4 + 1] = static_cast<uint8_t>(g);
        row[x * 4 + 2] = static_cast<uint8_t>(r);
        row[x * 4 + 3] = 0xFF;
        break;
      case 24:
        row[x * 3] = static_cast<uint8_t>(b);
        row[x * 3 + 1] = static_cast<uint8_t>(g);
        row[x * 3 + 2] = static_cast<uint8_t>(r);
        break;
      default: {
        uint32_t v = bitCount_ == 16 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                     : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        row[x * 2] = static_cast<uint8_t>(v);
        row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }

  void Put(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
           int32_t stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < width) return;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t{x} + width, frameW_);
    int64_t y1 = std::min<int64_t>(int64_t{y} + height, frameH_);
    for (int64_t dy = y0; dy < y1; ++dy) {
      uint8_t* row = back_.data() + dy * pitch_;
      const uint32_t* src = pixels + (dy - y) * stride;
      for (int64_t dx = x0; dx < x1; ++dx) Write(row, static_cast<int32_t>(dx), src[dx - x]);
    }
  }

  int32_t frameW_, frameH_;
  int32_t bitCount_ = 32;
  int32_t pitch_ = 0;
  std::vector<uint8_t> back_;
  std::vector<uint32_t> presented_;
  SDL_Texture* texture_ = nullptr;
  bool lost_ = false;
};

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
  if (!MainSdlWindow() || frameWidth <= 0 || frameHeight <= 0) return nullptr;
  return std::make_unique<TSdlDisplay>(frameWidth, frameHeight);
}

bool WriteFramePng(const char* path, const std::vector<uint32_t>& pixels, int32_t width,
                   int32_t height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

void PostMouseMove(int32_t x, int32_t y) {
  SDL_Window* win = MainSdlWindow();
  if (!win) return;
  SDL_Point p = ToWindow(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(win);
  e.motion.x = p.x;
  e.motion.y = p.y;
  SDL_PushEvent(&e);
}

void PostMouseButton(int32_t button, bool down, int32_t x, int32_t y) {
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

void PostCloseRequest() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace vek
