// The demo's system menu: a panel and twelve picture buttons with their Japanese
// captions drawn in, their hover, press and lock looks, key sounds, and the layout
// that places them. Positions come from one table, so pictures and layout agree. The
// buttons, panels and captions of the other screens are made here too.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "platform/Sjis.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

constexpr int16_t kButtonW = 240, kButtonH = 44;
// The panel stands above the message window (from y 430), so no text runs under it.
constexpr int16_t kPanelX = 110, kPanelY = 20, kPanelW = 580, kPanelH = 400;
constexpr int kColumns[] = {140, 420};
constexpr int kFirstRow = 92, kRowStep = 54;

struct TMenuEntry {
  const char* action;
  const char8_t* caption;
};

// Two columns, row by row.
constexpr TMenuEntry kEntries[] = {
    {"save", u8"セーブ"},
    {"load", u8"ロード"},
    {"quicksave", u8"クイックセーブ"},
    {"quickload", u8"クイックロード"},
    {"log", u8"バックログ"},
    {"config", u8"設定"},
    {"skip", u8"スキップ"},
    {"auto", u8"オート"},
    {"text", u8"テキストエディタ"},
    {"reset", u8"タイトルへ"},
    {"exit", u8"ゲーム終了"},
    {"cancel", u8"ゲームに戻る"},
};

// The looks of a button, stacked in one picture in this order.
enum TLook { kNormal, kHover, kPressed, kLocked, kChecked, kLooks };

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto ch = [&](int shift) {
    double x = ((a >> shift) & 255) * (1 - t) + ((b >> shift) & 255) * t;
    return static_cast<uint32_t>(std::lround(x)) << shift;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

TTestPicture ButtonSheet(const char8_t* caption, int16_t w, int16_t h, int size) {
  TTestPicture sheet = MakePicture(w, h * kLooks, [=](int x, int y) {
    const int look = y / h, row = y % h;
    const bool edge = row < 2 || row >= h - 2 || x < 2 || x >= w - 2;
    const double t = row / double(h);
    switch (look) {
      case kHover:
        return edge ? 0xFFFFF0B0u : Mix(0xF0406C98, 0xF0284870, t);
      case kPressed:
        return edge ? 0xFFFFF8D8u : Mix(0xFFE8C870, 0xFFB89040, t);
      case kLocked:
        return edge ? 0xE0707070u : Mix(0xE0383C44, 0xE0282A30, t);
      case kChecked:
        return edge ? 0xFFFFD060u : Mix(0xF0584820, 0xF0302408, t);
      default:
        return edge ? 0xFFDCC88Cu : Mix(0xE0304868, 0xE0182438, t);
    }
  });
  const uint32_t colors[kLooks] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF302010, 0xFF8A8A8A, 0xFFFFFFFF};
  const uint32_t shadows[kLooks] = {0xFF000000, 0xFF000000, 0, 0, 0xFF000000};
  for (int look = 0; look < kLooks && *caption; ++look)
    DrawDemoCaption(sheet, look * h, h, caption, size, colors[look], shadows[look]);
  return sheet;
}

TTestPicture Panel(const char8_t* title, int16_t w, int16_t h) {
  TTestPicture panel = MakePicture(w, h, [=](int x, int y) {
    const bool edge = y < 3 || y >= h - 3 || x < 3 || x >= w - 3;
    if (edge) return 0xF0C8B478u;
    // A rule under the title.
    if (y >= 58 && y < 60 && x >= 30 && x < w - 30) return 0xC0C8B478u;
    return Mix(0xFF101828, 0xFF080C18, y / double(h));
  });
  DrawDemoCaption(panel, 12, 40, title, 28, 0xFFFFF4C0, 0xFF000000);
  return panel;
}

// A short tone for the key sounds, 44100 Hz stereo.
std::string Tone(double frequency, double seconds, double gain) {
  const auto frames = static_cast<size_t>(seconds * 44100);
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / 44100;
    const double env = std::min(t / 0.003, 1.0) * std::exp(-t / (seconds / 4));
    const auto v = static_cast<int16_t>(
        std::lround(gain * 20000 * env * std::sin(2 * std::numbers::pi * frequency * t)));
    pcm[i * 2] = pcm[i * 2 + 1] = v;
  }
  return WriteWav(pcm);
}

TAnimKey LookKey(int32_t time, int look, uint8_t alpha, int16_t w, int16_t h) {
  TAnimKey k;
  k.time = time;
  k.drawType = kDrawImage;
  k.src = {0, static_cast<int16_t>(look * h), w, static_cast<int16_t>((look + 1) * h)};
  k.dest = {0, 0, w, h};
  k.alpha = alpha;
  k.colorTween = 1;
  return k;
}

// A motion of one layer that shows a look, fading from one alpha to another over 200 ms,
// with a key sound on entering when sound is 0 or above. The last key is a moment
// later than the first even without a fade: a layer already at its last key's time
// enters no key and so plays no sound.
TAnimMotion Motion(const char* name, int look, int16_t w, int16_t h, uint8_t from = 255,
                   uint8_t to = 255, int sound = -1) {
  TAnimMotion m;
  m.name = name;
  TAnimLayer layer;
  layer.name = "look";
  TAnimKey first = LookKey(0, look, from, w, h);
  if (sound >= 0) {
    first.command = 8;
    first.param = {static_cast<uint8_t>(sound), 0, 0, 0};
  }
  layer.keys = {first, LookKey(200, look, to, w, h)};
  m.layers = {layer};
  return m;
}

}  // namespace

