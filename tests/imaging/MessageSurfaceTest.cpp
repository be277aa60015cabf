// The message window's fast text paths (glyphs on untouched pixels drawn without reading
// them, a page clear that refills only what was drawn) against a window that reads every
// pixel and fills its whole surface, and the map of touched pixels behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ARGB8888Lib.h"
#include "imaging/MessageLib.h"
#include "imaging/TextSurfaceMap.h"
#include "tests/imaging/MessageFixture.h"
#include "tools/lib/PictureWriters.h"

namespace vek::testing {
namespace {

// The same numbers below n on every run.
struct TNumbers {
  uint32_t seed;
  int32_t operator()(int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
  }
};

// The first differing pixel, or "" when the surfaces match.
std::string Difference(const TARGB8888& a, const TARGB8888& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return "sizes differ";
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (int32_t x = 0; x < a.GetWidth(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08x against %08x", x, y, a.Pixel(x, y),
                      b.Pixel(x, y));
        return text;
      }
  return "";
}

class MessageSurfaceTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // Strokes with partial coverage after the box filter, ink to the cell's edges on some
    // rows, so that neighbouring glyphs, ruby and overlapping pitches meet.
    glyphs_.Rasterizer.On = [](int32_t x, int32_t y, int32_t side) {
      return (x * 3 + y * 5) % 7 < 3 || x == y || x + 1 == side - y;
    };
    // A sheet of four cells with alpha, so that picture glyphs blend.
    game_.WriteLoose(
        "sheet.bmp",
        tools::WriteBmp(tools::MakePicture(32, 8,
                                           [](int x, int y) {
                                             return static_cast<uint32_t>((x * 29 + y * 13) % 256)
                                                        << 24 |
                                                    static_cast<uint32_t>(x * 8) << 16 | 0x3060u;
                                           }),
                        32));
  }
};

TEST_F(MessageSurfaceTest, FastPathsDrawWhatTheReferenceDraws) {
  const std::string kana = Repeat(kA, 3) + kComma + kOpen + Repeat(kKanji, 2) + kI;
  const std::string pageOne = "[c,$ff20c0ff]" + kana + "[rb," + kKanji + kKanji2 + "," +
                              Repeat(kI, 3) + "]AB[c][x,2]" + kKanji2 + "[s,20,26]" + kana +
                              "[rs,10,10][rp,0,-10][rb," + kA + "," + kI + kI + "][x,1]" +
                              Repeat(kana, 4);
  const std::string pageTwo = "[pi,-6,2][c,$80ff8000]" + Repeat(kKanji + std::string("x"), 6) +
                              "[pi][x,0][f,3]" + Repeat(kana, 3) + "[n]" + kA;
  const std::string pageThree = "[s,40,40][c,$ff000080]" + Repeat(kKanji2, 12) + "[x,3]";

  struct TStep {
    const char* what;
    std::function<void(TMessageLib&)> act;
  };
  const std::vector<TStep> steps = {
      {"a first page, wrapping and scrolling",
       [&](TMessageLib& m) {
         m.SetAutoScroll(true);
         ASSERT_TRUE(m.LoadGlyphImage("sheet.bmp", 8, 8));
         Add(m, pageOne);
       }},
      {"a second page over the first",
       [&](TMessageLib& m) {
         m.ClearPage();
         Add(m, pageTwo);
       }},
      {"text added to the page", [&](TMessageLib& m) { Add(m, pageThree); }},
      {"a picture glyph alone",
       [&](TMessageLib& m) {
         m.ClearPage();
         Add(m, "[s,30,30][x,3]");
       }},
      {"text away from where the picture was",
       [&](TMessageLib& m) {
         m.ClearPage();
         Add(m, "[p,0,60]" + kana);
       }},
      {"a new back colour",
       [&](TMessageLib& m) {
         m.SetBackColor(0x102030);
         m.ClearPage();
         Add(m, pageOne);
       }},
      {"the back colour again",
       [&](TMessageLib& m) {
         m.ClearPage();
         Add(m, pageThree + pageTwo);
       }},
      {"a smaller text area",
       [&](TMessageLib& m) {
         m.SetTextArea(0, 0, 150, 90);
         Add(m, pageTwo + pageOne);
       }},
      {"an odd width, whose scrolls keep the last column",
       [&](TMessageLib& m) {
         m.SetTextArea(0, 0, 151, 91);
         Add(m, pageOne + pageTwo + pageOne);
       }},
      {"vertical writing",
       [&](TMessageLib& m) {
         m.SetVertical(true);
         Add(m, pageOne + pageThree);
       }},
      {"horizontal again on a wider area",
       [&](TMessageLib& m) {
         m.SetVertical(false);
         m.SetTextArea(0, 0, 230, 130);
         Add(m, pageThree + pageOne);
         m.ClearPage();
         Add(m, pageOne);
       }},
  };

  auto fast = Window(200, 120);
  auto plain = Window(200, 120);
  plain->SetSurfaceTracking(false);
  for (const TStep& step : steps) {
    step.act(*fast);
    step.act(*plain);
    ASSERT_EQ(Difference(fast->Surface(), plain->Surface()), "") << step.what;
  }
}

