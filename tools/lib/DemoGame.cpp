/*
 * Generates a complete demo game folder: pictures are computed pixel by pixel, sounds are
 * synthesised sample by sample, and texts are converted from the source folder. WriteDemoGame
 * gathers the results as named entries in one list, which the AddDemo functions extend, then
 * writes that list as a single pack. Message and configuration files are placed beside the pack,
 * and a movie is added on request. The drawing and sound helpers use fixed formulas with no random
 * source or clock. Errors travel as a false result with a text.
 */
#include "tools/lib/DemoGame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "foundation/uFileStream.h"
#include "imaging/AnimationBmpLib.h"
#include "platform/Sjis.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;
// Stereo frames per second; sample buffers hold two interleaved values per frame, so their length
// is seconds * kRate * 2.
constexpr int kRate = 44100;

// Clamping keeps a channel that is out of range from spilling into its neighbour when the four are
// shifted together.
uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Blends alpha along with the colours and limits t to 0..1, so callers may pass a ratio that
// overshoots. Halfway between 0xFF000000 and 0xFFFFFFFF each colour channel is 127.5, rounded to
// 128, which gives 0xFF808080.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto ch = [&](int shift) {
    double x = ((a >> shift) & 255) * (1 - t) + ((b >> shift) & 255) * t;
    return static_cast<uint32_t>(std::lround(x)) << shift;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

