// The window display and headless runs under SDL's offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "platform/WindowSdl.h"
#include "script/VekScriptLib.h"
#include "shell/VekHeadless.h"
#include "shell/VekSystemLib.h"
#include "shell/uInputDevice.h"
#include "tests/shell/FramePng.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Gives a test the 800 by 600 main window for its lifetime. Tests declare it before the display,
// so C++ destroys the display first and the window last. The destructor also releases held input,
// since a button or key left down would otherwise carry over into the next test.
class TWindowScope {
 public:
  // The result is stored rather than asserted, because gtest's fatal assertions return from their
  // function and cannot be used in a constructor. Each test asserts it instead.
  TWindowScope() { ok = CreateMainWindow("test", 800, 600); }
  ~TWindowScope() {
    DestroyMainWindow();
    ReleaseAllInput();
  }
  bool ok;
};

// Indexes a frame stored row by row, 800 pixels to a row, with no bounds check: (5, 10) is element
// 10 * 800 + 5 = 8005. Tests that read a frame with it rely on that width.
uint32_t At(const std::vector<uint32_t>& f, int x, int y) {
  return f[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)];
}

TEST(WindowDisplay, BackBufferKeepsRowsAndEachDepthPresentsItsColours) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  ASSERT_TRUE(display);
  struct Case {
    int32_t depth, bitCount;
    // The green mask tells depth 16 from 15, as both take 16 bits a pixel: 0x07E0 has six green
    // bits, 0x03E0 five. The expected grey follows from those widths. In five bits 0x80 becomes
    // 128 >> 3 = 16 and widens to (16 << 3) | (16 >> 2) = 0x84; in six bits it becomes 32 and
    // widens to (32 << 2) | (32 >> 4) = 0x82.
    uint32_t green, expect;
  };
  // Pure colours survive every depth; 0x808080 shows the depth's own rounding.
  const Case cases[] = {{32, 32, 0xFF00, 0xFF808080},
                        {24, 24, 0xFF00, 0xFF808080},
                        {16, 16, 0x07E0, 0xFF848284},
                        {15, 16, 0x03E0, 0xFF848484}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    ASSERT_TRUE(display->SetFullScreen(800, 600, c.depth));
    EXPECT_TRUE(display->IsFullScreen());
    TBackBufferDesc d;
    ASSERT_TRUE(display->Lock(d));
    EXPECT_EQ(d.BitCount, c.bitCount);
    EXPECT_EQ(d.GreenMask, c.green);
    // Rows may be padded, so the pitch is checked as a minimum: 2400 bytes at 24 bits, 1600 at 15
    // and 16.
    ASSERT_GE(d.Pitch, 800 * c.bitCount / 8);
    std::vector<uint32_t> grey(800, 0xFF808080), red(800, 0xFFFF0000);
    // These two copies happen while the buffer is locked and the blue one below without a lock;
    // both ways have to reach the frame.
    display->CopyPixels(0, 10, grey.data(), 800, 1, 800);
    display->CopyPixels(0, 11, red.data(), 800, 1, 800);
    display->Unlock();
    display->Present();
    // Only row 11 is rewritten; row 10 must stay.
    std::vector<uint32_t> blue(800, 0xFF0000FF);
    display->CopyPixels(0, 11, blue.data(), 800, 1, 800);
    display->Present();
    int32_t w = 0, h = 0;
    const auto& f = display->PresentedFrame(w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // The grey was written before the first Present and not since, so finding it here shows that
    // presenting does not discard the back buffer.
    EXPECT_EQ(At(f, 5, 10), c.expect);
    EXPECT_EQ(At(f, 5, 11), 0xFF0000FFu);
    // Row 12 was never written: a new buffer reads as opaque black.
    EXPECT_EQ(At(f, 5, 12), 0xFF000000u);
  }
  ASSERT_TRUE(display->SetWindowed(800, 600));
  EXPECT_FALSE(display->IsFullScreen());
  // A width of zero and a depth of 8 are both refused as modes.
  EXPECT_FALSE(display->ModeExists(0, 600, 32));
  EXPECT_FALSE(display->ModeExists(800, 600, 8));
}