TEST_F(MessageSurfaceTest, PagesOverPagesShowWhatAFullClearShows) {
  const std::string kana = Repeat(kA, 3) + kComma + kOpen + Repeat(kKanji, 2) + kI;
  const std::string longPage = "[c,$ff20c0ff]" + Repeat(kana, 5) + "[rb," + kKanji + "," +
                               Repeat(kI, 3) + "]" + Repeat(kKanji2 + std::string("Ax"), 8);
  // Read: nothing, the surface, or the window drawn through the compositor.
  enum TRead { kNone, kSurface, kFrame };
  struct TStep {
    const char* what;
    TRead read;
    std::function<void(TMessageLib&)> act;
  };
  const auto page = [](const std::string& text) {
    return [text](TMessageLib& m) {
      m.ClearPage();
      m.AddText(text);
      m.Flush();
    };
  };
  const std::vector<TStep> steps = {
      {"a long page", kNone,
       [&](TMessageLib& m) {
         m.SetAutoScroll(true);
         ASSERT_TRUE(m.LoadGlyphImage("sheet.bmp", 8, 8));
         m.AddText(longPage);
         m.Flush();
       }},
      {"a short page over it", kSurface, page(kA)},
      {"a long page, then a shorter one unread", kNone, page(longPage)},
      {"a middling page", kSurface, page(Repeat(kana, 2))},
      {"two clears, then a word", kNone,
       [&](TMessageLib& m) {
         page(Repeat(kana, 3))(m);
         m.ClearPage();
         page(kKanji2)(m);
       }},
      {"glyphs apart and over each other", kSurface,
       page("[pi,9,0]" + Repeat(kA, 4) + "[p,2,1]" + kKanji + "[p,0,40]" + kI)},
      {"a page that scrolls right after the clear", kNone, page(Repeat(kana, 12))},
      {"read after the scroll", kSurface, page(Repeat(kKanji + std::string("[n]"), 9))},
      {"picture glyphs over the old page", kSurface,
       page(std::string("[s,30,30][x,3][x,1]") + kA + "[x,0][p,0,0][x,2]")},
      {"a page drawn on screen", kFrame, page(longPage)},
      {"a page fading in", kNone,
       [&](TMessageLib& m) {
         m.SetFadeTime(1000);
         page(kana + kana)(m);
         m.Update(-1, 300);
       }},
      {"the fade drawn", kFrame, [](TMessageLib& m) { m.Update(-1, 200); }},
      {"a cleared page", kSurface, [](TMessageLib& m) { m.ClearPage(); }},
  };

  auto fast = Window(200, 120);
  auto plain = Window(200, 120);
  plain->SetSurfaceTracking(false);
  fast->Show();
  plain->Show();
  // The screen's pixels with the window drawn alone.
  const auto frame = [&](TMessageLib& m) {
    cd_.ClearQueue();
    m.Draw(-1, 0, 0);
    cd_.MarkAllDirty();
    cd_.Render(0xFF000000u, false);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < target_.GetHeight(); ++y)
      for (int32_t x = 0; x < target_.GetWidth(); ++x) pixels.push_back(target_.Pixel(x, y));
    return pixels;
  };
  for (const TStep& step : steps) {
    step.act(*fast);
    step.act(*plain);
    if (step.read == kFrame) {
      const std::vector<uint32_t> fastFrame = frame(*fast);
      ASSERT_TRUE(fastFrame == frame(*plain)) << step.what;
      // The text showed.
      EXPECT_NE(std::count(fastFrame.begin(), fastFrame.end(), 0xFF000000u),
                static_cast<ptrdiff_t>(fastFrame.size()))
          << step.what;
    }
    if (step.read != kNone) {
      ASSERT_EQ(Difference(fast->Surface(), plain->Surface()), "") << step.what;
    }
  }
}

