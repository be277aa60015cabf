#include "tools/lib/DemoRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "foundation/uFileStream.h"
#include "platform/Forms.h"
#include "screens/VekScreens.h"
#include "shell/VekMainWindow.h"
#include "tools/lib/TestServices.h"

namespace vek::tools {
namespace {

// One pass from the title: which title button, when the choice is clicked and which
// of its buttons, in seconds from the title's click; the messages are clicked every
// three seconds around it.
struct TRoute {
  int32_t titleY;   // 354 start, 414 continue
  double choiceAt;  // seconds after the title click
  int32_t choiceY;  // 224 the letter, 284 the tower
};

// Title buttons, the message window and the choice buttons, in frame pixels.
constexpr int32_t kX = 400, kMessageY = 150;
constexpr double kTitleShown = 1.5;  // the title has faded in
constexpr double kRouteLength = 32;  // from a title click to the title again
const TRoute kRoutes[] = {{354, 15, 284}, {354, 15, 224}, {414, 2.5, 224}};

int64_t FrameAt(double seconds, int32_t fps) {
  // A headless frame is one interval of the run's clock.
  const double frameMs = 1000 / std::max(fps, 10);
  return static_cast<int64_t>(std::llround(seconds * 1000 / frameMs)) + 1;
}

}  // namespace

std::string DemoRoutesInput(int32_t fps) {
  std::ostringstream out;
  double start = kTitleShown;
  auto click = [&](double at, int32_t y) {
    out << FrameAt(at, fps) << " click " << kX << ' ' << y << '\n';
  };
  for (const TRoute& r : kRoutes) {
    click(start, r.titleY);
    // The prologue's pages before the choice, the choice, then the route's pages and
    // the ending's; clicks on no button between them do nothing.
    for (double t = 3; t < r.choiceAt; t += 3) click(start + t, kMessageY);
    click(start + r.choiceAt, r.choiceY);
    for (int i = 1; i <= 3; ++i) click(start + r.choiceAt + 3 * i, kMessageY);
    start += r.choiceAt - 15 + kRouteLength;
  }
  return out.str();
}

int64_t DemoRoutesFrames(int32_t fps) {
  double end = kTitleShown;
  for (const TRoute& r : kRoutes) end += r.choiceAt - 15 + kRouteLength;
  return FrameAt(end, fps);
}

int PlayDemo(const std::filesystem::path& gameFolder, int32_t fps, const std::string& input,
             int64_t frames, const TDemoFrameObserver& observer,
             const std::function<void(TVekSystem&)>& prepare) {
  // The frame rate is the player's setting.
  const std::filesystem::path config = gameFolder / "GameData" / "System" / "config.txt";
  std::string settings;
  // A game without settings of its own gets just the rate.
  if (!ReadWholeFile(config, settings)) settings.clear();
  const std::string before = settings;
  std::string rate = "FPSLimit=" + std::to_string(fps);
  if (size_t at = settings.find("FPSLimit="); at != std::string::npos)
    settings.replace(at, settings.find_first_of("\r\n", at) - at, rate);
  else
    settings += rate + "\r\n";
  // Unchanged, the folder keeps its time, as an installed game's does.
  if (settings != before && !WriteWholeFile(config, settings)) return kHeadlessFailed;

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TScopedOverride folder = OverrideProgramFolder(gameFolder);
  // Nobody answers a form: it closes as by its close box.
  TScopedOverride forms = OverrideModalRunner([](TForm& form) { form.CloseByWindow(); });
  THeadlessOptions options;
  options.Enabled = true;
  options.FrameLimit = frames;
  std::vector<THeadlessEvent> events;
  std::string error;
  if (!ParseHeadlessInput(input, events, error)) return kHeadlessFailed;
  TVekSystem* system = nullptr;
  TDisplayDevice* display = nullptr;
  options.AfterFrame = [&](int64_t frame) {
    if (observer && system) observer(frame, *system, display);
  };
  TProgramParts parts;
  parts.MakeScreens = [&](TVekSystem& s) {
    system = &s;
    display = s.Pack() ? s.Pack()->Display() : nullptr;
    if (prepare) prepare(s);
    return MakeGameScreens(s);
  };
  return RunProgramWindow(options, events, parts);
}

}  // namespace vek::tools