// A cheap repeatable noise for stars and waves.
double Hash(int x, int y) {
  // The arithmetic is unsigned so that overflow wraps in a defined way. The same coordinates give
  // the same value, from 0 to 1 inclusive.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// The sea at night with the lighthouse on its cape; the beam sweeps by angle.
TTestPicture Seascape(uint32_t skyTop, uint32_t skyBottom, double beam, bool stars) {
  // Layers are painted from back to front, each test overwriting c: sky or sea, cape, tower, lamp,
  // and the beam last, which tints whatever lies beneath it.
  return MakePicture(800, 600, [&](int x, int y) {
    const int horizon = 380;
    uint32_t c;
    if (y < horizon) {
      c = Mix(skyTop, skyBottom, y / double(horizon));
      // The threshold lets through about 0.15% of the hash values, a thin scatter of single-pixel
      // stars.
      if (stars && Hash(x, y) > 0.9985) c = 0xFFFFFFF0;
    } else {
      double d = (y - horizon) / double(600 - horizon);
      c = Mix(0xFF102840, 0xFF06101C, d);
      if (std::sin(x * 0.05 + y * 0.9) * std::sin(y * 0.3) > 0.92) c = Mix(c, 0xFF5080A0, 0.6);
    }
    // The cape and the tower.
    if (y > 300 && x > 560 && y > 300 + (800 - x) * 0.0 && y > 340 - (x - 560) * 0.2)
      if (y > 330) c = 0xFF181818;
    // Integer division makes a checker of 8 x 24 pixel bricks; the parity of column plus row picks
    // the colour.
    if (x >= 640 && x < 672 && y >= 180 && y < 340)
      c = (x / 8 + y / 24) % 2 ? 0xFFE8E0D0 : 0xFFB02020;
    if (x >= 632 && x < 680 && y >= 160 && y < 180) c = 0xFFFFF0A0;
    // The beam: a soft wedge from the lamp.
    double dx = x - 656, dy = y - 170;
    // y grows downwards, so negative angles point up: a beam of -2.4 leans to the upper left.
    double angle = std::atan2(dy, dx);
    // The remainder folds the difference into -pi..pi, so the wedge is not cut where atan2 jumps.
    // With the beam at -3.1 and a pixel at 3.1 the plain difference is 6.2, but the folded one is
    // about 0.08, inside the wedge.
    double off = std::fabs(std::remainder(angle - beam, 2 * kPi));
    if (off < 0.12 && (dx * dx + dy * dy) < 700 * 700)
      c = Mix(c, 0xFFFFF4C0, (0.12 - off) / 0.12 * 0.55);
    return c;
  });
}

TTestPicture Room() {
  return MakePicture(800, 600, [](int x, int y) {
    // Wall and floor meet at y = 420, and each has its own gradient running from 0 to 1.
    uint32_t c = y < 420 ? Mix(0xFF4A3020, 0xFF2A1A10, y / 420.0)
                         : Mix(0xFF5A3A24, 0xFF3A2414, (y - 420) / 180.0);
    if (y < 420 && x % 80 < 3) c = Mix(c, 0xFF000000, 0.3);
    // A window with the night sea, and a lamp's glow on the table.
    if (x > 500 && x < 700 && y > 80 && y < 280) c = y < 200 ? 0xFF102040 : 0xFF0A1828;
    double dx = x - 240, dy = y - 400;
    // A Gaussian around (240, 400): 1 at the centre, about 0.61 at 140 pixels. Halved in the blend
    // below, the glow tints by at most 50%.
    double glow = std::exp(-(dx * dx + dy * dy) / (2 * 140.0 * 140.0));
    c = Mix(c, 0xFFFFD890, glow * 0.5);
    // Painted after the glow so that the letter keeps its flat, bright colour.
    if (x > 160 && x < 320 && y > 430 && y < 450) c = 0xFFE8E0C8;  // the letter
    return c;
  });
}

TTestPicture Tower() {
  return MakePicture(800, 600, [](int x, int y) {
    double dx = x - 400, dy = y - 260;
    double r = std::sqrt(dx * dx + dy * dy);
    // Light falls off radially from (400, 260) and reaches the dark colour at 420 pixels. The
    // floor then replaces it below y = 340.
    uint32_t c = Mix(0xFFFFF8D8, 0xFF403828, std::min(r / 420.0, 1.0));
    if (y > 340) c = Mix(0xFF302820, 0xFF181410, (y - 340) / 260.0);
    // Letters stacked on the floor, above the message window.
    for (int i = 0; i < 6; ++i) {
      // Letters stand 95 pixels apart with odd ones 30 lower: number 1 starts at (235, 380). The
      // red seal is tested after the paper, or the paper would cover it.
      int lx = 140 + i * 95, ly = 350 + (i % 2) * 30;
      if (x > lx && x < lx + 70 && y > ly && y < ly + 40) c = 0xFFEDE4CC;
      if (x > lx + 30 && x < lx + 40 && y > ly + 15 && y < ly + 25) c = 0xFFA01818;
    }
    return c;
  });
}

// A standing figure: head, hair and a coat, transparent around them.
TTestPicture Character(uint32_t hair, uint32_t coat) {
  return MakePicture(200, 320, [&](int x, int y) {
    double hx = x - 100, hy = y - 70;
    // An ellipse with radii 40 and 48 around (100, 70). The backlog's Face crops around that same
    // point, so moving the head means changing the crop too.
    bool head = hx * hx / (40.0 * 40) + hy * hy / (48.0 * 48) <= 1;
    bool hairPart = head && (hy < -12 || std::fabs(hx) > 30);
    // The full width of the coat, growing downwards: half of it is about 59 pixels at y = 125 and
    // 93 at the bottom, which stays inside the 200-pixel picture.
    double body = 120 + (y - 130) * 0.35;
    bool coatPart = y >= 125 && y < 320 && std::fabs(hx) <= body * 0.5;
    // Hair is part of the head ellipse, so it must be tested before the face, which would
    // otherwise claim these pixels.
    if (hairPart) return hair;
    if (head) {
      if (std::fabs(hy - 2) < 4 && (std::fabs(hx - 15) < 4 || std::fabs(hx + 15) < 4))
        return 0xFF302020u;
      return 0xFFF4D8C0u;
    }
    if (coatPart) return Mix(coat, 0xFF000000, (y - 125) / 600.0);
    return 0x00000000u;
  });
}

TTestPicture Window() {
  return MakePicture(800, 170, [](int x, int y) {
    bool edge = y < 3 || y >= 167 || x < 3 || x >= 797;
    // The inside is translucent, with blue rising from 40 to 60 down the window; the 3-pixel edge
    // is more opaque.
    return edge ? Argb(230, 200, 190, 150) : Argb(170, 10, 16, 40 + y / 8);
  });
}

TTestPicture Button(int width) {
  return MakePicture(width, 48, [width](int x, int y) {
    bool edge = y < 2 || y >= 46 || x < 2 || x >= width - 2;
    // Both gradient colours have alpha 0xE0, so the blend keeps the inside evenly translucent.
    return edge ? Argb(255, 220, 200, 140) : Mix(0xE0304868, 0xE0182438, y / 48.0);
  });
}

// The progress screen's picture, at its size: the sea before the lamp is lit.
TTestPicture Splash() {
  return MakePicture(640, 480, [](int x, int y) {
    if (x >= 500 && x < 524 && y >= 200 && y < 300) return 0xFFD0C8B8u;
    if (y < 300) return Mix(0xFF000010, 0xFF203050, y / 300.0);
    return Mix(0xFF102840, 0xFF06101C, (y - 300) / 180.0);
  });
}

TTestPicture Star() {
  return MakePicture(64, 64, [](int x, int y) {
    double dx = x - 31.5, dy = y - 31.5;
    double r = std::sqrt(dx * dx + dy * dy);
    // The eighth power of |cos 2θ| is 1 along the two axes and drops quickly to 0 on the
    // diagonals, which gives four narrow arms.
    double arms = std::pow(std::fabs(std::cos(2 * std::atan2(dy, dx))), 8);
    // The opacity reaches zero at 1.2 times the divisor: 12 pixels out on a diagonal, 38.4 along
    // an arm, beyond the picture's edge. The clamp makes the core fully opaque.
    double a = std::clamp(1.2 - r / (10 + 22 * arms), 0.0, 1.0);
    return Argb(static_cast<int>(a * 255), 255, 250, 200);
  });
}

// A rule picture: 8-bit grey from left to right with a wavy edge.
std::string Rule() {
  std::vector<uint8_t> v;
  std::vector<uint32_t> palette;
  // An identity grey palette: index 128 is 0x808080, so the pixel indices can be used directly as
  // brightness.
  for (int i = 0; i < 256; ++i) palette.push_back(static_cast<uint32_t>(i * 0x010101));
  // Each row is the same ramp shifted by a sine of up to 20 levels. At x = 400 the base is 127;
  // the clamp stops the wave from wrapping round at the dark and bright ends.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      v.push_back(static_cast<uint8_t>(
          std::clamp(x * 255 / 800 + static_cast<int>(std::sin(y * 0.05) * 20), 0, 255)));
  return WriteIndexedBmp(800, 600, v, palette, 8);
}