TEST(TextSurfaceMap, AnswersWhetherABoxWasUntouched) {
  TARGB8888 surface;
  ASSERT_TRUE(surface.SetSize(100, 50));
  TTextSurfaceMap map;
  map.Reset(100, 50);
  EXPECT_FALSE(map.Touch(10, 10, 20, 20));  // unknown pixels are never plain
  map.Refill(surface, 0x444444);
  EXPECT_EQ(map.Background(), 0x444444u);

  struct Case {
    int32_t x1, y1, x2, y2;
    bool plain;
  };
  const Case cases[] = {
      {10, 10, 20, 20, true},                             // untouched
      {20, 10, 30, 20, true},                             // right beside it
      {0, 15, 11, 16, false},                             // over the first box's left column
      {40, 0, 50, 9, true},                               // above, rows apart
      {45, 8, 46, 12, false},                             // over the box above
      {90, 40, 101, 45, false},                           // hangs out of the surface
      {-1, 30, 5, 35, false},   {60, 30, 60, 35, false},  // empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(map.Touch(c.x1, c.y1, c.x2, c.y2), c.plain)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  // The box hanging out was touched where it lies inside.
  EXPECT_FALSE(map.Touch(95, 42, 96, 43));
}

// Boxes of every height from one row to several steps of rows, at the surface's bottom
// edge and beyond it, against a plain record of every touched pixel: the answer is
// whether the box lies inside and no pixel of it was touched before, and a refill then
// puts back exactly the touched pixels' rows' spans.
TEST(TextSurfaceMap, AnswersAsAPixelRecordDoes) {
  constexpr int32_t kW = 60, kH = 37;
  TARGB8888 surface;
  ASSERT_TRUE(surface.SetSize(kW, kH));
  TTextSurfaceMap map;
  map.Reset(kW, kH);
  map.Refill(surface, 0);
  // Per row the span of touched columns, as the map keeps it.
  std::vector<std::pair<int32_t, int32_t>> spans(kH, {kW, 0});
  TNumbers next{12345u};
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t x1 = next(kW + 4) - 2, w = 1 + next(8);
    const int32_t y1 = next(kH + 6) - 3, h = 1 + next(i % 3 == 0 ? 30 : 12);
    const int32_t x2 = x1 + w, y2 = y1 + h;
    bool plain = x1 >= 0 && y1 >= 0 && x2 <= kW && y2 <= kH;
    // A box wholly outside touches nothing.
    const int32_t rowsTo = std::max(x1, 0) < std::min(x2, kW) ? std::min(y2, kH) : 0;
    if (rowsTo <= std::max(y1, 0)) plain = false;
    for (int32_t y = std::max(y1, 0); y < rowsTo; ++y) {
      auto& [from, to] = spans[static_cast<size_t>(y)];
      if (from < std::min(x2, kW) && std::max(x1, 0) < to) plain = false;
      from = std::min(from, std::max(x1, 0));
      to = std::max(to, std::min(x2, kW));
    }
    ASSERT_EQ(map.Touch(x1, y1, x2, y2), plain)
        << i << ": " << x1 << "," << y1 << " " << w << "x" << h;
    if (i % 50 == 49) {
      // Paint the recorded spans, refill, and every pixel is the background again.
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = spans[static_cast<size_t>(y)].first;
             x < spans[static_cast<size_t>(y)].second; ++x)
          surface.SetPixel(x, y, 0xFFFFFFFF);
      map.Refill(surface, 0);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(surface.Pixel(x, y), 0u) << x << "," << y;
      spans.assign(kH, {kW, 0});
    }
  }
}

