// The program in a real window, as a player sees it: the demo played on a private
// virtual X server with its own renderer and event loop, the pointer and keys pressed
// through the server, and what the window shows read back from the server. Forms and
// questions stand over the game's last picture (or the editor's wallpaper), never over
// an empty backdrop; the quick-load form's rows show whole; the title is the game's;
// the close box asks the exit question. Headless runs print their forms instead of
// drawing them, so only a window shows these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KeyParams.h"
#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"
#include "tests/e2e/OldSave.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/TestServices.h"
#include "tools/lib/XScreen.h"

using namespace vek;
using namespace vek::tools;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";
// Bounds for a program under the sanitizers on a machine busy with other builds; a
// wait ends as soon as its condition holds.
constexpr auto kStartBound = 180s;
constexpr auto kStepBound = 90s;
// The form window's caption bar above a form's drawing area.
constexpr int32_t kCaptionBar = 24;
constexpr uint32_t kEmptyBackdrop = 0xFF202028;

// The demo is made once per process and copied into each test's own folder.
const fs::path& DemoTemplate() {
  static TTempFolder folder("demo-window");
  static bool made = [] {
    std::string error;
    bool ok = WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path(), {}, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  (void)made;
  return folder.Path();
}

struct TRect {
  int32_t x1, y1, x2, y2;  // x2, y2 exclusive
  bool Holds(int32_t x, int32_t y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
  int32_t Width() const { return x2 - x1; }
  int32_t Height() const { return y2 - y1; }
};

// Where a form of that drawing area stands: centred in the window, its caption bar
// (and menu bar) above it.
TRect FormRect(const TGrab& g, int32_t width, int32_t height) {
  const int32_t h = height + kCaptionBar;
  return {(g.Width - width) / 2, (g.Height - h) / 2, (g.Width + width) / 2 + 1,
          (g.Height + h) / 2 + 1};
}

// Share of the pixels of a region (inside or outside rect) that are the same in both.
double SameShare(const TGrab& a, const TGrab& b, const TRect& rect, bool inside) {
  if (a.Width != b.Width || a.Height != b.Height) return 0;
  int64_t same = 0, all = 0;
  for (int32_t y = 0; y < a.Height; ++y)
    for (int32_t x = 0; x < a.Width; ++x) {
      if (rect.Holds(x, y) != inside) continue;
      ++all;
      same += a.At(x, y) == b.At(x, y);
    }
  return all ? double(same) / double(all) : 1;
}

int64_t Count(const TGrab& g, const TRect& rect, bool inside, uint32_t color) {
  int64_t n = 0;
  for (int32_t y = 0; y < g.Height; ++y)
    for (int32_t x = 0; x < g.Width; ++x) n += rect.Holds(x, y) == inside && g.At(x, y) == color;
  return n;
}

int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}
bool Near(uint32_t c, int r, int g, int b, int tolerance) {
  return std::abs(Channel(c, 16) - r) <= tolerance && std::abs(Channel(c, 8) - g) <= tolerance &&
         std::abs(Channel(c, 0) - b) <= tolerance;
}
// A button's face in the forms' light look: at rest, under the pointer, pressed.
bool ButtonFace(uint32_t c) {
  return Near(c, 170, 204, 244, 14) || Near(c, 66, 150, 250, 14) || Near(c, 15, 135, 250, 14);
}

// The buttons drawn inside rect, left to right then top to bottom: each a region of
// button face at least as big as the smallest button.
std::vector<TRect> Buttons(const TGrab& g, const TRect& rect) {
  std::vector<uint8_t> seen(g.Pixels.size(), 0);
  std::vector<TRect> found;
  for (int32_t y = std::max(rect.y1, 0); y < std::min(rect.y2, g.Height); ++y)
    for (int32_t x = std::max(rect.x1, 0); x < std::min(rect.x2, g.Width); ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(g.Width) + size_t(x);
      if (seen[at] || !ButtonFace(g.Pixels[at])) continue;
      TRect box{x, y, x + 1, y + 1};
      std::vector<std::pair<int32_t, int32_t>> todo{{x, y}};
      seen[at] = 1;
      while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        box = {std::min(box.x1, px), std::min(box.y1, py), std::max(box.x2, px + 1),
               std::max(box.y2, py + 1)};
        const std::pair<int32_t, int32_t> next[] = {
            {px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto [nx, ny] : next) {
          if (!rect.Holds(nx, ny) || nx < 0 || ny < 0 || nx >= g.Width || ny >= g.Height) continue;
          const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(g.Width) + size_t(nx);
          if (seen[n] || !ButtonFace(g.Pixels[n])) continue;
          seen[n] = 1;
          todo.push_back({nx, ny});
        }
      }
      if (box.Width() >= 60 && box.Height() >= 14) found.push_back(box);
    }
  std::sort(found.begin(), found.end(), [](const TRect& a, const TRect& b) {
    return a.y1 / 8 != b.y1 / 8 ? a.y1 < b.y1 : a.x1 < b.x1;
  });
  return found;
}

class WindowedGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbInstalled())
      GTEST_SKIP() << "Xvfb is not installed (./vek test installs it): no window to test";
    fs::create_directories(Game());
    fs::copy(DemoTemplate() / "GameData", Game() / "GameData", fs::copy_options::recursive);
    fs::create_directories(Game() / "SaveData");
    fs::create_directories(Game() / "run");
  }

  fs::path Game() const { return folder_.Path() / "game"; }

  // The program on its own virtual screen, its window found, sized for the game, with
  // the game's caption and the keyboard focus.
  void Start() {
    screen_ = std::make_unique<TVirtualScreen>();
    ASSERT_TRUE(screen_->Started()) << screen_->Error();
    program_ = std::make_unique<TChildProcess>(
        std::vector<std::string>{kProgram, "--game", Game().string()},
        // The window's GL driver is unloaded before a sanitizer's leak check, which then
        // cannot tell its start-up allocations from the program's: leaks are checked by
        // the headless runs.
        std::vector<std::string>{"DISPLAY=" + screen_->Display(), "SDL_VIDEODRIVER=x11",
                                 "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                                 "XDG_RUNTIME_DIR=" + (Game() / "run").string()},
        (folder_.Path() / "stderr.txt").string());
    ASSERT_GT(program_->Pid(), 0);
    x_ = std::make_unique<TXClient>(screen_->Display());
    ASSERT_TRUE(x_->Connected());
    ASSERT_TRUE(x_->WaitForWindow(program_->Pid(), kStartBound)) << Errors();
    // The frame's size, and the caption the game's settings give once it runs.
    ASSERT_TRUE(WaitFor(
        [&] {
          int32_t w, h;
          const std::string t = x_->Title();
          return x_->Size(w, h) && w == 800 && h == 600 && t.find("fps]") != std::string::npos;
        },
        kStartBound))
        << "title \"" << x_->Title() << "\"\n"
        << Errors();
    x_->Focus();
  }

  void TearDown() override {
    x_.reset();
    program_.reset();
    screen_.reset();
  }

  std::string Errors() const {
    std::string s;
    (void)ReadWholeFile(folder_.Path() / "stderr.txt", s);  // none yet reads as empty
    return s;
  }

  // What the window shows once it has stopped changing: three reads a while apart
  // that agree all but a few pixels (a blinking cursor may go on).
  TGrab Settled() {
    TGrab last, now;
    int agreeing = 0;
    const bool settled = WaitFor(
        [&] {
          std::this_thread::sleep_for(150ms);
          if (!x_->Grab(now)) return false;
          const bool same = last.Width == now.Width && last.Height == now.Height &&
                            SameShare(last, now, {0, 0, 0, 0}, false) > 0.998;
          agreeing = same ? agreeing + 1 : 0;
          last = std::move(now);
          return agreeing >= 2;
        },
        kStepBound);
    EXPECT_TRUE(settled) << "the window kept changing";
    return last;
  }

  // Waits until the window shows something other than before inside rect, and that
  // has settled.
  TGrab ChangedFrom(const TGrab& before, const TRect& rect) {
    TGrab now;
    const bool changed = WaitFor(
        [&] { return x_->Grab(now) && SameShare(now, before, rect, true) < 0.7; }, kStepBound);
    EXPECT_TRUE(changed) << "nothing came up\n" << Errors();
    return Settled();
  }

  // The form of that drawing area stands over the picture behind it: outside the
  // form the window shows that picture, not an empty backdrop; inside, the form.
  void ExpectFormOver(const TGrab& shown, const TGrab& behind, const TRect& form,
                      const std::string& shot) {
    ASSERT_TRUE(shown.WritePng(FreshScreenshot(shot).string()));
    EXPECT_GT(SameShare(shown, behind, form, false), 0.99) << shot;
    EXPECT_LT(Count(shown, form, false, kEmptyBackdrop), 100) << shot;
    EXPECT_LT(SameShare(shown, behind, form, true), 0.7) << shot;
  }

  void ClickCentre(const TRect& r, int32_t button = 1) {
    x_->Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, button);
  }

  // The title screen, settled, then the story's first page after "はじめから".
  TGrab Story() {
    TGrab title = Settled();
    x_->Click(400, 354);
    return ChangedFrom(title, {0, 0, 800, 600});
  }

  TTempFolder folder_{"e2e-window"};
  std::unique_ptr<TVirtualScreen> screen_;
  std::unique_ptr<TChildProcess> program_;
  std::unique_ptr<TXClient> x_;
};

}  // namespace