// The statistics are running totals, so each check takes the difference between a reading before
// and one after. Shown counts presents that reached the window, PixelsSent the pixels handed over
// for them.
TEST(WindowDisplay, PresentsOnlyWhatChangedAtEveryDepth) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  ASSERT_TRUE(display);
  for (int32_t depth : {32, 24, 16, 15}) {
    SCOPED_TRACE(depth);
    ASSERT_TRUE(display->SetFullScreen(800, 600, depth));
    // A depth change starts from a new buffer: the whole of it is shown once.
    TPresentStats s0 = display->PresentStats();
    // This first Present uses up the full send of the new buffer, 480000 pixels. Without it that
    // send would be counted in the first step.
    display->Present();
    TPresentStats s = display->PresentStats();
    EXPECT_EQ(s.Shown - s0.Shown, 1);
    EXPECT_EQ(s.PixelsSent - s0.PixelsSent, 800 * 600);

    // The steps run in the order listed and build on each other's pixels: the repeated band is
    // free at 32 bits because the step before it left the same contents. Reordering them changes
    // the expected counts.
    struct Step {
      const char* what;
      std::function<void()> write;
      int64_t shown, sent;
    };
    // The lambdas capture band, spot and the descriptor by reference, so all three are declared
    // before the steps and outlive them.
    std::vector<uint32_t> band(800 * 40, 0xFF336699u);
    std::vector<uint32_t> spot(10 * 10, 0xFFFFFFFFu);
    TBackBufferDesc d;
    const Step steps[] = {
        {"nothing written", [] {}, 0, 0},
        {"a changed band", [&] { display->CopyPixels(0, 80, band.data(), 800, 40, 800); }, 1,
         800 * 40},
        // Only the 32-bit buffer is compared: the others convert what they are given.
        {"the same band again", [&] { display->CopyPixels(0, 80, band.data(), 800, 40, 800); },
         depth == 32 ? 0 : 1, depth == 32 ? 0 : 800 * 40},
        {"the same band with a few pixels of one row changed",
         [&] {
           std::vector<uint32_t> touched = band;
           // Row 7 of the band, columns 300 to 304, which is row 87 of the frame because the band
           // is placed at row 80. At 32 bits these 5 pixels are all that is sent; the other depths
           // send the band's full 32000.
           std::fill_n(touched.begin() + 800 * 7 + 300, 5, 0xFF00FF00u);
           display->CopyPixels(0, 80, touched.data(), 800, 40, 800);
         },
         1, depth == 32 ? 5 : 800 * 40},
        {"two spots far apart",
         [&] {
           // Two areas of 100 pixels are sent in one present. A single rectangle around both would
           // run from (5, 5) to (710, 510) and cost 705 * 505 = 356025 pixels, so the expected 200
           // shows that the areas are kept apart.
           display->CopyPixels(5, 5, spot.data(), 10, 10, 10);
           display->CopyPixels(700, 500, spot.data(), 10, 10, 10);
         },
         1, 200},
        {"a check of the surface", [&] { ASSERT_TRUE(display->LockArea(d, 0, 0, 0, 0)); }, 0, 0},
        {"a writer inside a rectangle",
         [&] {
           // Memory points at the frame's first pixel, not at the rectangle's, hence the offset of
           // 300 rows and 100 pixels. Just one row of 50 pixels is filled, yet the whole rectangle
           // of 50 * 20 = 1000 counts as changed: the lock's area decides, not what was written.
           // Bytes of 0xFF make white at every depth tested.
           ASSERT_TRUE(display->LockArea(d, 100, 300, 50, 20));
           std::memset(d.Memory + 300 * d.Pitch + 100 * (d.BitCount / 8), 0xFF,
                       50 * d.BitCount / 8);
           display->Unlock();
         },
         1, 50 * 20},
        {"a writer anywhere",
         [&] {
           // A lock without a rectangle counts the whole frame as changed, even though nothing is
           // written before the unlock.
           ASSERT_TRUE(display->Lock(d));
           display->Unlock();
         },
         1, 800 * 600},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      // Taken before the write, so that pixels sent at the write itself would be counted as well
      // as those sent by Present.
      TPresentStats before = display->PresentStats();
      step.write();
      display->Present();
      TPresentStats after = display->PresentStats();
      EXPECT_EQ(after.Shown - before.Shown, step.shown);
      EXPECT_EQ(after.PixelsSent - before.PixelsSent, step.sent);
    }
    int32_t w = 0, h = 0;
    const auto& f = display->PresentedFrame(w, h);
    EXPECT_EQ(At(f, 400, 100) & 0xFF000000u, 0xFF000000u);
    // The band's colour is rounded at 15 and 16 bits, so the test asks just for something other
    // than black.
    EXPECT_NE(At(f, 400, 100), 0xFF000000u);               // the band
    // The mask leaves green out. The band had red 0x33 and blue 0x99 here, and both must be gone
    // after the overwrite with pure green.
    EXPECT_EQ(At(f, 302, 87) & 0xFFFF00FFu, 0xFF000000u);  // its changed pixels
    // The spot's last pixel: 700 + 9 and 500 + 9.
    EXPECT_EQ(At(f, 709, 509), 0xFFFFFFFFu);               // the second spot
    EXPECT_EQ(At(f, 120, 300), 0xFFFFFFFFu);               // what the writer put there
    // Inside the locked rectangle but below the row that was filled, so it is still black.
    EXPECT_EQ(At(f, 120, 301), 0xFF000000u);
  }
  ASSERT_TRUE(display->SetWindowed(800, 600));
}

