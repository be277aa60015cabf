#include <gtest/gtest.h>

#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "imaging/FakeScreen.h"
#include "imaging/VekGraphicLib.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"

using namespace vek;
using namespace vek::testing;

namespace {

struct TDeferredLoading {
  explicit TDeferredLoading(uint8_t on) { Settings().DeferredLoading = on; }
  ~TDeferredLoading() { Settings().DeferredLoading = 0; }
};

// A small screen whose frozen picture is `frozen` and whose live picture is `live`.
struct TScreen {
  TScreen(uint32_t frozenColor, uint32_t liveColor, TTransitionFactory factory = {})
      : g(std::move(factory)) {
    g.SetScreenSize(64, 48);
    g.Reset();
    g.SetBackColor(frozenColor);
    g.Render(false);
    g.Freeze();
    g.SetBackColor(liveColor);
  }
  // One frame as the interpreter runs it: time passes, then the frame is drawn.
  void Frame(int32_t ms) {
    g.Update(ms);
    g.Render(false);
  }
  uint32_t Out(int x = 5, int y = 5) const { return g.GetOutputBuffer()->Pixel(x, y); }
  TVekGraphic g;
};

// Records what the screen asks of its transition object.
struct TFakeTransition : ITransitionAnimation {
  struct TLog {
    std::vector<std::string> calls;
    std::string file;
    uint32_t frozenPixel = 0;
    int32_t effect = -1, voice = -1;
    bool finished = false;
  };
  explicit TFakeTransition(TLog& log) : log(log) {}
  void Clear() override { log.calls.push_back("clear"); }
  void Start(std::string_view file, const TARGB8888& frozen, int32_t effect,
             int32_t voice) override {
    log.calls.push_back("start");
    log.file = std::string(file);
    log.frozenPixel = frozen.Pixel(0, 0);
    log.effect = effect, log.voice = voice;
  }
  void Draw(int32_t planeMask, float, float) override {
    EXPECT_EQ(planeMask, 0xFFFF);
    log.calls.push_back("draw");
  }
  void Update(int32_t, int32_t) override { log.calls.push_back("update"); }
  bool Finished() const override { return log.finished; }
  void SetEmbeddedImage(const TARGB8888& frozen) override {
    log.calls.push_back("embed");
    log.frozenPixel = frozen.Pixel(0, 0);
  }
  int32_t EffectChannel() const override { return 13; }
  int32_t VoiceChannel() const override { return 6; }
  void SaveToStream(TStream& s) override { s.WriteBytes(std::string(kStateSize, '\x5A')); }
  bool LoadFromStream(TStream& s) override {
    log.calls.push_back("load");
    if (s.Remaining() < kStateSize) return false;
    return s.ReadBytes(kStateSize) == std::string(kStateSize, '\x5A');
  }
  TLog& log;
};

TTransitionFactory FakeFactory(TFakeTransition::TLog& log) {
  return [&log](TARGB8888CellDraw&) { return std::make_unique<TFakeTransition>(log); };
}

}  // namespace

TEST(ScreenTransitions, CrossFadesAtChosenProgress) {
  // Frozen 10 20 30, live F0 E0 D0, opaque: out = A + floor((B - A) * g / 128) per channel,
  // g = (255 - Level) >> 1.
  struct Case {
    bool fadeIn;
    int32_t ms;
    uint32_t expected;
  };
  const Case cases[] = {
      {true, 0, 0xFF102030u},     // Level 255: the frozen picture exactly
      {true, 400, 0xFF696C6Fu},   // p 102, Level 153, g 51
      {false, 400, 0xFF95928Fu},  // p 102 is the Level, g 76
      {false, 999, 0xFF102030u},  // p 254, g 0
  };
  for (const Case& c : cases) {
    TScreen s(0x102030, 0xF0E0D0);
    if (c.fadeIn)
      s.g.StartFadeIn(1000);
    else
      s.g.StartFadeOut(1000);
    s.Frame(c.ms);
    EXPECT_EQ(s.g.GetOutputBuffer(), &s.g.Result());
    EXPECT_EQ(s.Out(), c.expected) << c.fadeIn << " " << c.ms << std::hex << " got " << s.Out();
  }
  // At Level 0 (p 255) the fade in reaches within 2 of the live picture, and the next
  // update ends it on the live picture itself.
  TScreen s(0x102030, 0xF0E0D0);
  s.g.StartFadeIn(1000);
  s.Frame(400);
  for (int i = 0; i < 3; ++i) s.g.Compositor().Render(0xFFF0E0D0u, false);  // bands settle
  ASSERT_EQ(s.g.Compositor().RedrawnBandCount(), 0);
  s.g.Update(600);
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);
  EXPECT_TRUE(s.g.ForcePresent());
  s.g.Render(false);
  EXPECT_EQ(s.g.Compositor().RedrawnBandCount(), s.g.Compositor().BandCount());
  EXPECT_EQ(s.Out(), 0xFFF0E0D0u);

  TScreen out(0x102030, 0xF0E0D0);
  out.g.StartFadeOut(100);
  out.Frame(100);
  EXPECT_EQ(out.g.State().Transition, kTransitionFrozen);
  EXPECT_EQ(out.Out(), 0xFF102030u);
}