// The close box asks the exit question over the title screen; its cancel keeps the
// game, the next close box's quit ends the program.
TEST_F(WindowedGameTest, CloseBoxAsksTheExitQuestionOverTheGame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string title = x_->Title();
  EXPECT_EQ(title.rfind("灯台守の手紙 [", 0), 0u) << title;
  EXPECT_EQ(title.substr(title.size() - 8), "/60 fps]") << title;
  const TGrab game = Settled();
  ASSERT_TRUE(game.WritePng(FreshScreenshot("window_title.png").string()));
  const TRect box = FormRect(game, 425, 110);

  x_->CloseBox();
  TGrab asked = ChangedFrom(game, box);
  ExpectFormOver(asked, game, box, "window_exit_question.png");
  std::vector<TRect> buttons = Buttons(asked, box);
  ASSERT_EQ(buttons.size(), 3u);  // back to the title, cancel, quit
  ClickCentre(buttons[1]);
  TGrab back;
  EXPECT_TRUE(WaitFor([&] { return x_->Grab(back) && SameShare(back, game, box, true) > 0.99; },
                      kStepBound));
  EXPECT_TRUE(program_->Running());

  x_->CloseBox();
  asked = ChangedFrom(game, box);
  buttons = Buttons(asked, box);
  ASSERT_EQ(buttons.size(), 3u);
  ClickCentre(buttons[2]);
  int status = -1;
  ASSERT_TRUE(program_->WaitExit(status, kStepBound)) << Errors();
  EXPECT_EQ(status, 0) << Errors();
}

