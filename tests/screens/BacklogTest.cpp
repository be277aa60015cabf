// The backlog screen on a real interpreter, compositor and null sound device: its scroll
// values and rows, name lines and character slots, the fill limits, voice replay, the
// close fade, the scroll bar's geometry, and the pixels of a drawn screen.
#include <gtest/gtest.h>

#include "foundation/PackLib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekLogData.h"
#include "screens/VekLogLib.h"
#include "sound/OggDataLib.h"
#include "sound/OggWuvorbisLib.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/TestGlyphs.h"

using namespace vek;
using namespace vek::test;

namespace {

constexpr int32_t kReplayTrack = TSSound::kTrackCount - 1;

class BacklogScreen : public ::testing::Test {
 protected:
  // The layout, written before the game starts; the screen made on its interpreter.
  void Start(const std::vector<std::string>& layout) {
    g.WriteLayout("System\\Log\\Layout.dat", layout);
    ASSERT_TRUE(g.Start());
    Made();
  }
  // The screen on the started game, past the input's start-up block.
  void Made() {
    log = std::make_unique<TVekLog>(g.Script(), g.Input());
    g.NextInput(600);
  }
  TVekLogData& Data() { return *g.Context().Backlog(); }
  void AddPage(std::string_view utf8Text, std::string_view utf8Speaker = "",
               std::string_view voice = "", int32_t start = 0, int32_t skip = 0,
               int32_t volume = 255) {
    Data().Add(Utf8ToSjis(utf8Text), Utf8ToSjis(utf8Speaker), voice, start, skip, volume);
  }
  void AddPages(int n) {
    for (int i = 0; i < n; ++i) AddPage("page" + std::to_string(i));
  }
  // One frame of the screen as the shell runs it: input, update, and drawing while open.
  int32_t Frame(uint32_t ms = 16) {
    g.NextInput(ms);
    const int32_t r = log->Update(static_cast<int32_t>(ms));
    if (r == 0) log->Draw();
    return r;
  }
  // A key held for one frame; it is let go before the next.
  int32_t Key(int32_t vk) {
    g.PressKey(vk);
    const int32_t r = Frame();
    g.ReleaseKeys();
    return r;
  }
  std::vector<int32_t> Ages() const {
    std::vector<int32_t> ages;
    for (int32_t i = 0; i < log->Rows()->RowCount(); ++i) ages.push_back(log->Rows()->Row(i).Entry);
    return ages;
  }
  // The middle of a row on screen, inside the row list's hit rectangle.
  std::pair<int32_t, int32_t> RowPoint(int32_t row) const {
    const TMessageSelect& r = *log->Rows();
    return {r.State().X + 300,
            r.State().Y + r.TextState().AreaY1 + (r.Boundary(row) + r.Boundary(row + 1)) / 2};
  }
  // Once the fill has stopped, later frames add no row and no text below the last one.
  void ExpectNothingMoreIsFilled() {
    const TMessageSelect& rows = *log->Rows();
    const int32_t count = rows.RowCount();
    const size_t page = rows.PageText().size();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(rows.RowCount(), count);
    EXPECT_EQ(rows.PageText().size(), page);
  }
  // A press seen by one frame and its release by the next: the click.
  int32_t Click(int32_t x, int32_t y, TMouseButton b = TMouseButton::Left) {
    g.MoveMouse(x, y);
    g.host.listener->MouseDown(b, x, y);
    g.host.buttons[static_cast<size_t>(b)] = true;
    Frame();
    g.host.listener->MouseUp(b, x, y);
    g.host.buttons[static_cast<size_t>(b)] = false;
    return Frame();
  }
  void ClickRow(int32_t row) {
    auto [x, y] = RowPoint(row);
    Click(x, y);
  }