TAnimKey Key(int32_t time, uint8_t alpha, std::array<int16_t, 4> dest) {
  TAnimKey k;
  k.time = time;
  k.drawType = kDrawImage;
  k.blend = 0;  // alpha
  // Takes the whole 64 x 64 star picture; Framed replaces this rectangle with its own frame size.
  k.src = {0, 0, 64, 64};
  k.dest = dest;
  k.alpha = alpha;
  k.destCurve = 3;
  return k;
}

// A window or button frame: the picture, and over it a "*messurface" layer where the
// window's text is shown (a window with a picture draws its text only through one). A
// frame layer named "*message" follows the player's message opacity.
std::string Framed(const TTestPicture& picture, int16_t w, int16_t h, std::array<int16_t, 4> text,
                   const char* frameName = "frame") {
  TAnimFile f;
  f.width = w;
  f.height = h;
  TAnimMotion m;
  TAnimLayer frame;
  frame.name = frameName;
  TAnimKey k = Key(0, 255, {0, 0, w, h});
  k.src = {0, 0, w, h};
  k.destCurve = 0;
  frame.keys = {k};
  TAnimLayer surface;
  surface.name = "*messurface";
  // Copied after the frame's key is complete, so the surface inherits its time, alpha and curve
  // and changes just the rectangles and the depth.
  TAnimKey t = k;
  // The source has the same size as the text area, so the text is not scaled: {40, 20, 760, 164}
  // gives 720 x 144.
  t.src = {0, 0, static_cast<int16_t>(text[2] - text[0]), static_cast<int16_t>(text[3] - text[1])};
  t.dest = text;
  t.depth = 1;
  surface.keys = {t};
  m.layers = {frame, surface};
  f.motions = {m};
  f.images = {{"frame.png", 2, WritePng(picture), {}}};
  return WriteAnimation(f);
}