// Each cause damages what the window shows but not the frame behind it, so the next Present has to
// show the frame again without sending a pixel.
TEST(WindowDisplay, AnUncoveredOrOverdrawnWindowShowsTheFrameAgainWithoutSendingIt) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  // Gets the new buffer's first full send out of the way, so that the differences below belong to
  // the causes alone.
  display->Present();
  const std::function<void()> causes[] = {
      [] {
        // The event is built by hand and carries the main window's id, as a real exposure would.
        // PumpEvents delivers it before the Present that should react.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = SDL_GetWindowID(MainSdlWindow());
        SDL_PushEvent(&e);
        PumpEvents();
      },
      [] { PaintModalBackdrop(MainSdlRenderer()); },
  };
  for (const auto& cause : causes) {
    TPresentStats before = display->PresentStats();
    cause();
    // The first Present repairs the window and the second must do nothing, so Shown rises by
    // exactly 1 over the pair.
    display->Present();
    display->Present();
    TPresentStats after = display->PresentStats();
    EXPECT_EQ(after.Shown - before.Shown, 1);
    EXPECT_EQ(after.PixelsSent, before.PixelsSent);
  }
}

// The start-up's progress display and the game's display share the window: whichever
// goes first, a form opened afterwards stands over the frame of the one that stays.
TEST(WindowDisplay, ModalBackdropIsTheFrameOfTheNewestDisplayStillThere) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  // What a form would have behind it, at the window's centre.
  const auto behind = [] {
    SDL_Renderer* r = MainSdlRenderer();
    PaintModalBackdrop(r);
    uint32_t pixel = 0;
    // One pixel is enough, as each display is filled with a single colour that identifies it.
    SDL_Rect at{400, 300, 1, 1};
    // A non-fatal check, because fatal ones cannot be used in a lambda that returns a value. The 4
    // is the pitch in bytes of a one-pixel row.
    EXPECT_EQ(SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
        << SDL_GetError();
    // Alpha is forced to opaque so that the result compares directly with the constants below.
    return pixel | 0xFF000000u;
  };
  // kNone is the plain backdrop expected when no display is left to supply a frame.
  constexpr uint32_t kFirst = 0xFF2060A0, kSecond = 0xFFC08020, kNone = 0xFF202028;
  struct Case {
    const char* what;
    bool dropFirst, dropSecond;
    uint32_t shown;
  };
  const Case cases[] = {
      {"the first made goes", true, false, kSecond},
      {"the second made goes", false, true, kFirst},
      {"both go", true, true, kNone},
      {"both stay", false, false, kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both displays are made anew for each case, and whatever the case did not drop is destroyed
    // at the end of the loop body. The order of creation is what the cases test.
    auto first = CreateWindowDisplay(640, 480);
    auto second = CreateWindowDisplay();
    ASSERT_TRUE(first && second);
    std::vector<uint32_t> fill(800 * 600, kFirst);
    // Copies 640 columns out of rows 800 long: the last argument is the source's stride in pixels,
    // not the copied width.
    first->CopyPixels(0, 0, fill.data(), 640, 480, 800);
    first->Present();
    std::fill(fill.begin(), fill.end(), kSecond);
    second->CopyPixels(0, 0, fill.data(), 800, 600, 800);
    second->Present();
    if (c.dropFirst) first.reset();
    if (c.dropSecond) second.reset();
    EXPECT_EQ(behind(), c.shown);
  }
  // The last case kept both displays, and leaving the loop destroyed them, so the backdrop must be
  // back to plain.
  EXPECT_EQ(behind(), kNone);
}

TEST(WindowDisplay, CopiesAreClippedToTheFrame) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  std::vector<uint32_t> white(64 * 64, 0xFFFFFFFF);
  // From (780, 590) just 20 columns and 10 rows fit; the rest of the 64 by 64 block is cut off.
  display->CopyPixels(780, 590, white.data(), 64, 64, 64);
  // The first 40 columns and rows fall outside, so source pixels 40 to 63 land on frame pixels 0
  // to 23.
  display->CopyPixels(-40, -40, white.data(), 64, 64, 64);
  display->CopyPixels(0, 0, white.data(), 64, 64, 10);  // stride below width: refused
  display->Present();
  int32_t w, h;
  const auto& f = display->PresentedFrame(w, h);
  EXPECT_EQ(At(f, 799, 599), 0xFFFFFFFFu);
  EXPECT_EQ(At(f, 23, 23), 0xFFFFFFFFu);
  // Just beyond the clipped block. It would also turn white if the copy with the short stride had
  // been carried out, since that one covers 0 to 63.
  EXPECT_EQ(At(f, 24, 24), 0xFF000000u);
}