  tools::TScopedGlyphs glyphs;
  TScreenGame g;
  std::unique_ptr<TVekLog> log;
};

// Glyph ink: the colour within a few steps per channel (the glyphs are drawn at 253).
bool Ink(uint32_t pixel, uint32_t color) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(pixel >> shift & 0xFF) -
                 static_cast<int>(color >> shift & 0xFF)) > 8)
      return false;
  return true;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i >= to; --i) v.push_back(i);
  return v;
}

TEST_F(BacklogScreen, OpensOnTheNewestPagesAndScrollsOneEntryAtATime) {
  Start({});
  AddPages(10);
  log->Open();
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(log->ScrollBar()->Maximum, 9);
  EXPECT_EQ(log->ScrollBar()->Value(), 6);
  EXPECT_EQ(Ages(), Range(3, 0));

  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t value;
  };
  const auto wheel = [&](int32_t notches) { return [=, this] { g.Wheel(notches), Frame(); }; };
  const auto key = [&](int32_t vk) { return [=, this] { Key(vk); }; };
  const Step steps[] = {
      {"wheel away: older", wheel(1), 5},
      {"up", key(38), 4},
      {"page up", key(33), 3},
      {"down", key(40), 4},
      {"page down", key(34), 5},
      {"wheel towards: newer", wheel(-1), 6},
      {"wheel past the newest", wheel(-3), 7},  // one step a frame whatever the notches
  };
  for (const Step& s : steps) {
    s.act();
    Frame();  // the key let go: nothing moves
    EXPECT_EQ(log->ScrollBar()->Value(), s.value) << s.what;
    const int32_t first = 9 - s.value;
    EXPECT_EQ(Ages(), Range(first, 0)) << s.what;
  }
  for (int i = 0; i < 12; ++i) Key(38), Frame();
  EXPECT_EQ(log->ScrollBar()->Value(), 0);
  EXPECT_EQ(Ages(), Range(9, 0));
  for (int i = 0; i < 12; ++i) Key(40), Frame();
  EXPECT_EQ(log->ScrollBar()->Value(), 9);
  EXPECT_EQ(Ages(), Range(0, 0));
}

TEST_F(BacklogScreen, AnEmptyBacklogShowsTheEmptyTextInSlotZerosColours) {
  Start({"EmptyText=まだ何もありません", "no[0]=$FF203040,$FFFF8000", "LockColor=TRUE"});
  log->Open();
  for (int i = 0; i < 3; ++i) Frame();
  const TMessageSelect& rows = *log->Rows();
  ASSERT_EQ(rows.RowCount(), 1);  // filled once, not again each frame
  EXPECT_EQ(rows.Row(0).Entry, 0);
  EXPECT_EQ(rows.Row(0).Voice, "");
  EXPECT_EQ(rows.Row(0).Color, 0xFF203040u);
  EXPECT_NE(rows.PageText().find(Sjis(u8"まだ何もありません")), std::string::npos);
  // The text's glyphs are inked in slot 0's text colour.
  const TARGB8888& s = rows.Surface();
  int inked = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 200; ++x) inked += Ink(s.Pixel(x, y), 0xFFFF8000u);
  EXPECT_GT(inked, 100);
}

TEST_F(BacklogScreen, NameLinesShowTheChosenPartOfTheSpeaker) {
  Start({});
  struct Case {
    int32_t index;
    const char* speaker;
    const char* line;
  };
  const Case cases[] = {
      {1, "Mio/ミオ", "[c,$FF112233]ミオ："},
      {0, "Mio/ミオ", "[c,$FF112233]Mio："},
      {5, "Mio/ミオ", "[c,$FF112233]Mio/ミオ："},  // past the parts: the whole name
      {1, "Sora", "[c,$FFA0B0C0]Sora："},          // slot 31's colour
      {0, "", ""},
  };
  for (const Case& c : cases) {
    g.WriteLayout("System\\Log\\Layout.dat",
                  {"DivideNameText=/", "DivideNameIndex=" + std::to_string(c.index),
                   "DivideNameFormat=[c,%%%ActColor]%%%Name：", "no[1]=0,$FF112233,-1,,Mio/ミオ",
                   "no[31]=0,$FFA0B0C0"});
    ForgetDiskListings();
    log->Clear();
    log->LoadLayout();
    const std::string speaker = Utf8ToSjis(c.speaker);
    EXPECT_EQ(SjisToUtf8(log->NameLine(speaker, log->FindCharacterSlot(speaker))), c.line)
        << c.index << " " << c.speaker;
  }
}