std::string Sparkle() {
  TAnimFile f;
  f.width = 128;
  f.height = 128;
  TAnimMotion m;
  m.name = "twinkle";
  for (int i = 0; i < 3; ++i) {
    TAnimLayer layer;
    layer.name = "star" + std::to_string(i);
    // Stars step 30 pixels to the right, with the middle one 40 lower. The last spans x 60 to 124
    // at full size, still inside the 128-pixel width.
    int16_t x = static_cast<int16_t>(i * 30), y = static_cast<int16_t>((i % 2) * 40);
    int32_t t0 = i * 300;
    // Each star grows from an invisible 16-pixel square to 64 pixels, then shrinks towards its own
    // centre while fading out. The peaks are staggered: star 2 has keys at 0, 1000 and 1800. The
    // times must stay in rising order.
    layer.keys = {
        Key(0, 0, {x, y, static_cast<int16_t>(x + 16), static_cast<int16_t>(y + 16)}),
        Key(t0 + 400, 255, {x, y, static_cast<int16_t>(x + 64), static_cast<int16_t>(y + 64)}),
        Key(t0 + 1200, 0,
            {static_cast<int16_t>(x + 24), static_cast<int16_t>(y + 24),
             static_cast<int16_t>(x + 40), static_cast<int16_t>(y + 40)})};
    m.layers.push_back(layer);
  }
  f.motions = {m};
  f.images = {{"star.png", 2, WritePng(Star()), {}}};
  return WriteAnimation(f);
}

// The animated transition: the engine hands it the frozen old scene as its image 0,
// drawn here as four bands that draw back to the edges, so the new scene opens from the
// centre. Fills take their colour from the tint, not from the add colour.
std::string Iris() {
  TAnimFile f;
  f.width = 800;
  f.height = 600;
  TAnimMotion m;
  // Each row holds a band's first and last rectangle. Top and bottom cover the screen by
  // themselves, and so do left and right. With all four halfway back, the opening is the 400 x 300
  // rectangle in the middle.
  const std::array<int16_t, 4> bands[][2] = {{{0, 0, 800, 300}, {0, 0, 800, 0}},
                                             {{0, 300, 800, 600}, {0, 600, 800, 600}},
                                             {{0, 0, 400, 600}, {0, 0, 0, 600}},
                                             {{400, 0, 800, 600}, {800, 0, 800, 600}}};
  for (const auto& band : bands) {
    TAnimLayer layer;
    layer.name = "band" + std::to_string(m.layers.size());
    TAnimKey a;
    a.drawType = kDrawImage;
    // Source and destination are equal in both keys, so the old scene stays in place at its own
    // scale while the band narrows, rather than being squeezed.
    a.src = a.dest = band[0];
    a.alpha = 255;
    a.srcCurve = a.destCurve = 3;
    // Copied once the shared fields are set; the end key then differs in time and rectangles
    // alone.
    TAnimKey b = a;
    b.time = 900;
    b.src = b.dest = band[1];
    layer.keys = {a, b};
    m.layers.push_back(layer);
  }
  f.motions = {m};
  // A stand-in the engine replaces with the old scene.
  f.images = {
      {"scene.png", 2, WritePng(MakePicture(8, 8, [](int, int) { return 0xFF000000u; })), {}}};
  return WriteAnimation(f);
}

// Sound: a short melody with a soft envelope, notes as semitones from A4.
void AddNote(std::vector<int16_t>& pcm, double start, double length, double semitone, double gain) {
  // Twelve semitones double the frequency: 3 gives about 523 Hz, -12 gives 220 Hz.
  double freq = 440.0 * std::pow(2.0, semitone / 12.0);
  auto first = static_cast<size_t>(start * kRate), count = static_cast<size_t>(length * kRate);
  // The second condition requires room for both channels, so a note that runs past the end of the
  // buffer is cut off there.
  for (size_t i = 0; i < count && (first + i) * 2 + 1 < pcm.size(); ++i) {
    double t = double(i) / kRate;
    // A 20 ms rise avoids a click at the start; the decay reaches about 5% when the note ends,
    // whatever its length.
    double env = std::min(t / 0.02, 1.0) * std::exp(-3.0 * t / length);
    double v = env * gain * (std::sin(2 * kPi * freq * t) + 0.3 * std::sin(4 * kPi * freq * t));
    for (int ch = 0; ch < 2; ++ch) {
      // Added to what is already there, so overlapping notes mix. The sum is made in 32 bits and
      // clamped, since wrapping at 16 bits would be heard as a crack.
      int32_t s = pcm[(first + i) * 2 + ch] + static_cast<int32_t>(v * 9000);
      pcm[(first + i) * 2 + ch] = static_cast<int16_t>(std::clamp(s, -32768, 32767));
    }
  }
}