// A map whose page clears are deferred, beside one that fills at once, through random
// boxes: boxes written whole where the map says plain, boxes read and changed where it
// does not (and by callers that only read), clears in the same or another colour. Both
// give the same answers, a plain answer is true of the pixels, and once settled both
// surfaces hold the same pixels.
TEST(TextSurfaceMap, ADeferredClearEndsAsAClearAtOnce) {
  constexpr int32_t kW = 70, kH = 90;
  TARGB8888 later, now;
  ASSERT_TRUE(later.SetSize(kW, kH));
  ASSERT_TRUE(now.SetSize(kW, kH));
  TTextSurfaceMap deferred, atOnce;
  deferred.Reset(kW, kH);
  atOnce.Reset(kW, kH);
  TNumbers next{777u};
  uint32_t back = 0x102030, ink = 1;
  const auto clear = [&] {
    if (next(4) == 0) back = 0x102030 + static_cast<uint32_t>(next(3));
    deferred.Refill(later, back, true);
    atOnce.Refill(now, back);
  };
  clear();
  for (int32_t i = 0; i < 3000; ++i) {
    if (next(60) == 0) clear();
    if (next(200) == 0) deferred.Settle();
    // Boxes mostly along lines, as text runs, some anywhere and some hanging out.
    // Most as tall as a line; some short, some taller than any glyph's.
    const int32_t tall = next(10);
    const int32_t line = next(8) * 10, h = tall == 0 ? 60 + next(30) : tall < 3 ? 1 + next(20) : 10;
    const int32_t x1 = next(kW + 6) - 3, w = 1 + next(12), y1 = next(8) == 0 ? next(kH) - 2 : line;
    const int32_t x2 = x1 + w, y2 = y1 + h;
    const bool whole = next(5) != 0;
    const bool plainLater =
        whole ? deferred.TouchWhole(x1, y1, x2, y2) : deferred.Touch(x1, y1, x2, y2);
    const bool plainNow = whole ? atOnce.TouchWhole(x1, y1, x2, y2) : atOnce.Touch(x1, y1, x2, y2);
    ASSERT_EQ(plainLater, plainNow) << i;
    ++ink;
    for (int32_t y = std::max(y1, 0); y < std::min(y2, kH); ++y)
      for (int32_t x = std::max(x1, 0); x < std::min(x2, kW); ++x) {
        if (plainNow) {
          ASSERT_EQ(now.Pixel(x, y), back) << i;
        }
        if (plainLater && whole) {
          later.SetPixel(x, y, ink);  // written whole, owed pixels and all
          now.SetPixel(x, y, ink);
        } else {
          ASSERT_EQ(later.Pixel(x, y), now.Pixel(x, y)) << i << " reads " << x << "," << y;
          later.SetPixel(x, y, later.Pixel(x, y) + ink);
          now.SetPixel(x, y, now.Pixel(x, y) + ink);
        }
      }
  }
  deferred.Settle();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(later.Pixel(x, y), now.Pixel(x, y)) << x << "," << y;
}

// A surface resized while a clear is still owed holds unknown pixels: nothing is paid
// into it, no box counts as plain, and the next clear fills it whole.
TEST(TextSurfaceMap, ASurfaceResizedWhileAClearIsOwedIsUnknown) {
  TARGB8888 surface;
  ASSERT_TRUE(surface.SetSize(40, 30));
  TTextSurfaceMap map;
  map.Reset(40, 30);
  map.Refill(surface, 0x123456, true);
  ASSERT_TRUE(surface.SetSize(10, 8));
  EXPECT_FALSE(map.TouchWhole(0, 0, 5, 5));
  EXPECT_FALSE(map.Touch(0, 0, 5, 5));
  map.Settle();
  map.Refill(surface, 0x123456, true);
  map.Settle();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(surface.Pixel(x, y), 0x123456u) << x << "," << y;
}