TEST_F(BacklogScreen, CharacterSlotsFromTheLayout) {
  g.WritePicture("system\\log\\face.bmp", 8, 6, 0xFF808080);
  Start({"no[1]=$11111111,$22222222,-1,,Mio", "no[2]=0,0,-1,,Sora,ソラ", "no[3]=0,0,-1,,*",
         "no[4]=red,blue", "no[5]=$33445566", "no[7]=0,0,-1,face.bmp", "no[8]=0,0,-1,none.bmp"});
  log->LoadLayout();
  struct Case {
    const char* speaker;
    int32_t slot;
  };
  for (const Case& c :
       {Case{"Mio", 1}, Case{"mio", 1}, Case{"ソラ", 2}, Case{"Kai", 3}, Case{"", 31}})
    EXPECT_EQ(log->FindCharacterSlot(Utf8ToSjis(c.speaker)), c.slot) << c.speaker;
  EXPECT_EQ(log->Slot(1).RowColor, 0x11111111u);
  EXPECT_EQ(log->Slot(1).TextColor, 0x22222222u);
  // Not numbers: no row colour, white text; a lone item leaves the text colour unset.
  EXPECT_EQ(log->Slot(4).RowColor, 0u);
  EXPECT_EQ(log->Slot(4).TextColor, 0xFFFFFFFFu);
  EXPECT_EQ(log->Slot(5).RowColor, 0x33445566u);
  EXPECT_EQ(log->Slot(5).TextColor, 0u);
  EXPECT_EQ(log->Slot(6).RowColor, 0u);
  ASSERT_TRUE(log->Slot(7).Picture);
  EXPECT_EQ(log->Slot(7).Picture->GetWidth(), 8);
  EXPECT_FALSE(log->Slot(8).Picture);

  // Without a "*" an unknown speaker goes to slot 31.
  g.WriteLayout("System\\Log\\Layout.dat", {"no[1]=0,0,-1,,Mio"});
  ForgetDiskListings();
  log->Clear();
  log->LoadLayout();
  EXPECT_EQ(log->FindCharacterSlot("Kai"), 31);
  EXPECT_EQ(log->FindCharacterSlot("Mio"), 1);
}

TEST_F(BacklogScreen, TheLayoutIsReadOnceAndScriptsMayNameAnother) {
  g.WriteLayout("System\\Log\\Other.dat", {"DefaultViewCount=2"});
  Start({"DefaultViewCount=3"});
  log->Open();
  EXPECT_EQ(log->LayoutName(), "System\\Log\\Layout.dat");
  EXPECT_EQ(log->Layout().DefaultViewCount, 3);
  log->Close();
  // A changed file is not read again under the same name.
  g.WriteLayout("System\\Log\\Layout.dat", {"DefaultViewCount=5"});
  ForgetDiskListings();
  log->Open();
  EXPECT_EQ(log->Layout().DefaultViewCount, 3);
  log->Close();
  g.Script().LogLayoutName = "Other.dat";
  log->Open();
  EXPECT_EQ(log->LayoutName(), "System\\Log\\Other.dat");
  EXPECT_EQ(log->Layout().DefaultViewCount, 2);
  log->Close();
  // A name that is not there, or that leaves the folder, falls back to the default.
  for (const char* name : {"Missing.dat", "..\\Log\\Other.dat"}) {
    g.Script().LogLayoutName = name;
    log->Open();
    EXPECT_EQ(log->LayoutName(), "System\\Log\\Layout.dat") << name;
    EXPECT_EQ(log->Layout().DefaultViewCount, 5) << name;
    log->Close();
  }
  // A game reset takes the layout; an update of a screen left open then leaves it.
  log->Open();
  log->Reset();
  EXPECT_EQ(log->LayoutName(), "");
  EXPECT_EQ(Frame(), -1);
}