std::string Theme() {
  const double beat = 0.5;
  const int bars = 16;
  // 16 steps of half a second are 8 seconds. The melody needs one entry per step and the bass one
  // per two steps, so a change of bars must change both tables, the bass loop and the loop end in
  // the comment below.
  std::vector<int16_t> pcm(static_cast<size_t>(bars * beat * kRate) * 2, 0);
  const double melody[] = {3, 7, 10, 7, 5, 8, 12, 8, 3, 7, 10, 15, 14, 10, 7, 5};
  const double bass[] = {-21, -21, -16, -16, -18, -18, -14, -14};
  for (int i = 0; i < bars; ++i) AddNote(pcm, i * beat, beat * 0.95, melody[i], 0.5);
  for (int i = 0; i < 8; ++i) AddNote(pcm, i * 2 * beat, 2 * beat, bass[i], 0.6);
  TOggToneSpec spec;
  // Frames count both channels together, hence half of the samples: 352800 for these 8 seconds.
  spec.frames = static_cast<int64_t>(pcm.size() / 2);
  // The intro bar plays once; the loop then goes from 2 s to the end.
  spec.comments = {"COMMENT=*looptime,0,2.0,8.0,-1"};
  return EncodeOgg(pcm, spec);
}

// A voice stand-in: a gliding hum shaped like speech, a pitch per character.
std::string Voice(double pitch, double seconds) {
  std::vector<int16_t> pcm(static_cast<size_t>(seconds * kRate) * 2, 0);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    double t = double(i) / kRate;
    // Swings the loudness between 0 and 1 four and a half times a second, like syllables.
    double syll = 0.5 + 0.5 * std::sin(2 * kPi * 4.5 * t);
    double f = pitch * (1 + 0.08 * std::sin(2 * kPi * 1.3 * t));
    // The last factor fades the final eighth of a second to silence, so the sound does not end in
    // a click.
    double v = syll * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * 2.7 * f * t)) *
               std::min(1.0, (seconds - t) * 8);
    // The two sines sum to at most 1.5, so the peak is 10500 and needs no clamp.
    pcm[i * 2] = pcm[i * 2 + 1] = static_cast<int16_t>(v * 7000);
  }
  TOggToneSpec spec;
  spec.frames = static_cast<int64_t>(pcm.size() / 2);
  return EncodeOgg(pcm, spec);
}

std::string Chime() {
  std::vector<int16_t> pcm(static_cast<size_t>(1.2 * kRate) * 2, 0);
  AddNote(pcm, 0, 1.2, 15, 0.8);
  // Starts 0.15 s later and seven semitones higher, over the ringing first note, and ends at 1.15
  // s, within the buffer.
  AddNote(pcm, 0.15, 1.0, 22, 0.6);
  // Effect slots take Ogg only; WAV is for the sounds inside animations.
  TOggToneSpec spec;
  spec.frames = static_cast<int64_t>(pcm.size() / 2);
  return EncodeOgg(pcm, spec);
}

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A text source of demo/ as Shift-JIS with CR LF line ends.
bool ReadSource(const fs::path& file, std::string& out, std::string* error) {
  std::string utf8;
  if (!ReadWholeFile(file, utf8)) return Fail(error, "cannot read " + file.string());
  std::string crlf;
  for (char c : utf8) {
    // Dropping CR and adding one before each LF gives the same result for either kind of line end,
    // without doubling an existing CR. Working on UTF-8 bytes is sound because neither value
    // occurs inside a multibyte character.
    if (c == '\r') continue;
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  if (!TryUtf8ToSjis(crlf, out))
    return Fail(error, file.string() + " has a character without a Shift-JIS form");
  return true;
}

}  // namespace

