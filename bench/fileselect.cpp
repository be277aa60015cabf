// The save screen on pages of 16 slots whose saves are 1 MB each, with their 128 x 96
// thumbnails and dated texts: the frame that opens it (every save's header read, the
// newest found, the page's texts printed and thumbnails placed, the frame drawn) and the
// frame of a click that turns the page. Each frame's main-thread time is measured as
// processor time of the thread and as wall time; the worst is printed against the goal of
// one frame at 60 fps (16 ms) and against the yardstick measured in the same run: the
// page's 16 files read whole into memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Manager.h"
#include "platform/GamePath.h"
#include "platform/ProcessMemory.h"
#include "platform/Sjis.h"
#include "screens/VekFileSelect.h"
#include "script/VekSaveData.h"
#include "sound/uWaveDataManager.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::bench;

namespace {

constexpr int kSlots = 16, kPagesWithSaves = 2;
constexpr size_t kSaveBytes = 1 << 20;
constexpr double kGoalMs = 16.0;
// Slots of 190 x 124 in four columns and rows; the thumbnail at the left of each.
constexpr int kSlotW = 190, kSlotH = 124, kThumbW = 128, kThumbH = 96;
constexpr int kPageButtonY = 560;

int SlotX(int i) {
  return 10 + (i % 4) * 196;
}
int SlotY(int i) {
  return 10 + (i / 4) * 136;
}

double WallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string Layout() {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line("PageDataCount=" + std::to_string(kSlots));
  line("ButtonCount=" + std::to_string(kSlots + kPagesWithSaves));
  line("ImageCount=" + std::to_string(kSlots));
  line("BlendColor=$A0000410");
  line(
      Sjis(u8"FileExistsText=[c,$FFFFFFFF][s,18,18]No.%%%no[n][s,14,14]%%%4y/%%%mm/%%%dd "
           u8"%%%hh:%%%nn[n][s,12,12]%%%name0[n]%%%text"));
  line(Sjis(u8"FileEmptyExistsText=[c,$FFFFFFFF][s,18,18]No.%%%no[n][s,14,14]― データなし ―"));
  line("NoData=nodata.png");
  line("newimg.filename=new.png");
  for (int i = 0; i < kSlots; ++i) {
    const std::string b = "btn[" + std::to_string(i) + "]";
    line(b + ".Action=data" + std::to_string(i));
    line(b + ".Filename=slot.b");
    line(b + ".Position=" + std::to_string(SlotX(i)) + "," + std::to_string(SlotY(i)) + ",10");
    line(b + ".HitSize=0,0," + std::to_string(kSlotW) + "," + std::to_string(kSlotH));
    line(b + ".TextSize=4,100,186,124");
    const std::string p = "img[" + std::to_string(i) + "]";
    line(p + ".Action=data" + std::to_string(i));
    line(p + ".Filename=thumb.b");
    line(p + ".Position=" + std::to_string(SlotX(i) + 4) + "," + std::to_string(SlotY(i) + 4) +
         ",20");
  }
  for (int k = 0; k < kPagesWithSaves; ++k) {
    const std::string b = "btn[" + std::to_string(kSlots + k) + "]";
    line(b + ".Action=page" + std::to_string(k));
    line(b + ".Filename=page.b");
    line(b + ".Position=" + std::to_string(10 + k * 60) + "," + std::to_string(kPageButtonY) +
         ",10");
    line(b + ".HitSize=0,0,48,36");
  }
  return text;
}

// A game with the save screen's layout and 16 saves of 1 MB on each of its first pages.
struct TSaveGame : TBenchScriptGame {
  std::unique_ptr<TVekFileselect> screen;

  bool Start() {
    PrepareProcessHeap();
    // The start-up's caches: pictures shared by the objects that show them.
    CreateImageManager(0);
    CreateWaveDataManager(0);
    ResetSystemConfig();
    const std::string folder = "System\\FileSelect\\";
    game.WriteLoose(folder + "SaveLayout.dat", Layout());
    game.WriteLoose(folder + "slot.b",
                    tools::DemoButton(u8"", kSlotW, kSlotH, 0, {4, 100, kSlotW - 4, kSlotH}));
    game.WriteLoose(folder + "page.b", tools::DemoButton(u8"1", 48, 36, 20));
    game.WriteLoose(folder + "thumb.b",
                    tools::DemoFadingPicture(tools::MakePicture(
                        kThumbW, kThumbH, [](int, int) { return 0xFF202838u; })));
    game.WriteLoose(folder + "nodata.png",
                    tools::WritePng(tools::MakePicture(kThumbW, kThumbH,
                                                       [](int, int) { return 0xFF303030u; })));
    game.WriteLoose(folder + "new.png", tools::WritePng(tools::MakePicture(
                                            40, 20, [](int, int) { return 0xFFD04838u; })));
    if (!Boot() || !WriteSaves()) return false;
    screen = std::make_unique<TVekFileselect>(TVekScreenContext(*script, *input));
    WakeInput();
    return true;
  }
  ~TSaveGame() {
    screen.reset();
    Shut();  // before the caches its pictures and sounds come from
    FreeWaveDataManager();
    FreeImageManager();
  }