// The device loss is simulated with SDL's reset event. The first Lock shows that the display
// worked before it, so the later failure comes from the event.
TEST(WindowDisplay, LostDeviceFailsTheLockUntilRestored) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  TBackBufferDesc d;
  ASSERT_TRUE(display->Lock(d));
  display->Unlock();
  SDL_Event e{};
  e.type = SDL_RENDER_DEVICE_RESET;
  SDL_PushEvent(&e);
  PumpEvents();
  EXPECT_FALSE(display->Lock(d));
  // Restore has to succeed before Lock does again; the loss does not clear by itself on the failed
  // Lock.
  ASSERT_TRUE(display->Restore());
  EXPECT_TRUE(display->Lock(d));
  display->Unlock();
}

TEST(WindowDisplay, PostedMouseInputArrivesInFramePixelsInFullScreen) {
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  // The mode is larger than the 800 by 600 window the test made, so frame and window coordinates
  // need not agree. The posted position is given in frame pixels and must be read back in them.
  ASSERT_TRUE(display->SetFullScreen(1024, 768, 32));
  TInput input(MainWindowInput());
  PostMouseMove(400, 300);
  PumpEvents();
  // One pixel of tolerance leaves room for rounding between the two coordinate systems.
  EXPECT_NEAR(input.MouseX(), 400, 1);
  EXPECT_NEAR(input.MouseY(), 300, 1);
}