TEST(ScreenTransitions, ProgressKeepsLongDurationsInRange) {
  TScreen s(0, 0);
  s.g.StartFadeIn(2000000000);
  s.g.Update(1000000000);
  EXPECT_EQ(s.g.Progress(), 127);
  s.g.Update(2000000000);
  EXPECT_EQ(s.g.State().Elapsed, 2000000000);
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);
}

TEST(ScreenTransitions, RuleFadeFollowsTheRulePicture) {
  TTestGame game;
  // Rule value of column x is 4x.
  std::vector<uint8_t> indices;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) indices.push_back(static_cast<uint8_t>(4 * x));
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
  game.AddToArchive(0, "rule\\wipe.bmp", tools::WriteIndexedBmp(64, 48, indices, grey, 8));
  game.WriteLoose("rule\\broken.bmp", "BM not really");
  ASSERT_TRUE(game.Mount());

  TScreen s(0x101010, 0xF0F0F0);
  s.g.StartRuleFadeIn(255, "rule\\wipe.bmp");
  EXPECT_EQ(s.g.State().TransitionFile, "rule\\wipe.bmp");
  // p 128, Level 127, threshold v = 127 * 288 div 255 - 32 = 111;
  // t = clamp(8 * (rule - v), 0, 255) >> 1, alpha blended like the colours.
  s.Frame(128);
  EXPECT_EQ(s.Out(25, 3), 0x64101010u);  // rule 100: still frozen
  EXPECT_EQ(s.Out(28, 3), 0x74171717u);  // rule 112: t 4
  EXPECT_EQ(s.Out(50, 3), 0xFEEEEEEEu);  // rule 200: t 127

  // Saved mid-fade, the rule comes back by name over an opaque black frozen picture.
  TMemoryStream saved;
  s.g.SaveToStream(saved);
  TVekGraphic back;
  back.SetScreenSize(64, 48);
  saved.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(saved));
  EXPECT_EQ(back.State().Transition, kTransitionRuleIn);
  EXPECT_EQ(back.State().Elapsed, 128);
  EXPECT_EQ(back.Frozen().Pixel(28, 3), 0x70000000u);
  EXPECT_EQ(back.Frozen().Pixel(0, 0), 0x00000000u);

  // A missing rule starts the fade over the present alpha and leaves the flag alone.
  s.g.PresentToDC(nullptr, false, false);
  ASSERT_FALSE(s.g.ForcePresent());
  s.g.StartRuleFadeOut(100, "rule\\none.bmp");
  EXPECT_EQ(s.g.State().Transition, kTransitionRuleOut);
  EXPECT_EQ(s.g.State().TransitionFile, "");
  EXPECT_FALSE(s.g.ForcePresent());
  EXPECT_EQ(s.g.Frozen().Pixel(28, 3) >> 24, 112u);

  // An unreadable one says so in the error log.
  ErrorFlag() = 0;
  s.g.StartRuleFadeOut(100, "rule\\broken.bmp");
  EXPECT_EQ(ErrorFlag(), 1);
  EXPECT_EQ(s.g.State().TransitionFile, "");
}

TEST(ScreenTransitions, ARuleFadeOutStartsFromTheLivePicture) {
  // At progress 0 the rule blend draws nothing; the result picture holds what an earlier
  // transition left (here the last frame of a cross fade), which must not be shown.
  TScreen s(0x101010, 0xF0F0F0);
  s.g.StartFadeIn(1000);
  s.Frame(400);
  ASSERT_NE(s.Out(), 0xFFF0F0F0u);
  s.g.StartRuleFadeOut(1000, "rule\\none.bmp");
  s.Frame(0);
  EXPECT_EQ(s.g.GetOutputBuffer(), &s.g.Result());
  EXPECT_EQ(s.Out(), 0xFFF0F0F0u);
  EXPECT_EQ(s.Out(63, 47), 0xFFF0F0F0u);
  // Then the blend takes over: the frozen picture's own opaque alpha is the lightest rule
  // value, still within 2 of the live picture half way (p 127, v 111, t 127).
  s.Frame(500);
  EXPECT_EQ(s.Out(), 0xFFEEEEEEu);
}