TEST_F(BacklogScreen, RowsStopAtTheCap) {
  Start({"Font.Size=4,4", "msg.TextSize=0,0,600,2048", "msg.HitSize=0,0,600,2048",
         "DefaultViewCount=300"});
  AddPages(200);
  log->Open();
  Frame();
  EXPECT_EQ(log->Rows()->RowCount(), TMessageSelect::kMaxRows);
  EXPECT_EQ(Ages(), Range(199, 200 - TMessageSelect::kMaxRows));
  ExpectNothingMoreIsFilled();
}

TEST_F(BacklogScreen, RowsStopWhenTheTextAreaIsFull) {
  // The text area is shorter than the hit area: the fifth row ends below it.
  Start({"msg.TextSize=0,0,600,100", "DefaultViewCount=300"});
  AddPages(200);
  log->Open();
  Frame();
  EXPECT_EQ(log->Rows()->RowCount(), 5);
  EXPECT_EQ(Ages(), Range(199, 195));
  // The page that found no room was not laid out again and again below the last row.
  const std::string& page = log->Rows()->PageText();
  int sixth = 0;
  for (size_t at = page.find("page5"); at != std::string::npos; at = page.find("page5", at + 1))
    ++sixth;
  EXPECT_LE(sixth, 1);
  ExpectNothingMoreIsFilled();
}

std::string Voice(int64_t silentFrames) {
  tools::TOggToneSpec spec;
  spec.frames = 2 * 44100;
  spec.silentFrames = silentFrames;
  return tools::WriteOggTone(spec);
}

class BacklogReplay : public BacklogScreen {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
    g.Write("voice\\mio.ogg", Voice(44100));
    g.Write("bgm\\sea.ogg", Voice(0));
    Start({"msg.position=100,50", "msg.HitSize=0,0,600,400", "msg.TextSize=0,0,600,400"});
    Settings().ActLists[2].Add("Mio");
    Settings().ActorVolume[2] = 200;
    AddPage("voiced", "Mio", "voice\\mio.ogg", 300, 100, 128);
    AddPage("narration");
    AddPage("lost", "Mio", "voice\\missing.ogg");
  }
  void TearDown() override { FreeVorbisDLL(); }
  TSSound& Tracks() { return g.Sound().Tracks(); }
  void OpenSettled() {
    log->Open();
    Frame(200);  // the row list has reached its place
    ASSERT_EQ(Ages(), Range(2, 0));
  }
};

TEST_F(BacklogReplay, AClickOnAVoicedRowPlaysItOnTheLastTrack) {
  OpenSettled();
  const std::string resolved = ResolveDataFile("voice\\mio.ogg");
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(log->Rows()->Row(0).Voice, resolved);
  EXPECT_EQ(log->Rows()->Row(1).Voice, "");  // no voice
  EXPECT_EQ(log->Rows()->Row(2).Voice, "");  // a voice that is not there

  ClickRow(0);
  const TStreamTrackState& r = Tracks().Record(kReplayTrack);
  EXPECT_EQ(r.fileName, resolved);
  EXPECT_EQ(r.category, 1);
  EXPECT_EQ(r.option, 2);                // the speaker's actor
  EXPECT_EQ(r.volume, 200 * 128 / 255);  // the actor's volume times the page's
  EXPECT_EQ(Tracks().GetTrackVolume(kReplayTrack), 200 * 128 / 255);
  EXPECT_EQ(r.seekPosition, 300);
  EXPECT_EQ(r.silenceThreshold, 100);
  EXPECT_GE(Tracks().GetTrackState(kReplayTrack), 2);
  // Seeked to 0.3 s, then past the second of silence.
  EXPECT_GT(Tracks().Decoder(kReplayTrack)->GetPosition(), 0.7f);
  EXPECT_TRUE(log->Replayed());
  EXPECT_FALSE(log->Rows()->Row(0).Selected);

  // A row whose voice is not there: the track is reset and plays nothing.
  ClickRow(2);
  EXPECT_EQ(Tracks().GetTrackState(kReplayTrack), 0);
  EXPECT_NE(Tracks().Record(kReplayTrack).fileName, resolved);
}