// The parser orders events by frame, not by line: the close of frame 30 is written first and
// expected last, while the two lines of frame 7 keep their file order. CRLF endings, blank lines
// and comments are accepted.
TEST(Headless, InputFileLines) {
  std::vector<THeadlessEvent> events;
  std::string error;
  ASSERT_TRUE(
      ParseHeadlessInput("# a comment\r\n"
                         "30 close\n"
                         "5 click 400 300\n"
                         "\n"
                         "6 click 10 20 right\n"
                         "7 down middle 1 2\n"
                         "7 up left 3 4\n"
                         "8 move 799 599\n"
                         "9 wheel -2\n"
                         "10 keydown 0x11\n"
                         "11 keyup 13\r\n"
                         "12 paddown 16\n"
                         "13 padup 1\n",
                         events, error))
      << error;
  using E = THeadlessEvent;
  // Fields are frame, kind, button, x, y and value. Buttons are 0 left, 1 right, 2 middle, and a
  // click without a button word means left. Keys may be hexadecimal, so 0x11 gives 17.
  std::vector<E> expected = {
      {5, E::Click, 0, 400, 300, 0}, {6, E::Click, 1, 10, 20, 0},  {7, E::Down, 2, 1, 2, 0},
      {7, E::Up, 0, 3, 4, 0},        {8, E::Move, 0, 799, 599, 0}, {9, E::Wheel, 0, 0, 0, -2},
      {10, E::KeyDown, 0, 0, 0, 17}, {11, E::KeyUp, 0, 0, 0, 13},  {12, E::PadDown, 0, 0, 0, 16},
      {13, E::PadUp, 0, 0, 0, 1},    {30, E::Close, 0, 0, 0, 0},
  };
  EXPECT_EQ(events, expected);

  // These mark the limits: frames start at 1, keys run from 0 to 255, pad buttons from 1 to 16, a
  // wheel step is not zero. Missing or surplus words, unknown names and a frame number too large
  // to hold are refused too.
  for (const char* bad : {"0 click 1 2", "x click 1 2", "5 click 1", "5 click 1 2 side",
                          "5 keydown 256", "5 keydown -1", "5 wheel 0", "5 jump", "5 close now",
                          "5 move 1 2 3", "99999999999999999999 close", "5 down left 1",
                          "5 paddown 0", "5 padup 17", "5 paddown", "0 paddown 1"}) {
    std::vector<THeadlessEvent> out;
    std::string message;
    EXPECT_FALSE(ParseHeadlessInput(std::string("1 close\n") + bad, out, message)) << bad;
    EXPECT_NE(message.find("line 2"), std::string::npos) << bad;
  }
}

TEST(Headless, Options) {
  THeadlessOptions o;
  std::string error;
  ASSERT_TRUE(ParseHeadlessOptions(
      {"--headless", "--game", "g", "--input", "in.txt", "--dump-frames", "60,1,30", "--dump-dir",
       "out", "--frames", "120", "--audio-wav", "a.wav"},
      o, error));
  EXPECT_TRUE(o.Enabled);
  EXPECT_EQ(o.GameFolder, "g");
  EXPECT_EQ(o.InputFile, "in.txt");
  // Frames are kept in a set, so the order given on the command line, 60,1,30, does not matter.
  EXPECT_EQ(o.DumpFrames, (std::set<int64_t>{1, 30, 60}));
  EXPECT_EQ(o.DumpFolder, "out");
  EXPECT_EQ(o.FrameLimit, 120);
  EXPECT_EQ(o.AudioFile, "a.wav");
  EXPECT_FALSE(o.Help);
  // Whatever the user named is taken from the folder the program started in.
  ResolveHeadlessPaths(o, "/start/here");
  EXPECT_EQ(o.InputFile, "/start/here/in.txt");
  EXPECT_EQ(o.DumpFolder, "/start/here/out");
  EXPECT_EQ(o.AudioFile, "/start/here/a.wav");
  // The game folder is the exception: it is left as given here.
  EXPECT_EQ(o.GameFolder, "g");
  THeadlessOptions absolute;
  absolute.AudioFile = "/tmp/a.wav";
  ResolveHeadlessPaths(absolute, "/start/here");
  // An absolute path is kept unchanged.
  EXPECT_EQ(absolute.AudioFile, "/tmp/a.wav");
  // An unset dump folder becomes the start folder, while an unset input file stays empty and so
  // still means that none was named.
  EXPECT_EQ(absolute.DumpFolder, "/start/here");
  EXPECT_EQ(absolute.InputFile, "");
  THeadlessOptions help;
  ASSERT_TRUE(ParseHeadlessOptions({"--game", "g", "--help"}, help, error));
  EXPECT_TRUE(help.Help);
  // A missing value, a negative limit, an empty list item, frame 0 and an unknown option. The
  // first element spells out its type because the compiler deduces the list's type from it.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--frames"},
                                       {"--frames", "-1"},
                                       {"--dump-frames", "1,,2"},
                                       {"--dump-frames", "0"},
                                       {"--speed", "2"}}) {
    THeadlessOptions x;
    EXPECT_FALSE(ParseHeadlessOptions(bad, x, error)) << bad[0];
  }
}