TEST(ScreenTransitions, ColourFadesHoldOrReturn) {
  TScreen s(0, 0x808080);
  s.g.ClearTransition();
  s.g.StartColorFade(500, 0xFF000000u, 0);
  EXPECT_EQ(s.g.State().FadeStartColor, 0u);
  s.Frame(250);  // p 127: c = 0x7F000000
  EXPECT_EQ(s.Out(), 0xBE404040u);
  s.Frame(250);
  EXPECT_EQ(s.g.State().Transition, kTransitionColor);
  s.Frame(1000);
  EXPECT_EQ(s.g.State().Transition, kTransitionColor);
  EXPECT_EQ(s.Out(), 0xFE000000u);

  s.g.StartColorFade(500, 0x00000000u, 0);
  EXPECT_EQ(s.g.State().FadeStartColor, 0xFF000000u);
  s.Frame(499);
  EXPECT_EQ(s.g.State().Transition, kTransitionColor);
  s.Frame(1);
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);

  // Freeze sets the colour a following fade starts from.
  s.g.Freeze();
  s.g.StartColorFade(100, 0x00FFFFFFu, 1);
  EXPECT_EQ(s.g.State().FadeStartColor, 0xFF000000u);
}

TEST(ScreenTransitions, ColourModesAtTheirEnd) {
  struct Case {
    int32_t mode;
    uint32_t live, color, expected;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFFu, 0xFF000000u, 0xFE000000u},  // (255 * 255) >> 8 alpha
      {1, 0xFF204060u, 0x80FF0000u, 0xFFA04060u},  // red + 255 * 128 div 255
      {2, 0xFFFF8040u, 0xFF808080u, 0xFE7F4020u},  // multiplied by the colour
      {3, 0xFFFF0080u, 0xFFFFFFFFu, 0x0101FD7Fu},  // nearly the full negative
      {7, 0xFFFFFFFFu, 0xFF000000u, 0xFE000000u},  // an unknown mode fades to the colour
  };
  for (const Case& c : cases) {
    TScreen s(0, c.live);
    s.g.StartColorFade(100, c.color, c.mode);
    s.Frame(100);
    EXPECT_EQ(s.g.State().Transition, kTransitionColor) << c.mode;
    EXPECT_EQ(s.Out(), c.expected) << c.mode << std::hex << " got " << s.Out();
  }
}

TEST(ScreenTransitions, FreezeAndClear) {
  TScreen s(0x112233, 0x445566);
  EXPECT_EQ(s.g.State().Transition, kTransitionFrozen);
  EXPECT_EQ(s.g.Frozen().Pixel(0, 0), 0xFF112233u);
  s.g.Render(false);
  EXPECT_EQ(s.Out(), 0xFF112233u);  // the frozen picture stays on show
  s.g.Freeze();                     // already frozen: the live picture is not taken
  EXPECT_EQ(s.g.Frozen().Pixel(0, 0), 0xFF112233u);

  s.g.SetMotionBlur(true);
  s.g.ClearTransition();
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);
  EXPECT_EQ(s.g.State().MotionBlur, 0);
  EXPECT_EQ(s.g.Live().Pixel(0, 0), 0xFF112233u);  // no jump before the next frame
  EXPECT_EQ(s.g.Frozen().Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(s.g.Result().Pixel(0, 0), 0xFF000000u);

  // While loading is deferred nothing is frozen.
  TDeferredLoading deferred(1);
  s.g.Render(false);
  s.g.Freeze();
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);
}

