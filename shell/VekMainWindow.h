// The program's outer frame: the main window TForm1 with its start-up sequence and
// progress screen, the idle-driven loop, the exit question and the shutdown order,
// the checksum-failure handler, and the program's main block.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/VekHeadless.h"
#include "shell/VekSystemLib.h"

namespace vek {

class TARGB8888;
class TDisplayDevice;
class TGamepadDevice;
class TJoyToMouse;

// The clipboard guard. It is created and switched off at once and nothing turns it
// on again; the clipboard of this platform holds no bitmaps to replace, so it keeps
// its settings and runs no thread.
class TPrintScreenLock {
 public:
  explicit TPrintScreenLock(int32_t intervalMs);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetText(std::string_view text) { text_ = std::string(text); }
  bool Enabled() const { return enabled_; }
  const std::string& Text() const { return text_; }
  int32_t Interval() const { return interval_; }

 private:
  std::string text_;
  int32_t interval_;
  bool enabled_;
};

// The boxes of the main window: the real forms on screen, or written to the error
// output and answered in headless runs; tests record them.
class IMainWindowDialogs {
 public:
  virtual ~IMainWindowDialogs() = default;
  virtual void Ok(std::string_view sjisText, std::string_view sjisButton) = 0;
  // -1 cancel, 0 return to title, 1 quit.
  virtual int32_t Exit(std::string_view text, std::string_view quit, std::string_view reset,
                       std::string_view cancel) = 0;
  virtual int32_t YesNo(std::string_view text, std::string_view yes, std::string_view no) = 0;
};

// What the window cannot do itself: the launcher (absent until it is built: the
// start-up then goes on as when the game skips it), ending the process, and the
// processor check. Tests replace them.
struct TMainWindowHooks {
  // True when the player started the game, false when the launcher was left.
  std::function<bool()> Launcher;
  // Ends the process with the status; tests record it and return.
  std::function<void(int)> Halt;
  std::function<bool()> HasMMX;
  // The engine's parts; a default TVekSystemParts makes the real interpreter.
  std::function<TVekSystemParts()> EngineParts;
  // Told of each progress line once it is on screen.
  std::function<void(std::string_view text, int32_t percent)> Progress;
  // The pad the gamepad thread reads (null: the first one attached). With PadByFrames
  // no thread is started: whoever runs the frames polls it (TJoyToMouse::Pass).
  std::function<std::unique_ptr<TGamepadDevice>()> Gamepad;
  bool PadByFrames = false;
};

// The 640x480 progress screen: the top 456 rows of the splash, a black strip with a
// white bar two rows high of percent x 640 div 100 pixels at row 457 (0xAARRGGBB
// rows; the texts are drawn by the display on top).
std::vector<uint32_t> ComposeStartupProgress(const TARGB8888& splash, int32_t percent);

// The temporary files that the writers of "GameData\System" (the settings and their
// backup, the pad settings, the editor's record and text) left when they died before
// their rename are removed; nothing else there, and none another running copy still
// writes. Run by the start-up before the settings are read.
void RemoveLeftoverSystemTemporaries();

class TForm1 : public IVekShellWindow {
 public:
  static constexpr int32_t kProgressWidth = 640, kProgressHeight = 480;

  TForm1(std::unique_ptr<IMainWindowDialogs> dialogs, TMainWindowHooks hooks);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // False when the message table cannot be read: the error is shown and the program
  // should end with a failure status.
  bool FormCreate();
  // One idle call; false while the message loop should keep going.
  void ApplicationIdle(bool& done);
  // False when a step failed (the program was ended through Halt).
  bool StartUp();
  void DrawStartupProgress(std::string_view text, int32_t percent);
  // The player (or the engine) closes the window; true when it really closes.
  bool FormClose();
  void FormDestroy();
  void FormPaint();
  void PackCrcErrorHandler(const std::string& entryName);
  // SIGINT or SIGTERM: the window closes without the question.
  void Terminate() { Closing = 1; }

  int32_t Started = 0;
  uint8_t InIdle = 0;
  std::unique_ptr<TDirectXPack> DirectXPack;
  std::unique_ptr<TVekSystem> Engine;
  std::unique_ptr<TJoyToMouse> JoyToMouse;
  uint8_t Closing = 0;
  std::unique_ptr<TPrintScreenLock> ScreenLock;

  // The window went away (closed for good); the message loop ends.
  bool Closed() const { return closed_; }
  TDisplayDevice* Display() const { return display_.get(); }
  // The start-up's 640x480 canvas; null outside the start-up.
  TDisplayDevice* ProgressDisplay() const { return progress_.get(); }
  // The program's status once closed: 0, or what Halt was given.
  int ExitStatus() const { return exitStatus_; }
  // The start-up's boxes are keyed: the text of key, with the button of "OK".
  void ShowKeyedError(std::string_view key);

  // IVekShellWindow: the engine's view of this window.
  bool IsActive() override;
  std::string Caption() override { return caption_; }
  void SetCaption(std::string_view sjis) override;
  int32_t YesNo(std::string_view messageKey, std::string_view yesKey,
                std::string_view noKey) override;
  void Ok(std::string_view messageKey, std::string_view captionKey) override;
  void FatalExit() override;

 private:
  bool Fail(std::string_view key, int status = 1);
  void Halt(int status);
  void CloseWindow();
  void DeleteBackupSave();
  // Runs write, then tells the player once, on screen, of every file it could not write:
  // the error log may stand on the same full disk.
  void KeepPlayerFiles(const std::function<void()>& write);

  std::unique_ptr<IMainWindowDialogs> dialogs_;
  TMainWindowHooks hooks_;
  std::unique_ptr<TDisplayDevice> progress_;  // the 640x480 canvas of the start-up
  std::unique_ptr<TDisplayDevice> display_;
  std::unique_ptr<TGamepadDevice> gamepad_;
  std::unique_ptr<TARGB8888> splash_;
  std::string caption_ = "MainWindow";
  bool splashShown_ = false;
  bool librariesLoaded_ = false;
  bool ownsWindow_ = false;
  bool packsMounted_ = false;
  bool closed_ = false;
  int exitStatus_ = 0;
};

// What the program is made of above the shell: the game's screens and forms, and the
// launcher shown before the game starts (null: the game starts as if it skipped it).
struct TProgramParts {
  TVekScreenMaker MakeScreens;
  std::function<bool()> Launcher;
};

// The window with its start-up, its message loop (or a headless run, with the
// options' input and frame observer) and its shutdown, on the game of the program
// folder in use. Returns the program's exit status. The part of ProgramMain after the
// process is set up; benchmarks and tests run the demo through it in their process
// (without form lines, forms then close by their close box).
int RunProgramWindow(const THeadlessOptions& options, const std::vector<THeadlessEvent>& events,
                     const TProgramParts& parts = {}, THeadlessForms* forms = nullptr);

// The program's main block: the single-instance guard, the title "Tarn", the window
// and its message loop (or, with "--headless", the same start-up and shutdown around
// a headless run). Returns the process's exit status.
int ProgramMain(const std::vector<std::string>& args, const TProgramParts& parts = {});

}  // namespace vek
