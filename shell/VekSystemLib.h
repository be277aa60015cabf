// The engine shell: the frame limiter, the engine modes and their handlers, the
// system requests and menu actions turned into modes or direct actions, presenting
// the frame, the caption, and the holder of the display mode (TDirectXPack).
//
// The shell reaches the interpreter, the system screens, the forms and the dialogs
// through the small interfaces below, so each can be built (or faked) on its own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"

namespace vek {

class TVekScript;
class TInput;
class TSound;
class IVekScriptSound;
class IDisplaySurface;
class IWindowCanvas;

enum TVekEngineMode : uint8_t {
  kModeIdle = 0,
  kModeConfirmExit = 1,
  kModeQuit = 2,
  kModeConfirmReset = 4,
  kModeRun = 5,
  kModeTextEditor = 6,
  kModeMenu = 7,
  kModeBacklog = 8,
  kModeSave = 9,
  kModeLoad = 10,
  kModeConfig = 11,
  kModeView = 12,
  kModeStopped = 13,
  kModeErrorList = 15,
};

// The interpreter as the shell drives it.
class IVekShellScript {
 public:
  virtual ~IVekShellScript() = default;
  virtual void Update(int32_t elapsedMs, bool inputEnabled) = 0;
  virtual void RefreshScreen(bool interlaced, bool active) = 0;
  virtual int32_t GetRequest() = 0;
  virtual void CancelAutoSkip() = 0;
  virtual int32_t PollInputAction() = 0;
  virtual void SuppressElapsedTime() = 0;
  virtual void Reset() = 0;
  virtual bool CanSkip() = 0;
  virtual bool CanAuto() = 0;
  virtual bool CanLogSkip() = 0;
  virtual bool CanSceneSkip() = 0;
  virtual void StartSceneSkip(bool withoutLoading) = 0;
  virtual bool CanSceneReturn() = 0;
  virtual void SceneReturn() = 0;
  virtual int32_t WaitState() = 0;
  virtual void SetPlayMode(uint8_t mode) = 0;
  virtual void SetStartScript(std::string_view file) = 0;
  virtual void SetPendingNoticeMotion(std::string_view motion) = 0;
  virtual void ExecuteCommands(std::string_view text) = 0;
  virtual bool LoadGame(std::string_view file) = 0;
  virtual bool SaveGame(std::string_view file, bool compressed) = 0;
  virtual bool SaveFileExists(std::string_view file) = 0;
  virtual std::string GetPositionText() = 0;
  // A movie owns the window area while it runs.
  virtual bool MoviePlaying() { return false; }
  // Draws the running movie's picture into a 32-bit frame (pitch in bytes); false when
  // there was nothing to draw.
  virtual bool DrawMovie(uint8_t* /*frame*/, int32_t /*width*/, int32_t /*height*/,
                         int32_t /*pitch*/) {
    return false;
  }
  // Null while the compositors are missing: nothing is presented then.
  virtual class IVekFramePresenter* Scene() = 0;
  virtual class IVekFramePresenter* Bands() = 0;
};

// The finished scene of the screen compositor, or the band compositor the system
// screens draw into.
class IVekFramePresenter {
 public:
  virtual ~IVekFramePresenter() = default;
  virtual void PresentToSurface(IDisplaySurface& display, bool force, bool interlace) = 0;
  virtual void PresentToDC(IWindowCanvas& canvas, bool force) = 0;
  // Flips the row parity an interlaced frame draws.
  virtual void NextInterlaceField() {}
};

// What a choice in the system menu asks the shell to do: the code of each action word
// of the menu's layout.
enum TMenuActionCode : uint8_t {
  kMenuNone = 0,
  kMenuCancel = 1,
  kMenuLoad = 2,
  kMenuSave = 3,
  kMenuLog = 4,
  kMenuText = 5,
  kMenuView = 6,
  kMenuSkip = 7,
  kMenuAuto = 8,
  kMenuLogSkip = 9,
  kMenuScreen = 10,
  kMenuConfig = 11,
  kMenuExit = 12,
  kMenuReset = 13,
  kMenuQuickSave = 14,
  kMenuQuickLoad = 15,
  kMenuSelectLoad = 16,
  kMenuSceneReturn = 17,
  kMenuSceneSkipLoad = 18,
  kMenuSceneSkipNoLoad = 19,
};

// The in-game screens and forms; what they do is theirs, the shell only sequences them.
class IVekShellMenu {
 public:
  virtual ~IVekShellMenu() = default;
  // Gets what its opening will show ready beside the game, before the player opens it.
  virtual void Prepare() {}
  virtual void Open() {}
  // kMenuNone while the menu stays open, else the TMenuActionCode chosen.
  virtual int32_t Update(int32_t /*elapsedMs*/) { return kMenuCancel; }
  virtual void Draw() {}
  virtual void Reset() {}
};

class IVekShellLog {
 public:
  virtual ~IVekShellLog() = default;
  virtual void Open() {}
  virtual int32_t Update(int32_t /*elapsedMs*/) { return 1; }
  virtual void Draw() {}
  virtual void Close() {}
  virtual void Reset() {}
};

// What the player chose to do with the file of the save and load screens. Either screen
// can ask for both: a quick save from the load screen saves, a quick load from the save
// screen loads.
enum class TFileChoice : uint8_t { None, Save, Load };

class IVekShellFileselect {
 public:
  virtual ~IVekShellFileselect() = default;
  // Gets what the save and load screens' openings will show ready beside the game.
  virtual void Prepare() {}
  virtual void Open(bool /*save*/) {}
  // -1 cancelled, 0 open, 1 a file was chosen.
  virtual int32_t Update(int32_t /*elapsedMs*/) { return -1; }
  virtual void Draw() {}
  virtual void Close() {}
  virtual void Reset() {}
  virtual std::string ChosenFile() { return {}; }
  virtual std::string NoticeMotion() { return {}; }
  virtual TFileChoice ChosenAction() { return TFileChoice::None; }
  // The shell's word on the chosen save or load once it has acted on it.
  virtual void ChoiceDone(bool /*succeeded*/) {}
};

class IVekShellConfig {
 public:
  virtual ~IVekShellConfig() = default;
  virtual void SelectPage(int32_t /*page*/) {}
  virtual void ShowModal() {}
  virtual void ApplyFonts() {}
  virtual void ApplyVolumes() {}
  virtual void ApplyMessageAlpha() {}
  virtual void ApplyCacheSize() {}
  virtual void UpdateProxyControls() {}
  virtual void ApplyCrcCheck() {}
};

class IVekShellEditor {
 public:
  virtual ~IVekShellEditor() = default;
  virtual void PrepareShow() {}
  virtual void ShowModal() {}
  virtual void FinishShow() {}
  virtual void DrawWallpaper() {}
};

// The quick saves: the ring of slot files and the form that picks one to load.
class IVekShellQuickSave {
 public:
  virtual ~IVekShellQuickSave() = default;
  // False when the game has no quick saves: a quick save then writes nothing and says
  // nothing.
  virtual bool On() { return true; }
  // The slot file, without folder, that the next quick save writes; empty when none.
  virtual std::string NextSlot() { return {}; }
  // The quick save the player picked to load, without folder; empty when cancelled.
  virtual std::string Choose() { return {}; }
};

class IVekShellSound {
 public:
  virtual ~IVekShellSound() = default;
  virtual void SetEnabled(bool /*enabled*/) {}
};

// The main window and the modal questions, by message key.
class IVekShellWindow {
 public:
  virtual ~IVekShellWindow() = default;
  virtual bool IsActive() = 0;
  virtual std::string Caption() = 0;
  virtual void SetCaption(std::string_view sjis) = 0;
  // Texts are MessageTable keys; a missing key shows nothing and counts as yes.
  virtual int32_t YesNo(std::string_view messageKey, std::string_view yesKey,
                        std::string_view noKey) = 0;
  virtual void Ok(std::string_view messageKey, std::string_view captionKey) = 0;
  // The program ends at once (a display that cannot be restored).
  virtual void FatalExit() = 0;
};

// The main window of the platform: caption, focus and the foundation's dialogs.
std::unique_ptr<IVekShellWindow> MakeMainWindowShell();

// Holds the main window's display and applies the windowed or full-screen mode.
class TDirectXPack {
 public:
  TDirectXPack(IVekShellWindow* form, TDisplayDevice* display);
  void ApplyScreenMode();
  void ToggleFullScreen();
  TDisplayDevice* Display() const { return display_; }
  IVekShellWindow* Form() const { return form_; }
  uint8_t Ready = 0;

