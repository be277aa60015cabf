// The demo game played in this process as the program plays it headless: its own
// start-up, frame loop, screens and shutdown, on a game folder WriteDemoGame made, with
// every frame handed to an observer (benchmarks time them, tests compare them).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vek {

class TVekSystem;
class TDisplayDevice;

namespace tools {

// Input lines (the --input format) that play the demo's routes one after another at
// the given frame rate: the title, the prologue, the tower, the ending movie, the title
// again, the prologue, the letter, the ending, and the saved game continued to the
// letter once more. A click every three seconds of game time, as a reader would.
std::string DemoRoutesInput(int32_t fps);
// The frames the routes take at that rate, back at the title after the last ending.
int64_t DemoRoutesFrames(int32_t fps);

using TDemoFrameObserver =
    std::function<void(int64_t frame, TVekSystem& system, TDisplayDevice* display)>;

// Plays the game of gameFolder headless at fps for frames frames with the input
// lines; prepare sees the system once it is made, before the first frame, and the
// observer sees each frame. Returns the program's headless exit status (2 when the
// frame limit ended the run).
int PlayDemo(const std::filesystem::path& gameFolder, int32_t fps, const std::string& input,
             int64_t frames, const TDemoFrameObserver& observer,
             const std::function<void(TVekSystem&)>& prepare = {});

}  // namespace tools
}  // namespace vek
