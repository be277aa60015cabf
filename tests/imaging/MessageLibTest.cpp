/*
 * Checks how message windows read text with bracketed codes, type it over time, print it, speak it
 * and save it. Cases build a window, feed it text, advance it with Flush, Update or Click, and
 * then compare the live TextState, pixels of the surface or render target, recorded sound calls or
 * saved bytes. GetState ties them together: 1 while text is left to type, 2 while a full page
 * waits for a click, 0 once the text has been read. Windows of one test share the fixture's
 * compositor, log, sound recorder and settings, so calls, queue and settings are cleared or set
 * before the step being measured.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ButtonLib.h"
#include "imaging/MessageLib.h"
#include "imaging/VekLogData.h"
#include "tests/imaging/MessageFixture.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::testing;

namespace {

// ---- codes ----

TEST_F(MessageTest, CodesSetTheTextState) {
  // The wanted value is 64 bits wide so that unsigned colours and signed coordinates fit one
  // table: colour 0xFFFFFFFF stays 4294967295 and does not turn into -1.
  struct Case {
    const char* text;
    std::function<int64_t(const TMessageLibState&)> field;
    int64_t want;
  };
  const auto color = [](const TMessageLibState& s) { return int64_t{s.Color}; };
  const auto font = [](const TMessageLibState& s) { return int64_t{s.FontSlot}; };
  const auto width = [](const TMessageLibState& s) { return int64_t{s.Width}; };
  const auto height = [](const TMessageLibState& s) { return int64_t{s.Height}; };
  const auto pitchX = [](const TMessageLibState& s) { return int64_t{s.PitchX}; };
  const auto penX = [](const TMessageLibState& s) { return int64_t{s.PenX}; };
  const auto penY = [](const TMessageLibState& s) { return int64_t{s.PenY}; };
  // A new window starts with 32 by 32 characters, white, at pen 0,0. Percent codes scale from
  // that: [sp,50,200] gives 32 * 50 / 100 = 16 and 32 * 200 / 100 = 64, and [ip,50] moves 16. Pen
  // positions are held inside the 200 by 100 area, so [p,1000,-5] ends at 200,0.
  const Case cases[] = {
      // Previous-value codes go back to the value before the last change.
      {"[c,$ff00ff00][c,$ffff0000][c]", color, 0xFF00FF00},
      {"[c,-1]", color, 0xFFFFFFFF},
      {"[c,x]", color, 0xFFFFFFFF},
      {"[c,$1ffff0000]", color, 0xFFFF0000},
      {"[f,3][f,5][f]", font, 3},
      {"[f,9]", font, 0},
      {"[s,20,24][s,40,44][s]", width, 20},
      {"[s,20,24][s,40,44][s,1]", height, 24},
      {"[s,50]", width, 32},
      {"[s,100000,5]", width, TMessageLib::kMaxCharSide},
      {"[s,-5,5]", width, 0},
      {"[sp,50,200]", width, 16},
      {"[sp,50,200]", height, 64},
      {"[pi,3,4][pi,5,6][pi]", pitchX, 3},
      {"[pi,,]", pitchX, 32},
      {"[pi,1,12]", penY, 12},
      {"[pi,10,10][pip,50,50]", pitchX, 5},
      {"[p,30,40]", penX, 30},
      {"[p,1000,-5]", penX, 200},
      {"[p,1000,-5]", penY, 0},
      {"[p,30]", penX, 0},
      {"[pp,50,50]", penY, 50},
      {"[i,10]", penX, 10},
      {"[i,-10]", penX, 0},
      {"[ip,50]", penX, 16},
      {"[n]", penY, 32},
      {"[n,7]", penY, 7},
      {"[np,50]", penY, 16},
      {"[p,40,0][nn]", penX, 0},
      {"[p,40,0][pi,0,4][nnp,100]", penY, 40},
      {"[lim,64]", penX, 0},
      // Items split by the list rules: a comma inside quotes or brackets is no separator.
      {"[s,\"2,0\",24]", height, 24},
      {"[s,(2,0),24]", height, 24},
      {"[S,20,24]", width, 20},
      // A code of another name is ignored; an unclosed one runs to the end.
      {"[zz,1][c,$ff0000ff", color, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs its own window, because the previous-value codes and the pen would otherwise
    // carry over from the case before.
    auto m = Window(200, 100);
    Add(*m, c.text);
    EXPECT_EQ(c.field(m->TextState()), c.want);
    // State 0 means the reader reached the end of the text, also when the last code is unclosed or
    // unknown.
    EXPECT_EQ(m->GetState(), 0);
  }
}

TEST_F(MessageTest, RubyAndSpeedCodes) {
  auto m = Window(200, 100);
  Add(*m, "[rs,20,22][rc,$ff00ff00][rf,3][rpi,1,2][rp,4,5][spd,30]");
  // This is a reference to the window's live state, so the checks after the later Add calls see
  // the new values through it.
  const TMessageLibState& s = m->TextState();
  EXPECT_EQ(s.RubyWidth, 20);
  EXPECT_EQ(s.RubyHeight, 22);
  EXPECT_EQ(s.RubyColor, 0xFF00FF00u);
  EXPECT_EQ(s.RubyFont, 3);
  EXPECT_EQ(s.RubyPitchX, 1);
  EXPECT_EQ(s.RubyPitchY, 2);
  EXPECT_EQ(s.RubyOffsetX, 4);
  EXPECT_EQ(s.RubyOffsetY, 5);
  EXPECT_EQ(m->GetSpeed(), 30);
  // Fewer arguments take the code's own defaults, not the reset values.
  Add(*m, "[rs][rc][rf][rpi][rp][spd]");
  EXPECT_EQ(s.RubyWidth, 12);
  EXPECT_EQ(s.RubyColor, 0xFFFFFFFFu);
  EXPECT_EQ(s.RubyFont, 7);
  EXPECT_EQ(s.RubyPitchX, 0);
  EXPECT_EQ(s.RubyOffsetY, -12);
  EXPECT_EQ(s.Speed, -1);
  // A stored speed of -1 means the window has none of its own; GetSpeed then answers 50 and does
  // not hand the -1 on.
  EXPECT_EQ(m->GetSpeed(), 50);
  // A ruby font outside the slots is ignored like a font.
  Add(*m, "[rf,2][rf,8][rf,-1]");
  EXPECT_EQ(s.RubyFont, 2);
}

TEST_F(MessageTest, LockedCodesAreSkippedAndTheTextPrints) {
  auto m = Window(200, 100);
  m->SetLockMask(kLockColor | kLockPos);
  Add(*m, std::string("[c,$ffff0000][p,50,50]") + kA);
  EXPECT_EQ(m->TextState().Color, 0xFFFFFFFFu);
  // The locked [p,50,50] leaves the pen at 0, so one character ends at 32; had the code been read,
  // the pen would stand at 82.
  EXPECT_EQ(m->TextState().PenX, 32);
  EXPECT_TRUE(Inked(*m, 5, 5));
}

TEST_F(MessageTest, PageStartCodesBeginEveryPage) {
  auto m = Window(200, 100);
  Add(*m, "[c,$ffff0000][s,20,24]");
  m->ClearPage();
  // The settings are written out as explicit numbers, not as codes without arguments. That matters
  // because the two differ: a new window has ruby offset 0,-8, while a bare [rp] would set -12.
  EXPECT_EQ(m->PageText(),
            "[p,0,0][f,0][c,$ffff0000][pi,0,0][s,20,24][rf,7][rc,$ffffffff][rpi,0,0][rs,12,12]"
            "[rp,0,-8]");
  EXPECT_EQ(m->LogText(), m->PageText());
  EXPECT_FALSE(m->HasText());
  // The lock mask does not keep the page start from applying.
  m->SetLockMask(-1);
  m->ClearPage();
  EXPECT_EQ(m->TextState().Color, 0xFFFF0000u);
}

// A page start puts the window's settings on the page as codes; what it leaves must be
// what reading those codes leaves, from any state and under any lock mask.
TEST_F(MessageTest, APageStartLeavesWhatReadingItsCodesLeaves) {
  struct Case {
    const char* name;
    int32_t w, h, speed;
    bool vertical;
    int32_t indent, lockMask;
    std::string text;
  };
  const Case cases[] = {
      {"new", 200, 100, 0, false, 0, 0, ""},
      {"set", 200, 100, 0, false, 0, 0,
       "[c,$80000000][s,20,24][f,3][rc,$0][rs,2000,-1][rp,-7,9][rpi,3,-4][rf,5]"},
      {"extremes", 200, 100, 0, false, 0, 0,
       "[pi,-2147483648,2147483647][s,1024,0][c,$ffffffff][c,$7fffffff][rp,-2147483648,0]"},
      {"pitch past the area", 200, 100, 0, false, 0, 0, "[pi,4,150]"},
      {"indented", 200, 100, 0, false, 37, 0, "[s,10,12]"},
      {"indented back", 200, 100, 0, false, -50, 0, ""},
      {"vertical", 100, 200, 0, true, 10, 0, "[s,40,64][pi,5,20]"},
      {"vertical, wide columns", 100, 200, 0, true, 0, 0, "[s,30,90][pi,0,500]"},
      {"no area", 0, 0, 0, false, 0, 0, "[s,16,16]"},
      {"locked", 200, 100, 0, false, 0, -1, "[s,20,22][c,$ff00ff00]"},
      {"waiting", 200, 100, 10, false, 0, 0, "a[c,$ff112233][w,500]"},
  };
  // Builds the same window each time it is called, so that two copies can take different routes
  // from one state. The waiting case must not be flushed, since a flush runs through waits; it is
  // updated in 50 ms steps until the wait code has been read, at most ten times.
  const auto make = [&](const Case& c) {
    auto m = Window(c.w, c.h, c.speed);
    m->SetVertical(c.vertical);
    m->SetIndent(c.indent);
    m->AddText(c.text);
    if (c.speed > 0)
      for (int i = 0; i < 10 && m->TextState().WaitLeft == 0; ++i) m->Update(-1, 50);
    else
      m->Flush();
    return m;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One window starts a page itself; its twin gets the same codes as ordinary text after its old
    // text. Both must end with equal fields.
    auto started = make(c);
    auto read = make(c);
    if (c.speed > 0) {
      // Without a wait still running here, the case would not show that a page start ends one.
      ASSERT_GT(started->TextState().WaitLeft, 0);
    }
    // Only the window that starts the page is locked. The twin reads the codes unlocked, so equal
    // fields also prove that the mask had no say in the page start.
    started->SetLockMask(c.lockMask);
    started->ClearPage();
    read->AddText(started->PageText());
    read->Flush();
    const TMessageLibState& a = started->TextState();
    const TMessageLibState& b = read->TextState();
    // ReadPos is left out because the twin still has its old text before the codes, so its
    // position is further on. The position is checked on its own below.
    const auto fields = [](const TMessageLibState& s) {
      return std::vector<int64_t>{
          s.PenX,       s.PenY,          s.FontSlot,    s.PrevFontSlot, s.Color,
          s.PrevColor,  s.PitchX,        s.PitchY,      s.PrevPitchX,   s.PrevPitchY,
          s.Width,      s.Height,        s.PrevWidth,   s.PrevHeight,   s.RubyFont,
          s.RubyColor,  s.PrevRubyColor, s.RubyPitchX,  s.RubyPitchY,   s.RubyWidth,
          s.RubyHeight, s.RubyOffsetX,   s.RubyOffsetY, s.WaitLeft,     s.State};
    };
    EXPECT_EQ(fields(a), fields(b));
    // The page start has already applied its codes, so reading goes on behind them and does not
    // run them a second time.
    EXPECT_EQ(a.ReadPos, static_cast<int32_t>(started->PageText().size()));
    EXPECT_EQ(started->LogText(), started->PageText());
  }
}

// ---- line breaks ----

TEST_F(MessageTest, ExactlyFittingLineBreaksOneCharacterEarly) {
  auto m = Window(320, 200);
  Add(*m, Repeat(kA, 9));
  EXPECT_EQ(m->TextState().PenX, 288);
  EXPECT_EQ(m->TextState().PenY, 0);
  // The tenth character would end at 288 + 32 = 320, exactly the area's width, and that already
  // breaks: it is printed at 0,32 and the pen moves on to 32.
  Add(*m, kA);
  EXPECT_EQ(m->TextState().PenX, 32);
  EXPECT_EQ(m->TextState().PenY, 32);
  EXPECT_TRUE(Inked(*m, 0, 32));
}

TEST_F(MessageTest, LineEndCharactersHangOnce) {
  struct Case {
    std::string text;
    int32_t penX, penY;
  };
  // Nine characters bring the pen to 288, so one more full-width character, or two spaces of 16
  // pixels, ends exactly at 320. Which characters may stay there and which go to the next line is
  // the whole difference between the cases.
  const Case cases[] = {
      {Repeat(kA, 9) + kComma, 320, 0},           // lets one past the end
      {Repeat(kA, 9) + kComma + kComma, 32, 32},  // a second breaks
      {Repeat(kA, 9) + "\x81\x40", 320, 0},       // full-width space runs on
      {Repeat(kA, 9) + "  ", 320, 0},             // spaces always run on
      {Repeat(kA, 9) + kOpen, 32, 32},            // an opening bracket moves down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    auto m = Window(320, 200);
    Add(*m, c.text);
    EXPECT_EQ(m->TextState().PenX, c.penX);
    EXPECT_EQ(m->TextState().PenY, c.penY);
  }
}

TEST_F(MessageTest, PlacingThePenByPercentKeepsTheLinesHang) {
  // 、 hangs past the end of a 320-pixel line; pp puts the pen back on it, and the
  // second 、 on the same line must break, where p would start the hanging afresh.
  struct Case {
    const char* code;
    int32_t penX, penY;
  };
  // Both codes put the pen at x 288, as 90 percent of 320 is 288. The results differ only because
  // [p] forgets that a character already hung on this line and [pp] does not.
  const Case cases[] = {{"[pp,90,0]", 32, 32}, {"[p,288,0]", 320, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto m = Window(320, 200);
    Add(*m, Repeat(kA, 9) + kComma + c.code + kComma);
    EXPECT_EQ(m->TextState().PenX, c.penX);
    EXPECT_EQ(m->TextState().PenY, c.penY);
  }
}

TEST_F(MessageTest, OpeningBracketHangsIntoTheIndent) {
  auto m = Window(320, 200);
  m->SetIndent(32);
  // The page is started after the indent is set, so its first line begins at 32 and the bracket
  // has 32 pixels on its left to hang into.
  m->ClearPage();
  Add(*m, std::string(kOpen) + kA + "[n]" + kA);
  EXPECT_TRUE(Inked(*m, 0, 0));  // the bracket at 0, one indent left of the line start
  EXPECT_TRUE(Inked(*m, 40, 0));
  EXPECT_FALSE(Inked(*m, 0, 32));  // a plain character starts at the indent
  EXPECT_TRUE(Inked(*m, 32, 32));
  // The new line starts at the indent as well: 32 + 32 = 64.
  EXPECT_EQ(m->TextState().PenX, 64);
}

TEST_F(MessageTest, WidthLimitDropsCharacters) {
  auto m = Window(400, 200);
  Add(*m, "[lim,200]" + Repeat(kA, 20));
  EXPECT_EQ(m->TextState().PenX, 160);
  EXPECT_EQ(m->TextState().PenY, 0);
  EXPECT_EQ(m->GetState(), 0);
  // A limit of 0 lifts the limit again, and the next character moves the pen from 160 to 192.
  Add(*m, "[lim,0]" + std::string(kA));
  EXPECT_EQ(m->TextState().PenX, 192);
}

TEST_F(MessageTest, CharacterWiderThanTheAreaPrintsInsteadOfBreakingForEver) {
  auto m = Window(20, 200, 10);
  m->AddText(std::string(kA) + kI);
  // The 32-pixel characters never fit in 20 pixels, so a rule that breaks whenever a character
  // does not fit would make no progress. Ten updates of 100 ms are ample for two characters at
  // speed 10 and put a bound on the loop.
  for (int i = 0; i < 10 && m->GetState() != 0; ++i) m->Update(-1, 100);
  EXPECT_EQ(m->GetState(), 0);
  EXPECT_EQ(m->TextState().PenY, 32);  // one line each, the first where the page starts
}

TEST_F(MessageTest, DamagedTextEndsCleanly) {
  // The cases cover unclosed codes, stray brackets, a two-byte character cut after its first byte,
  // codes without arguments and nested ruby. What they print is left open; they only have to be
  // read to the end.
  const std::string texts[] = {"[c,$ff", "[[[[", std::string("A") + "\x82", "]]][n", "[rb,a",
                               "[x]",    "[pc]", "[rb,[rb,[rb,a,b],c],d]"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto m = Window(200, 100);
    Add(*m, text);
    EXPECT_EQ(m->GetState(), 0);
  }
}

// ---- ruby, alignment, glyphs ----

TEST_F(MessageTest, RubyIsCentredOverItsBase) {
  auto m = Window(320, 200);
  // The pen goes down to y 20 first to make room for the ruby, which sits 8 pixels above its base,
  // at y 12.
  Add(*m, std::string("[p,0,20][rc,$ffff0000][rb,") + kKanji + kKanji2 + "," + Repeat(kA, 3) + "]");
  // B = 4 * 32 / 2 = 64, R = (6 - 1) * 12 / 2 = 30: the ruby starts at (64 - 30) / 2.
  EXPECT_FALSE(Inked(*m, 16, 14, 0xFFFF0000u));
  EXPECT_TRUE(Inked(*m, 17, 12, 0xFFFF0000u));
  // Three ruby characters of 12 pixels cover 36 pixels from x 17, so 17 + 35 is the last inked
  // column and 17 + 36 the first empty one.
  EXPECT_TRUE(Inked(*m, 17 + 35, 12, 0xFFFF0000u));
  EXPECT_FALSE(Inked(*m, 17 + 36, 12, 0xFFFF0000u));
  EXPECT_TRUE(Inked(*m, 1, 21));
  EXPECT_EQ(m->TextState().PenX, 64);
}

TEST_F(MessageTest, RubyMovesWithItsBaseToTheNextLine) {
  auto m = Window(320, 200);
  // Eight characters end at 256 and the 64-pixel base would end at exactly 320. The first kanji
  // alone would still fit, but a base is not split, so both move down and the pen ends at 64,32.
  Add(*m, Repeat(kA, 8) + "[rb," + kKanji + kKanji2 + ",ab]");
  EXPECT_EQ(m->TextState().PenX, 64);
  EXPECT_EQ(m->TextState().PenY, 32);
}

TEST_F(MessageTest, RubyAfterAWrappedRubyWhoseBaseWasDroppedStillWraps) {
  // In a 40-pixel line the first ruby wraps to the second line and prints; the limit
  // then drops its base, a hanging 「 that still counts on the line. The second ruby
  // does not fit after it and goes to the third line instead of over the first.
  auto m = Window(40, 200);
  Add(*m, std::string("[lim,70][rc,$ffff0000]") + kA + "[rb," + kOpen + ",ab][rb," + kI + ",cd]");
  EXPECT_TRUE(Inked(*m, 14, 25, 0xFFFF0000u));  // the first ruby over the second line
  EXPECT_TRUE(Inked(*m, 14, 57, 0xFFFF0000u));  // the second over the third
  EXPECT_EQ(m->TextState().PenY, 64);
}

TEST_F(MessageTest, AlignmentCodes) {
  struct Case {
    const char* code;
    int32_t penX;
  };
  // Two characters are 64 pixels wide. Centred they start at (320 - 64) / 2 = 128. Right-aligned
  // they start at 224 and end at 288, as 32 pixels stay free at the right edge. The pen is left
  // behind the text in both cases.
  const Case cases[] = {{"pc", 128 + 64}, {"pr", 320 - 64 - 32 + 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto m = Window(320, 200);
    Add(*m, std::string("[") + c.code + "," + kA + kI + "]");
    EXPECT_EQ(m->TextState().PenX, c.penX);
  }
}

TEST_F(MessageTest, PictureGlyphsComeFromTheSheet) {
  // Four 8 by 8 cells across, two down, each its own colour.
  const auto cellColor = [](int x, int y) {
    // The blue value carries the cell's index, counted along the rows: the cell at 8,8 is 1 + 4 *
    // 1 = 5 and gets 5 * 0x20 = 0xA0, the colour expected for [x,5] below.
    return 0xFF000000u | static_cast<uint32_t>((x / 8 + 4 * (y / 8)) * 0x20);
  };
  game_.WriteLoose("glyphs.bmp", tools::WriteBmp(tools::MakePicture(32, 16, cellColor), 24));
  auto m = Window(320, 200);
  // A failed load only answers false; the window can load another sheet right after it.
  EXPECT_FALSE(m->LoadGlyphImage("missing.bmp", 8, 8));
  ASSERT_TRUE(m->LoadGlyphImage("glyphs.bmp", 8, 8));
  Add(*m, "[x,5][x,-1][x,99]");
  EXPECT_TRUE(Near(m->Surface().Pixel(10, 10), 0xFF0000A0u));
  // The same colour at 10,10 and at 30,30 shows that the 8 by 8 cell is stretched to the 32 by 32
  // character size.
  EXPECT_TRUE(Near(m->Surface().Pixel(30, 30), 0xFF0000A0u));
  EXPECT_EQ(m->TextState().PenX, 32);  // indexes outside the sheet are ignored
  m->ClearGlyphImage();
  Add(*m, "[x,1]");
  EXPECT_EQ(m->TextState().PenX, 64);  // no sheet: a blank cell
  EXPECT_TRUE(m->TextState().GlyphFile.empty());
}

// ---- vertical writing ----

TEST_F(MessageTest, VerticalWritingRunsDownAndStartsColumnsToTheLeft) {
  auto m = Window(100, 320);
  m->SetVertical(true);
  EXPECT_EQ(m->TextState().PenX, 68);  // area width - H - py
  Add(*m, kA);
  // In vertical writing a character advances the pen's y by its height and leaves x on the column.
  EXPECT_EQ(m->TextState().PenY, 32);
  EXPECT_TRUE(Inked(*m, 70, 2));
  Add(*m, std::string("[i,10]") + kA);
  // The [i] code moves along the writing direction, so here it goes down: 32 + 10 + 32 = 74.
  EXPECT_EQ(m->TextState().PenY, 74);
  Add(*m, "[n]");
  // The next column starts one character size to the left, 68 - 32 = 36, and at the top again.
  EXPECT_EQ(m->TextState().PenX, 36);
  EXPECT_EQ(m->TextState().PenY, 0);
  // A line pitch keeps the column inside the surface, and never pushes it right.
  Add(*m, "[pi,0,80]");
  EXPECT_EQ(m->TextState().PenX, 20);
  Add(*m, "[pi,0,0]");
  EXPECT_EQ(m->TextState().PenX, 20);
}

TEST_F(MessageTest, EmptyCharacterSizeDrawsNothing) {
  for (const char* size : {"[s,0,32]", "[s,32,-4]"}) {
    SCOPED_TRACE(size);
    auto m = Window(320, 200);
    Add(*m, std::string(size) + kA + kA);
    EXPECT_EQ(m->GetState(), 0);
    EXPECT_TRUE(m->TextExtent().Empty() || !Inked(*m, 1, 1));
    // One empty side is enough to stop the advance: [s,32,-4] still has a width of 32, yet the pen
    // stays at 0.
    EXPECT_EQ(m->TextState().PenX, 0);
  }
}

// ---- full pages, typing, clicks ----

TEST_F(MessageTest, TypingFollowsTheSpeed) {
  auto m = Window(320, 200, 50);
  m->AddText(Repeat(kA, 5));
  // At 50 ms a character, 120 ms types two and leaves 20 ms over.
  m->Update(-1, 120);
  EXPECT_EQ(m->TextState().PenX, 64);
  m->Update(-1, 30);  // 20 ms were kept
  EXPECT_EQ(m->TextState().PenX, 96);
  EXPECT_EQ(m->GetState(), 1);
  // Far more time than the two remaining characters need: typing stops at the end of the text, 5 *
  // 32 = 160, and the state goes to 0.
  m->Update(-1, 1000);
  EXPECT_EQ(m->TextState().PenX, 160);
  EXPECT_EQ(m->GetState(), 0);
}

TEST_F(MessageTest, ScriptWindowsTakeTheMessageSpeedSetting) {
  auto m = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  m->SetTextArea(0, 0, 320, 200);
  m->SetScriptWindow(true);
  // A script window takes its speed from the setting. At 0 the text is printed within AddText, so
  // the pen is at 96 without any Update.
  Settings().MessageSpeed = 0;
  m->AddText(Repeat(kA, 3));
  EXPECT_EQ(m->TextState().PenX, 96);
  EXPECT_EQ(m->GetState(), 0);
  Settings().MessageSpeed = 40;
  EXPECT_EQ(m->GetSpeed(), 40);
  // With 40 ms a character the new text has to wait for an Update, and the pen stays at 96.
  m->AddText(kA);
  EXPECT_EQ(m->TextState().PenX, 96);
}

TEST_F(MessageTest, WaitCodeHoldsTypingUnlessPrintingAtOnce) {
  auto m = Window(320, 200, 10);
  m->AddText(std::string(kA) + "[w,300]" + kI);
  // The first 10 ms type one character and the next 10 ms reach the wait code, which then holds
  // typing for 300 ms.
  m->Update(-1, 10);
  m->Update(-1, 10);
  EXPECT_EQ(m->TextState().PenX, 32);
  EXPECT_EQ(m->TextState().WaitLeft, 300);
  // The wait is used up by elapsed time, 290 and then 10 ms; after that the next 10 ms type the
  // character behind the code.
  m->Update(-1, 290);
  m->Update(-1, 10);
  EXPECT_EQ(m->TextState().WaitLeft, 0);
  m->Update(-1, 10);
  EXPECT_EQ(m->TextState().PenX, 64);

  auto quick = Window(320, 200);
  // This window has no typing speed, so the wait is passed over and both characters are printed in
  // one go.
  Add(*quick, std::string(kA) + "[w,300]" + kI);
  EXPECT_EQ(quick->TextState().PenX, 64);
  EXPECT_EQ(quick->GetState(), 0);
}

TEST_F(MessageTest, CountedTextFeedsTheAutoModeDelay) {
  Settings().AutoPlayWaitTime = 100;
  Settings().MessageSpeed = 30;
  auto m = Window(320, 200);
  Add(*m, kA);
  EXPECT_EQ(AutoDelay(), 0);
  m->SetCountTextTime(true);
  Add(*m, std::string(kA) + "[n]" + kA);
  // The result is twice AutoPlayWaitTime, for the two characters added after counting was turned
  // on. The character printed earlier had left the delay at 0 and is not made up for.
  EXPECT_EQ(AutoDelay(), 200);
}

TEST_F(MessageTest, FullPageWaitsForAClickThatScrolls) {
  auto m = Window(320, 64, 10);
  // The area is two lines of 32 pixels high. The second [n] puts the pen at y 64, below the area,
  // so the last character must wait for a click.
  m->AddText(std::string(kA) + "[n]" + kA + "[n]" + kI);
  m->Update(-1, 1000);
  EXPECT_EQ(m->GetState(), 2);
  EXPECT_EQ(m->TextState().PenY, 64);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(m->Click(-1, x, y));
  EXPECT_EQ(m->GetState(), 1);
  // The click moves the page up by one line, and the pen moves with it: 64 - 32 = 32.
  EXPECT_EQ(m->TextState().PenY, 32);
  EXPECT_TRUE(Inked(*m, 0, 0));    // the second line moved up
  EXPECT_FALSE(Inked(*m, 0, 40));  // and the rest was cleared
  m->Update(-1, 1000);
  EXPECT_EQ(m->GetState(), 0);
  EXPECT_TRUE(Inked(*m, 0, 40));
}

TEST_F(MessageTest, FullPagePlaysTheScrollMotions) {
  tools::TAnimFile file;
  file.width = 20;
  file.height = 10;
  for (const char* name : {"Idle", "*OnScroll", "*OffScroll"}) {
    tools::TAnimMotion motion;
    motion.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey key;
    key.drawType = 1;
    key.dest = {0, 0, 20, 10};
    // A second key with the same drawing at time 1000 gives the motion a length without making
    // anything move.
    tools::TAnimKey end = key;
    end.time = 1000;
    layer.keys = {key, end};
    motion.layers = {layer};
    file.motions.push_back(motion);
  }
  game_.WriteLoose("scroll.b", tools::WriteAnimation(file));
  auto m = Window(320, 64, 10);
  ASSERT_TRUE(m->LoadImage("scroll.b", "", false));
  m->Show();
  m->AddText(Repeat(std::string(kA) + "[n]", 3));
  m->Update(-1, 1000);
  EXPECT_EQ(m->GetState(), 2);
  // An update of 0 ms gives the window a turn to change its motion after the state change, without
  // any time passing for typing.
  m->Update(-1, 0);
  EXPECT_EQ(m->GetMotionName(), "*OnScroll");
  int32_t x = 0, y = 0;
  m->Click(-1, x, y);
  m->Update(-1, 0);
  EXPECT_EQ(m->GetMotionName(), "*OffScroll");
}

TEST_F(MessageTest, AutoScrollTurnsFullPagesAtOnce) {
  auto m = Window(320, 64, 10);
  m->SetAutoScroll(true);
  // Five lines go through a two-line page without a click; only automatic scrolling lets the state
  // reach 0 here.
  m->AddText(Repeat(std::string(kA) + "[n]", 5));
  m->Update(-1, 1000);
  EXPECT_EQ(m->GetState(), 0);
}

TEST_F(MessageTest, ClickWhileTypingFinishesThePageAndFadesIn) {
  auto m = Window(320, 64, 50);
  m->SetFadeTime(1000);
  m->Show();
  m->ClearPage();
  m->AddText(Repeat(std::string(kA) + "[n]", 5) + kI);
  // After 60 ms one character is typed and a fade of 1000 ms has barely begun, so the click comes
  // in the middle of both.
  m->Update(-1, 60);
  EXPECT_LT(m->TextState().FadeProgress, 1024);
  int32_t x = 0, y = 0;
  EXPECT_TRUE(m->Click(-1, x, y));
  // One click carries the text through the full pages too: the state is 0 and not 2, and the pen
  // stands behind the last character.
  EXPECT_EQ(m->GetState(), 0);
  EXPECT_EQ(m->TextState().FadeProgress, 1024);
  EXPECT_EQ(m->TextState().PenX, 32);
  // Another plane: the click is taken and nothing happens.
  m->SetInputMask(2);
  m->AddText(kA);
  EXPECT_TRUE(m->Click(1, x, y));
  EXPECT_EQ(m->GetState(), 1);
}

TEST_F(MessageTest, FadesFollowEnableAndDisable) {
  auto m = Window(320, 64);
  m->SetFadeTime(500);  // 2048 a second
  m->Enable();
  // A full fade is 1024 steps. In 500 ms that makes 2048 a second, and enabling takes the first
  // millisecond's step at once: 2048 / 1000 = 2.
  EXPECT_EQ(m->TextState().FadeProgress, 2);
  m->Update(-1, 250);
  EXPECT_EQ(m->TextState().FadeProgress, 514);
  m->Update(-1, 5000);
  EXPECT_EQ(m->TextState().FadeProgress, 1024);
  // A new page is invisible until text arrives.
  m->ClearPage();
  EXPECT_EQ(m->TextState().FadeProgress, 0);
  m->AddText(kA);
  m->Update(-1, 100);
  // The fade starts again at 2 when the text comes, and 100 ms add 2048 * 100 / 1000 = 204,
  // rounded down. The 5000 ms above were held at 1024 in the same count.
  EXPECT_EQ(m->TextState().FadeProgress, 2 + 204);
  // Without a "*Disable" motion the window hides at once.
  m->Disable();
  EXPECT_EQ(m->TextState().FadeProgress, 0);
  EXPECT_FALSE(m->GetVisible());
  m->Show();
  EXPECT_EQ(m->TextState().FadeProgress, 1024);
  m->Hide();
  EXPECT_EQ(m->TextState().FadeProgress, 0);
}

TEST_F(MessageTest, LineBreaksOfAddedText) {
  struct Case {
    std::string text, converted;
  };
  // CR LF counts as one break, and so does a CR alone. The scan must step over two-byte characters
  // as a pair, or it would take the second byte of one for a CR.
  const Case cases[] = {
      {"A\r\nB", "A[n]B"},
      {"A\rB", "A[n]B"},  // a lone CR keeps the next character
      {"A\r\x82\xA0", "A[n]\x82\xA0"},
      {"\x82\x0D\r\n", "\x82\x0D[n]"},  // a trail byte is no CR
  };
  for (const Case& c : cases) EXPECT_EQ(TMessageLib::ConvertLineBreaks(c.text), c.converted);
  auto m = Window(320, 200);
  Add(*m, "A\r\nB");
  EXPECT_EQ(m->TextState().PenY, 32);
  // The log holds the converted text, with the break as a code.
  EXPECT_NE(m->LogText().find("A[n]B"), std::string::npos);
}

// ---- drawing ----

TEST_F(MessageTest, WindowWithoutPictureDrawsItsTextFaded) {
  auto m = Window(100, 50);
  m->MoveTo(20, 30, 5, 0);
  m->Show();
  Add(*m, kA);
  // Draws one frame from nothing: the queue is emptied so that only this window's commands count,
  // and everything is marked dirty so that no pixels of the previous frame remain.
  const auto render = [&] {
    cd_.ClearQueue();
    m->Draw(-1, 0, 0);
    cd_.MarkAllDirty();
    cd_.Render(0xFF000000u, false);
  };
  render();
  const uint32_t full = target_.Pixel(21, 31);
  EXPECT_TRUE(Near(full, 0xFFFFFFFFu));
  EXPECT_EQ(target_.Pixel(19, 31), 0xFF000000u);
  m->Disable();
  // 1024 steps in 1000 ms make a first step of 1, and 499 ms add 499 * 1024 / 1000 = 510, rounded
  // down.
  m->SetFadeTime(1000);
  m->Enable();
  m->Update(-1, 499);  // progress 1 + 510: opacity 127
  render();
  EXPECT_NEAR(static_cast<int>(target_.Pixel(21, 31) & 0xFF),
              static_cast<int>(full & 0xFF) * 127 / 255, 3);
  m->Draw(2, 0, 0);  // another plane draws nothing
  m->SetDrawMask(1);
  cd_.ClearQueue();
  m->Draw(2, 0, 0);
  EXPECT_EQ(cd_.QueueCount(), 0);
}

// Without a picture a window or button draws its text itself, at the object's opacity
// over the fade: hidden by "\a,0,0" it shows no text, half opaque half the ink.
TEST_F(MessageTest, TextWithoutPictureTakesTheObjectsOpacity) {
  for (const bool button : {false, true}) {
    SCOPED_TRACE(button ? "button" : "window");
    std::unique_ptr<TMessageLib> m;
    // A button is held through the same TMessageLib pointer, so both kinds go through identical
    // checks.
    if (button) {
      m = TImageLib::New<TButtonLib>(&cd_, &sound_);
      m->SetTextArea(0, 0, 100, 50);
    } else {
      m = Window(100, 50);
    }
    m->MoveTo(20, 30, 5, 0);
    m->Show();
    Add(*m, kA);
    // Sets the opacity at once, with a fade time of 0, and returns the blue value of a pixel
    // inside the character. Full opacity is measured first because the half value is compared with
    // it.
    const auto inkAt = [&](int32_t alpha) {
      m->FadeTo(alpha, 0);
      cd_.ClearQueue();
      m->Draw(-1, 0, 0);
      cd_.MarkAllDirty();
      cd_.Render(0xFF000000u, false);
      return static_cast<int>(target_.Pixel(21, 31) & 0xFF);
    };
    const int full = inkAt(255);
    // A strong full value keeps the half-opacity check meaningful; with hardly any ink both would
    // lie within the tolerance of 3.
    EXPECT_GT(full, 230);
    EXPECT_NEAR(inkAt(128), full * 128 / 255, 3);
    EXPECT_EQ(inkAt(0), 0);
    EXPECT_EQ(cd_.QueueCount(), 0);
    EXPECT_EQ(target_.Pixel(21, 31), 0xFF000000u);
  }
}

TEST_F(MessageTest, PageOfMoreGlyphsThanTheQueueHoldsIsStillDrawn) {
  // A flush tells the compositor its glyphs at once: one rectangle a glyph would fill the
  // queue and push the window's own drawing out of the frame.
  auto m = Window(320, 96);
  m->MoveTo(16, 64, 0, 0);
  // The text is far longer than three lines of 32 pixels, so the page has to scroll by itself for
  // all of it to be printed.
  m->SetAutoScroll(true);
  m->Show();
  cd_.ClearQueue();
  // The queue was emptied just before, so the count below shows what printing this many glyphs
  // leaves in it.
  Add(*m, Repeat(kA, TARGB8888CellDraw::kMaxQueue + 200));
  EXPECT_LT(cd_.QueueCount(), TARGB8888CellDraw::kMaxQueue / 2);
  m->Draw(-1, 0, 0);
  cd_.Render(0xFF000000u, false);
  EXPECT_TRUE(Near(target_.Pixel(17, 65), 0xFFFFFFFFu));
  EXPECT_TRUE(cd_.BandRedrawn(2));
}

TEST_F(MessageTest, WindowWithPictureShowsTextThroughItsSurfaceLayer) {
  tools::TAnimFile file;
  file.width = 100;
  file.height = 50;
  tools::TAnimMotion motion;
  tools::TAnimLayer layer;
  // This layer name makes the animation show the window's text surface in place of a picture of
  // its own.
  layer.name = "*messurface";
  tools::TAnimKey key;
  key.drawType = 1;
  key.src = {0, 0, 100, 50};
  key.dest = {0, 0, 100, 50};
  tools::TAnimKey end = key;
  end.time = 1000;
  layer.keys = {key, end};
  motion.layers = {layer};
  file.motions = {motion};
  game_.WriteLoose("frame.b", tools::WriteAnimation(file));
  auto m = Window(100, 50);
  ASSERT_TRUE(m->LoadImage("frame.b", "", false));
  m->Show();
  Add(*m, kA);
  cd_.ClearQueue();
  m->Draw(-1, 0, 0);
  // One command: the frame's layer showing the surface, not the window's own.
  ASSERT_EQ(cd_.QueueCount(), 1);
  cd_.MarkAllDirty();
  cd_.Render(0xFF000000u, false);
  EXPECT_EQ(target_.Pixel(5, 5), 0xFFFFFFFFu);
}

// ---- voices and the backlog ----

class MessageVoiceTest : public MessageTest {
 protected:
  // The base set-up comes first, as the rest builds on its game files and settings. The voice file
  // only has to exist: the sound recorder notes calls and decodes nothing. A name's place in
  // ActLists is also its index in ActorVolume and ActorMute.
  void SetUp() override {
    MessageTest::SetUp();
    game_.WriteLoose("voice\\a01.ogg", "not decoded here");
    Settings().ActLists[0].Add("alice");
    Settings().ActLists[1].Add("bob");
    Settings().ActorVolume[0] = 200;
    Settings().ActorVolume[1] = 255;
    m_ = Window(320, 200);
    m_->SetVoiceChannel(6);
  }
  std::unique_ptr<TMessageLib> m_;
};

TEST_F(MessageVoiceTest, VoicePlaysAtTheActorsVolume) {
  // The speaker is written with a capital while the list has "alice"; the actor's volume must be
  // found all the same.
  m_->SetSpeaker("Alice");
  m_->SetVoiceVolume(128);
  m_->SetVoiceStartTime(250);
  EXPECT_TRUE(m_->PlayVoice("voice\\a01.ogg", true));
  const std::string file = m_->TextState().VoiceFile;
  EXPECT_FALSE(file.empty());
  // The actor's volume of 200 is scaled by the window's 128: 200 * 128 / 255 = 100. Volume and
  // start position are set before play, so that the voice does not begin too loud or at the wrong
  // place.
  const std::vector<std::string> want = {"stop 6", "load 6 " + file + " 1 force 0", "fade 6 100 0",
                                         "seek 6 250", "play 6"};
  EXPECT_EQ(sound_.Calls, want);
}

TEST_F(MessageVoiceTest, VoiceThatIsNotPlayedIsStillRecorded) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool play;
    bool answer;
    size_t calls;
  };
  // The cases that do not play still make one sound call, and the failing one makes a second for
  // the load. PlayVoice answers true for the failed load, so its answer does not mean that a voice
  // can be heard.
  const Case cases[] = {
      {"muted", [] { Settings().ActorMute[0] = 1; }, true, false, 1},
      {"not asked", [] {}, false, false, 1},
      {"skipping", [] { Settings().Skipping = 1; }, true, false, 1},
      {"failing", [this] { sound_.LoadSucceeds = false; }, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes back the setting of the case before, which also empties the actor list, so alice is
    // added again. The case's own setUp must run after these lines or they would undo it.
    ResetSystemConfig();
    Settings().ActLists[0].Add("alice");
    sound_.Calls.clear();
    sound_.LoadSucceeds = true;
    c.setUp();
    m_->SetSpeaker("alice");
    ErrorList().Clear();
    ErrorFlag() = 0;
    EXPECT_EQ(m_->PlayVoice("voice\\a01.ogg", c.play), c.answer);
    // A voice that does not decode is logged without stopping the script.
    EXPECT_EQ(ErrorList().Count(), c.answer ? 1 : 0);
    EXPECT_EQ(ErrorFlag(), 0);
    EXPECT_FALSE(m_->TextState().VoiceFile.empty());
    EXPECT_EQ(sound_.Calls.size(), c.calls);
  }
  sound_.Calls.clear();
  // A name without a file is kept as given and reaches no sound call at all, not even a stop. An
  // empty name clears the recorded voice and answers true.
  EXPECT_FALSE(m_->PlayVoice("voice\\none.ogg", true));
  EXPECT_EQ(m_->TextState().VoiceFile, "voice\\none.ogg");
  EXPECT_TRUE(m_->PlayVoice("", true));
  EXPECT_TRUE(m_->TextState().VoiceFile.empty());
  EXPECT_TRUE(sound_.Calls.empty());
}

TEST_F(MessageVoiceTest, NewPageFadesOnlyTheSameSpeakersVoice) {
  sound_.Tracks[2] = {true, 1, 1};  // bob's voice
  sound_.Tracks[3] = {true, 1, 0};  // alice's voice
  sound_.Tracks[4] = {true, 0, 0};  // music
  // Differs from alice's track above only in its first field, and that alone keeps it from being
  // faded.
  sound_.Tracks[5] = {false, 1, 0};
  m_->SetSpeaker("alice");
  sound_.Calls.clear();
  m_->ClearPage();
  // Of the four tracks, only alice's running voice is faded to 0, over 500 ms.
  EXPECT_EQ(sound_.Calls, std::vector<std::string>{"fade 3 0 500"});
}

TEST_F(MessageVoiceTest, PagesGoToTheBacklog) {
  m_->SetSpeaker("alice");
  m_->SetVoiceVolume(300);
  EXPECT_EQ(m_->TextState().VoiceVolume, 255);
  // The voice is not played, but its file is recorded, and the backlog entry below takes it from
  // there.
  m_->PlayVoice("voice\\a01.ogg", false);
  Add(*m_, std::string(kA) + "[n]");
  m_->LogPage();
  ASSERT_EQ(log_.Count(), 1);
  EXPECT_EQ(log_.GetName(0), "alice");
  EXPECT_EQ(log_.GetVoice(0), m_->TextState().VoiceFile);
  EXPECT_NE(log_.GetText(0).find(kA), std::string::npos);
  EXPECT_TRUE(m_->LogText().empty());
  m_->ClearPage();
  // A page that has only its start codes leaves no entry, so the count stays at 1.
  m_->LogPage();  // codes only
  EXPECT_EQ(log_.Count(), 1);
}

// ---- saved state ----

TEST(MessageStateRecord, FieldsSitAtTheirOffsets) {
  TMessageLibState s;
  s.State = 2;
  // Four different bytes show the byte order: 0x04, the lowest, comes first at offset 2.
  s.FontSlot = 0x01020304;
  s.ReadPos = 77;
  s.Color = 0xAABBCCDDu;
  s.WaitLeft = 9;
  s.Speaker = "alice";
  // Longer than the record can hold. A string field is one length byte and 127 characters, 128
  // bytes in all, which is why the voice file follows the speaker at 118 + 128 = 246.
  s.VoiceFile = std::string(200, 'v');
  s.FadeRate = -5;
  s.BackColor = 0x123456u;
  s.AutoScroll = 1;
  s.GlyphFile = "g.bmp";
  s.GlyphHeight = 0x0A0B0C0D;
  s.CountTextTime = 1;
  TMessageLibState::TBytes b;
  s.Encode(b);
  EXPECT_EQ(b.size(), 548u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[2], 0x04);
  EXPECT_EQ(b[66], 77);
  EXPECT_EQ(b[70], 0xDD);
  EXPECT_EQ(b[114], 9);
  EXPECT_EQ(b[118], 5);
  EXPECT_EQ(b[119], 'a');
  EXPECT_EQ(b[246], 127);
  // -5 is stored in two's complement, so its lowest byte is 0xFB.
  EXPECT_EQ(b[394], 0xFB);
  EXPECT_EQ(b[406], 0x56);
  EXPECT_EQ(b[410], 1);
  EXPECT_EQ(b[411], 5);
  EXPECT_EQ(b[543], 0x0D);
  EXPECT_EQ(b[547], 1);
  TMessageLibState back;
  back.Decode(b);
  // The expected value is cut to the 127 characters that survive the record before the two are
  // compared.
  s.VoiceFile.resize(127);
  EXPECT_EQ(back, s);
}

TEST_F(MessageTest, SavedMidPageRestoresWhatWasPrintedAndTypesTheRest) {
  const std::string text =
      std::string("[c,$ffff0000]") + Repeat(kA, 3) + "[n][rs,10,10]" + Repeat(kI, 4);
  auto a = Window(320, 200, 50);
  a->MoveTo(10, 20, 3, 0);
  a->SetSpeaker("alice");
  a->SetCountTextTime(true);
  a->Show();
  a->AddText(text);
  // 260 ms at 50 ms a character are enough for five of the seven characters at most, so the save
  // falls in the middle of the text.
  a->Update(-1, 260);
  // A copy, not a reference, so that it keeps the values from the moment of saving.
  const TMessageLibState before = a->TextState();
  TMemoryStream out;
  a->SaveToStream(&out);
  // The stream holds 1331 bytes of the window's base data, the 548-byte state record, and then the
  // page text and the log text, each behind a two-byte length.
  EXPECT_EQ(out.Size(), 1331 + 548 + 2 + static_cast<int64_t>(a->PageText().size()) + 2 +
                            static_cast<int64_t>(a->LogText().size()));

  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  out.SetPosition(0);
  ASSERT_TRUE(b->LoadFromStream(&out));
  // Loading must stop exactly at the end of its own data, as further data could follow in the same
  // stream.
  EXPECT_EQ(out.Position(), out.Size());
  EXPECT_EQ(b->TextState(), before);
  EXPECT_EQ(b->LogText(), a->LogText());
  // The stream's size leaves no room for pixels, so the loaded window has to print the part
  // already read again. The rows compared cover the first two lines.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(b->Surface().Pixel(x, y), a->Surface().Pixel(x, y));
  a->Update(-1, 1000);
  b->Update(-1, 1000);
  // With the same time given to both, the original and the restored window must finish the text
  // alike.
  EXPECT_EQ(b->TextState(), a->TextState());
  EXPECT_EQ(b->GetState(), 0);
}

TEST_F(MessageTest, LargeCharactersAndNulBytesAreRenderedOnceEach) {
  // Characters far taller than the area, and NUL bytes among them, printed, saved, loaded
  // into a second window and printed again: each glyph is rendered once, and a NUL
  // takes one place in the glyph cache's ring, not one per occurrence.
  const int32_t ringBefore = SystemFontCache().Position();
  auto a = Window(96, 66);
  Add(*a, "[s,20,2040]abc" + std::string(60, '\0') + "abc");
  TMemoryStream out;
  a->SaveToStream(&out);
  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  out.SetPosition(0);
  ASSERT_TRUE(b->LoadFromStream(&out));
  b->Flush();
  // The text has four different characters, a, b, c and NUL. Neither the 60 NULs nor the second
  // window's printing may cause another rendering.
  EXPECT_EQ(glyphs_.Rasterizer.Calls.size(), 4u);
  EXPECT_EQ(SystemFontCache().Position(), ringBefore + 4);
}

TEST_F(MessageTest, FuzzedTallPageRendersEachGlyphOnce) {
  // A page the message fuzzer once spent half a minute on: 20x2040 characters with runs
  // of NUL bytes and broken codes, typed, clicked, saved, loaded and printed again as the
  // fuzzer does. No glyph is rendered twice, whatever repeats in the text.
  using namespace std::string_literals;
  // The text contains NUL bytes, so the literal needs its s suffix: built from a plain character
  // pointer, the string would end at the first NUL.
  const std::string page =
      "[c,$ffff0000][s,20,2040]abcdef[p<20,10\x81`][pi,2,3][spd,5][i,4]\x81\xd6\xd6\xd6\xd6"
      "\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6\xd6$)))\xd6\xd6\xd6\xd6\xd6\xd6"
      "\xd6\xd6"
      "20,20\x00\x14\xa0\x82]abc\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x90\x80\x04\x00`a\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00"
      "def[p,22,10][p\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00][lim,40]abcd\xffOef[p,10,\xd3"s;
  // Guards the literal itself, since a lost NUL or a wrongly read escape would quietly turn it
  // into a different text.
  ASSERT_EQ(page.size(), 285u);
  // As in the fuzzer, each glyph is rendered once at its cell size (quality 0); the
  // glyph fixture puts the slots back.
  for (TARGB8888Font& slot : FontSlots()) {
    if (!slot.SystemFont()) continue;
    // The name is copied first because the next line replaces the font it was read from.
    const std::string face = slot.SystemFont()->Face();
    slot.SetSystemFont(face, 0, 0, false);
  }
  // Four frames of 0, 40, 80 and 120 ms, then two clicks and a flush, take a window through
  // typing, clicking and printing at once. The loaded window goes through the same steps.
  auto run = [&](TMessageLib& m) {
    for (int frame = 0; frame < 4; ++frame) {
      m.Update(-1, 40 * frame);
      cd_.ClearQueue();
      m.Draw(-1, 0, 0);
      cd_.Render(0xFF000000u, false);
    }
    int32_t x = 10, y = 10;
    m.Click(-1, x, y);
    m.Click(-1, x, y);
    m.Flush();
  };
  auto a = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  a->SetTextArea(4, 4, 100, 70);
  a->Show();
  a->AddText(page);
  run(*a);
  TMemoryStream out;
  a->SaveToStream(&out);
  out.SetPosition(0);
  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  ASSERT_TRUE(b->LoadFromStream(&out));
  run(*b);

  const auto& calls = glyphs_.Rasterizer.Calls;
  // With no calls recorded, the loops below would compare nothing and pass.
  ASSERT_FALSE(calls.empty());
  // Compares each rendering with all earlier ones. Face, code and height together identify a
  // glyph, so a character may be rendered again at another height.
  for (size_t i = 0; i < calls.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(calls[i].Face == calls[j].Face && calls[i].Code == calls[j].Code &&
                   calls[i].Height == calls[j].Height)
          << "glyph " << calls[i].Code << " at " << calls[i].Height << " rendered again";
}

TEST_F(MessageTest, LongPageIsRestoredWhole) {
  auto a = Window(320, 200);
  a->SetAutoScroll(true);
  // 14 bytes repeated 4000 times make 56000 bytes, which still fits a two-byte length.
  const std::string text = Repeat("[c,$ffff0000]a", 4000);
  a->AddText(text);
  // A single flush may leave text over, so it is repeated, at most ten times.
  for (int i = 0; i < 10 && a->GetState() != 0; ++i) a->Flush();
  ASSERT_EQ(a->GetState(), 0);
  TMemoryStream out;
  a->SaveToStream(&out);
  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  out.SetPosition(0);
  ASSERT_TRUE(b->LoadFromStream(&out));
  EXPECT_EQ(b->TextState().PenX, a->TextState().PenX);
  EXPECT_EQ(b->TextState().PenY, a->TextState().PenY);
  EXPECT_EQ(b->GetState(), 0);
}

TEST_F(MessageTest, PageTooLongForTheSaveIsCutBetweenCharacters) {
  auto a = Window(320, 200);
  a->SetAutoScroll(true);
  // 80001 bytes are more than a two-byte length can express. The single "a" marks where the
  // two-byte characters begin, so their alignment can be checked after loading.
  a->AddText("a" + Repeat(kA, 40000));
  TMemoryStream out;
  a->SaveToStream(&out);
  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  out.SetPosition(0);
  ASSERT_TRUE(b->LoadFromStream(&out));
  const std::string& page = b->PageText();
  const size_t text = page.find('a');  // after the page-start codes
  ASSERT_NE(text, std::string::npos);
  // The cut falls at 65535, or one byte lower if that would split a character.
  EXPECT_GE(page.size(), 65534u);
  EXPECT_LE(page.size(), 65535u);
  // An even number of bytes behind the "a" means that only whole two-byte characters are left.
  EXPECT_EQ((page.size() - text - 1) % 2, 0u);
  EXPECT_EQ(page.substr(page.size() - 2), kA);
}

TEST_F(MessageTest, DamagedSavedStatesAreRefusedOrHeld) {
  auto a = Window(320, 200);
  Add(*a, kA);
  TMemoryStream out;
  a->SaveToStream(&out);
  const std::string whole(out.View());
  // The cuts fall in the base data, in the state record and one byte before the end of the last
  // text; each must make the load fail.
  for (size_t cut : {size_t{100}, size_t{1331 + 10}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    TMemoryStream in(whole.substr(0, cut));
    auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
    EXPECT_FALSE(b->LoadFromStream(&in));
  }
  // A huge area and stray numbers load into something a window can hold.
  TMessageLibState::TBytes bytes;
  TMessageLibState s = a->TextState();
  // The two edges are 4000000000 apart, more than a 32-bit signed number holds, so the width has
  // to be limited without first being computed in 32 bits.
  s.AreaX1 = -2000000000;
  s.AreaX2 = 2000000000;
  s.AreaY2 = -50;
  s.VoiceVolume = 9999;
  s.State = 77;
  s.FadeProgress = -3;
  s.ReadPos = -4;
  s.Encode(bytes);
  // Puts the edited record between the untouched base data and texts, so the stream keeps its
  // length and only the numbers are wrong.
  std::string edited = whole.substr(0, 1331);
  edited.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  edited += whole.substr(1331 + 548);
  TMemoryStream in(edited);
  auto b = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
  ASSERT_TRUE(b->LoadFromStream(&in));
  EXPECT_LE(b->TextState().AreaX2 - b->TextState().AreaX1, TMessageLib::kMaxAreaSide);
  EXPECT_LE(b->Surface().GetWidth(), TMessageLib::kMaxAreaSide);
  // Bad numbers do not make the load fail; they are brought into range: 9999 becomes 255 and a
  // progress of -3 becomes 0.
  EXPECT_EQ(b->TextState().VoiceVolume, 255);
  EXPECT_LE(b->GetState(), 2);
  EXPECT_EQ(b->TextState().FadeProgress, 0);
}

TEST_F(MessageTest, TextAreaChangesStartANewPage) {
  auto m = Window(320, 200);
  Add(*m, kA);
  m->SetTextArea(0, 0, 320, 200);  // unchanged: the text stays
  EXPECT_EQ(m->TextState().PenX, 32);
  m->SetTextArea(300, 100, 0, 0);  // corners in any order
  EXPECT_EQ(m->TextState().AreaX1, 0);
  EXPECT_EQ(m->TextState().AreaX2, 300);
  // The surface follows the sorted corners, 300 by 100, and the earlier text is gone with the old
  // page.
  EXPECT_EQ(m->Surface().GetWidth(), 300);
  EXPECT_EQ(m->Surface().GetHeight(), 100);
  EXPECT_EQ(m->TextState().PenX, 0);
  EXPECT_FALSE(m->HasText());
  m->SetTextSize(0, 0);
  // Even an area of 0 by 0 keeps a small surface, so there is still something to work on.
  EXPECT_EQ(m->Surface().GetWidth(), 4);
  Add(*m, kA);  // an empty area takes the text without drawing it
  EXPECT_EQ(m->GetState(), 0);
}

TEST_F(MessageTest, ClearResetsTheTextState) {
  auto m = Window(320, 200, 30);
  Add(*m, "[c,$ffff0000][s,10,10]");
  m->SetSpeaker("x");
  m->SetAutoScroll(true);
  m->Show();
  m->Clear();
  const TMessageLibState& s = m->TextState();
  EXPECT_EQ(s.Color, 0xFFFFFFFFu);
  EXPECT_EQ(s.Width, 32);
  EXPECT_TRUE(s.Speaker.empty());
  EXPECT_EQ(s.AutoScroll, 0);
  EXPECT_EQ(s.AreaX2, 0);
  // The state is 1 although no text was added; the next Update finds nothing left to read and sets
  // it to 0.
  EXPECT_EQ(s.State, 1);
  EXPECT_FALSE(m->GetVisible());
  EXPECT_EQ(m->GetSpeed(), 30);  // the window's speed stays
  m->Update(-1, 30);
  EXPECT_EQ(m->GetState(), 0);
}

}  // namespace