 private:
  IVekShellWindow* form_;
  TDisplayDevice* display_;
};

class TVekSystem;

// The screens and forms of the game, made once the interpreter stands.
struct TVekScreenSet {
  std::unique_ptr<IVekShellConfig> Config;
  std::unique_ptr<IVekShellMenu> Menu;
  std::unique_ptr<IVekShellLog> Log;
  std::unique_ptr<IVekShellEditor> Editor;
  std::unique_ptr<IVekShellFileselect> Fileselect;
  std::unique_ptr<IVekShellQuickSave> QuickSave;
};
using TVekScreenMaker = std::function<TVekScreenSet(TVekSystem&)>;

// What Initialize builds the engine from. A screen or form given here wins over the
// maker's; one that neither gives is a do-nothing one. A null Script makes a real
// interpreter (the program's path).
struct TVekSystemParts {
  TInputHost* InputHost = nullptr;
  std::unique_ptr<IVekShellScript> Script;
  std::unique_ptr<IVekShellSound> Sound;
  std::unique_ptr<IVekShellConfig> Config;
  std::unique_ptr<IVekShellMenu> Menu;
  std::unique_ptr<IVekShellLog> Log;
  std::unique_ptr<IVekShellEditor> Editor;
  std::unique_ptr<IVekShellFileselect> Fileselect;
  std::unique_ptr<IVekShellQuickSave> QuickSave;
  TVekScreenMaker MakeScreens;
  // The output the sound front end plays on, for the program's path (a null Script);
  // null opens SDL's audio device, or a silent one when that fails.
  std::unique_ptr<TSoundDevice> SoundDevice;
};

class TVekSystem {
 public:
  TVekSystem();
  ~TVekSystem();
  TVekSystem(const TVekSystem&) = delete;
  TVekSystem& operator=(const TVekSystem&) = delete;