TEST(TextSurfaceMap, RefillPutsBackTheBackgroundWhereTextWent) {
  TARGB8888 surface;
  ASSERT_TRUE(surface.SetSize(64, 32));
  TTextSurfaceMap map;
  map.Reset(64, 32);
  map.Refill(surface, 0x123456);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(surface.Pixel(x, y), 0x123456u);
  // Only what was reported is refilled: a pixel changed behind the map's back stays.
  ASSERT_TRUE(map.Touch(5, 5, 9, 7));
  for (int32_t y = 5; y < 7; ++y)
    for (int32_t x = 5; x < 9; ++x) surface.SetPixel(x, y, 0xFFFFFFFF);
  surface.SetPixel(60, 30, 0xFFFFFFFF);
  map.Refill(surface, 0x123456);
  EXPECT_EQ(surface.Pixel(6, 6), 0x123456u);
  EXPECT_EQ(surface.Pixel(60, 30), 0xFFFFFFFFu);
  // Another colour fills everything.
  map.Refill(surface, 0x654321);
  EXPECT_EQ(surface.Pixel(60, 30), 0x654321u);
  EXPECT_EQ(surface.Pixel(0, 0), 0x654321u);
}

TEST(TextSurfaceMap, ScrollsFollowRowsAndForgetEverythingElse) {
  TARGB8888 surface;
  ASSERT_TRUE(surface.SetSize(40, 40));
  TTextSurfaceMap map;
  map.Reset(40, 40);
  map.Refill(surface, 0);
  ASSERT_TRUE(map.Touch(0, 20, 10, 30));
  // Up by 15 rows: the text now lies on rows 5..14, and may still lie where it was.
  map.Shifted(0, -15, 0);
  EXPECT_FALSE(map.Touch(2, 10, 4, 11));
  EXPECT_FALSE(map.Touch(2, 25, 4, 26));
  EXPECT_TRUE(map.Touch(2, 0, 4, 5));
  EXPECT_TRUE(map.Touch(12, 10, 20, 11));
  // Sideways, or filled with another colour: nothing is plain until the next fill.
  for (auto [dx, fill] : {std::pair{3, 0u}, std::pair{0, 0x111111u}}) {
    map.Refill(surface, 0);
    map.Shifted(dx, -1, fill);
    EXPECT_FALSE(map.Touch(30, 35, 31, 36)) << dx;
  }
}

// Text painted in random boxes, then scrolls up and down by random rows, through the
// picture's own shift: wherever the map answers that a box is untouched, every pixel of
// it holds the background. Odd widths, pictures taller than the rows a shift reaches and
// interlace fields included.
TEST(TextSurfaceMap, AfterScrollsAnUntouchedBoxHoldsTheBackground) {
  constexpr uint32_t kBack = 0x00203040u;
  TNumbers next{777u};
  const std::pair<int32_t, int32_t> sizes[] = {{40, 30}, {41, 30}, {6, 1100}};
  for (const auto& [w, h] : sizes)
    for (int32_t field = -1; field <= 1; ++field) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " field " << field);
      TARGB8888 surface;
      ASSERT_TRUE(surface.SetSize(w, h));
      TTextSurfaceMap map;
      map.Reset(w, h);
      map.Refill(surface, kBack);
      int32_t plainBoxes = 0;
      for (int32_t i = 0; i < 300; ++i) {
        if (i % 50 == 49) {
          map.Refill(surface, kBack);
          continue;
        }
        if (i % 4 == 3) {
          const int32_t dy = next(2 * h + 1) - h;
          TInterlaceScope scope(field >= 0, std::max(field, 0));
          surface.ShiftImage(kBack, 0, dy);
          map.Shifted(0, dy, kBack);
          continue;
        }
        const int32_t x1 = next(w), y1 = next(h);
        const int32_t x2 = std::min(w, x1 + 1 + next(8)),
                      y2 = std::min(h, y1 + 1 + next(h > 100 ? 400 : 12));
        if (map.Touch(x1, y1, x2, y2)) {
          ++plainBoxes;
          for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = x1; x < x2; ++x)
              ASSERT_EQ(surface.Pixel(x, y), kBack) << i << ": " << x << "," << y;
        }
        for (int32_t y = y1; y < y2; ++y)
          for (int32_t x = x1; x < x2; ++x) surface.SetPixel(x, y, 0xFF000000u | next(1 << 24));
      }
      EXPECT_GT(plainBoxes, 10);  // the scrolls leave room that counts as untouched
    }
}

}  // namespace
}  // namespace vek::testing
