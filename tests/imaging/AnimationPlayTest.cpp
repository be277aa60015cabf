/*
 * Plays small hand-built key animations and checks layer times, drawn cells, sound calls and hit
 * rectangles against worked-out values. Most tests write keys straight into the animation's data,
 * advance it with Update or StepLayers, and then read the layer times, the cells gathered from
 * DrawFrame or the calls kept by the recording sound. Curve and colour tests skip playback and ask
 * a lone layer for its cell at a given time. Expected values that involve chance draw from the
 * same random table, so the table must be reset both before the expected draw and before the
 * playback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/uMisc.h"
#include "foundation/uMisc_Math.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/AnimationBmpLib.h"
#include "tests/imaging/AnimationFixture.h"

using namespace vek;
using vek::testing::AnimationTest;
using vek::testing::TRecordingSound;

namespace {

// The command decides how the parameter bytes are read: for a jump p1 is a key index, for a wait a
// duration, for a sound an entry number, with p2 its volume and p3 its loop flag.
TABMPKey K(int32_t time, uint8_t command = 0, uint8_t p1 = 0, uint8_t p2 = 0, uint8_t p3 = 0) {
  TABMPKey k;
  k.Time = time;
  k.Command = command;
  k.Param = {p1, p2, p3, 0};
  return k;
}

// Dest holds left, top, right and bottom edges, not a position and size.
TABMPKey Fill(int32_t time, std::array<int16_t, 4> dest, uint8_t alpha = 255) {
  TABMPKey k = K(time);
  k.DrawType = kDrawFill;
  k.Dest = dest;
  k.Alpha = alpha;
  return k;
}

// Motion m gets one layer per entry, each with exactly the given keys.
void SetLayers(TAnimationBmp& anim, int m, const std::vector<std::vector<TABMPKey>>& layers,
               const std::vector<uint8_t>& modes = {}) {
  // Motions are added but not removed, so a test can fill motion 1 first and motion 0 afterwards.
  if (anim.MotionCount() <= m) anim.Data().SetMotionCount(m + 1);
  TABMPMotion10& motion = *anim.Data().Motions[m];
  motion.SetLayerCount(static_cast<int32_t>(layers.size()));
  for (size_t i = 0; i < layers.size(); ++i) {
    TABMPLayer10& l = *motion.Layers[i];
    // Lowering the count does not clear the slots behind it. Keys past KeyCount remain in the
    // array, and a jump can still land on them.
    l.KeyCount = static_cast<int32_t>(layers[i].size());
    for (size_t k = 0; k < layers[i].size(); ++k) l.Keys[k] = layers[i][k];
    // Layers beyond the end of the modes list keep the mode they already have.
    if (i < modes.size()) l.Mode = modes[i];
  }
  // Selecting the motion comes last because it places each layer at its start point, which is
  // looked up in the keys just written. It also makes m the current motion, so the motion a test
  // wants to play must be filled last.
  anim.SetMotion(m);
}

// Drawing does not advance time, so a test may call this repeatedly and index into a fresh result
// each time.
std::vector<TFrameCell> Frame(TAnimationBmp& anim, float x = 0, float y = 0, float depth = 0,
                              int32_t opacity = 255, int32_t messageAlpha = 255) {
  std::vector<TFrameCell> cells;
  anim.DrawFrame([&](const TFrameCell& c) { cells.push_back(c); }, x, y, depth, opacity, false,
                 messageAlpha);
  return cells;
}

// A decoded sound in entry i under the stored name.
void GiveSound(TAnimationBmp& anim, int i, const std::string& stored) {
  // Growing the list for entry i also creates the entries below it, which stay without a sound;
  // KeySounds relies on that for entry 0.
  if (static_cast<int>(anim.Sounds().Entries.size()) <= i) anim.Sounds().SetCount(i + 1);
  TMemoryStream pcm(std::string(16, 'x'));
  // A failed ASSERT leaves this helper but not the calling test, which goes on without the sound.
  // The 16 bytes come back as the size in the recorded "load" calls.
  ASSERT_TRUE(anim.Sounds().Entries[i]->LoadData(pcm, "pcm" + std::to_string(i) + ".wav"));
  anim.Sounds().Entries[i]->StoredName = stored;
}

}  // namespace

TEST_F(AnimationTest, UpdateStepsAtMostFiftyMilliseconds) {
  // A jump on a middle key keeps the overflow, so the step sizes show in the result.
  const std::vector<std::vector<TABMPKey>> layers = {{K(0), K(60, 1, 0), K(1000)}};
  TAnimationBmp whole, pieces, single;
  for (TAnimationBmp* a : {&whole, &pieces, &single}) SetLayers(*a, 0, layers);
  whole.Update(120);
  pieces.Update(50);
  pieces.Update(50);
  pieces.Update(20);
  // One step takes at most one jump here: 120 passes the key at 60 and leaves an overflow of 60.
  // That lands on the jump key's own time again, but it is not followed a second time.
  single.StepLayers(120);
  EXPECT_EQ(whole.GetLayerTime(0), 0);  // 50, 100 -> 40, 60 -> 0
  EXPECT_EQ(pieces.GetLayerTime(0), 0);
  EXPECT_EQ(single.GetLayerTime(0), 60);  // 120 -> 60
}

// Each case takes one 50 ms step across a command key. From 480 the time becomes 530, 30 past the
// key at 500, so a jump to the key at 800 gives 830. On the last key, 1030 is first cut to 1000,
// which leaves no overflow to carry. A jump that is not taken leaves 530.
TEST_F(AnimationTest, JumpsKeepOrLoseTheOverflow) {
  struct Case {
    const char* what;
    std::vector<TABMPKey> keys;
    int32_t start;
    float voice;
    int32_t after;
  };
  const Case cases[] = {
      {"jump on the last key: clamped first", {K(0), K(1000, 1, 0)}, 980, 0, 0},
      {"jump on a middle key", {K(0), K(500, 1, 0), K(1000)}, 480, 0, 30},
      {"jump to a later key", {K(0), K(500, 1, 2), K(800), K(1000)}, 480, 0, 830},
      {"target past the key array", {K(0), K(500, 1, 40), K(1000)}, 480, 0, 530},
      {"target a fresh key past the count", {K(0), K(500, 1, 5), K(1000)}, 480, 0, 5030},
      {"voice loop, silent", {K(0), K(500, 4, 0), K(1000)}, 480, 0, 530},
      {"voice loop, level 32 of 255", {K(0), K(500, 4, 0), K(1000)}, 480, 32.f / 255, 530},
      {"voice loop, speaking", {K(0), K(500, 4, 0), K(1000)}, 480, 0.2f, 30},
  };
  for (const Case& c : cases) {
    // Declared before the animation, which holds a pointer to it, so that it is destroyed after
    // it.
    TRecordingSound sound;
    sound.Level = c.voice;
    TAnimationBmp anim(&sound);
    SetLayers(anim, 0, {c.keys});
    anim.SetLayerTime(0, c.start);
    anim.StepLayers(50);
    EXPECT_EQ(anim.GetLayerTime(0), c.after) << c.what;
  }
}

// Update(2050) runs as 41 steps of 50 ms. The first enters the key, moves the layer to 50 and sets
// the 2000 ms wait; the other 40 use up exactly that wait. The next 50 ms therefore move the layer
// again, to 100.
TEST_F(AnimationTest, WaitCommandsHoldOnlyTheirLayer) {
  TAnimationBmp anim;
  SetLayers(anim, 0, {{K(0, 6, 2), K(100), K(9000)}, {K(0), K(9000)}});
  anim.Update(2050);
  EXPECT_EQ(anim.GetLayerTime(0), 50) << "entered in the first step, then held 2000 ms";
  EXPECT_EQ(anim.GetLayerTime(1), 2050);
  anim.Update(50);
  EXPECT_EQ(anim.GetLayerTime(0), 100);

  struct Case {
    uint8_t command, p1;
    // Kept as a function so that a random wait is drawn after the table reset in the loop, not
    // while the case table is being built.
    std::function<int32_t()> wait;
  };
  const Case cases[] = {
      {6, 3, [] { return 3000; }},
      {10, 7, [] { return 70; }},
      {3, 2, [] { return TableRandom(2000); }},
      {9, 5, [] { return TableRandom(50); }},
  };
  for (const Case& c : cases) {
    ResetRandomTable();
    const int32_t want = c.wait();
    // The second reset makes playback draw the same random number as the expected value.
    ResetRandomTable();
    TAnimationBmp a;
    SetLayers(a, 0, {{K(0, c.command, c.p1), K(9000)}});
    a.StepLayers(10);
    EXPECT_EQ(a.GetLayerWait(0), want) << int(c.command);
    // The step that enters the wait key still moves the layer by its full 10 ms; the hold starts
    // with the following step.
    EXPECT_EQ(a.GetLayerTime(0), 10);
  }
}

TEST_F(AnimationTest, MotionSwitchEndsTheStepAndReentersEveryKey) {
  TRecordingSound sound;
  TAnimationBmp anim(&sound);
  anim.SetName("chara");
  GiveSound(anim, 0, "se");
  // Motion 1 is filled before motion 0 because SetLayers selects the motion it fills, and playback
  // has to start in motion 0.
  SetLayers(anim, 1, {{K(0, 8, 0), K(9000)}, {K(0, 6, 1), K(9000)}});
  SetLayers(anim, 0, {{K(0), K(100, 5, 1), K(9000)}, {K(0), K(9000)}});
  anim.SetLayerTime(0, 90);
  anim.SetLayerTime(1, 90);
  // Layer 0 goes from 90 to 140 and passes the switch key at 100, so 40 ms are carried over. Both
  // layers of the new motion start at 40; stepping layer 1 as well would have put it at 90. The
  // commands on the new motion's first keys wait for the next step.
  anim.StepLayers(50);
  EXPECT_EQ(anim.GetMotion(), 1);
  EXPECT_EQ(anim.GetLayerTime(0), 40) << "restarted, plus the overflow";
  EXPECT_EQ(anim.GetLayerTime(1), 40) << "not stepped after the switch";
  EXPECT_TRUE(sound.Calls.empty());

  anim.StepLayers(50);
  EXPECT_EQ(sound.Calls,
            (std::vector<std::string>{"load 0 charase 16 2", "volume 0 255", "play 0"}));
  EXPECT_EQ(anim.GetLayerWait(1), 1000);
  anim.StepLayers(50);
  EXPECT_EQ(sound.Calls.size(), 3u) << "a key sounds once on entering";
}

TEST_F(AnimationTest, EndStartAndFinish) {
  TAnimationBmp anim;
  SetLayers(anim, 0, {{K(0), K(100, 7), K(500)}, {K(0), K(2000)}, {}});
  EXPECT_FALSE(anim.IsFinished());
  // The second 50 ms step reaches the command at 100, which sends every layer to its own last key.
  // Layer 1 therefore lands on 2000 although it had played 100 ms at most.
  anim.Update(100);
  EXPECT_EQ(anim.GetLayerTime(0), 500);
  EXPECT_EQ(anim.GetLayerTime(1), 2000);
  EXPECT_TRUE(anim.IsFinished()) << "a layer without keys counts as finished";

  // Start points: the last key with command 2, anywhere in the key array.
  SetLayers(anim, 0, {{K(0), K(300, 2), K(600, 2), K(900)}, {K(0), K(100)}});
  EXPECT_EQ(anim.GetLayerTime(0), 600);
  EXPECT_EQ(anim.GetLayerTime(1), 0);
  // An index outside the motion list is ignored and the current motion stays selected.
  anim.SetMotion(7);
  EXPECT_EQ(anim.GetMotion(), 0);

  // A layer without keys draws nothing, whatever its key array still holds.
  SetLayers(anim, 0, {{Fill(0, {0, 0, 8, 8}), K(9000)}, {Fill(0, {0, 0, 8, 8}), K(9000)}});
  anim.Data().Motions[0]->Layers[1]->KeyCount = 0;
  anim.Update(100);
  ASSERT_EQ(Frame(anim).size(), 1u);
  EXPECT_EQ(Frame(anim)[0].Layer, 0);

  TAnimationBmp none;
  none.Data().SetMotionCount(0);
  none.Update(100);
  EXPECT_TRUE(none.IsFinished());
  EXPECT_TRUE(Frame(none).empty());
}

TEST_F(AnimationTest, KeySounds) {
  TRecordingSound sound;
  TAnimationBmp anim(&sound);
  anim.SetName("door");
  anim.SetEffectChannel(3);
  anim.SetVolume(128);
  GiveSound(anim, 1, "open");
  // The second parameter is the key's volume, scaled by the animation's volume: 100 * 128 / 255
  // gives 50. Zero stands for full volume, so the second sound plays at 128. The third parameter
  // turns on looping.
  SetLayers(
      anim, 0,
      {{K(0, 8, 1, 100, 0), K(100, 8, 1, 0, 1), K(200, 11), K(300, 8, 0), K(400, 8, 9), K(1000)}});
  anim.Update(500);
  EXPECT_EQ(sound.Calls, (std::vector<std::string>{"load 3 dooropen 16 2", "volume 3 50", "play 3",
                                                   "load 3 dooropen 16 2", "volume 3 128",
                                                   "play 3 loop", "stop 3"}))
      << "entry 0 has no sound and entry 9 does not exist";

  // Without a sound front end, sound and stop keys are passed over and the voice level reads 0.
  TAnimationBmp silent;
  GiveSound(silent, 0, "x");
  SetLayers(silent, 0, {{K(0, 8, 0), K(100, 11), K(1000)}});
  silent.Update(200);
  EXPECT_EQ(silent.GetVoiceLevel(), 0);
}

TEST_F(AnimationTest, VoiceLevelIsTheTrackLevelTimes255) {
  TRecordingSound sound;
  TAnimationBmp anim(&sound);
  anim.SetVoiceChannel(5);
  // The result is rounded, not cut off: 0.5 gives 127.5 and becomes 128, and 0.1 gives 25.5 and
  // becomes 26.
  for (auto [level, want] : {std::pair{0.f, 0}, {0.5f, 128}, {1.f, 255}, {0.1f, 26}}) {
    sound.Level = level;
    EXPECT_EQ(anim.GetVoiceLevel(), want) << level;
  }
  EXPECT_EQ(sound.LevelTracks.back(), 5);
}

TEST_F(AnimationTest, CellsTweenByTheirCurves) {
  TABMPLayer10 layer(nullptr);
  // Every key gets the same curves, so a result does not depend on which key of a pair supplies
  // them. The layer is shared by all the cases, and keys from a longer earlier case stay in the
  // array beyond the new count.
  auto setup = [&](uint8_t destCurve, uint8_t srcCurve, std::vector<TABMPKey> keys) {
    layer.KeyCount = static_cast<int32_t>(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i].DestCurve = destCurve;
      keys[i].SrcCurve = srcCurve;
      layer.Keys[i] = keys[i];
    }
  };
  auto withX = [](int32_t t, int16_t x) {
    TABMPKey k = K(t);
    k.DrawType = kDrawImage;
    k.Dest = {x, 0, 0, 0};
    k.Src = {x, 0, 0, 0};
    k.Depth = x;
    k.User = x;
    return k;
  };

  // Linear over every tweened value; the source holds with curve 0.
  setup(1, 0, {withX(0, 0), withX(100, 100)});
  TABMPCell c = layer.ComputeCell(25);
  EXPECT_FLOAT_EQ(c.Dest[0], 25);
  EXPECT_FLOAT_EQ(c.Depth, 25);
  EXPECT_FLOAT_EQ(c.User, 25);
  EXPECT_FLOAT_EQ(c.Src[0], 0);
  EXPECT_FLOAT_EQ(layer.ComputeCell(100).Dest[0], 100) << "at the last key";
  EXPECT_EQ(layer.ComputeCell(-1).DrawType, kDrawNothing) << "before the first key";

  // B-spline and Hermite use the keys before and after; at the ends the neighbours are
  // clamped into the layer.
  setup(2, 0, {withX(0, 0), withX(100, 0), withX(200, 6), withX(300, 6)});
  EXPECT_FLOAT_EQ(layer.ComputeCell(150).Dest[0], 3.0f);
  // The Hermite value at the midpoint is the average plus an eighth of the tangent difference.
  // With each tangent the full distance between a key's two neighbours, that is 5 + (20 - 40) / 8
  // = 2.5.
  setup(5, 0, {withX(0, -10), withX(100, 0), withX(200, 10), withX(300, 40)});
  EXPECT_FLOAT_EQ(layer.ComputeCell(150).Dest[0], 2.5f);
  setup(5, 0, {withX(0, 0), withX(100, 10)});
  EXPECT_FLOAT_EQ(layer.ComputeCell(50).Dest[0], 5.0f);  // neighbours clamp to the ends

  // Ease-out and ease-in by the power-2.4 tables at round(f * 1023).
  const double out512 = 1024 - std::pow(1023 - 512, 2.4) / 16384;
  const double in512 = std::pow(512, 2.4) / 16384;
  setup(3, 0, {withX(0, 0), withX(100, 1024)});
  EXPECT_NEAR(layer.ComputeCell(50).Dest[0], out512, 0.01);
  setup(4, 0, {withX(0, 0), withX(100, 1024)});
  EXPECT_NEAR(layer.ComputeCell(50).Dest[0], in512, 0.01);
  setup(6, 0, {withX(0, 0), withX(100, 1024)});
  ResetRandomTable();
  // Curve 6 is the ease-out value plus a random offset. The expected offset is drawn first and the
  // table reset again, so that ComputeCell gets the same draw.
  const int32_t jitter = TableRandom(40) - 20;
  ResetRandomTable();
  EXPECT_NEAR(layer.ComputeCell(50).Dest[0], out512 + 0.5 * jitter, 0.01);

  // Cell stepping moves whole cells of the key's size.
  TABMPKey a = K(0), b = K(100);
  a.Src = {0, 0, 32, 32};
  b.Src = {128, 0, 160, 32};
  // The source travels 128 in cells 32 wide, which makes four steps. At time 99 the position is
  // 3.96 cells, cut to 3, so x is 96 and the target cell at 128 is not shown before its key is
  // reached.
  setup(0, 7, {a, b});
  for (auto [t, x] : {std::pair{0, 0}, {25, 32}, {50, 64}, {75, 96}, {99, 96}}) {
    c = layer.ComputeCell(t);
    EXPECT_EQ(c.Src, (std::array<float, 4>{float(x), 0, float(x + 32), 32})) << t;
  }
}

TEST_F(AnimationTest, CellColoursAndBlend) {
  TABMPLayer10 layer(nullptr);
  TABMPKey a = K(0), b = K(100);
  a.DrawType = b.DrawType = kDrawFill;
  // Set on the first key alone: the key being left decides how colours tween towards the next one.
  a.ColorTween = 1;
  a.Tint = 0xFF0000;
  a.AddColor = 0x000010;
  a.Alpha = 255;
  b.Tint = 0x0000FF;
  b.AddColor = 0x000030;
  b.Alpha = 0;
  layer.KeyCount = 2;
  layer.Keys[0] = a;
  layer.Keys[1] = b;
  // With 127 of 255 as the fraction, red falls from 255 to 128, blue rises from 0 to 127, and the
  // added blue goes from 16 to 16 + 32 * 127 / 255 = 31.
  TABMPCell c = layer.ComputeCell(50);  // d = trunc(127.5) = 127
  EXPECT_EQ(c.Tint, 0x80007Fu);
  EXPECT_EQ(c.AddColor, 0x00001Fu);
  EXPECT_EQ(c.Alpha, 128);
  // Mode 2 holds the first key's colours and alpha until the next key.
  layer.Keys[0].ColorTween = 2;
  c = layer.ComputeCell(50);
  EXPECT_EQ(c.Tint, 0xFF0000u);
  EXPECT_EQ(c.Alpha, 255);

  // Blend values 0 to 5 map to modes 2 to 7, and values beyond that fall back to mode 2.
  const std::pair<uint8_t, uint8_t> blends[] = {{0, 2}, {1, 3}, {2, 4}, {3, 5},
                                                {4, 6}, {5, 7}, {6, 2}, {255, 2}};
  for (auto [blend, mode] : blends) {
    layer.Keys[0].Blend = blend;
    EXPECT_EQ(layer.ComputeCell(0).BlendMode, mode) << int(blend);
  }
}

TEST_F(AnimationTest, ParentLayersMoveAndFadeTheirChildren) {
  TABMPKey parent = K(100);
  parent.Dest = {10, 20, 0, 0};
  parent.Depth = 5;
  parent.Alpha = 128;
  parent.Tint = 0x808080;
  parent.AddColor = 0x010101;
  TABMPKey child = Fill(0, {1, 2, 3, 4});
  child.AddColor = 0x020202;
  TAnimationBmp anim;
  // Layers are handled in index order: layer 0 becomes the parent, layer 1 inherits from it, layer
  // 2 ends it, and layer 3 uses the same child key without a parent.
  SetLayers(anim, 0, {{parent, K(9000)}, {child, K(9000)}, {K(0), K(9000)}, {child, K(9000)}},
            {kLayerPush, kLayerApply, kLayerPop, kLayerApply});

  // Before the parent's first key its cell is empty, so its children are invisible.
  std::vector<TFrameCell> cells = Frame(anim);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].Cell.Alpha, 0);
  EXPECT_EQ(cells[1].Cell.Alpha, 255) << "the pop ended the parent";

  anim.SetLayerTime(0, 100);
  // The frame's own offset, depth and opacity come on top of the parent's. The left edge is 1 + 10
  // + 1000 = 1011, and both corners move by the same amount, so the size is kept. Tints multiply
  // while added colours sum.
  cells = Frame(anim, 1000, 2000, 50, 128);
  ASSERT_EQ(cells.size(), 2u);
  const TABMPCell& c = cells[0].Cell;
  EXPECT_EQ(cells[0].Layer, 1);
  EXPECT_EQ(c.Dest, (std::array<float, 4>{1011, 2022, 1013, 2024}));
  EXPECT_FLOAT_EQ(c.Depth, 55);
  EXPECT_EQ(c.Alpha, 128 * 128 / 255);
  EXPECT_EQ(c.Tint, MultiplyARGB(0xFFFFFF, 0x808080));
  EXPECT_EQ(c.AddColor, 0x030303u);
  EXPECT_EQ(cells[1].Layer, 3);
  EXPECT_EQ(cells[1].Cell.Dest, (std::array<float, 4>{1001, 2002, 1003, 2004})) << "after the pop";
  EXPECT_EQ(cells[1].Cell.Alpha, 128);
}

// Push combines the cell with the current top and then stores it, so each push adds one more to
// Dest. The 32nd still comes back combined, as 32, but is not stored. Pop combines with the top,
// 31 + 1 = 32, before removing it; had the 32nd been stored, the result would be 33.
TEST_F(AnimationTest, KeyStackHoldsThirtyOneParents) {
  TKeyStack stack;
  TABMPCell one;
  one.Dest = {1, 1, 1, 1};
  one.Alpha = 255;
  one.Tint = 0xFFFFFF;
  for (int i = 0; i < 32; ++i) {
    TABMPCell c = one;
    stack.Push(c);
    EXPECT_FLOAT_EQ(c.Dest[0], float(std::min(i, 31) + 1)) << i;
  }
  EXPECT_EQ(stack.Count(), 31);
  TABMPCell c = one;
  stack.Pop(c);
  EXPECT_FLOAT_EQ(c.Dest[0], 32);
  EXPECT_EQ(stack.Count(), 30);
}

TEST_F(AnimationTest, MessageLayersFollowTheMessageOpacity) {
  struct Case {
    const char* name;
    int32_t alpha;
  };
  // The marks are matched without regard to case, and "*message" has to open the name. A name with
  // both marks is faded twice: 200 * 128 / 255 = 100, then 100 * 128 / 255 = 50.
  const Case cases[] = {
      {"*MesAlpha", 200 * 128 / 255},
      {"*message", 200 * 128 / 255},
      {"*messageWindow*mesalpha", (200 * 128 / 255) * 128 / 255},
      {"message", 200},
      {"back*message", 200},
      {"*messurface", 200},
  };
  for (const Case& c : cases) {
    TAnimationBmp anim;
    SetLayers(anim, 0, {{Fill(0, {0, 0, 4, 4}, 200), K(9000)}});
    anim.Data().Motions[0]->Layers[0]->LayerName = c.name;
    std::vector<TFrameCell> cells = Frame(anim, 0, 0, 0, 255, 128);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Cell.Alpha, c.alpha) << c.name;
  }

  // Drawn into a compositor, the layers take the compositor's opacity, kept within 0..255.
  const std::pair<int32_t, int32_t> kept[] = {{128, 200 * 128 / 255}, {300, 200}, {-5, 0}};
  for (const auto& [set, alpha] : kept) {
    TARGB8888 target;
    target.SetSize(8, 8);
    TARGB8888CellDraw compositor;
    compositor.SetTarget(&target);
    compositor.SetMessageLayerAlpha(set);
    TAnimationBmp anim;
    SetLayers(anim, 0, {{Fill(0, {0, 0, 4, 4}, 200), K(9000)}});
    anim.Data().Motions[0]->Layers[0]->LayerName = "*message";
    anim.Draw(&compositor, 0, 0, 0, 255);
    // The band's command list is read after Render, which has to follow Draw.
    compositor.Render(0xFF000000u, false);
    // The band's list is the background, then the layer unless it is wholly faded.
    const TCellDrawBand& band = compositor.Band(0);
    ASSERT_EQ(band.Count, alpha > 0 ? 2 : 1) << set;
    if (alpha > 0) {
      EXPECT_EQ(band.Commands[1].Opacity, alpha) << set;
    }
  }

  TARGB8888 surface;
  surface.SetSize(4, 4);
  TAnimationBmp anim;
  TABMPKey draw = Fill(0, {0, 0, 4, 4});
  draw.DrawType = kDrawImage;
  SetLayers(anim, 0, {{draw, K(9000)}});
  anim.Data().Motions[0]->Layers[0]->LayerName = "*MesSurface";
  // Setting the surface is not enough: the layer gets it as its image once the animation is also
  // marked as a message window.
  anim.SetMessageSurface(&surface);
  EXPECT_EQ(Frame(anim)[0].Image, nullptr) << "only in a message window";
  anim.SetMessageWindow(true);
  EXPECT_EQ(Frame(anim)[0].Image, &surface);
}

TEST_F(AnimationTest, HitRectanglesAreRebuiltByEveryUpdate) {
  TABMPKey hit = K(0);
  hit.DrawType = kDrawHitRect;
  hit.Dest = {10, 20, 30, 40};
  hit.Depth = 3;
  TABMPKey parent = K(0);
  parent.Dest = {5, 5, 0, 0};
  TAnimationBmp anim;
  SetLayers(anim, 0, {{Fill(0, {0, 0, 100, 100}), K(9000)}, {hit, K(500), K(9000)}});
  EXPECT_EQ(anim.HitStack.Count(), 0);
  // A zero-length update rebuilds the hit list without moving time. The list is empty until the
  // first update, even with a hit key already current.
  anim.Update(0);
  ASSERT_EQ(anim.HitStack.Count(), 1);
  // The hit key's depth serves as the rectangle's id.
  EXPECT_EQ(anim.HitStack.At(0).Id, 3);
  EXPECT_EQ(anim.GetLayerTime(1), 0);
  struct Probe {
    int x, y;
    bool in;
  };
  // Left and top edges belong to the rectangle, right and bottom edges do not: x = 29 hits and x =
  // 30 misses.
  for (const Probe& p :
       {Probe{10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false}, {9, 25, false}}) {
    EXPECT_EQ(anim.HitStack.Contains(p.x, p.y), p.in) << p.x << "," << p.y;
  }
  EXPECT_EQ(Frame(anim).size(), 1u) << "hit rectangles draw nothing";

  anim.Update(500);  // key 1 draws nothing
  EXPECT_EQ(anim.HitStack.Count(), 0);

  // Hit rectangles move with a parent layer just as drawn cells do: 10 + 5 = 15 on the left and 40
  // + 5 = 45 at the bottom.
  SetLayers(anim, 0, {{parent, K(9000)}, {hit, K(9000)}}, {kLayerPush});
  anim.Update(0);
  ASSERT_EQ(anim.HitStack.Count(), 1);
  EXPECT_EQ(anim.HitStack.At(0).X1, 15);
  EXPECT_EQ(anim.HitStack.At(0).Y2, 45);

  THitStack stack;
  // Each rectangle covers the single point x = i, so the one at 35 shows whether late pushes are
  // kept. The stack holds the first 31, up to x = 30, and drops the rest.
  for (int i = 0; i < 40; ++i) stack.Push(i, 0, i + 1, 1, i);
  EXPECT_EQ(stack.Count(), 31);
  EXPECT_FALSE(stack.Contains(35, 0));
}

TEST_F(AnimationTest, MotionsByName) {
  TAnimationBmp anim;
  anim.Data().SetMotionCount(3);
  anim.Data().Motions[1]->MotionName = "*OnMouse";
  anim.Data().Motions[2]->MotionName = "*onmouse";
  // Names compare without regard to case, and the lowest index wins when two motions share a name.
  EXPECT_EQ(anim.FindMotion("*ONMOUSE"), 1);
  EXPECT_EQ(anim.FindMotion("*OffMouse"), -1);
  std::string name = "kept";
  // Index 3 is one past the last motion; the caller's string is left untouched, so it can hold a
  // default.
  anim.GetMotionName(3, name);
  EXPECT_EQ(name, "kept");
  anim.GetMotionName(1, name);
  EXPECT_EQ(name, "*OnMouse");
}