using vek::test::ReadPng;

// The whole path: a script runs frame by frame on the virtual clock, an error in it
// ends the run at once, and the next frame shows the error list's text.
TEST(Headless, ScriptErrorEndsTheRunAndTheNextFrameShowsTheErrorList) {
  TScriptRunner runner;
  // The jump's target label does not exist in the script, so the error comes in the very first
  // frame.
  runner.AddScript("Startup.s", "@@TOP\n\\jmp,\"@@nowhere\"\n");
  ASSERT_TRUE(runner.Game().Mount());
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  auto form = MakeMainWindowShell();
  // The pack is given plain pointers. The form and display keep their owners above and, being
  // declared earlier, outlive it.
  TDirectXPack pack(form.get(), display.get());
  Settings().ScreenWidth = 800;
  Settings().ScreenHeight = 600;
  Settings().FullScreen = 0;
  Settings().FPSLimit = 60;
  // The system starts at a fixed time of 5000 instead of the real one. The override is handed back
  // before RunHeadless is called.
  TManualClock clock(5000);
  auto clockInUse = OverrideClock(&clock);
  {
    TVekSystem system;
    TVekSystemParts parts;
    ASSERT_TRUE(system.Initialize(&pack, std::move(parts)));
    system.StartScript("Startup.s");
    clockInUse.Restore();
    EXPECT_EQ(system.Mode, kModeRun);
    THeadlessOptions options;
    // Frame 2 is requested as well, so that its missing file proves the run stopped at frame 1.
    options.DumpFrames = {1, 2};
    options.DumpFolder = runner.Game().Folder().string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunHeadless(system, display.get(), {}, options), kHeadlessScriptError);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("script error (frame 1)"), std::string::npos) << printed;
    ASSERT_GE(ErrorList().Count(), 1);
    // The error list holds Shift-JIS while the error output is UTF-8, so the text is converted
    // before the search.
    EXPECT_NE(printed.find(SjisToUtf8(ErrorList()[0])), std::string::npos) << printed;
    // The frame of the error is dumped; the run does not go on to the next.
    EXPECT_TRUE(std::filesystem::exists(runner.Game().Folder() / "frame_000001.png"));
    EXPECT_FALSE(std::filesystem::exists(runner.Game().Folder() / "frame_000002.png"));
    // One more frame is run by hand, 20 ms after the last. At 60 frames a second an interval is
    // about 16.7 ms, so this one is due.
    system.RunFrame(static_cast<uint32_t>(system.LastFrameTime) + 20);
    EXPECT_EQ(system.Mode, kModeErrorList);
    // Switching to the error list also clears the flag.
    EXPECT_EQ(ErrorFlag(), 0);
  }
  int w = 0, h = 0;
  // Read after the system is gone: the display outlives the inner block and still has the frame.
  const std::vector<uint32_t> px = display->PresentedFrame(w, h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  // Counts the pixels that are not black in columns 20 to 399 of the given rows. Comparing with a
  // low threshold shows that text is there without depending on the font's shapes.
  auto inked = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 20; x < 400; ++x) n += (px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) != 0;
    return n;
  };
  EXPECT_GT(inked(100, 112), 20);  // the heading
  EXPECT_GT(inked(150, 162), 20);  // the first error line
  EXPECT_EQ(inked(300, 400), 0);
}