TEST_F(BacklogReplay, ClosingFadesTheReplayTrackOnlyAfterAReplay) {
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "after a replay" : "without one");
    // The game's own sound on the track the backlog replays on.
    ASSERT_TRUE(Tracks().LoadTrack(kReplayTrack, "bgm\\sea.ogg", 0, true, 0));
    Tracks().FadeTrackVolume(kReplayTrack, 255, 0);
    Tracks().PlayTrack(kReplayTrack, true);
    OpenSettled();
    if (replay) ClickRow(0);
    EXPECT_EQ(Key(27), 0);
    EXPECT_EQ(Frame(), -1);
    log->Close();
    const TStreamTrackState& r = Tracks().Record(kReplayTrack);
    if (replay) {
      EXPECT_EQ(r.volume, 0);
      EXPECT_EQ(r.fadeTime, 500);
    } else {
      EXPECT_EQ(r.volume, 255);
      EXPECT_EQ(r.fadeTime, 0);
      EXPECT_EQ(r.fileName, ResolveDataFile("bgm\\sea.ogg"));
      EXPECT_EQ(Tracks().GetTrackState(kReplayTrack), 3);
    }
  }
}

TEST_F(BacklogScreen, EscapeBackspaceEnterAndTheRightButtonLeaveAfterTheMuteTime) {
  Start({"BeginMuteTime=100"});
  AddPages(3);
  struct Case {
    const char* what;
    std::function<int32_t()> act;
  };
  const Case cases[] = {
      {"escape", [&] { return Key(27); }},
      {"backspace", [&] { return Key(8); }},
      {"enter", [&] { return Key(13); }},
      {"right button", [&] { return Click(10, 10, TMouseButton::Right); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Open();
    EXPECT_EQ(c.act(), 0);  // within the mute time: ignored
    EXPECT_EQ(Frame(), 0);
    EXPECT_GT(log->MuteTime(), 0);
    Frame(100);
    EXPECT_EQ(c.act(), 0);  // heard; the screen is left on the next frame
    EXPECT_EQ(Frame(), -1);
    log->Close();
    EXPECT_FALSE(log->IsOpen());
  }
}

// ---- the scroll bar

class ScrollBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.Start());
    bar = std::make_unique<TImageScrollBar>(g.Context().Bands(), g.Context().Sound());
  }
  TScreenGame g;
  std::unique_ptr<TImageScrollBar> bar;
};

TEST_F(ScrollBar, TheThumbSitsAlongTheBarByTheValue) {
  struct Case {
    bool vertical;
    int32_t w, h, maximum, value;
    int32_t x, y;
  };
  const Case cases[] = {
      {false, 200, 20, 10, 0, 0, 10}, {false, 200, 20, 10, 10, 200, 10},
      {false, 200, 21, 3, 1, 66, 10},  // 200 * 1 / 3 cut toward zero, 21 / 2 too
      {true, 20, 300, 9, 6, 10, 200}, {true, 21, 300, 7, 5, 10, 214},
      {false, 200, 20, 0, 0, 0, 10},  // a zero maximum divides by nothing
      {true, 20, 300, -4, 0, 10, 0},
  };
  for (const Case& c : cases) {
    bar->Clear();
    bar->SetVertical(c.vertical);
    bar->SetBarSize(c.w, c.h);
    bar->Maximum = c.maximum;
    bar->SetValue(c.value);
    EXPECT_EQ(bar->ThumbX(), c.x) << c.w << "x" << c.h << " " << c.value << "/" << c.maximum;
    EXPECT_EQ(bar->ThumbY(), c.y) << c.w << "x" << c.h << " " << c.value << "/" << c.maximum;
    bar->Draw(0, 0);  // places the thumb there
    EXPECT_EQ(bar->Thumb().State().TargetX, c.x);
    EXPECT_EQ(bar->Thumb().State().TargetY, c.y);
  }
}

