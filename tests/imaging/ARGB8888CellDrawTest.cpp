/*
 * Exercises a compositor that splits its target picture into bands 40 rows high, deals queued
 * draws and fills to them in depth order, and recomposes a band only when something in it changed
 * since the previous frame. A typical test queues commands, calls Render, which empties the queue,
 * and then reads target pixels, band lists or the copies a recording canvas or display received.
 * One change keeps a band redrawing for three frames, so many tests first render three or more
 * still frames to bring the bands to rest. Two tests compare the pixels with a second drawing, one
 * made directly and one by a compositor that redraws whole bands.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/FakeScreen.h"

using namespace vek;
using namespace vek::testing;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// ASSERT_TRUE returns from this helper only, so after a failed SetSize the calling test still runs
// on. UpdateHasAlpha follows the fill so that the alpha state, which decides whether a draw counts
// as opaque cover, matches the new pixels.
void Solid(TARGB8888& img, int w, int h, uint32_t color) {
  ASSERT_TRUE(img.SetSize(w, h));
  img.FillRect(color, 0, 0, static_cast<float>(w), static_cast<float>(h));
  img.UpdateHasAlpha();
}

struct TScene {
  // gtest's ASSERT macros can't be used in a constructor, so a failed SetSize is only recorded.
  // The target gets its size before SetTarget because a target without pixels has no bands.
  TScene(int w, int h) {
    EXPECT_TRUE(target.SetSize(w, h));
    cd.SetTarget(&target);
  }
  std::vector<int> Redrawn() const {
    std::vector<int> bands;
    for (int b = 0; b < cd.BandCount(); ++b)
      if (cd.BandRedrawn(b)) bands.push_back(b);
    return bands;
  }
  // Declared before cd, which is given its address: members are destroyed in reverse order, so the
  // target outlives the compositor.
  TARGB8888 target;
  TARGB8888CellDraw cd;
};

// Both ends are included: Range(0, 4) names the five bands of a 200 row target.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(BandCompositor, StillFrameRedrawsThreeTimesThenNothing) {
  TScene s(200, 200);
  TARGB8888 sprite;
  Solid(sprite, 20, 20, 0xFFFF0000u);
  TRecordingCanvas canvas;
  for (int frame = 0; frame < 6; ++frame) {
    // Render empties the queue, so a sprite that stays on screen must be queued again for each
    // frame; leaving it out would itself be a change.
    s.cd.AddDrawCommand(&sprite, 255, 50, 50, 0, 0, 20, 20, 0, 0, 0, 0xFFFFFF, kBlendAlpha);
    s.cd.Render(kBlack, false);
    canvas.copies.clear();
    s.cd.PresentToDC(&canvas, false);
    // Frames 0 to 2 redraw all five bands. From frame 3 on the same commands arrive again and
    // match, so no band is composed and nothing is copied to the canvas.
    if (frame < 3) {
      EXPECT_EQ(s.Redrawn(), Range(0, 4)) << frame;
      EXPECT_FALSE(canvas.copies.empty()) << frame;
    } else {
      EXPECT_TRUE(s.Redrawn().empty()) << frame;
      EXPECT_TRUE(canvas.copies.empty()) << frame;
    }
    EXPECT_EQ(s.cd.QueueCount(), 0);
  }
  EXPECT_EQ(s.target.Pixel(55, 55), 0xFFFF0000u);
  EXPECT_EQ(s.target.Pixel(5, 5), kBlack);
}

TEST(BandCompositor, OneMovingSpriteRedrawsOnlyItsBandForThreeFrames) {
  TScene s(200, 200);
  TARGB8888 sprite;
  Solid(sprite, 20, 20, 0xFF00FF00u);
  // The sprite fills rows 85 to 104, inside band 2 (rows 80 to 119), while the column crosses all
  // five bands. A redraw of another band would show that the still column was taken for a change.
  auto frame = [&](float x) {
    s.cd.AddFillARGB(0xFF0000FFu, kBlendCopy, 0, 0, 30, 200, 5, 0);  // a still column
    s.cd.AddDrawCommand(&sprite, 255, x, 85, 0, 0, 20, 20, 1, 0, 0, 0xFFFFFF, kBlendCopy);
    s.cd.Render(kBlack, false);
  };
  for (int i = 0; i < 3; ++i) frame(50);
  frame(50);
  EXPECT_TRUE(s.Redrawn().empty());
  // The move starts three redraws: this frame and the two in the loop. Each check in the loop
  // looks at the frame rendered before it, so the check after the loop sees the third redraw and
  // the frame after that must be quiet.
  frame(90);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.Redrawn(), std::vector<int>{2}) << i;
    frame(90);
  }
  EXPECT_EQ(s.Redrawn(), std::vector<int>{2});
  frame(90);
  EXPECT_TRUE(s.Redrawn().empty());
  EXPECT_EQ(s.target.Pixel(95, 90), 0xFF00FF00u);
  EXPECT_EQ(s.target.Pixel(55, 90), kBlack);
  EXPECT_EQ(s.target.Pixel(10, 90), 0xFF0000FFu);
}

TEST(BandCompositor, NewChangeStampRedrawsAtTheSamePlace) {
  TScene s(200, 120);
  TARGB8888 sprite;
  Solid(sprite, 20, 20, 0xFF102030u);
  auto frame = [&] {
    s.cd.AddDrawCommand(&sprite, 255, 10, 10, 0, 0, 20, 20, 0, 0, 0, 0xFFFFFF, kBlendCopy);
    s.cd.Render(kBlack, false);
  };
  for (int i = 0; i < 4; ++i) frame();
  // Pixels changed behind the compositor's back are not noticed...
  const uint32_t stamp = sprite.ChangeStamp;
  sprite.FillRect(0xFF405060u, 0, 0, 20, 20);
  // Puts the saved stamp back in case FillRect moved it; with a new stamp the next frame could
  // redraw, and this half of the test would prove nothing.
  sprite.ChangeStamp = stamp;
  frame();
  EXPECT_TRUE(s.Redrawn().empty());
  EXPECT_EQ(s.target.Pixel(15, 15), 0xFF102030u);
  // ...until the owner stamps them.
  sprite.Changed();
  frame();
  EXPECT_EQ(s.Redrawn(), std::vector<int>{0});
  EXPECT_EQ(s.target.Pixel(15, 15), 0xFF405060u);
}

TEST(BandCompositor, DirtyRectanglesRedrawTheirBands) {
  TScene s(100, 600);
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) s.cd.Render(kBlack, false);
  };
  settle();
  // Rows 100 to 130 cross the band border at row 120, so bands 2 and 3 redraw although no command
  // is queued and the background stays the same.
  s.cd.AddDirtyRect(0, 100, 10, 130);
  s.cd.Render(kBlack, false);
  EXPECT_EQ(s.Redrawn(), (std::vector<int>{2, 3}));
  settle();
  s.cd.MarkAllDirty();
  s.cd.Render(kBlack, false);
  EXPECT_EQ(s.Redrawn(), Range(0, 14));
}

TEST(BandCompositor, DepthOrderTruncatesAndNeverWraps) {
  struct Case {
    double first, second;
    bool secondOnTop;
  };
  // Depths lose their fraction toward zero, and on a tie the later command lies on top: 10.7 and
  // 10.2 both become 10, and -0.5 becomes 0, level with 0 but above -1. 1e12 doesn't fit in 32
  // bits, yet it must stay above 2e9 instead of wrapping round to a low or negative depth.
  const Case cases[] = {
      {10.7, 10.2, true}, {10.2, 10.7, true},  {0, -0.5, true},       {11, 10.9, false},
      {-1, -0.5, true},   {3e6, 2.5e6, false}, {-3e6, 0, true},       {2.5e6, 3e6, true},
      {1e12, 2e9, false}, {1e12, 1e13, true},  {-1e12, -65535, true},
  };
  for (const Case& c : cases) {
    TScene s(64, 64);
    s.cd.AddFillARGB(0xFF111111u, kBlendCopy, 10, 10, 30, 30, c.first, 0);
    // Both fills share one rectangle, so the pixel at 15,15 shows whichever was composed last.
    s.cd.AddFillARGB(0xFF222222u, kBlendCopy, 10, 10, 30, 30, c.second, 0);
    s.cd.Render(kBlack, false);
    EXPECT_EQ(s.target.Pixel(15, 15), c.secondOnTop ? 0xFF222222u : 0xFF111111u)
        << c.first << " then " << c.second;
  }
}

TEST(BandCompositor, OpaqueCoverDiscardsWhatLiesBelowIt) {
  TScene s(320, 200);
  TARGB8888 sprite, cover;
  Solid(sprite, 10, 10, 0xFF00FF00u);
  Solid(cover, 320, 200, 0xFF808080u);
  for (int i = 0; i < 70; ++i)
    s.cd.AddDrawCommand(&sprite, 255, static_cast<float>(i * 4), static_cast<float>(i * 2), 0, 0,
                        10, 10, i, 0, 0, 0xFFFFFF, kBlendAlpha);
  s.cd.AddDrawCommand(&cover, 255, 0, 0, 0, 0, 320, 200, 100, 0, 0, 0xFFFFFF, kBlendCopy);
  s.cd.Render(kBlack, false);
  for (int b = 0; b < s.cd.BandCount(); ++b) {
    // The cover at depth 100 lies above the sprites at depths 0 to 69. A count of 1 shows that the
    // background was dropped from the list too, not only the sprites.
    ASSERT_EQ(s.cd.Band(b).Count, 1) << b;
    EXPECT_EQ(s.cd.Band(b).Commands[0].Image, &cover);
    // The cover was queued with depth 100, yet its DepthKey reads 0, so the key must not be read
    // as the depth the caller passed.
    EXPECT_EQ(s.cd.Band(b).Commands[0].DepthKey, 0);
  }
  EXPECT_EQ(s.target.Pixel(4, 2), 0xFF808080u);

  // A cover with alpha hides nothing: the background and every sprite stay listed.
  cover.SetPixel(0, 0, 0x80808080u);
  // One translucent pixel among 64000 is enough to stop the picture from counting as cover.
  cover.UpdateHasAlpha();
  for (int i = 0; i < 3; ++i)
    s.cd.AddDrawCommand(&sprite, 255, 0, static_cast<float>(i * 40), 0, 0, 10, 10, i, 0, 0,
                        0xFFFFFF, kBlendAlpha);
  s.cd.AddDrawCommand(&cover, 255, 0, 0, 0, 0, 320, 200, 100, 0, 0, 0xFFFFFF, kBlendAlpha);
  s.cd.Render(kBlack, false);
  // Band 0 lists the background, the sprite at row 0 and the cover. Band 3 starts at row 120,
  // below the sprites at rows 0, 40 and 80, so it keeps just the background and the cover.
  EXPECT_EQ(s.cd.Band(0).Count, 3);
  EXPECT_EQ(s.cd.Band(3).Count, 2);
}

// The result is 0 for a command that shows nothing, 1 for one that fully replaces what lies below,
// and 2 for one that depends on what lies below or can't be proved to hide it.
TEST(BandCompositor, ClassifiesWhatCoversItsRectangle) {
  TARGB8888 solid, translucent;
  Solid(solid, 8, 8, 0xFF000000u);
  Solid(translucent, 8, 8, 0x80000000u);
  auto fill = [](int32_t mode, int32_t opacity, uint32_t add, uint32_t color) {
    TCellDrawCommand c;
    c.Type = kCellFill, c.Mode = mode, c.Opacity = opacity, c.AddColor = add, c.Tint = color;
    return c;
  };
  auto draw = [](const TARGB8888* img, int32_t mode, int32_t opacity, uint32_t add, uint32_t tint,
                 float sx2 = 8) {
    TCellDrawCommand c;
    c.Type = kCellDraw, c.Mode = mode, c.Image = img, c.Opacity = opacity;
    c.AddColor = add, c.Tint = tint, c.SrcX2 = sx2, c.SrcY2 = 8;
    return c;
  };
  struct Case {
    const char* name;
    TCellDrawCommand command;
    int32_t expected;
  };
  // The added colour counts together with the tint: 0x800000 plus 0x7FFFFF is white, and screening
  // with white gives white over anything, hence 1. Adding 0x101010 to a tint of 0x101010 stays far
  // from white, hence 2. Darkening with 0xFF0000 leaves the red below untouched, so it isn't
  // cover, while darkening or multiplying with black always ends in black. A source edge of 9
  // reaches past the 8 pixel picture, so that draw can't promise to fill its rectangle.
  const Case cases[] = {
      {"fill opacity 0", fill(kBlendCopy, 0, 0, 0), 0},
      {"fill copy", fill(kBlendCopy, 255, 0, 0x123456), 1},
      {"fill alpha half", fill(kBlendAlpha, 128, 0, 0x123456), 2},
      {"fill screen white", fill(kBlendScreen, 255, 0x800000, 0x7FFFFF), 1},
      {"fill lighten grey", fill(kBlendLighten, 255, 0, 0x808080), 2},
      {"fill multiply black", fill(kBlendMultiply, 255, 0, 0), 1},
      {"fill darken red", fill(kBlendDarken, 255, 0, 0xFF0000), 2},
      {"fill difference", fill(kBlendDifference, 255, 0, 0), 2},
      {"draw copy", draw(&solid, kBlendCopy, 255, 0, 0xFFFFFF), 1},
      {"draw without image", draw(nullptr, kBlendCopy, 255, 0, 0xFFFFFF), 0},
      {"draw with alpha", draw(&translucent, kBlendCopy, 255, 0, 0xFFFFFF), 2},
      {"draw past the image", draw(&solid, kBlendCopy, 255, 0, 0xFFFFFF, 9), 2},
      {"draw half opacity", draw(&solid, kBlendAlpha, 200, 0, 0xFFFFFF), 2},
      {"draw screen, add colour saturates", draw(&solid, kBlendScreen, 255, 0xFFFFFF, 0x101010), 1},
      {"draw screen, tint adds", draw(&solid, kBlendScreen, 255, 0x101010, 0x101010), 2},
      {"draw darken black", draw(&solid, kBlendDarken, 255, 0, 0), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TARGB8888CellDraw::ClassifyCommand(c.command), c.expected) << c.name;
}

TEST(BandCompositor, CapsPerFrameAndPerBand) {
  TScene s(300, 80);
  for (int i = 0; i < 70; ++i)
    s.cd.AddFillARGB(0xFF00FF00u, kBlendCopy, static_cast<float>(i * 4), 0,
                     static_cast<float>(i * 4 + 2), 4, i, 0);
  s.cd.Render(kBlack, false);
  // The background takes one of the 64 places in a band's list, so fills 0 to 62 fit and fill 63,
  // at x 252, is left out.
  EXPECT_EQ(s.cd.Band(0).Count, 64);
  EXPECT_EQ(s.cd.Band(1).Count, 1);
  EXPECT_EQ(s.target.Pixel(62 * 4, 1), 0xFF00FF00u);  // the background and 63 fills made it
  EXPECT_EQ(s.target.Pixel(63 * 4, 1), kBlack);

  // The count stops at kMaxQueue although more fills are offered.
  for (int i = 0; i < 1030; ++i) s.cd.AddFillARGB(0xFF00FF00u, kBlendCopy, 0, 0, 2, 2, 0, 0);
  EXPECT_EQ(s.cd.QueueCount(), TARGB8888CellDraw::kMaxQueue);
  s.cd.ClearQueue();
  // A rectangle that is tiny in both directions is refused when it is queued, but one of zero
  // width and height 5 is accepted, so the queue count doesn't tell how many commands will show.
  s.cd.AddFillARGB(0xFF00FF00u, kBlendCopy, 5, 5, 5.0005f, 5.0005f, 0, 0);
  EXPECT_EQ(s.cd.QueueCount(), 0);
  s.cd.AddFillARGB(0xFF00FF00u, kBlendCopy, 5, 5, 5, 10, 0, 0);
  EXPECT_EQ(s.cd.QueueCount(), 1);
}

TEST(BandCompositor, MotionBlurGivesSixteenHalfBlendsThenTwoCopies) {
  TScene s(64, 64);
  // Brings the band to rest on black, so that the blends below start from 0.
  for (int i = 0; i < 4; ++i) s.cd.Render(kBlack, false);
  std::vector<uint32_t> seen;
  for (int frame = 0; frame < 20; ++frame) {
    if (frame == 0) s.cd.AddMotionBlur();
    s.cd.Render(0xFFFFFFFFu, false);
    // 0xDEAD can't be a colour byte, so it marks a frame in which the band was not redrawn.
    seen.push_back(s.cd.BandRedrawn(0) ? s.target.Pixel(3, 3) & 0xFF : 0xDEAD);
  }
  std::vector<uint32_t> expected;
  uint32_t v = 0;
  // Each step halves the new white and the old pixel separately, which loses the low bits: 127,
  // 190, 222, 238, 246, 250, 252, 253, and then 253 for good. Blending alone never reaches 255, so
  // the two plain copies that follow are what makes the picture exact.
  for (int i = 0; i < 16; ++i) expected.push_back(v = (255 >> 1) + (v >> 1));
  expected.insert(expected.end(), {255, 255, 0xDEAD, 0xDEAD});
  EXPECT_EQ(seen, expected);
}

TEST(BandCompositor, BandsComposeLikeOneDirectDrawing) {
  // Sprites with alpha across band edges and the target's edges, a scaled draw, a screen fill
  // and an odd final band: composed band by band, the frame matches drawing it whole.
  const int W = 163, H = 130;
  TARGB8888 a, b;
  ASSERT_TRUE(a.SetSize(37, 53));
  ASSERT_TRUE(b.SetSize(16, 16));
  // The shift drops alpha bits above 255: at x 36, y 2 the sum 258 leaves alpha 2. The sprite thus
  // mixes nearly clear and nearly opaque pixels.
  for (int y = 0; y < 53; ++y)
    for (int x = 0; x < 37; ++x)
      a.SetPixel(x, y,
                 (static_cast<uint32_t>(x * 7 + y * 3) << 24) | (x * 0x0901u + y * 0x050003u));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.SetPixel(x, y, 0xC0000000u | (x * 16u << 16) | (y * 16u));
  a.UpdateHasAlpha();
  b.UpdateHasAlpha();

  TScene s(W, H);
  TARGB8888 ref;
  ASSERT_TRUE(ref.SetSize(W, H));
  const uint32_t back = 0xFF203040u;
  ref.FillRectMode(0, back & 0xFFFFFF, 0, 0, 2048, 2048, 255, kBlendAlpha, 0, H);
  // Queued out of depth order; the reference draws in depth order.
  s.cd.AddStretchCommand(&b, 200, 60, 20, 140, 115, 0, 0, 16, 16, 3, 0, 0x101010, 0xFFFFFF,
                         kBlendAlpha);
  s.cd.AddDrawCommand(&a, 255, -11, 30, 0, 0, 37, 53, 1, 0, 0, 0xFFFFFF, kBlendAlpha);
  s.cd.AddFillCommand(90, 0x000010, 20, 35, 150, 85, 2, 0, 0x402000, kBlendScreen);
  s.cd.AddDrawCommand(&a, 180, 140, 100, 0, 0, 37, 53, 4, 0, 0x200000, 0xC0FFC0, kBlendMultiply);
  // The direct calls take their arguments in another order than the queue calls: the added colour
  // comes early, tint and opacity come after the rectangles, and the last two numbers are the row
  // range, here the whole height. Keep both sets of values in step when changing either.
  a.DrawTo(&ref, 0, -11, 30, 0, 0, 37, 53, 0xFFFFFF, 255, kBlendAlpha, 0, H);
  ref.FillRectMode(0x000010, 0x402000, 20, 35, 150, 85, 90, kBlendScreen, 0, H);
  b.StretchDrawTo(&ref, 0x101010, 60, 20, 140, 115, 0, 0, 16, 16, 0xFFFFFF, 200, kBlendAlpha, 0, H);
  a.DrawTo(&ref, 0x200000, 140, 100, 0, 0, 37, 53, 0xC0FFC0, 180, kBlendMultiply, 0, H);

  s.cd.Render(back, false);
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differing += s.target.Pixel(x, y) != ref.Pixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST(BandCompositor, PresentsBandsOrTheWholeFrame) {
  TScene s(50, 600);  // 15 bands: from 10 redrawn bands on, one whole copy
  TRecordingCanvas canvas;
  // Three frames use up the first redraws, so the fourth composes nothing and leaves nothing to
  // present.
  for (int i = 0; i < 3; ++i) s.cd.Render(kBlack, false);
  s.cd.Render(kBlack, false);
  s.cd.PresentToDC(&canvas, false);
  EXPECT_TRUE(canvas.copies.empty());

  // The bottom edge at row 359 stays inside band 8. That makes nine redrawn bands, one short of
  // the switch to a whole copy.
  s.cd.AddDirtyRect(0, 0, 10, 9 * 40 - 1);
  s.cd.Render(kBlack, false);
  s.cd.PresentToDC(&canvas, false);
  ASSERT_EQ(canvas.copies.size(), 9u);
  for (int b = 0; b < 9; ++b) {
    EXPECT_EQ(canvas.copies[b].Y, b * 40);
    EXPECT_EQ(canvas.copies[b].Width, 50);
    EXPECT_EQ(canvas.copies[b].Height, 40);
  }

  canvas.copies.clear();
  // One band more, down to row 399, makes ten, and a single copy of all 600 rows replaces the band
  // copies.
  s.cd.AddDirtyRect(0, 0, 10, 10 * 40 - 1);
  s.cd.Render(kBlack, false);
  s.cd.PresentToDC(&canvas, false);
  ASSERT_EQ(canvas.copies.size(), 1u);
  EXPECT_EQ(canvas.copies[0].Height, 600);

  for (int i = 0; i < 3; ++i) s.cd.Render(kBlack, false);
  canvas.copies.clear();
  // With true the whole picture is copied although no band was redrawn.
  s.cd.PresentToDC(&canvas, true);
  ASSERT_EQ(canvas.copies.size(), 1u);
  EXPECT_EQ(canvas.copies[0].Height, 600);
}

TEST(BandCompositor, PresentsRedrawnBandsIntoTheBackBuffer) {
  TScene s(50, 200);
  TRecordingDisplay display(50, 200);
  for (int i = 0; i < 3; ++i) s.cd.Render(kBlack, false);
  s.cd.AddDirtyRect(0, 80, 10, 100);
  s.cd.Render(kBlack, false);
  s.cd.PresentToSurface(&display, false, false);
  EXPECT_EQ(display.log, "LUP");
  // Only band 2 is written, rows 80 to 119. Row 79 still holds the display's own filler value.
  EXPECT_EQ(display.WrittenRows(), 40);
  EXPECT_EQ(display.At(0, 80), kBlack);
  EXPECT_EQ(display.At(0, 79), 0xEEEEEEEEu);

  display.Wipe();
  s.cd.ToggleInterlaceField();  // to the odd rows
  // The second argument asks for the whole picture and the third for one field, so 100 of the 200
  // rows are written, the odd ones.
  s.cd.PresentToSurface(&display, true, true);
  // The parity is read through the class, not an object, so it must be back at -1 (off) after the
  // call or later drawing would skip rows.
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  EXPECT_EQ(display.WrittenRows(), 100);
  EXPECT_EQ(display.At(0, 1), kBlack);
  EXPECT_EQ(display.At(0, 2), 0xEEEEEEEEu);

  display.failLock = true;
  display.log.clear();
  s.cd.PresentToSurface(&display, true, false);
  // A failed lock ends the call: no U or P follows the L.
  EXPECT_EQ(display.log, "L");
}

TEST(BandCompositor, WithoutTargetNothingHappens) {
  TARGB8888CellDraw cd;
  TRecordingCanvas canvas;
  TRecordingDisplay display(8, 8);
  cd.SetTarget(nullptr);
  cd.AddFillARGB(0xFFFFFFFFu, kBlendCopy, 0, 0, 8, 8, 0, 0);
  cd.Render(kBlack, false);
  cd.PresentToDC(&canvas, true);
  cd.PresentToSurface(&display, true, false);
  EXPECT_TRUE(canvas.copies.empty());
  EXPECT_EQ(display.log, "");
  EXPECT_EQ(display.WrittenRows(), 0);
  // The band count reads 2 even with a null target, so a count above zero doesn't prove that there
  // is a target to draw on.
  EXPECT_EQ(cd.BandCount(), 2);

  // A target without pixels has no bands to deal commands to.
  TARGB8888 empty;
  cd.SetTarget(&empty);
  EXPECT_EQ(cd.BandCount(), 0);
  cd.AddFillARGB(0xFFFFFFFFu, kBlendCopy, 0, 0, 8, 8, 0, 0);
  cd.Render(kBlack, false);
  cd.PresentToDC(&canvas, true);
  cd.PresentToSurface(&display, true, false);
  EXPECT_TRUE(canvas.copies.empty());
  EXPECT_EQ(display.WrittenRows(), 0);
}

TEST(BandCompositor, InterlacedRenderTouchesOneFieldAndResetsTheSwitch) {
  TScene s(64, 64);
  ASSERT_EQ(s.cd.InterlaceField(), 0);
  s.cd.Render(0xFFFFFFFFu, true);
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  // Field 0 is the even rows; the odd rows keep the zero pixels they had after SetSize.
  for (int y = 0; y < 64; ++y) EXPECT_EQ(s.target.Pixel(10, y), y % 2 ? 0u : 0xFFFFFFFFu) << y;
}

TEST(BandCompositor, ResetForgetsThePreviousFrame) {
  TScene s(64, 120);
  for (int i = 0; i < 4; ++i) s.cd.Render(kBlack, false);
  EXPECT_TRUE(s.Redrawn().empty());
  s.cd.Reset();
  s.cd.Render(kBlack, false);
  // Without the reset this frame would be quiet like the one before it. The 120 rows make three
  // bands.
  EXPECT_EQ(s.Redrawn(), Range(0, 2));
  // A larger target keeps the old bands' counters and starts the new ones at zero.
  TARGB8888 larger;
  ASSERT_TRUE(larger.SetSize(64, 200));
  s.cd.SetTarget(&larger);
  EXPECT_EQ(s.cd.BandCount(), 5);
  // The frame after the reset was the first of three redraws, so two are still owed. Bands 0 to 2
  // carry that over to the larger target.
  EXPECT_EQ(s.cd.RedrawCountdown(0), 2);
  EXPECT_EQ(s.cd.RedrawCountdown(4), 0);
}

TEST(BandCompositor, ScaledDrawsOfTheSameSizeQueueAsDraws) {
  TARGB8888 sprite;
  Solid(sprite, 10, 10, 0xFF123456u);
  struct Case {
    float dx2, dy2;
    int32_t type;
  };
  // The first two cases keep the source's size of 10 by 10, the second within a small tolerance
  // (0.00005 too wide), so they become plain draws. Width 11 or height 20 needs scaling.
  const Case cases[] = {{20.5f, 20, kCellDraw},
                        {20.50005f, 20, kCellDraw},
                        {21.5f, 20, kCellStretch},
                        {20.5f, 30, kCellStretch}};
  for (const Case& c : cases) {
    TScene s(64, 40);
    s.cd.AddStretchCommand(&sprite, 255, 10.5f, 10, c.dx2, c.dy2, 0, 0, 10, 10, 1, 7, 0, 0xFFFFFF,
                           kBlendAlpha);
    s.cd.Render(kBlack, false);
    ASSERT_EQ(s.cd.Band(0).Count, 2);
    // Entry 0 is the background; the queued sprite follows it.
    const TCellDrawCommand& q = s.cd.Band(0).Commands[1];
    EXPECT_EQ(q.Type, c.type) << c.dx2;
    EXPECT_EQ(q.User, 7);
    EXPECT_EQ(q.DestX1, 10.0f);  // whole pixels
    EXPECT_EQ(q.ChangeStamp, sprite.ChangeStamp);
  }
}

TEST(BandCompositor, ABandNotCoveredKeepsWhatTheScratchHeld) {
  // With a transparent background nothing covers band 1, so around its own fill it shows
  // the rows the band before it left in the scratch picture.
  TScene s(64, 80);
  // Ends a row short of band 1, so that band's list holds just the blue fill; the transparent
  // background isn't listed.
  s.cd.AddFillARGB(0xFFFF0000u, kBlendCopy, 0, 0, 64, 39, 0, 0);
  s.cd.AddFillARGB(0xFF0000FFu, kBlendCopy, 0, 50, 10, 60, 0, 0);
  s.cd.Render(0x00000000u, false);
  EXPECT_EQ(s.cd.Band(1).Count, 1);
  EXPECT_EQ(s.target.Pixel(30, 5), 0xFFFF0000u);
  EXPECT_EQ(s.target.Pixel(5, 55), 0xFF0000FFu);
  // Row 45 is row 5 of band 1, and the scratch still holds the red that band 0 left in its own row
  // 5. This works because bands are composed in order in one shared scratch picture.
  EXPECT_EQ(s.target.Pixel(30, 45), 0xFFFF0000u);
}

namespace {

// One thing on screen that the random frames move, restyle and redraw.
struct TThing {
  int type = 0;  // 0 fill, 1 draw, 2 scaled draw
  int image = 0;
  float x = 0, y = 0, w = 10, h = 10;
  // The random frames use depths -4 to 3, where 3 means hidden, modes 1 to 7 and opacities 0 to
  // 255.
  int depth = 0, mode = 1, opacity = 255;
  uint32_t tint = 0xFFFFFF, add = 0, color = 0;
};

}  // namespace

TEST(BandCompositor, ComposingOnlyTheChangedPartGivesTheWholeBandsPixels) {
  // Two compositors get the same random frames: things moving, restyled, reordered and
  // hidden, pictures changing their pixels, marked rectangles, motion blur, interlaced
  // frames, a background changing, a reset. One composes only what changed, the other
  // whole bands; every pixel and every band's state must agree after every frame.
  const std::pair<int, int> sizes[] = {{400, 300}, {333, 217}, {64, 41}};
  for (const auto& [W, H] : sizes) {
    SCOPED_TRACE(::testing::Message() << W << "x" << H);
    // A fixed seed for each size makes a failing run repeatable with the same build.
    std::mt19937 rng(W * 31 + H);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    TARGB8888 pictures[4];
    const std::pair<int, int> pictureSizes[] = {{37, 53}, {120, 90}, {16, 16}, {61, 7}};
    for (int i = 0; i < 4; ++i) {
      auto [pw, ph] = pictureSizes[i];
      ASSERT_TRUE(pictures[i].SetSize(pw, ph));
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
          pictures[i].SetPixel(x, y, i == 1 ? (rng() | 0xFF000000u) : rng());
      pictures[i].UpdateHasAlpha();
    }
    std::vector<TThing> things(12);
    auto restyle = [&](TThing& t) {
      t.type = pick(3);
      t.image = pick(4);
      t.w = static_cast<float>(4 + pick(W / 2));
      t.h = static_cast<float>(3 + pick(H / 2));
      t.depth = pick(8) - 4;
      t.mode = 1 + pick(7);
      t.opacity = pick(4) == 0 ? 255 : pick(256);
      t.tint = pick(2) ? 0xFFFFFF : rng() & 0xFFFFFF;
      t.add = pick(3) ? 0 : rng() & 0x3F3F3F;
      t.color = rng() & 0xFFFFFF;
    };
    for (TThing& t : things) {
      restyle(t);
      t.x = static_cast<float>(pick(W + 40) - 20);
      t.y = static_cast<float>(pick(H + 40) - 20);
    }
    TARGB8888 targetA, targetB;
    ASSERT_TRUE(targetA.SetSize(W, H));
    ASSERT_TRUE(targetB.SetSize(W, H));
    TARGB8888CellDraw parts, whole;
    parts.SetTarget(&targetA);
    whole.SetTarget(&targetB);
    whole.SetRedrawWhole(true);
    uint32_t back = 0xFF102030u;
    for (int frame = 0; frame < 90; ++frame) {
      SCOPED_TRACE(frame);
      for (TThing& t : things) {
        // Of 20 values, four move the thing, one restyles it and one changes its depth. The other
        // 14 leave it still, so that some parts of the screen can stay unchanged between frames.
        const int what = pick(20);
        if (what < 4) {
          t.x += static_cast<float>(pick(41) - 20);
          t.y += static_cast<float>(pick(21) - 10);
        } else if (what == 4) {
          restyle(t);
        } else if (what == 5) {
          t.depth = pick(8) - 4;  // reorders things of equal depth too
        }
      }
      if (frame % 17 == 5) {
        pictures[2].SetPixel(pick(16), pick(16), rng());
        // Without the new stamp the pixel change would go unnoticed.
        pictures[2].Changed();
      }
      if (frame == 50) back = 0xFF403020u;
      // Both compositors are fed from the same state. Draw no random numbers inside this loop, or
      // the two would get different frames and the comparison would mean nothing.
      for (TARGB8888CellDraw* cd : {&parts, &whole}) {
        for (const TThing& t : things) {
          // Leaving a thing out must clear the place where it was last drawn.
          if (t.depth == 3) continue;  // hidden this frame
          const TARGB8888* p = &pictures[t.image];
          const float pw = static_cast<float>(p->GetWidth()),
                      ph = static_cast<float>(p->GetHeight());
          switch (t.type) {
            case 0:
              cd->AddFillCommand(t.opacity, t.add, t.x, t.y, t.x + t.w, t.y + t.h, t.depth, 0,
                                 t.color, t.mode);
              break;
            case 1:
              cd->AddDrawCommand(p, t.opacity, t.x, t.y, 0, 0, pw, ph, t.depth, 0, t.add, t.tint,
                                 t.mode);
              break;
            default:
              cd->AddStretchCommand(p, t.opacity, t.x, t.y, t.x + t.w, t.y + t.h, 0, 0, pw, ph,
                                    t.depth, 0, t.add, t.tint, t.mode);
              break;
          }
        }
        // On the 64 by 41 target this rectangle lies below the last row, so marks outside the
        // picture are tried too.
        if (frame % 13 == 7) cd->AddDirtyRect(30, 45, 77, 52);
        if (frame == 20) cd->AddMotionBlur();
      }
      if (frame == 70) {
        parts.Reset();
        whole.Reset();
      }
      const bool interlace = frame >= 60 && frame < 66;
      // Both are toggled together so that they always draw the same field; the six frames use each
      // field three times.
      if (interlace) {
        parts.ToggleInterlaceField();
        whole.ToggleInterlaceField();
      }
      parts.Render(back, interlace);
      whole.Render(back, interlace);
      int differing = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (targetA.Pixel(x, y) != targetB.Pixel(x, y)) {
            // Reports at most five pixels for a frame without stopping; the check after the loops
            // then ends the test at the first frame that differs.
            if (differing < 5) ADD_FAILURE() << "at " << x << "," << y;
            ++differing;
          }
      ASSERT_EQ(differing, 0);
      for (int b = 0; b < parts.BandCount(); ++b) {
        // Equal pixels could still hide a band redrawn without need or a counter out of step,
        // which would show only in later frames.
        ASSERT_EQ(parts.BandRedrawn(b), whole.BandRedrawn(b)) << b;
        ASSERT_EQ(parts.RedrawCountdown(b), whole.RedrawCountdown(b)) << b;
        ASSERT_EQ(parts.MotionBlurCounter(b), whole.MotionBlurCounter(b)) << b;
      }
    }
  }
}

TEST(BandCompositor, AMovingSpriteComposesOnlyWhereItWasAndIs) {
  TScene s(800, 600);
  TARGB8888 sprite;
  Solid(sprite, 200, 300, 0xFF00FF00u);
  auto frame = [&](float x) {
    s.cd.AddDrawCommand(&sprite, 255, x, 100, 0, 0, 200, 300, 1, 0, 0, 0xFFFFFF, kBlendCopy);
    s.cd.Render(kBlack, false);
  };
  for (int i = 0; i < 4; ++i) frame(100);
  frame(110);
  for (int b = 0; b < s.cd.BandCount(); ++b) {
    const TBandRect r = s.cd.ComposedRect(b);
    // The sprite's rows 100 to 399 lie in bands 2 to 9, yet band 10, which starts at the bottom
    // edge 400, is expected to be composed as well.
    if (b < 2 || b > 10) {
      EXPECT_TRUE(r.Empty()) << b;
      continue;
    }
    // Columns from the old left edge to the new right edge, with a little margin.
    EXPECT_LE(r.X1, 100) << b;
    // The old place spans x 100 to 300 and the new one 110 to 310, so the composed part runs from
    // 100 to 310 with up to 4 pixels more on either side.
    EXPECT_GE(r.X1, 96) << b;
    EXPECT_GE(r.X2, 310) << b;
    EXPECT_LE(r.X2, 314) << b;
  }
  // Whole bands when asked for.
  s.cd.SetRedrawWhole(true);
  frame(120);
  // The rectangle is relative to its band: band 5 starts at row 200 of the target, yet its rows
  // read 0 to 40.
  EXPECT_EQ(s.cd.ComposedRect(5), (TBandRect{0, 0, 800, 40}));
}