// Saving over slot 3, which holds a save: the overwrite question stands over the save
// screen, and its yes writes the slot's file.
TEST_F(WindowedGameTest, OverwriteQuestionStandsOverTheSaveScreen) {
  const fs::path slot3 = Game() / "SaveData" / "SaveData2.svd";
  const std::string old = OldSave(45000, "むかしの記録");
  ASSERT_TRUE(WriteWholeFile(slot3, old));
  ASSERT_NO_FATAL_FAILURE(Start());
  const TGrab story = Story();
  x_->Click(400, 150, 3);
  const TGrab menu = ChangedFrom(story, {110, 20, 690, 420});
  x_->Click(260, 114);  // the menu's save
  ChangedFrom(menu, {0, 0, 800, 600});
  // Slot 3, the left one of the second row, chosen by a first click and saved over by
  // a second.
  x_->Click(215, 270);
  const TGrab chosen = Settled();
  const TRect box = FormRect(chosen, 440, 160);
  x_->Click(215, 270);
  const TGrab asked = ChangedFrom(chosen, box);
  ExpectFormOver(asked, chosen, box, "window_overwrite_question.png");
  const std::vector<TRect> buttons = Buttons(asked, box);
  ASSERT_EQ(buttons.size(), 2u);  // yes, no
  ClickCentre(buttons[0]);
  std::string now;
  EXPECT_TRUE(
      WaitFor([&] { return ReadWholeFile(slot3, now) && !now.empty() && now != old; }, kStepBound))
      << Errors();
}