// One system goes through three runs, each ended by a different cause: the close event, the game's
// own exit, and the frame limit. The script just waits, so it never ends a run by itself.
TEST(Headless, EndsWhenTheInputClosesOrTheGameEnds) {
  TScriptRunner runner;
  runner.AddScript("Startup.s", "@@TOP\n\\wait,100000\n");
  ASSERT_TRUE(runner.Game().Mount());
  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  auto form = MakeMainWindowShell();
  TDirectXPack pack(form.get(), display.get());
  Settings().KeyCodes[0] = 0x1B;  // Escape asks to exit; no message text: the answer is yes
  Settings().KeyNames[0] = "exit";
  TManualClock clock(0);
  auto clockInUse = OverrideClock(&clock);
  TVekSystem system;
  ASSERT_TRUE(system.Initialize(&pack, TVekSystemParts{}));
  system.StartScript("Startup.s");
  clockInUse.Restore();
  std::vector<THeadlessEvent> events;
  std::string error;
  ASSERT_TRUE(ParseHeadlessInput("2 close\n", events, error));
  EXPECT_EQ(RunHeadless(system, display.get(), events, {}), kHeadlessClosed);
  events.clear();
  system.Interpreter()->LockMask = 0;
  // Input counts once the half second after the input's start has passed.
  ASSERT_TRUE(ParseHeadlessInput("40 keydown 27\n41 keyup 27\n", events, error));
  THeadlessOptions options;
  // Past the key events of frames 40 and 41. Were the key ignored, the run would stop here with
  // the frame limit's result and fail the check instead of going on.
  options.FrameLimit = 50;
  EXPECT_EQ(RunHeadless(system, display.get(), events, options), kHeadlessScriptEnd);
  EXPECT_EQ(system.Mode, kModeQuit);
  options.FrameLimit = 5;
  // The exit left the system in quit mode, so it is put back to running before the third run.
  system.SetMode(kModeRun, 0);
  EXPECT_EQ(RunHeadless(system, display.get(), {}, options), kHeadlessFrameLimit);
  // Settings are global and outlast the test, so they are reset for whichever test follows.
  ResetSystemConfig();
}

// A system screen that paints the whole band compositor green while it is open.
class TGreenMenu : public IVekShellMenu {
 public:
  int32_t Update(int32_t) override { return 0; }
  void Draw() override {
    // Everything is marked dirty first, so that Render paints every band and not just those that
    // changed.
    Bands->MarkAllDirty();
    Bands->Render(0xFF00AA00u, false);
  }
  // Borrowed from the interpreter's screen and set once the system is running. It must be set
  // before menu mode is entered, as Draw uses it without a check.
  TARGB8888CellDraw* Bands = nullptr;
};