  bool Initialize(TDirectXPack* pack, TVekSystemParts parts);
  uint8_t Step();
  // One frame's work at the given time, the limiter already passed (headless runs
  // call it on their own clock).
  uint8_t RunFrame(uint32_t now);
  void StartScript(std::string_view fileName);
  void SetMode(uint8_t mode, int32_t argument);
  void Draw(bool full);
  void Repaint() { Draw(true); }
  void ResetGame();
  void ApplyConfig();
  void QuickSave();
  void QuickLoad();
  void SelectLoad();
  void SceneReturn();

  // The caption text for the template at the given frame figures.
  static std::string BuildCaption(std::string_view templ, int32_t fpsLimit, int32_t elapsedMs,
                                  int32_t averageCost);
  // The frame interval of the limiter for the current settings.
  static int32_t FrameInterval();

  uint8_t Mode = kModeIdle;
  int32_t ModeFrameCount = 0;
  int32_t ModeArgument = 0;
  int64_t LastFrameTime = 0;
  int32_t CaptionElapsed = 0;
  int32_t AverageCost = 0;

  IVekShellScript* Script() const { return script_.get(); }
  TInput* Input() const { return input_.get(); }
  // The interpreter itself on the program's path; null when a port was given.
  TVekScript* Interpreter() const { return interpreter_.get(); }
  // The sound output and front end on the program's path; null when a port was given.
  TSoundDevice* SoundDevice() const { return soundDevice_.get(); }
  TSound* SoundFrontEnd() const { return soundFront_.get(); }
  TDirectXPack* Pack() const { return pack_; }

 private:
  void RunScript(int32_t elapsed);
  void RunScreen(int32_t elapsed);
  void RunMenu(int32_t elapsed);
  void RunBacklog(int32_t elapsed);
  void RunFileselect(int32_t elapsed);
  void RunConfig();
  void RunTextEditor();
  void ConfirmExit();
  void ConfirmReset();
  void RunQuit();
  void RunStatusScreen(bool errors);
  void ActOnRequest(int32_t request);
  void ActOnMenu(int32_t action);
  void Present(IVekFramePresenter* frame, bool full, bool interlaced);
  void PresentMovie();

  TDirectXPack* pack_ = nullptr;
  // Declared before the interpreter so that they outlive it: its movie and tracks
  // play through them.
  std::unique_ptr<TSoundDevice> soundDevice_;
  std::unique_ptr<TSound> soundFront_;
  std::unique_ptr<IVekScriptSound> soundPort_;
  std::vector<uint32_t> movieFrame_;
  bool moviePresented_ = false;
  int64_t framesRun_ = 0;
  std::unique_ptr<TVekScript> interpreter_;
  std::unique_ptr<IVekShellScript> script_;
  std::unique_ptr<IVekShellSound> sound_;
  std::unique_ptr<TInput> input_;
  std::unique_ptr<IVekShellEditor> editor_;
  std::unique_ptr<IVekShellMenu> menu_;
  std::unique_ptr<IVekShellLog> log_;
  std::unique_ptr<IVekShellConfig> config_;
  std::unique_ptr<IVekShellFileselect> fileselect_;
  std::unique_ptr<IVekShellQuickSave> quickSave_;
};

// Game.dat into Settings, Config.txt into DefaultSettings, the application title.
bool LoadGameSettings();

}  // namespace vek
