// Whole-program runs without a person: a virtual clock on which every frame advances
// by exactly the frame interval, input read from a text file and keyed by frame
// number, PNG dumps of the presented frame at chosen frames, and an end after a
// number of frames or when the script ends the game.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uDialogs.h"
#include "platform/Forms.h"

namespace vek {

class TVekSystem;
class TDisplayDevice;
class TJoyToMouse;
class TVirtualGamepad;

// One line of the input file: "<frame> <event> <arguments>".
//   click <x> <y> [left|right|middle]    press at the point, release a frame later
//   down <button> <x> <y> / up <button> <x> <y>
//   move <x> <y>
//   wheel <notches>                      positive away from the player
//   keydown <vk> / keyup <vk>            Windows virtual-key code, decimal or 0x hex
//   close                                the player closes the window
//   form <action>                        answers a form (ParseFormAction's words);
//                                        frame 0 reaches forms of the start-up
//   paddown <n> / padup <n>              the gamepad's button 1..16
// Blank lines and lines starting with '#' are skipped.
struct THeadlessEvent {
  enum Kind : uint8_t { Click, Down, Up, Move, Wheel, KeyDown, KeyUp, Close, Form, PadDown, PadUp };
  int64_t Frame = 0;
  Kind What = Click;
  int32_t Button = 0;  // 0 left, 1 right, 2 middle
  int32_t X = 0, Y = 0;
  int32_t Value = 0;  // notches, virtual key or pad button
  TFormAction Action = {};
  bool operator==(const THeadlessEvent&) const = default;
};

// False with the line's number and text in error when a line cannot be read.
bool ParseHeadlessInput(std::string_view text, std::vector<THeadlessEvent>& events,
                        std::string& error);

// How a headless run ended; the program's exit status.
enum THeadlessEnd : int {
  kHeadlessScriptEnd = 0,  // the script ended the game
  kHeadlessFailed = 1,     // the run could not start (bad options, input file, game)
  kHeadlessFrameLimit = 2,
  kHeadlessClosed = 3,       // the input file closed the window
  kHeadlessSignalled = 4,    // SIGINT or SIGTERM
  kHeadlessScriptError = 5,  // a script error; the error list went to the error output
  kHeadlessDumpFailed = 6,   // a listed frame could not be written
};

struct THeadlessOptions {
  bool Enabled = false;
  bool Help = false;  // "--help": print the options and end
  std::string GameFolder;
  std::string InputFile;
  std::string DumpFolder = ".";
  std::set<int64_t> DumpFrames;
  int64_t FrameLimit = 0;  // 0: no limit
  std::string AudioFile;   // the mixed sound as WAV, for the sound device
  // Told after each frame with its number, before the frame is dumped (benchmarks time
  // the frames, tests compare them).
  std::function<void(int64_t frame)> AfterFrame;
};

// The form lines of a run. A form shown at frame F takes, in order, the unused lines
// whose frame is F or earlier, each done as the player would; with none left it does
// what the form asks of an unattended run (TForm::UnattendedAction), by default its
// close box. Its texts, list rows and each answer go to the error output.
// A box or question is not a form: it takes the next of those lines only when the line
// clicks one of its buttons, and otherwise is answered yes (the exit question: quit).
// It goes to the error output as one line, "vekandora: message <text>" or
// "vekandora: question <text> answered <yes, no, quit, return to title or cancel>".
class THeadlessForms {
 public:
  explicit THeadlessForms(const std::vector<THeadlessEvent>& events);
  void SetFrame(int64_t frame) { frame_ = frame; }
  void Show(TForm& form);                    // the modal runner of headless runs
  size_t Answer(const TUnattendedBox& box);  // the box answerer of headless runs

 private:
  std::vector<THeadlessEvent> lines_;
  size_t next_ = 0;
  int64_t frame_ = 0;
};

// Reads "--headless", "--game DIR", "--input FILE", "--dump-frames 1,30,60",
// "--dump-dir DIR", "--frames N", "--audio-wav FILE" and "--help". False with a
// message on an unknown option or a bad value.
bool ParseHeadlessOptions(const std::vector<std::string>& args, THeadlessOptions& options,
                          std::string& error);

// The gamepad of a run: the pad lines press the device's buttons, and the reader
// polls it once a frame on the run's clock. Either may be null (no pad in the game).
struct THeadlessPad {
  TVirtualGamepad* Device = nullptr;
  TJoyToMouse* Reader = nullptr;
};

// The program's options and exit statuses, as "--help" prints them.
const char* ProgramUsage();

// The files and folders the user named, taken from the folder the program started in
// (the program then moves into the game folder).
void ResolveHeadlessPaths(THeadlessOptions& options, const std::filesystem::path& startFolder);

// Runs frames of an initialised shell until it ends; the clock in use is replaced by
// a virtual one for the run. Frame n's dump is "frame_<n>.png" (six digits) in the
// dump folder. A script error ends the run after its frame, with the error list
// written to the error output.
THeadlessEnd RunHeadless(TVekSystem& system, TDisplayDevice* display,
                         const std::vector<THeadlessEvent>& events, const THeadlessOptions& options,
                         THeadlessForms* forms = nullptr, THeadlessPad pad = {});

}  // namespace vek