// The interpreter's own screen compositor reaches the window, straight or
// interlaced: its background colour and a colour fade show in the dumped frames,
// and a system screen shows what it drew into the band compositor.
TEST(Headless, DumpedFramesShowTheScreenCompositor) {
  for (uint8_t interlace : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(interlace));
    TScriptRunner runner;
    runner.AddScript("Startup.s", "@@TOP\n\\wait,100000\n");
    ASSERT_TRUE(runner.Game().Mount());
    TWindowScope window;
    ASSERT_TRUE(window.ok);
    auto display = CreateWindowDisplay();
    auto form = MakeMainWindowShell();
    TDirectXPack pack(form.get(), display.get());
    Settings().FPSLimit = 60;
    Settings().Interlace = interlace;
    TManualClock clock(0);
    SetClock(&clock);
    TVekSystem system;
    TVekSystemParts parts;
    auto menu = std::make_unique<TGreenMenu>();
    // Ownership of the menu moves into the parts and on to the system; this plain pointer is kept
    // to set Bands later.
    TGreenMenu* green = menu.get();
    parts.Menu = std::move(menu);
    ASSERT_TRUE(system.Initialize(&pack, std::move(parts)));
    system.StartScript("Startup.s");
    SetClock(nullptr);
    TVekGraphic* screen = system.Interpreter()->Graphic().Target();
    ASSERT_NE(screen, nullptr);
    green->Bands = &screen->Compositor();
    const auto folder = runner.Game().Folder();
    // Corners and the middle: every band, both edges of a row, both fields.
    const std::pair<int, int> points[] = {{0, 0}, {799, 1}, {400, 300}, {0, 598}, {799, 599}};
    std::vector<uint32_t> px;
    // Frame numbers start at 1 again in each run. The third run therefore writes frame_000003.png
    // over the one from the first, which has been read by then.
    auto run = [&](int64_t frames, std::set<int64_t> dumps) {
      THeadlessOptions options;
      options.FrameLimit = frames;
      options.DumpFrames = dumps;
      options.DumpFolder = folder.string();
      EXPECT_EQ(RunHeadless(system, display.get(), {}, options), kHeadlessFrameLimit);
    };
    // Loads a dumped frame into the shared px. A fatal assertion in a lambda leaves just the
    // lambda, so the calls are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto frame = [&](int64_t n) {
      int w = 0, h = 0;
      char name[32];
      std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
      ASSERT_TRUE(ReadPng(folder / name, px, w, h)) << name;
      ASSERT_EQ(w, 800);
      ASSERT_EQ(h, 600);
    };

    screen->SetBackColor(0x336699);
    run(3, {3});
    ASSERT_NO_FATAL_FAILURE(frame(3));
    for (auto [x, y] : points) EXPECT_EQ(At(px, x, y), 0xFF336699u) << x << "," << y;

    // From transparent to opaque red over 200 ms: part way at frame 6 (about 96 ms),
    // all red, and held there, once the time has passed; the fade's mix gives
    // (255 * 255) >> 8 = 254 at full strength.
    screen->StartColorFade(200, 0xFFFF0000u, 0);
    run(30, {6, 30});
    EXPECT_EQ(screen->State().Transition, kTransitionColor);
    ASSERT_NO_FATAL_FAILURE(frame(6));
    for (auto [x, y] : points) {
      // Going from 0x336699 toward red, the red channel must have risen above 0x33 without being
      // full, and blue must have dropped below 0x99 without reaching 0. Bounds are used because
      // the exact mix depends on timing.
      const uint32_t c = At(px, x, y);
      EXPECT_GT((c >> 16) & 0xFF, 0x33u) << x << "," << y;
      EXPECT_LT((c >> 16) & 0xFF, 0xFFu) << x << "," << y;
      EXPECT_LT(c & 0xFF, 0x99u) << x << "," << y;
      EXPECT_GT(c & 0xFF, 0u) << x << "," << y;
    }
    ASSERT_NO_FATAL_FAILURE(frame(30));
    for (auto [x, y] : points) EXPECT_EQ(At(px, x, y), 0xFFFE0000u) << x << "," << y;

    // In menu mode the screen comes from TGreenMenu, whose green must replace the red fade still
    // held from the run before.
    system.SetMode(kModeMenu, 0);
    run(3, {3});
    ASSERT_NO_FATAL_FAILURE(frame(3));
    for (auto [x, y] : points) EXPECT_EQ(At(px, x, y), 0xFF00AA00u) << x << "," << y;
    ResetSystemConfig();
  }
}

}  // namespace

namespace {

// The program itself: a game folder, a frame limit and a frame dump.
TEST(HeadlessProgram, RunsAGameToItsFrameLimit) {
  TTestGame game;
  game.AddScript(0, "Startup.s", "@@TOP\n\\wait,100000\n");
  // The program starts only with its message table, as every game folder has one.
  game.WriteLoose("GameData\\System\\Message.Dat", "OK=OK\r\n");
  ASSERT_TRUE(game.Mount());
  const std::string dir = game.Folder().string();
  // The folder serves as game, input and dump folder at once, and its path is put in single quotes
  // for the shell.
  const std::string input = dir + "/input.txt";
  { std::ofstream(input) << "2 click 10 10\n3 keydown 65\n"; }
  std::string command = std::string(VEK_BUILD_DIR) + "/app/vekandora --headless --game '" + dir +
                        "' --input '" + input + "' --frames 4 --dump-frames 4 --dump-dir '" + dir +
                        "' 2>/dev/null";
  // std::system returns a wait status, not the exit code, so it is unpacked with WIFEXITED and
  // WEXITSTATUS.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kHeadlessFrameLimit);
  // Frame 4 is both the limit and the frame to dump: the limit's own frame is still run and
  // written.
  EXPECT_TRUE(std::filesystem::exists(game.Folder() / "frame_000004.png"));
  // A frame count that is not a number fails while the options are read, so no game folder is
  // needed.
  std::string bad = std::string(VEK_BUILD_DIR) + "/app/vekandora --headless --frames x 2>/dev/null";
  status = std::system(bad.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kHeadlessFailed);
}

}  // namespace