// The text editor (the demo's E key) stands over its wallpaper, with its own caption.
TEST_F(WindowedGameTest, TextEditorStandsOverItsWallpaper) {
  std::vector<TPackEntry> entries;
  AddDemoEditor(entries);
  ASSERT_EQ(entries.size(), 1u);
  TMemoryStream stream(entries[0].data);
  TARGB8888 paper;
  ASSERT_TRUE(paper.LoadFromStream(&stream, ".bmp"));
  ASSERT_EQ(paper.GetWidth(), 800);
  ASSERT_EQ(paper.GetHeight(), 600);
  TGrab wallpaper;
  wallpaper.Width = 800;
  wallpaper.Height = 600;
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x) wallpaper.Pixels.push_back(paper.Row(y)[x] | 0xFF000000u);

  ASSERT_NO_FATAL_FAILURE(Start());
  const TGrab story = Story();
  x_->Key("e");
  EXPECT_TRUE(WaitFor([&] { return x_->Title() == "Text Editor"; }, kStepBound)) << x_->Title();
  // The editor's form: its drawing area, caption bar and menu bar.
  const TRect box = FormRect(story, 640, 440 + kCaptionBar);
  // The wallpaper goes up first, the form over it once its font is made.
  TGrab now;
  EXPECT_TRUE(WaitFor([&] { return x_->Grab(now) && SameShare(now, wallpaper, box, false) > 0.99; },
                      kStepBound));
  const TGrab editor = ChangedFrom(wallpaper, box);
  ExpectFormOver(editor, wallpaper, box, "window_text_editor.png");
}

// The settings form, chosen in the system menu, stands over the menu and the game.
TEST_F(WindowedGameTest, SettingsFormStandsOverTheGame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const TGrab story = Story();
  x_->Click(400, 150, 3);
  const TGrab menu = ChangedFrom(story, {110, 20, 690, 420});
  const TRect box = FormRect(menu, 560, 470);
  x_->Click(540, 222);  // the menu's settings
  const TGrab form = ChangedFrom(menu, box);
  ExpectFormOver(form, menu, box, "window_settings.png");
}

// The quick-load form (the demo's F9 key) over the game, its rows of the longest
// excerpt a save keeps shown whole inside the list, with no sideways scroll bar.
TEST_F(WindowedGameTest, QuickLoadFormShowsItsRowsWholeOverTheGame) {
  // Cut to its first 30 characters in the save, the most a row shows.
  const std::string longest = "灯台守の手紙を読む夜、海は静かに光り続けていた。遠い島の鐘が鳴る。";
  for (int slot = 0; slot < 4; ++slot)
    ASSERT_TRUE(
        WriteWholeFile(Game() / "SaveData" / ("QuickSaveData" + std::to_string(slot) + ".svd"),
                       OldSave(45000 + slot, longest)));
  ASSERT_NO_FATAL_FAILURE(Start());
  const TGrab story = Story();
  const TRect box = FormRect(story, 600, 260);
  x_->Key("F9");
  const TGrab form = ChangedFrom(story, box);
  ExpectFormOver(form, story, box, "window_quick_load.png");

  // The list: the white field inside the form.
  TRect list{box.x2, box.y2, box.x1, box.y1};
  for (int32_t y = box.y1; y < box.y2; ++y)
    for (int32_t x = box.x1; x < box.x2; ++x)
      if (form.At(x, y) == 0xFFFFFFFFu)
        list = {std::min(list.x1, x), std::min(list.y1, y), std::max(list.x2, x + 1),
                std::max(list.y2, y + 1)};
  ASSERT_GT(list.Width(), 400);
  ASSERT_GT(list.Height(), 100);
  // Each row's ink ends well inside the list: none is cut at its edge.
  int32_t inkRows = 0, right = 0;
  for (int32_t y = list.y1; y < list.y2; ++y) {
    bool ink = false;
    for (int32_t x = list.x1; x < list.x2; ++x)
      if (Channel(form.At(x, y), 8) < 100) {
        ink = true;
        right = std::max(right, x);
      }
    inkRows += ink;
  }
  EXPECT_GT(inkRows, 4 * 6);  // four rows of text
  EXPECT_LT(right, list.x2 - 10);
  // Nothing but the field's white along its bottom: no sideways scroll bar.
  EXPECT_EQ(Count(form, {list.x1 + 2, list.y2 - 16, list.x2 - 2, list.y2}, true, 0xFFFFFFFFu),
            int64_t{list.Width() - 4} * 16);
}