TEST(ScreenTransitions, PresentersChooseThePicture) {
  TScreen s(0x010203, 0x040506);
  TRecordingCanvas canvas;
  TRecordingDisplay display(64, 48);
  // Frozen: one whole copy of the frozen picture, to either target.
  s.g.Render(false);
  s.g.PresentToDC(&canvas, false, true);
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  ASSERT_EQ(canvas.copies.size(), 1u);
  EXPECT_EQ(canvas.copies[0].First, 0xFF010203u);
  s.g.PresentToSurface(&display, false, false);
  EXPECT_EQ(display.log, "LUP");
  EXPECT_EQ(display.At(63, 47), 0xFF010203u);

  // A cross fade shows the result picture.
  s.g.StartFadeIn(100);
  s.Frame(50);
  canvas.copies.clear();
  s.g.PresentToDC(&canvas, false, false);
  ASSERT_EQ(canvas.copies.size(), 1u);
  EXPECT_EQ(canvas.copies[0].First, s.g.Result().Pixel(0, 0));

  // Live again: the compositor presents, forced once after the transition ended.
  s.Frame(50);
  s.g.Compositor().Render(0xFF040506u, false);
  s.g.Compositor().Render(0xFF040506u, false);
  s.g.Compositor().Render(0xFF040506u, false);
  ASSERT_EQ(s.g.Compositor().RedrawnBandCount(), 0);
  canvas.copies.clear();
  s.g.PresentToDC(&canvas, false, false);
  ASSERT_EQ(canvas.copies.size(), 1u);
  EXPECT_EQ(canvas.copies[0].Height, 48);
  canvas.copies.clear();
  s.g.PresentToDC(&canvas, false, false);
  EXPECT_TRUE(canvas.copies.empty());

  // With deferred loading the compositor presents even over a frozen picture.
  s.g.Freeze();
  TDeferredLoading deferred(1);
  s.g.PresentToDC(&canvas, false, false);
  EXPECT_TRUE(canvas.copies.empty());
  display.log.clear();
  s.g.PresentToSurface(&display, true, true);
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  EXPECT_EQ(display.log, "LUP");
}

TEST(ScreenTransitions, AnimatedTransitionRunsUntilTheAnimationEnds) {
  TFakeTransition::TLog log;
  TScreen s(0x0A0B0C, 0x445566, FakeFactory(log));
  EXPECT_EQ(s.g.State().EffectChannel, 13);
  EXPECT_EQ(s.g.State().VoiceChannel, 6);
  log.calls.clear();
  s.g.StartAnimationTransition(500, "wipe.png");
  EXPECT_EQ(log.calls, std::vector<std::string>{"clear"});
  EXPECT_EQ(s.g.State().Transition, kTransitionFrozen);

  log.calls.clear();
  s.g.SetEffectChannel(2);
  s.g.StartAnimationTransition(500, "fx\\Wipe.B");
  EXPECT_EQ(s.g.State().Transition, kTransitionAnimation);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"clear", "start"}));
  EXPECT_EQ(log.file, "fx\\Wipe.B");
  EXPECT_EQ(log.frozenPixel, 0xFF0A0B0Cu);
  EXPECT_EQ(log.effect, 2);
  EXPECT_EQ(log.voice, 6);
  s.Frame(100000);  // the duration does not end it
  EXPECT_EQ(s.g.State().Transition, kTransitionAnimation);
  EXPECT_EQ(s.g.GetOutputBuffer(), &s.g.Live());

  TMemoryStream saved;
  s.g.SaveToStream(saved);
  EXPECT_EQ(saved.Size(), 156 + 1331);
  TFakeTransition::TLog log2;
  TVekGraphic back(FakeFactory(log2));
  back.SetScreenSize(64, 48);
  saved.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(saved));
  EXPECT_EQ(back.State().Transition, kTransitionAnimation);
  EXPECT_EQ(back.State().TransitionFile, "fx\\Wipe.B");
  EXPECT_EQ(log2.calls.back(), "embed");
  EXPECT_EQ(log2.frozenPixel, 0xFF000000u);

  log.calls.clear();
  log.finished = true;
  s.Frame(16);
  EXPECT_EQ(s.g.State().Transition, kTransitionNone);
  EXPECT_EQ(log.calls, std::vector<std::string>{"update"});  // ended before the frame is drawn

  // Without a transition object the state ends at the next update.
  TScreen bare(0, 0);
  bare.g.StartAnimationTransition(500, "x.b");
  EXPECT_EQ(bare.g.State().Transition, kTransitionAnimation);
  bare.Frame(16);
  EXPECT_EQ(bare.g.State().Transition, kTransitionNone);
}