// Text drawn with the engine's own fonts, centred in a box of the picture, with a
// shadow one pixel down and right.
void DrawDemoCaption(TTestPicture& picture, int y0, int height, const char8_t* utf8, int size,
                     uint32_t color, uint32_t shadow) {
  TARGB8888 image;
  image.SetSize(picture.Width, picture.Height);
  std::copy(picture.Pixels.begin(), picture.Pixels.end(), image.Bits());
  TSystemFont font(Sjis(u8"ＭＳ ゴシック"), 0, 3, DefaultFontEffects(), false);
  const std::string text = Sjis(utf8);
  const int width = font.DrawText(nullptr, text, 0, 0, size, size, color, false).X;
  const int x = (picture.Width - width) / 2, y = y0 + (height - size) / 2;
  if (shadow) font.DrawText(&image, text, x + 1, y + 1, size, size, shadow, false);
  font.DrawText(&image, text, x, y, size, size, color, false);
  std::copy(image.Bits(), image.Bits() + picture.Pixels.size(), picture.Pixels.begin());
}

std::string DemoButton(const char8_t* caption, int16_t w, int16_t h, int captionSize,
                       std::array<int16_t, 4> textArea) {
  TAnimFile f;
  f.width = w;
  f.height = h;
  f.motions = {
      Motion("normal", kNormal, w, h),          Motion("*enable", kNormal, w, h, 0, 255),
      Motion("*Continue", kNormal, w, h),       Motion("*OnMouse", kHover, w, h, 255, 255, 0),
      Motion("*OffMouse", kNormal, w, h),       Motion("*OnClick", kPressed, w, h, 255, 255, 1),
      Motion("*OnLock", kLocked, w, h),         Motion("*OffLock", kNormal, w, h),
      Motion("*OnCheck", kChecked, w, h),       Motion("*OffCheck", kNormal, w, h),
      Motion("*Disable", kNormal, w, h, 255, 0)};
  if (textArea[2] > textArea[0] && textArea[3] > textArea[1]) {
    // The button's text, over every look.
    TAnimLayer surface;
    surface.name = "*messurface";
    TAnimKey k;
    k.drawType = kDrawImage;
    k.src = {0, 0, static_cast<int16_t>(textArea[2] - textArea[0]),
             static_cast<int16_t>(textArea[3] - textArea[1])};
    k.dest = textArea;
    k.depth = 1;
    surface.keys = {k};
    for (TAnimMotion& m : f.motions) m.layers.push_back(surface);
  }
  f.images = {{"button.png", 2, WritePng(ButtonSheet(caption, w, h, captionSize)), {}}};
  f.sounds = {{"hover.wav", 0, Tone(1800, 0.03, 0.15), {}},
              {"click.wav", 0, Tone(1100, 0.09, 0.35), {}}};
  return WriteAnimation(f);
}

std::string DemoFadingPicture(const TTestPicture& picture) {
  TAnimFile f;
  const auto w = static_cast<int16_t>(picture.Width), h = static_cast<int16_t>(picture.Height);
  f.width = w;
  f.height = h;
  f.motions = {Motion("normal", 0, w, h), Motion("*enable", 0, w, h, 0, 255),
               Motion("*Continue", 0, w, h), Motion("*Disable", 0, w, h, 255, 0)};
  f.images = {{"picture.png", 2, WritePng(picture), {}}};
  return WriteAnimation(f);
}

std::string DemoPanel(const char8_t* title, int16_t w, int16_t h) {
  return DemoFadingPicture(Panel(title, w, h));
}

namespace {

std::string Layout() {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  constexpr int count = static_cast<int>(std::size(kEntries));
  line("ButtonCount=" + std::to_string(count));
  line("ImageCount=1");
  // The scene shows through darkened, a little towards the night blue.
  line("BlendColor=$90000410");
  line("BeginMuteTime=200");
  line("EndMuteTime=200");
  line("ClickMuteTime=200");
  for (int i = 0; i < count; ++i) {
    const std::string b = "btn[" + std::to_string(i) + "]";
    line(b + ".Action=" + kEntries[i].action);
    line(b + ".Filename=" + kEntries[i].action + ".b");
    line(b + ".Position=" + std::to_string(kColumns[i % 2]) + "," +
         std::to_string(kFirstRow + i / 2 * kRowStep) + ",10");
    line(b + ".HitSize=0,0," + std::to_string(kButtonW) + "," + std::to_string(kButtonH));
  }
  line("img[0].Filename=panel.b");
  line("img[0].Position=" + std::to_string(kPanelX) + "," + std::to_string(kPanelY) + ",0");
  return text;
}

}  // namespace

void AddDemoMenu(std::vector<TPackEntry>& entries) {
  entries.push_back({"system\\menu\\layout.dat", Layout()});
  entries.push_back({"system\\menu\\panel.b", DemoPanel(u8"システムメニュー", kPanelW, kPanelH)});
  for (const TMenuEntry& e : kEntries)
    entries.push_back({std::string("system\\menu\\") + e.action + ".b",
                       DemoButton(e.caption, kButtonW, kButtonH, 24)});
}

}  // namespace vek::tools