// Everything for the pack is made in memory first, so a missing text or a failed picture or sound
// stops the work before the game folder is touched. Later failures leave the files already written
// in place.
bool WriteDemoGame(const fs::path& source, const fs::path& game, const TDemoOptions& options,
                   std::string* error) {
  std::vector<TPackEntry> entries;
  // Maps a path in the source folder to the entry's name in the pack, which uses backslashes.
  const struct {
    const char* from;
    const char* to;
  } texts[] = {{"script/Startup.s", "Startup.s"},
               {"script/scene.s", "scene.s"},
               {"system/Game.dat", "system\\etc\\Game.dat"},
               {"system/Config.txt", "system\\etc\\Config.txt"},
               {"system/QuickSaveLoad.dat", "system\\QuickSaveLoad\\Layout.dat"},
               {"system/LogLayout.dat", "system\\log\\Layout.dat"},
               {"system/fontdata.dat", "System\\Font\\fontdata.dat"},
               {"system/VoiceData.dat", "System\\Voice\\VoiceData.dat"}};
  for (const auto& t : texts) {
    std::string bytes;
    if (!ReadSource(source / t.from, bytes, error)) return false;
    entries.push_back({t.to, bytes});
  }
  entries.push_back({"system\\startup\\WakeUp.png", WritePng(Splash(), {2})});
  entries.push_back({"bg\\title.png", WritePng(Seascape(0xFF000010, 0xFF202858, -2.4, true), {2})});
  entries.push_back({"bg\\shore.png", WritePng(Seascape(0xFF05081A, 0xFF303860, -2.9, true), {2})});
  entries.push_back({"bg\\room.png", WritePng(Room(), {2})});
  entries.push_back({"bg\\tower.png", WritePng(Tower(), {2})});
  // Kept in variables because the backlog cuts its faces from the same pictures.
  const TTestPicture mio = Character(0xFF603020, 0xFF305880);
  const TTestPicture sora = Character(0xFF202020, 0xFF806030);
  entries.push_back({"chara\\mio.png", WritePng(mio)});
  entries.push_back({"chara\\sora.png", WritePng(sora)});
  AddDemoBacklog(entries, mio, sora);
  entries.push_back({"sys\\window.b", Framed(Window(), 800, 170, {40, 20, 760, 164}, "*message")});
  // The title's buttons, and the wider ones of the story's choice.
  entries.push_back({"sys\\button.b", Framed(Button(200), 200, 48, {0, 8, 200, 40})});
  entries.push_back({"sys\\choice.b", Framed(Button(360), 360, 48, {0, 8, 360, 40})});
  entries.push_back({"rule\\wipe.bmp", Rule()});
  entries.push_back({"anim\\sparkle.b", Sparkle()});
  entries.push_back({"anim\\iris.b", Iris()});
  entries.push_back({"bgm\\theme.ogg", Theme()});
  entries.push_back({"voice\\mio01.ogg", Voice(330, 2.2)});
  entries.push_back({"voice\\sora01.ogg", Voice(190, 2.6)});
  entries.push_back({"se\\chime.ogg", Chime()});
  AddDemoMenu(entries);
  AddDemoFileSelect(entries);
  AddDemoEditor(entries);
  AddDemoSettings(entries);
  // An entry without data counts as a failure and is reported by name; that includes an empty text
  // source.
  for (const auto& e : entries)
    if (e.data.empty()) return Fail(error, "could not make " + e.name);

  std::error_code ec;
  // Creates the missing parents too, so GameData exists before the pack is written into it. A
  // folder that is already there is no error, so an existing game can be written over.
  fs::create_directories(game / "GameData" / "System", ec);
  if (ec) return Fail(error, "cannot create " + (game / "GameData").string());
  if (!WritePack(game / "GameData" / "data0", entries, {}, error)) return false;
  // These two are written as loose files after the same conversion as the packed texts; the second
  // also changes its name.
  for (const auto& [from, to] : {std::pair{"system/Message.Dat", "Message.Dat"},
                                 std::pair{"system/UserConfig.txt", "config.txt"}}) {
    std::string bytes;
    if (!ReadSource(source / from, bytes, error)) return false;
    if (!WriteWholeFile(game / "GameData" / "System" / to, bytes))
      return Fail(error, "cannot write " + std::string(to));
  }
  if (options.movie) {
    fs::create_directories(game / "GameData" / "movie", ec);
    TMovieSpec movie;
    movie.width = 320;
    movie.height = 240;
    movie.fps = 10;
    // 30 frames at 10 per second make a clip of three seconds.
    movie.frames = 30;
    movie.sampleRate = 44100;
    movie.channels = 2;
    if (!WriteTestMovie(game / "GameData" / "movie" / "ending.avi", movie))
      return Fail(error, "cannot write the movie");
  }
  return true;
}

}  // namespace vek::tools