TEST_F(ScrollBar, TrackingRoundsHalvesToEvenAndTakesOnlyPointsInsideTheBar) {
  struct Case {
    bool vertical;
    int32_t maximum;
    int32_t x, y;   // the point; the bar is 100 x 20 (20 x 100 vertical) at (10, 30)
    int32_t value;  // from a value of 1; -1: unchanged and no callback
  };
  const Case cases[] = {
      {false, 1, 60, 40, 0},     // 0.5 to 0
      {false, 3, 60, 40, 2},     // 1.5 to 2
      {false, 10, 20, 40, -1},   // 1.0: the same value, no call
      {false, 5, 60, 40, 2},     // 2.5 to 2
      {false, 7, 60, 40, 4},     // 3.5 to 4
      {false, 10, 109, 40, 10},  // 9.9 to 10
      {false, 10, 10, 40, -1},   // on the left edge: outside
      {false, 10, 110, 40, -1},  // on the right edge
      {false, 10, 60, 30, -1},   // on the top edge
      {true, 7, 15, 80, 4},      // 3.5 down the bar
      {true, 10, 15, 31, 0},     // 0.1 to 0
      {true, 10, 30, 80, -1},    // beside the bar
  };
  int calls = 0;
  bar->OnChange = [&](TImageScrollBar&) { ++calls; };
  for (const Case& c : cases) {
    bar->Clear();
    bar->SetVertical(c.vertical);
    bar->SetPosition(10, 30, 0);
    c.vertical ? bar->SetBarSize(20, 100) : bar->SetBarSize(100, 20);
    bar->Maximum = c.maximum;
    bar->SetValue(1);
    calls = 0;
    bar->TrackThumb(c.x, c.y);
    const int32_t want = c.value == -1 ? 1 : c.value;
    EXPECT_EQ(bar->Value(), want) << c.x << "," << c.y << " max " << c.maximum;
    EXPECT_EQ(calls, want != 1 ? 1 : 0) << c.x << "," << c.y << " max " << c.maximum;
  }
  // Dragging with the left button tracks; moving without it does not.
  bar->Clear();
  bar->SetVertical(false);
  bar->SetBarSize(100, 20);
  bar->Maximum = 10;
  bar->MouseMove(0, 50, 10);
  EXPECT_EQ(bar->Value(), 0);
  bar->MouseMove(kShiftLeft, 50, 10);
  EXPECT_EQ(bar->Value(), 5);
  bar->MouseDown(TMouseButton::Right, 80, 10);
  EXPECT_EQ(bar->Value(), 5);
  bar->MouseDown(TMouseButton::Left, 80, 10);
  EXPECT_EQ(bar->Value(), 8);
}

// ---- a drawn screen

