/*
 * Exercises movie playback in three layers. The players first run against a fake graph that only
 * records what it is told in a log, with a manual clock in place of real time. A second fixture
 * adds a mounted game folder to cover file lookup, the saved record and restoring from it. The
 * last one writes a small movie and sends it through the real decoder, whose picture and sound are
 * polled in real time while positions follow the manual clock. The colour bars of the control
 * panel are also checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "sound/VekDirectShow.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

// A graph that plays by the manual clock of the test and records what it was told.
class TFakeGraph : public IMovieGraph {
 public:
  // Kept outside the graph, so a test can still read it after the player has destroyed the graph.
  // Times are in units of 100 nanoseconds, making the default length five seconds; state is 0
  // stopped, 1 paused, 2 running.
  struct TLog {
    int32_t width = 80, height = 60;
    int64_t duration = 50000000;
    bool renders = true;
    int32_t volume = -300;  // what the graph has before anyone sets it
    int32_t left = 0, top = 0, w = 0, h = 0;
    bool visible = false;
    int32_t state = 0;
    int64_t position = 0;
    fs::path file;
    int made = 0, alive = 0;
  };
  explicit TFakeGraph(TLog& log) : log_(log) { ++log_.made, ++log_.alive; }
  ~TFakeGraph() override { --log_.alive; }
  bool RenderFile(const fs::path& file) override {
    log_.file = file;
    return log_.renders;
  }
  void Run() override { log_.state = 2; }
  void Pause() override { log_.state = 1; }
  void Stop() override { log_.state = 0; }
  int32_t GetState() const override { return log_.state; }
  int64_t GetDuration() const override { return log_.duration; }
  int64_t GetCurrentPosition() const override { return log_.position; }
  void SetPositions(int64_t current, int64_t) override { log_.position = current; }
  int32_t GetVolume() const override { return log_.volume; }
  void PutVolume(int32_t v) override { log_.volume = v; }
  int32_t SourceWidth() const override { return log_.width; }
  int32_t SourceHeight() const override { return log_.height; }
  void SetWindowPosition(int32_t l, int32_t t, int32_t w, int32_t h) override {
    log_.left = l, log_.top = t, log_.w = w, log_.h = h;
  }
  void SetVisible(bool v) override { log_.visible = v; }
  bool IsVisible() const override { return log_.visible; }
  bool DrawInto(uint8_t*, int32_t, int32_t, int32_t) override { return false; }
  size_t PullAudio(int16_t*, size_t) override { return 0; }

 private:
  TLog& log_;
};

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller goes on. One byte is enough for the fake graph, which never reads the file.
void Touch(const fs::path& file, std::string_view bytes = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

class MoviePlayerFake : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.Path() / "a.avi";
    Touch(file_);
  }
  // Declared before the overrides because members are destroyed in reverse order: the overrides
  // refer to this clock and log and have to go first.
  TManualClock clock_{1000};
  TFakeGraph::TLog log_;
  TTempFolder dir_{"movie"};
  fs::path file_;
  TScopedOverride clockOverride_ = OverrideClock(&clock_);
  TScopedOverride graphs_ =
      OverrideMovieGraphMaker([this] { return std::make_unique<TFakeGraph>(log_); });
};

TEST_F(MoviePlayerFake, ZeroSizeTakesTheVideosOwnAtLeftTop) {
  TDirectShowPlayer p;
  p.SetRect(10, 20, 0, 0);
  ASSERT_TRUE(p.Open(file_));
  EXPECT_EQ(log_.file, file_);
  EXPECT_EQ((std::array{log_.left, log_.top, log_.w, log_.h}), (std::array{10, 20, 80, 60}));
  p.SetRect(1, 2, 30, 0);
  EXPECT_EQ((std::array{log_.left, log_.top, log_.w, log_.h}), (std::array{1, 2, 30, 60}));
  EXPECT_EQ(log_.state, 1);  // stopped and paused so the picture shows at its new place
}

TEST_F(MoviePlayerFake, VolumeInHundredthsOfADecibelAndPutBackOnClose) {
  TDirectShowPlayer p;
  p.SetVolume(0);  // remembered before anything is open
  EXPECT_EQ(log_.volume, -300);
  ASSERT_TRUE(p.Open(file_));
  EXPECT_EQ(log_.volume, -4080);
  // The graph gets (v - 255) * 16, so 128 gives -127 * 16 = -2032 and 0 gives -4080.
  for (auto [v, db] : {std::pair{255, 0}, {254, -16}, {128, -2032}, {0, -4080}}) {
    p.SetVolume(uint8_t(v));
    EXPECT_EQ(log_.volume, db) << v;
  }
  p.Close();
  // -300 is what the graph reported before the player first set a volume, so it has to be read on
  // opening, before the remembered volume is applied.
  EXPECT_EQ(log_.volume, -300);
  EXPECT_EQ(log_.alive, 0);
}

TEST_F(MoviePlayerFake, PlayPauseStopAndTheEnd) {
  TDirectShowPlayer p;
  EXPECT_EQ(p.GetState(), 0);
  p.Play();  // nothing open: nothing happens
  EXPECT_EQ(log_.made, 0);
  ASSERT_TRUE(p.Open(file_));
  uint32_t before = clock_.Milliseconds();
  p.Play();
  // Nothing else moves the manual clock here, so the difference is time that Play itself waits.
  EXPECT_GE(clock_.Milliseconds() - before, 100u);
  EXPECT_TRUE(log_.visible);
  EXPECT_EQ(p.GetState(), 2);
  p.Pause();
  EXPECT_EQ(p.GetState(), 1);
  p.Stop();
  EXPECT_EQ(p.GetState(), 0);
  EXPECT_FALSE(log_.visible);
  p.Play();
  // Within 16 units of the length the movie counts as over before the graph stops.
  struct {
    int64_t position;
    bool atEnd;
  } cases[] = {
      {0, false}, {log_.duration - 16, false}, {log_.duration - 15, true}, {log_.duration, true}};
  // At length 50000000, position 49999984 still runs and 49999985 is the first that counts as the
  // end; GetState then has to answer 0 to match IsAtEnd.
  for (auto c : cases) {
    log_.position = c.position;
    EXPECT_EQ(p.IsAtEnd(), c.atEnd) << c.position;
    EXPECT_EQ(p.GetState(), c.atEnd ? 0 : 2) << c.position;
  }
  log_.duration = 0;  // unknown length: never at the end by position
  EXPECT_FALSE(p.IsAtEnd());
}

TEST_F(MoviePlayerFake, OpenFailsForAMissingOrUndecodableFile) {
  TDirectShowPlayer p;
  EXPECT_FALSE(p.Open(dir_.Path() / "missing.avi"));
  EXPECT_EQ(log_.made, 0);
  // The file exists, so a graph is made this time; its refusal has to release it again and leave
  // the player as if nothing had been opened.
  log_.renders = false;
  EXPECT_FALSE(p.Open(file_));
  EXPECT_FALSE(p.Opened());
  EXPECT_EQ(p.GetState(), 0);
  EXPECT_EQ(p.GetPosition(), 0);
  EXPECT_EQ(log_.alive, 0);
  EXPECT_EQ(p.Control(), nullptr);
}

TEST_F(MoviePlayerFake, ControlPanelDrivesThePlayer) {
  TDirectShowPlayer p;
  ASSERT_TRUE(p.Open(file_));
  auto* c = p.Control();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SeekBar().Range(), log_.duration);
  c->Press(TDirectShowControl::SpeedButton1);
  EXPECT_EQ(log_.state, 2);
  c->Press(TDirectShowControl::SpeedButton4);
  EXPECT_EQ(log_.position, log_.duration);
  c->Press(TDirectShowControl::SpeedButton3);
  EXPECT_EQ(log_.position, 0);
  c->Press(TDirectShowControl::SpeedButton2);
  EXPECT_EQ(log_.state, 1);
  // Half-way along the seek bar seeks half-way; the volume bar's top is full volume.
  EXPECT_TRUE(c->SeekBar().MouseDown(true, 8 + 60, 50));
  EXPECT_EQ(log_.position, log_.duration / 2);
  EXPECT_TRUE(c->VolumeBar().MouseDown(true, 145, 20 + 36 - 18));
  // 18 of 36 pixels up from the bottom gives 255 * 18 / 36 = 127 after rounding down, then (127 -
  // 255) * 16 = -2048.
  EXPECT_EQ(log_.volume, (127 - 255) * 16);
  log_.position = 1234;
  c->Timer1Timer();
  EXPECT_EQ(c->SeekBar().Position(), 1234);
  p.Close();
  EXPECT_EQ(p.Control(), nullptr);
}

TEST(ColorBar, BlendColorPerChannel) {
  // The expected values fit (a * (255 - w) + b * w) / 256, rounded down in each channel. Dividing
  // by 256 while the weights add up to 255 makes even the end colours slightly darker: 0x88 at
  // weight 0 gives 136 * 255 / 256 = 135, which is 0x87.
  struct {
    uint32_t a, b;
    int32_t w;
    uint32_t out;
  } cases[] = {{0x884444, 0xBBFF88, 0, 0x874343},
               {0x884444, 0xBBFF88, 255, 0xBAFE87},
               {0xFF00FF, 0x00FF00, 128, 0x7E7F7E},
               {0x000000, 0xFFFFFF, 255, 0xFEFEFE}};
  for (auto c : cases) EXPECT_EQ(TColorBar::BlendColor(c.a, c.b, c.w), c.out) << c.w;
}

TEST(ColorBar, PaintGrowsInSixteenStepsFromTheStartEdge) {
  TColorBar h(8, 48, 120, 8, false, 0x884444, 0xBBFF88, 100, 50);
  auto fills = h.Paint();
  // One fill for the background, then sixteen steps. Position 50 of 100 covers 60 of the 120
  // pixels, so the last step ends at x 68.
  ASSERT_EQ(fills.size(), 17u);
  EXPECT_EQ(fills[0].Width, 120);
  EXPECT_EQ(fills[1].Left, 8);
  EXPECT_EQ(fills[16].Left + fills[16].Width, 8 + 60);
  EXPECT_EQ(fills[16].Color, TColorBar::BlendColor(0x884444, 0xBBFF88, 255));
  TColorBar v(142, 20, 8, 36, true, 0x884444, 0x88BBFF, 255, 255);
  fills = v.Paint();
  EXPECT_EQ(fills[1].Top + fills[1].Height, 20 + 36);  // from the bottom edge upward
  EXPECT_EQ(fills.back().Top, 20);
}

TEST(ColorBar, UnknownLengthNeitherDividesByZeroNorFills) {
  TColorBar bar(8, 48, 120, 8, false, 1, 2, 0, 5);
  EXPECT_EQ(bar.Paint().size(), 1u);
  EXPECT_TRUE(bar.MouseDown(true, 60, 50));
  // The click is taken as a hit, but a range of 0 offers no position to compute, so the bar
  // reports 0 rather than the 5 it was made with.
  EXPECT_EQ(bar.Position(), 0);
  TColorBar past(0, 0, 100, 8, false, 1, 2, 10, 40);  // a position past the range stays inside
  auto fills = past.Paint();
  // Unclamped, 40 of 10 would draw 400 pixels; the fill stops at the width of 100.
  EXPECT_EQ(fills.back().Left + fills.back().Width, 100);
}

TEST(ColorBar, HitsIncludeTheEdgesAndOnlyTheLeftButton) {
  // The range equals the width, so one pixel is one unit and x 128 gives 128 - 8 = 120. The far
  // edges, x 128 and y 56, still count; y 57 does not.
  TColorBar bar(8, 48, 120, 8, false, 1, 2, 120, 0);
  int64_t fired = -1;
  bar.OnChange = [&](int64_t p) { fired = p; };
  EXPECT_FALSE(bar.MouseDown(false, 20, 50));
  EXPECT_EQ(fired, -1);
  EXPECT_FALSE(bar.MouseDown(true, 7, 50));
  EXPECT_FALSE(bar.MouseDown(true, 20, 57));
  EXPECT_TRUE(bar.MouseDown(true, 128, 56));
  EXPECT_EQ(fired, 120);
  EXPECT_TRUE(bar.MouseMove(true, 8, 48));
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(bar.MouseMove(false, 30, 50));
}

// The engine's player over a game folder with a mounted disc.
class VekMoviePlayer : public MoviePlayerFake {
 protected:
  void SetUp() override {
    MoviePlayerFake::SetUp();
    game_.AddToArchive(0, "a.txt", "a");
    game_.AddToMedium("Game\\", 2, "b.txt", "b");
    game_.WriteLoose("GameData\\mount.dat", "mount=game\\\r\n2=TRUE\r\n");
    ASSERT_TRUE(game_.Mount());
    ASSERT_FALSE(MountFolder().empty());
    // Placed after mounting because the folders come from the mounted game. both.avi lies in both
    // movie folders to show which one wins, Disc.AVI only on the disc and in another case than it
    // is asked for, and secret.avi outside them, so that refusing it is due to its path and not
    // its absence.
    Touch(DataFolder() / "movie" / "both.avi");
    Touch(MountFolder() / "movie" / "both.avi");
    Touch(MountFolder() / "movie" / "Disc.AVI");
    Touch(game_.Folder() / "secret.avi");
    ForgetDiskListings();
    Settings().MovieDecoder = 1;
  }
  void TearDown() override {
    ResetSystemConfig();
    MoviePlayerFake::TearDown();
  }
  TTestGame game_;
};

TEST_F(VekMoviePlayer, MovieFoldersDataBeforeMountAndConfined) {
  TVekDirectShowPlayer p;
  EXPECT_EQ(TVekDirectShowPlayer::FindMovie("both.avi"), DataFolder() / "movie" / "both.avi");
  EXPECT_EQ(TVekDirectShowPlayer::FindMovie("disc.avi"), MountFolder() / "movie" / "Disc.AVI");
  ASSERT_TRUE(p.SetMovieFile("both.avi"));
  EXPECT_EQ(p.State().File, "both.avi");  // kept as given, found again at play time
  for (const char* bad : {"none.avi", "..\\..\\secret.avi", "\\etc\\passwd", "c:\\a.avi", ""}) {
    EXPECT_FALSE(p.SetMovieFile(bad)) << bad;
    EXPECT_EQ(p.State().File, "both.avi") << bad;
  }
  // The record stores a length byte and up to 127 characters, so 128 are one too many.
  EXPECT_FALSE(p.SetMovieFile(std::string(128, 'a')));
}

TEST_F(VekMoviePlayer, PlayOpensTheRecordsMovieOnlyWithADecoder) {
  TVekDirectShowPlayer p;
  p.Play();  // no file named yet
  EXPECT_EQ(log_.made, 0);
  ASSERT_TRUE(p.SetMovieFile("disc.avi"));
  p.SetRect(5, 6, 0, 0);
  EXPECT_EQ(log_.made, 0);  // the rectangle only goes into the record
  Settings().MovieDecoder = 0;
  p.Play();
  EXPECT_EQ(log_.made, 0);
  Settings().MovieDecoder = 1;
  clock_.Set(5000);
  p.Play();
  EXPECT_EQ(log_.file, MountFolder() / "movie" / "Disc.AVI");
  EXPECT_EQ(p.GetState(), 2);
  EXPECT_EQ((std::array{log_.left, log_.top, log_.w, log_.h}), (std::array{5, 6, 80, 60}));
  // A click inside the picture ends the movie only after a second and a half.
  uint32_t start = p.StartTick();
  EXPECT_FALSE(p.ClickEnds(10, 10, start + 1500));
  EXPECT_TRUE(p.ClickEnds(10, 10, start + 1501));
  EXPECT_FALSE(p.ClickEnds(85, 10, start + 2000));
  EXPECT_FALSE(p.ClickEnds(4, 10, start + 2000));
  // The edges are not inside.
  EXPECT_FALSE(p.ClickEnds(5, 10, start + 2000));
  EXPECT_FALSE(p.ClickEnds(10, 6, start + 2000));
  // The picture spans x 5 to 85 and y 6 to 66, so 84, 65 is the last point inside.
  EXPECT_TRUE(p.ClickEnds(84, 65, start + 2000));
}

TEST_F(VekMoviePlayer, StateRecordIs156LittleEndianBytes) {
  TVekDirectShowPlayer p;
  ASSERT_TRUE(p.SetMovieFile("both.avi"));
  p.SetRect(-2, 3, 320, 240);
  p.Play();
  // The length has to exceed the position by far, or the player would count the movie as over and
  // the saved state would not be 2.
  log_.duration = 0x7000000000000000;
  log_.position = 0x0102030405060708;
  TMemoryStream s;
  p.SaveState(s);
  ASSERT_EQ(s.Size(), 156);
  std::string bytes(156, '\0');
  s.Seek(0, TSeekOrigin::Begin);
  s.ReadBuffer(bytes.data(), 156);
  // Four 32-bit fields hold the rectangle, lowest byte first: -2 is FE FF FF FF and 320 is 0x140.
  // The length is passed explicitly because the first zero byte would otherwise end the string.
  EXPECT_EQ(bytes.substr(0, 16),
            std::string("\xFE\xFF\xFF\xFF\x03\0\0\0\x40\x01\0\0\xF0\0\0\0", 16));
  // The literal is split so that the b of the name is not read as another hexadecimal digit of
  // \x08. That 8 is the length byte of the name; with its zero padding the field takes 128 bytes.
  EXPECT_EQ(bytes.substr(16, 9), std::string("\x08"
                                             "both.avi"));
  EXPECT_EQ(bytes.substr(25, 119), std::string(119, '\0'));
  EXPECT_EQ(bytes.substr(144, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01"));
  EXPECT_EQ(bytes.substr(152, 4), std::string("\x02\0\0\0", 4));
}

TEST_F(VekMoviePlayer, RestoreRunningReopensFromTheStartOthersLeaveNothingOpen) {
  for (int32_t state : {0, 1, 2}) {
    TMovieState rec;
    rec.Left = 7;
    rec.File = "both.avi";
    rec.Position = 12345;
    rec.State = state;
    TMemoryStream s;
    rec.Write(s);
    s.Seek(0, TSeekOrigin::Begin);
    TVekDirectShowPlayer p;
    log_ = {};
    ASSERT_TRUE(p.LoadState(s));
    EXPECT_EQ(p.State().Left, 7);
    EXPECT_EQ(p.Opened(), state == 2) << state;
    EXPECT_EQ(p.GetState(), state == 2 ? 2 : 0) << state;
    if (state == 2) {
      EXPECT_EQ(log_.position, 0);  // the saved position is not applied
    }
  }
}

TEST_F(VekMoviePlayer, RestoredPathsStayInsideTheMovieFolders) {
  struct {
    const char* file;
    const char* kept;
    bool plays;
  } cases[] = {{"C:\\Games\\Old\\GameData\\movie\\both.avi", "both.avi", true},
               {"/home/x/movie/disc.avi", "disc.avi", true},
               {"..\\..\\secret.avi", "secret.avi", false},
               {"C:\\Windows\\win.ini", "win.ini", false}};
  // Only the part after the last separator of either kind is kept, then looked up in the movie
  // folders again. secret.avi therefore survives as a name but does not play, as the file of that
  // name lies outside them. Loading itself still succeeds.
  for (auto c : cases) {
    TMovieState rec;
    rec.File = c.file;
    rec.State = 2;
    TMemoryStream s;
    rec.Write(s);
    s.Seek(0, TSeekOrigin::Begin);
    TVekDirectShowPlayer p;
    log_ = {};
    ASSERT_TRUE(p.LoadState(s));
    EXPECT_EQ(p.State().File, c.kept) << c.file;
    EXPECT_EQ(p.Opened(), c.plays) << c.file;
  }
}

TEST_F(VekMoviePlayer, ShortRecordIsRefused) {
  TMemoryStream s;
  s.WriteBytes(std::string(155, '\0'));
  s.Seek(0, TSeekOrigin::Begin);
  TVekDirectShowPlayer p;
  ASSERT_TRUE(p.SetMovieFile("both.avi"));
  EXPECT_FALSE(p.LoadState(s));
  // One byte short of 156 makes loading fail, and the old record must survive, so nothing may be
  // taken over before the whole record has been read.
  EXPECT_EQ(p.State().File, "both.avi");
}

// The real decoder on a movie written by our own writer.
class MoviePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = dir_.Path() / "bars.avi";
    ASSERT_TRUE(tools::WriteTestMovie(movie_, spec_));
  }
  TManualClock clock_{500};
  TScopedOverride clockOverride_ = OverrideClock(&clock_);
  TTempFolder dir_{"movie"};
  tools::TMovieSpec spec_;
  fs::path movie_;
};

// Samples per full period of the dominant tone, by counting rising zero crossings.
double ToneHz(const std::vector<int16_t>& stereo) {
  // Only the left channel is looked at. At a rate of 44100, 88 crossings in 8820 frames give 440,
  // so one crossing is worth 5 hertz and the tolerance of 15 used below allows three.
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2)
    if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
  return crossings * double(kMovieAudioRate) / double(stereo.size() / 2);
}

TEST_F(MoviePlayback, PlaysPictureAndToneThenEnds) {
  std::vector<IMovieAudioSource*> attached;
  // Declared outside the block that holds the graph, so the graph's final call with a null source
  // still reaches this list.
  auto sink = OverrideMovieAudioSink([&](IMovieAudioSource* s) { attached.push_back(s); });
  {
    auto g = CreateMovieGraph();
    ASSERT_TRUE(g->RenderFile(movie_));
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], g.get());
    EXPECT_EQ(g->SourceWidth(), 64);
    EXPECT_EQ(g->SourceHeight(), 48);
    EXPECT_NEAR(double(g->GetDuration()), 1e7, 2e6);
    EXPECT_EQ(g->GetState(), 0);

    // Drawn at twice its size into a 200x120 frame at (10, 20), the rest untouched.
    g->SetWindowPosition(10, 20, 128, 96);
    g->SetVisible(true);
    std::vector<uint32_t> frame(200 * 120, 0xFF123456);
    auto draw = [&] {
      return g->DrawInto(reinterpret_cast<uint8_t*>(frame.data()), 200, 120, 200 * 4);
    };
    g->Run();
    bool drawn = false;
    // Decoding needs real time, so this polls for about a second at most while the movie's clock
    // stands still.
    for (int i = 0; i < 200 && !drawn; ++i) {
      drawn = draw();
      if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(drawn);
    EXPECT_EQ(frame[0], 0xFF123456u);
    // Row 19 is the last above the picture and row 116 = 20 + 96 the first below it.
    EXPECT_EQ(frame[19 * 200 + 50], 0xFF123456u);
    EXPECT_EQ(frame[116 * 200 + 50], 0xFF123456u);
    for (int bar = 0; bar < 4; ++bar) {
      uint32_t px = frame[(20 + 48) * 200 + 10 + bar * 32 + 16];
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((px >> shift) & 255), int((tools::kMovieBars[bar] >> shift) & 255), 24)
            << bar << " " << shift;
    }

    // A fifth of a second of sound holds the tone, and volume scales it.
    std::vector<int16_t> pcm;
    for (int i = 0; i < 400 && pcm.size() < 8820 * 2; ++i) {
      int16_t buf[512];
      size_t n = g->PullAudio(buf, 256);
      pcm.insert(pcm.end(), buf, buf + n * 2);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(pcm.size(), 8820u * 2);
    EXPECT_NEAR(ToneHz(pcm), 440, 15);
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 16383, 1200);

    g->PutVolume(-600);  // -6 dB: about half
    std::vector<int16_t> quiet;
    for (int i = 0; i < 400 && quiet.size() < 2000; ++i) {
      int16_t buf[512];
      size_t n = g->PullAudio(buf, 256);
      quiet.insert(quiet.end(), buf, buf + n * 2);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int quietPeak = 0;
    for (int16_t v : quiet) quietPeak = std::max(quietPeak, std::abs(int(v)));
    // -600 hundredths of a decibel is a factor of 10^(-0.3), about 0.501, and 16383 * 0.501 is
    // about 8211.
    EXPECT_NEAR(quietPeak, 8211, 800);

    g->Pause();
    int64_t held = g->GetCurrentPosition();
    clock_.Advance(300);
    EXPECT_EQ(g->GetCurrentPosition(), held);
    EXPECT_EQ(g->GetState(), 1);
    int16_t none[8];
    EXPECT_EQ(g->PullAudio(none, 4), 0u);
    g->Run();
    clock_.Advance(5000);
    EXPECT_EQ(g->GetCurrentPosition(), g->GetDuration());
    g->SetPositions(2000000, g->GetDuration());
    EXPECT_EQ(g->GetCurrentPosition(), 2000000);
  }
  EXPECT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached.back(), nullptr);
}

TEST_F(MoviePlayback, DamagedFilesDoNotOpen) {
  std::mt19937 rng(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(rng());
  std::string real;
  {
    std::ifstream in(movie_, std::ios::binary);
    real.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The last two are text lists naming the intact movie, so a decoder that followed them would
  // find something playable; they must be refused all the same.
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"noise.mpg", noise},
               {"empty.avi", ""},
               {"header.avi", real.substr(0, 200)},
               {"playlist.avi", "ffconcat version 1.0\nfile '" + movie_.string() + "'\n"},
               {"m3u.avi", "#EXTM3U\n#EXTINF:1,\n" + movie_.string() + "\n"}};
  int sinkCalls = 0;
  auto sink = OverrideMovieAudioSink([&](IMovieAudioSource*) { ++sinkCalls; });
  for (auto& c : cases) {
    fs::path f = dir_.Path() / c.name;
    Touch(f, c.bytes);
    auto g = CreateMovieGraph();
    EXPECT_FALSE(g->RenderFile(f)) << c.name;
    EXPECT_EQ(g->GetState(), 0);
  }
  EXPECT_EQ(sinkCalls, 0);  // a mixer is never handed a movie that did not open
}

TEST_F(MoviePlayback, SilentMovieRunsByTheClockAndAddsNoSound) {
  spec_.audio = false;
  ASSERT_TRUE(tools::WriteTestMovie(movie_, spec_));
  int sinkCalls = 0;
  auto sink = OverrideMovieAudioSink([&](IMovieAudioSource*) { ++sinkCalls; });
  auto g = CreateMovieGraph();
  ASSERT_TRUE(g->RenderFile(movie_));
  g->Run();
  clock_.Advance(500);
  EXPECT_NEAR(double(g->GetCurrentPosition()), 5e6, 1);
  int16_t buf[8];
  EXPECT_EQ(g->PullAudio(buf, 4), 0u);
  clock_.Advance(5000);
  EXPECT_EQ(g->GetCurrentPosition(), g->GetDuration());
  // The graph is destroyed before counting, so a detaching call without a prior attach would be
  // noticed too.
  g.reset();
  EXPECT_EQ(sinkCalls, 0);
}

TEST_F(MoviePlayback, EngineMovieWaitEndsWithTheMovie) {
  TTestGame game;
  game.AddToArchive(0, "a.txt", "a");
  ASSERT_TRUE(game.Mount());
  fs::create_directories(DataFolder() / "movie");
  ASSERT_TRUE(tools::WriteTestMovie(DataFolder() / "movie" / "op.avi", spec_));
  ForgetDiskListings();
  Settings().MovieDecoder = 1;
  TVekDirectShowPlayer p;
  ASSERT_TRUE(p.SetMovieFile("op.avi"));
  p.Play();
  EXPECT_EQ(p.GetState(), 2);
  // The movie lasts about a second: 400 milliseconds leave it running, and 2000 more take it past
  // its end without anyone calling Stop.
  clock_.Advance(400);
  EXPECT_EQ(p.GetState(), 2);
  clock_.Advance(2000);
  EXPECT_EQ(p.GetState(), 0);
  ResetSystemConfig();
}

}  // namespace
}  // namespace vek