  // Thumbnails of the scene's colours and a body of noise, so that the file stays 1 MB.
  bool WriteSaves() {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(kSaveBytes - 40 * 1024);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    TMemoryStream body(std::move(noise));
    TARGB8888 thumbnail;
    thumbnail.SetSize(kThumbW, kThumbH);
    const std::string excerpt = Sjis(u8"灯台の明かりが、夜の海をゆっくりと照らしていた。その光は");
    for (int n = 0; n < kSlots * kPagesWithSaves; ++n) {
      for (int y = 0; y < kThumbH; ++y)
        for (int x = 0; x < kThumbW; ++x)
          thumbnail.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>((x + n * 8) & 0xFF) << 16 |
                                static_cast<uint32_t>((y * 2) & 0xFF) << 8 | 0x60;
      TVekSaveData save(Settings().CodeKey);
      save.SetHeader(Sjis(u8"灯台守の手紙"), "", "", "", excerpt, 45000 + n);
      save.SetThumbnail(&thumbnail);
      save.SetBody(body);
      if (!save.SaveToFile("SaveData\\SaveData" + std::to_string(n) + ".svd", true, false))
        return false;
    }
    // The folders as a player finds them, not just written: their listings are kept.
    std::error_code ec;
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const char* dir : {"", "SaveData", "System", "System/FileSelect"})
      std::filesystem::last_write_time(game.Folder() / dir, past, ec);
    ForgetDiskListings();
    return true;
  }

  // One frame of the screen: input, update, drawing; the time it took.
  struct TFrame {
    double thread = 0, wall = 0;
  };
  template <class F>
  TFrame Frame(F&& before) {
    TFrame t{ThreadMs(), WallMs()};
    manualClock.Advance(16);
    input->Update();
    before();
    screen->Update(16);
    screen->Draw();
    return {ThreadMs() - t.thread, WallMs() - t.wall};
  }

  // Opens the screen, lets its opening settle, then clicks a page's button; the opening
  // frame and the page-turning frame. Left as after a choice (kept) or a cancel (closed,
  // so that the next opening reads the layout again).
  std::pair<TFrame, TFrame> OpenAndTurn(int toPage, bool cancel) {
    const TFrame open = Frame([&] { screen->Open(true); });
    for (int i = 0; i < 3; ++i) Frame([] {});
    const int32_t x = 10 + toPage * 60 + 24, y = kPageButtonY + 18;
    host.listener->MouseMove(x, y);
    host.down[0] = true;
    host.listener->MouseDown(TMouseButton::Left, x, y);
    Frame([] {});
    host.down[0] = false;
    host.listener->MouseUp(TMouseButton::Left, x, y);
    const TFrame turn = Frame([] {});
    if (cancel) screen->Close();
    return {open, turn};
  }
};

struct TWorst {
  double thread = 0, wall = 0;
  void Take(const TSaveGame::TFrame& f) {
    thread = std::max(thread, f.thread);
    wall = std::max(wall, f.wall);
  }
};

TWorst firstOpen, openRead, openKept, turn;
double yardstickMs = 0;

void BM_ReadThePageWhole(benchmark::State& state) {
  TSaveGame g;
  if (!g.Start()) {
    state.SkipWithError("the game did not start");
    return;
  }
  double spent = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    for (int i = 0; i < kSlots; ++i) {
      TMemoryStream file;
      if (!LoadFromFile(file, *FindOnDisk("SaveData\\SaveData" + std::to_string(i) + ".svd"))) {
        state.SkipWithError("a save file did not read");
        return;
      }
      benchmark::DoNotOptimize(file.Data().data());
    }
    spent += ThreadMs() - t0;
    ++n;
  }
  yardstickMs = spent / static_cast<double>(std::max<int64_t>(n, 1));
}

void BM_OpenAndTurnAPage(benchmark::State& state) {
  TSaveGame g;
  if (!g.Start()) {
    state.SkipWithError("the game did not start");
    return;
  }
  // The first opening also finds the newest save among every page's files.
  firstOpen.Take(g.OpenAndTurn(1, true).first);
  // Every other opening reads the layout again: the one after a cancel.
  int shown = 1;
  bool read = true;
  for (auto _ : state) {
    const auto [o, t] = g.OpenAndTurn(shown ^ 1, !read);
    (read ? openRead : openKept).Take(o);
    turn.Take(t);
    shown ^= 1;
    read = !read;
  }
  state.counters["open_ms"] = std::max(openRead.thread, openKept.thread);
  state.counters["turn_ms"] = turn.thread;
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(yardstickMs);
  const auto ratio = [](double v) { return yardstickMs > 0 ? v / yardstickMs : 0.0; };
  std::printf(
      "save screen, %d slots a page, saves of 1 MB with 128x96 thumbnails "
      "(worst frames; goal: below %.0f ms):\n"
      "  first opening (the newest of %d saves found): %.2f ms thread, %.2f ms wall\n"
      "  opening, the layout read (after a cancel): %.2f ms thread, %.2f ms wall\n"
      "  opening, the layout kept (after a choice): %.2f ms thread, %.2f ms wall\n"
      "  turning a page: %.2f ms thread, %.2f ms wall\n"
      "  the page's %d files read whole: %.2f ms; opening / that %.2f, turning / that %.2f\n",
      kSlots, kGoalMs, kSlots * kPagesWithSaves, firstOpen.thread, firstOpen.wall, openRead.thread,
      openRead.wall, openKept.thread, openKept.wall, turn.thread, turn.wall, kSlots, yardstickMs,
      ratio(openRead.thread), ratio(turn.thread));
}

}  // namespace

BENCHMARK(BM_ReadThePageWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndTurnAPage)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Ratios)->Iterations(1);