TEST_F(BacklogScreen, TheDrawnScreenShowsRowsNamesPicturesAndIcons) {
  g.WritePicture("bg.bmp", 800, 600, 0xFF40C080);
  g.WritePicture("system\\log\\mio.bmp", 40, 16, 0xFFFF00FF);
  g.WritePicture("system\\log\\sora.bmp", 40, 16, 0xFF00FF00);
  g.WritePicture("System\\Log\\icon.bmp", 16, 16, 0xFF0000FF);
  g.WritePicture("System\\Log\\panel.bmp", 40, 40, 0xFF804020);
  g.Write("voice\\mio.ogg", Voice(0));
  g.WriteLayout("System\\Log\\Layout.dat",
                {"BGColor=$80000000", "msg.position=100,40", "msg.HitSize=0,0,500,500",
                 "msg.TextSize=60,10,500,500", "Font.Size=20,20", "msg.SelectColor=0",
                 "BorderLineColor=$FFFF0000", "LockColor=true",
                 "DivideNameFormat=%%%name:", "no[0]=$FF202080,$FFFFFF00,-1,mio.bmp,Mio",
                 "no[1]=$FF208020,$FF00FFFF,-1,sora.bmp,Sora", "VoiceIconImage=icon.bmp",
                 "VoiceIconImagePosition=450,0", "BGImage=panel.bmp"});
  ASSERT_TRUE(
      g.Start("@@TOP\r\n\\gvar,img,bg\r\n\\scp,bg\\l,\"bg.bmp\"\\p,0,0,0,0\\a,255,0\\e\r\n"
              "\\wait,100000\r\n"));
  for (int i = 0; i < 3; ++i) g.RunScript();
  Made();
  AddPage("Hi", "Mio", "voice\\mio.ogg");
  AddPage("Yo", "Sora");
  log->Open();
  Frame(200);
  ASSERT_EQ(Ages(), Range(1, 0));
  const TMessageSelect& rows = *log->Rows();
  // One line of 20 pixels a row.
  ASSERT_EQ(rows.Boundary(0), 0);
  ASSERT_EQ(rows.Boundary(1), 20);
  ASSERT_EQ(rows.Boundary(2), 40);
  const int32_t top = 40 + 10;  // the list's y and its text area's top

  // The game behind, darkened.
  const uint32_t behind = g.Pixel(20, 580);
  EXPECT_GT(behind >> 8 & 0xFF, 0x30u);
  EXPECT_LE(behind >> 8 & 0xFF, 0x60u);
  EXPECT_LT(behind >> 16 & 0xFF, behind >> 8 & 0xFF);
  // The layout's background picture over it, at the top left.
  EXPECT_EQ(g.Pixel(20, 20), 0xFF804020u);
  EXPECT_EQ(g.Pixel(50, 20), behind);
  struct Row {
    uint32_t fill, text, picture;
  };
  const Row want[] = {{0xFF202080, 0xFFFFFF00, 0xFFFF00FF}, {0xFF208020, 0xFF00FFFF, 0xFF00FF00}};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int32_t y1 = top + rows.Boundary(i), y2 = top + rows.Boundary(i + 1);
    EXPECT_EQ(g.Pixel(520, y1 + 5), want[i].fill);
    // The name line and the text in the slot's text colour, from the text area's left.
    int inked = 0;
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = 160; x < 260; ++x) inked += Ink(g.Pixel(x, y), want[i].text);
    EXPECT_GT(inked, 400);
    EXPECT_FALSE(Ink(g.Pixel(150, y1 + 5), want[i].text));
    // The picture centred on the row at the list's left.
    const int32_t py = top + (rows.Boundary(i) + rows.Boundary(i + 1)) / 2 - 8;
    EXPECT_EQ(g.Pixel(100, py), want[i].picture);
    EXPECT_EQ(g.Pixel(139, py + 15), want[i].picture);
    EXPECT_NE(g.Pixel(100, py - 1), want[i].picture);
  }
  // The voice icon only on the voiced row, at its top.
  EXPECT_EQ(g.Pixel(100 + 450 + 8, top + 8), 0xFF0000FFu);
  EXPECT_EQ(g.Pixel(100 + 450 + 8, top + 20 + 8), 0xFF208020u);
  // The border line under each row, at the list's y without the text area's top.
  EXPECT_EQ(g.Pixel(300, 40 + 20 - 1), 0xFFFF0000u);
  EXPECT_EQ(g.Pixel(300, 40 + 40 - 1), 0xFFFF0000u);
}

}  // namespace