TEST(ScreenTransitions, SavedStateLayout) {
  TScreen s(0, 0x123456);
  s.g.SetMotionBlur(true);
  s.g.SetVoiceChannel(3);
  s.g.StartColorFade(700, 0x80FF8000u, 2);
  s.g.Update(300);
  TMemoryStream out;
  s.g.SaveToStream(out);
  ASSERT_EQ(out.Size(), 156 + 1331);
  const uint8_t* b = out.Memory();
  auto u32 = [&](int at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  EXPECT_EQ(u32(0), 0xFF123456u);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[5], 0);  // no transition file for colour fades
  EXPECT_EQ(b[133], kTransitionColor);
  EXPECT_EQ(u32(136), 300u);
  EXPECT_EQ(u32(140), 700u);
  EXPECT_EQ(u32(144), 0x80FF8000u);
  EXPECT_EQ(u32(148), 0xFF000000u);
  EXPECT_EQ(b[152], 2);
  EXPECT_EQ(b[154], 3);

  TVekGraphic back;
  back.SetScreenSize(64, 48);
  out.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(out));
  EXPECT_EQ(out.Remaining(), 0);
  EXPECT_EQ(back.State().Transition, kTransitionColor);
  EXPECT_EQ(back.State().Elapsed, 300);
  EXPECT_EQ(back.State().FadeColor, 0x80FF8000u);
  EXPECT_EQ(back.State().FadeStartColor, 0xFF000000u);
  EXPECT_EQ(back.State().ColorMode, 2);
  EXPECT_EQ(back.State().MotionBlur, 1);
  EXPECT_EQ(back.State().BackColor, 0xFF123456u);
  EXPECT_EQ(back.State().VoiceChannel, 3);
}

TEST(ScreenTransitions, DamagedSavedStatesLoadAsNoTransition) {
  TScreen s(0, 0x123456);
  s.g.StartFadeOut(700);
  TMemoryStream good;
  s.g.SaveToStream(good);
  struct Case {
    const char* name;
    int offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"state 10", 133, 10},          {"state 255", 133, 255},     {"colour mode 4", 152, 4},
      {"effect channel 15", 153, 15}, {"voice channel 8", 154, 8},
  };
  for (const Case& c : cases) {
    TMemoryStream bad(good.View());
    bad.Memory()[c.offset] = c.value;
    TVekGraphic back;
    back.SetScreenSize(64, 48);
    ASSERT_TRUE(back.LoadFromStream(bad)) << c.name;
    EXPECT_EQ(back.State().Transition, kTransitionNone) << c.name;
    EXPECT_EQ(back.GetOutputBuffer(), &back.Live()) << c.name;
    EXPECT_LT(back.State().EffectChannel, TVekGraphic::kEffectSlots) << c.name;
    EXPECT_LT(back.State().VoiceChannel, TVekGraphic::kStreamTracks) << c.name;
    EXPECT_EQ(back.State().BackColor, 0xFF123456u) << c.name;
  }

  // An overlong name is cut at 127 bytes.
  TMemoryStream longName(good.View());
  longName.Memory()[5] = 200;
  TVekGraphic back;
  back.SetScreenSize(64, 48);
  ASSERT_TRUE(back.LoadFromStream(longName));
  EXPECT_EQ(back.State().TransitionFile.size(), 127u);

  // A record cut short is refused and leaves a reset screen.
  for (size_t size : {size_t{0}, size_t{100}, size_t{156}, size_t{156 + 1330}}) {
    TMemoryStream cut(good.View().substr(0, size));
    TVekGraphic g;
    g.SetScreenSize(64, 48);
    g.StartFadeIn(10);
    EXPECT_FALSE(g.LoadFromStream(cut)) << size;
    EXPECT_EQ(g.State().Transition, kTransitionNone) << size;
  }
}

TEST(ScreenTransitions, AScreenWithoutPixelsDrawsNothing) {
  TVekGraphic g;
  TRecordingCanvas canvas;
  TRecordingDisplay display(8, 8);
  for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 100}, std::pair{1 << 20, 600}}) {
    g.SetScreenSize(w, h);
    g.Compositor().AddFillARGB(0xFFFFFFFFu, kBlendCopy, 0, 0, 100, 100, 0, 0);
    g.Render(false);
    g.Freeze();
    g.StartFadeOut(10);
    g.Update(5);
    g.Render(true);
    g.PresentToDC(&canvas, true, false);
    g.PresentToSurface(&display, true, false);
    g.ClearTransition();
    g.PresentToDC(&canvas, true, false);
    EXPECT_TRUE(g.GetOutputBuffer()->Empty());
  }
  EXPECT_TRUE(canvas.copies.empty());
  EXPECT_EQ(display.WrittenRows(), 0);
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
}

TEST(ScreenTransitions, InterlacedFramesBlendOneField) {
  TScreen s(0x102030, 0xF0E0D0);
  s.g.StartFadeIn(1000);
  s.g.Compositor().ToggleInterlaceField();  // to the odd rows
  s.g.Update(400);
  s.g.Render(true);
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(s.Out(5, y), y % 2 ? 0xFF696C6Fu : 0xFF000000u) << y;
}
