/*
 * Runs the game one frame at a time: Step waits until a frame is due, RunFrame picks a handler by
 * Mode, and the handler drives the interpreter or a system screen and draws through Draw. A
 * handler changes course by calling SetMode, which takes effect in the next frame. Initialize
 * builds input, sound, interpreter and screens in the order they depend on each other, the
 * destructor takes them down roughly in reverse, and StartScript then starts the play. The small
 * adapter classes at the top let the shell reach interpreter, compositor and display through
 * narrow interfaces, so that supplied parts can stand in for them.
 */
#include "shell/VekSystemLib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "foundation/uMisc_Math.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/DisplaySurface.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Clock.h"
#include "platform/MoviePlayback.h"
#include "platform/Sjis.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "script/VekSoundPort.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr uint32_t kStatusColor = 0xFFFF88;  // red 255, green 255, blue 136
constexpr uint32_t kStatusBackground = 0x000000;
// The rows start at y 150 and stand 12 pixels apart, so the 31st and last one is drawn at 150 + 12
// x 30 = 510.
constexpr int32_t kErrorLinesShown = 31;

// The finished scene of the screen compositor.
class TScenePresenter : public IVekFramePresenter {
 public:
  // Not owned. TScriptPort::Scene sets it before handing the presenter out and returns null
  // instead when there is no graphic, so the methods below use it unchecked.
  TVekGraphic* Graphic = nullptr;
  void PresentToSurface(IDisplaySurface& display, bool force, bool interlace) override {
    Graphic->PresentToSurface(&display, force, interlace);
  }
  void PresentToDC(IWindowCanvas& canvas, bool force) override {
    Graphic->PresentToDC(&canvas, force, false);
  }
};

// The band compositor as the system screens leave it.
class TBandPresenter : public IVekFramePresenter {
 public:
  // Not owned, and set by TScriptPort::Bands under the same rule as the scene's pointer.
  TARGB8888CellDraw* Bands = nullptr;
  void PresentToSurface(IDisplaySurface& display, bool force, bool interlace) override {
    Bands->PresentToSurface(&display, force, interlace);
  }
  void PresentToDC(IWindowCanvas& canvas, bool force) override {
    Bands->PresentToDC(&canvas, force);
  }
  void NextInterlaceField() override { Bands->ToggleInterlaceField(); }
};

// The real interpreter behind the shell's port.
class TScriptPort : public IVekShellScript {
 public:
  explicit TScriptPort(TVekScript& s) : s_(s) {}
  void Update(int32_t elapsedMs, bool inputEnabled) override { s_.Update(elapsedMs, inputEnabled); }
  void RefreshScreen(bool interlaced, bool active) override {
    s_.RefreshScreen(interlaced, active);
  }
  int32_t GetRequest() override { return s_.GetRequest(); }
  void CancelAutoSkip() override { s_.CancelAutoSkip(); }
  int32_t PollInputAction() override { return s_.PollInputAction(); }
  void SuppressElapsedTime() override { s_.SuppressElapsedTime(); }
  void Reset() override { s_.Reset(); }
  bool CanSkip() override { return s_.CanSkip(); }
  bool CanAuto() override { return s_.CanAuto(); }
  bool CanLogSkip() override { return s_.CanLogSkip(); }
  bool CanSceneSkip() override { return s_.CanSceneSkip(); }
  void StartSceneSkip(bool withoutLoading) override { s_.StartSceneSkip(withoutLoading); }
  bool CanSceneReturn() override { return s_.CanSceneReturn(); }
  void SceneReturn() override { s_.SceneReturn(); }
  int32_t WaitState() override { return s_.WaitState; }
  bool MoviePlaying() override { return s_.MoviePlayer().GetState() == 2; }
  bool DrawMovie(uint8_t* frame, int32_t width, int32_t height, int32_t pitch) override {
    return s_.MoviePlayer().DrawFrame(frame, width, height, pitch);
  }
  void SetPlayMode(uint8_t mode) override { s_.PlayMode = static_cast<TPlayMode>(mode); }
  void SetStartScript(std::string_view file) override { s_.StartScript = std::string(file); }
  void SetPendingNoticeMotion(std::string_view m) override {
    s_.PendingNoticeMotion = std::string(m);
  }
  void ExecuteCommands(std::string_view text) override { s_.ExecuteCommands(text); }
  bool LoadGame(std::string_view file) override { return s_.LoadGame(file); }
  bool SaveGame(std::string_view file, bool compressed) override {
    return s_.SaveGame(file, compressed);
  }
  bool SaveFileExists(std::string_view file) override { return s_.SaveFileExists(file); }
  std::string GetPositionText() override { return s_.Reader().GetPositionText(); }
  // Looked up each time: a new Initialize gives the interpreter a new compositor.
  IVekFramePresenter* Scene() override {
    // The returned pointer is to a member of this port: it stays valid as long as the port does,
    // and each call refills the same object.
    scene_.Graphic = s_.Graphic().Target();
    return scene_.Graphic ? &scene_ : nullptr;
  }
  IVekFramePresenter* Bands() override {
    TVekGraphic* graphic = s_.Graphic().Target();
    // The compositor is reached through the graphic, so Scene and Bands are null together or
    // usable together.
    bands_.Bands = graphic ? &graphic->Compositor() : nullptr;
    return graphic ? &bands_ : nullptr;
  }

 private:
  // A plain reference: the interpreter has to outlive this port, which is why the destructor of
  // TVekSystem drops script_ before interpreter_.
  TVekScript& s_;
  TScenePresenter scene_;
  TBandPresenter bands_;
};

// A save that is there but does not read is refused where the player sees it; the
// game goes on as it was.
void ReportRefusedLoad(TDirectXPack* pack) {
  // Without a pack or a window there is nobody to tell, and the refusal passes silently.
  if (IVekShellWindow* form = pack ? pack->Form() : nullptr) form->Ok("NOFILEOPEN_Text", "OK");
}

// The shell's switch of the sound front end (the text editor silences it).
class TFrontEndSwitch : public IVekShellSound {
 public:
  explicit TFrontEndSwitch(TSound& sound) : sound_(sound) {}
  void SetEnabled(bool enabled) override { sound_.SetEnabled(enabled); }

 private:
  TSound& sound_;
};

// The display as the picture copies see it: its back buffer, and its window canvas.
class TSurfaceOf : public IDisplaySurface, public IWindowCanvas {
 public:
  explicit TSurfaceOf(TDisplayDevice& d) : d_(d) {}
  bool HasBackBuffer() const override { return true; }
  // desc is filled only when the lock succeeded; after a false it still holds what the caller put
  // there.
  bool LockBackBuffer(TSurfaceDesc& desc) override {
    TBackBufferDesc b;
    return d_.Lock(b) && Take(b, desc);
  }
  bool LockBackBufferRects(TSurfaceDesc& desc, const TSurfaceRect* rects, int32_t count) override {
    TBackBufferDesc b;
    // The empty rectangle alone decides success and fills b, so a count of 0 still gives the
    // caller a usable description.
    if (!d_.LockArea(b, 0, 0, 0, 0)) return false;
    for (int32_t i = 0; i < count; ++i)
      d_.LockArea(b, rects[i].X, rects[i].Y, rects[i].Width, rects[i].Height);
    return Take(b, desc);
  }
  void UnlockBackBuffer() override { d_.Unlock(); }
  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    d_.CopyPixels(x, y, pixels, width, height, stride);
  }

 private:
  // The constant true lets the copy stand at the end of a condition, after the lock.
  static bool Take(const TBackBufferDesc& b, TSurfaceDesc& desc) {
    desc.Width = b.Width;
    desc.Height = b.Height;
    desc.Pitch = b.Pitch;
    desc.Memory = b.Memory;
    desc.BitCount = b.BitCount;
    desc.GreenMask = b.GreenMask;
    return true;
  }

  TDisplayDevice& d_;
};

// Its boxes take keys, not texts: each key is looked up in the message table at the moment the box
// is shown. The caption is kept here as well as on the window, so Caption gives back exactly the
// last text set, or an empty one before the first.
class TMainWindowShell : public IVekShellWindow {
 public:
  bool IsActive() override { return MainWindowInput().IsActive(); }
  std::string Caption() override { return caption_; }
  void SetCaption(std::string_view sjis) override {
    caption_ = std::string(sjis);
    SetMainWindowCaption(caption_);
  }
  int32_t YesNo(std::string_view m, std::string_view y, std::string_view n) override {
    auto& t = MessageTable();
    return ShowYesNoDialog("", t.Values(m), t.Values(y), t.Values(n));
  }
  void Ok(std::string_view m, std::string_view c) override {
    auto& t = MessageTable();
    ShowOkDialog("", t.Values(m), t.Values(c));
  }
  void FatalExit() override {
    // std::exit does not unwind the stack, so destructors of local objects do not run; the
    // platform has to be stopped by hand first.
    StopPlatform();
    std::exit(EXIT_FAILURE);
  }

 private:
  std::string caption_;
};

template <class T>
std::unique_ptr<T> OrDefault(std::unique_ptr<T> p) {
  return p ? std::move(p) : std::make_unique<T>();
}

}  // namespace

std::unique_ptr<IVekShellWindow> MakeMainWindowShell() {
  return std::make_unique<TMainWindowShell>();
}

// ---------------------------------------------------------------- TDirectXPack

TDirectXPack::TDirectXPack(IVekShellWindow* form, TDisplayDevice* display)
    : form_(form), display_(display) {}

// Brings the settings into range and puts the display into the matching mode. The loop makes at
// most two passes: when no full-screen depth exists, the player is told, FullScreen becomes 0 and
// the second pass takes the windowed branch. Ready is 0 for the whole switch, so Draw returns at
// once if it is called meanwhile, for example while the box is open.
void TDirectXPack::ApplyScreenMode() {
  Ready = 0;
  auto& s = Settings();
  for (;;) {
    // A size of 0 cannot make a window: it counts as out of range.
    if (s.ScreenWidth <= 0 || s.ScreenWidth > 1024) s.ScreenWidth = 1024;
    // Each side is corrected alone: 800x0 becomes 800x768, not 1024x768.
    if (s.ScreenHeight <= 0 || s.ScreenHeight > 768) s.ScreenHeight = 768;
    if (s.FullScreen != 0) s.FullScreen = 1;
    // Without a display the settings are still brought into range, and FullScreen ends as 0 below.
    if (!display_) break;
    if (s.FullScreen == 0) {
      display_->SetWindowed(s.ScreenWidth, s.ScreenHeight);
      break;
    }
    // ColorMode 1 asks for 32 bits and falls back to 24; every other value asks for 16 and falls
    // back to 15. A depth of 0 means that the display has neither at this size.
    int32_t first = s.ColorMode == 1 ? 32 : 16, second = s.ColorMode == 1 ? 24 : 15;
    int32_t depth = display_->ModeExists(s.ScreenWidth, s.ScreenHeight, first)    ? first
                    : display_->ModeExists(s.ScreenWidth, s.ScreenHeight, second) ? second
                                                                                  : 0;
    if (depth != 0) {
      display_->SetFullScreen(s.ScreenWidth, s.ScreenHeight, depth);
      break;
    }
    if (form_) form_->Ok("FullScreenError", "OK");
    s.FullScreen = 0;
  }
  Sleep(1000);
  // The setting is read back from the display, so it records the mode really reached and not the
  // one asked for.
  s.FullScreen = display_ && display_->IsFullScreen() ? 1 : 0;
  Ready = 1;
}

// The flip relies on FullScreen being 0 or 1, which ApplyScreenMode leaves behind after each run.
void TDirectXPack::ToggleFullScreen() {
  Settings().FullScreen ^= 1;
  ApplyScreenMode();
}

// ---------------------------------------------------------------- TVekSystem

TVekSystem::TVekSystem() = default;

// The order matters because the parts hold plain pointers and references to each other. The
// screens go before the script they may use, the port before the interpreter it refers to, and the
// interpreter before its sound port and input. Then the sound chain is taken down from the top:
// port, front end, device. Sound is switched off first, so nothing is heard during the teardown.
TVekSystem::~TVekSystem() {
  if (sound_) sound_->SetEnabled(false);
  menu_.reset();
  log_.reset();
  editor_.reset();
  config_.reset();
  fileselect_.reset();
  quickSave_.reset();
  script_.reset();
  interpreter_.reset();  // writes its persistent data
  sound_.reset();
  // The sink set in Initialize holds the bare device pointer, so it must be cleared before the
  // device is destroyed. With a supplied script there is no device and no sink was set.
  if (soundDevice_) SetMovieAudioSink({});
  soundPort_.reset();
  soundFront_.reset();
  soundDevice_.reset();
  input_.reset();
}

// Builds the engine in dependency order; false only when the interpreter refuses to start, and
// then the screens do not exist and no frame may be run. The two data files are optional: one that
// does not open is skipped.
bool TVekSystem::Initialize(TDirectXPack* pack, TVekSystemParts parts) {
  pack_ = pack;
  if (auto table = OpenDataFile("system\\etc\\RandomTable.dat")) LoadRandomTable(table.get());
  if (auto voices = OpenDataFile("system\\voice\\voicedata.dat"))
    LoadVoiceActorLists(Settings(), voices.get());
  input_ = std::make_unique<TInput>(parts.InputHost ? *parts.InputHost : MainWindowInput());
  // A supplied script replaces the whole chain of device, front end, port and interpreter.
  // interpreter_ then stays null, which also turns off the background loading in RunFrame.
  if (parts.Script) {
    sound_ = OrDefault(std::move(parts.Sound));
    script_ = std::move(parts.Script);
  } else {
    std::string soundError;
    soundDevice_ =
        parts.SoundDevice ? std::move(parts.SoundDevice) : OpenSdlSoundDevice({}, {}, &soundError);
    // A machine without sound output is no reason to stop: the null device takes the real one's
    // place, so the code below needs no second path.
    if (!soundDevice_) {
      std::fprintf(stderr, "vekandora: no sound output (%s): the game plays silently\n",
                   soundError.c_str());
      soundDevice_ = std::make_unique<TNullSoundDevice>();
    }
    soundFront_ = std::make_unique<TSound>(soundDevice_.get(), Settings().StreamLength);
    soundPort_ = std::make_unique<TVekSoundPort>(*soundFront_);
    // A movie's sound is mixed with the tracks, so it is heard and captured alike.
    SetMovieAudioSink([device = soundDevice_.get()](IMovieAudioSource* source) {
      device->SetExtraSource(source);
    });
    // A supplied sound part replaces only the on-off switch; the front end made above still serves
    // the interpreter.
    sound_ = parts.Sound ? std::move(parts.Sound) : std::make_unique<TFrontEndSwitch>(*soundFront_);
    interpreter_ = std::make_unique<TVekScript>();
    interpreter_->SetComponentMaker(MakeEngineComponents);
    if (!interpreter_->Initialize(soundPort_.get(), input_.get())) return false;
    script_ = std::make_unique<TScriptPort>(*interpreter_);
  }
  // The maker receives this object half built: input, sound and script are ready, but the screen
  // members are still null, so it must not call them.
  TVekScreenSet made = parts.MakeScreens ? parts.MakeScreens(*this) : TVekScreenSet{};
  // A part given directly wins over one from the screen maker, and the default fills in when both
  // are null. The parts below follow the same order.
  config_ = OrDefault(parts.Config ? std::move(parts.Config) : std::move(made.Config));
  ApplyConfig();
  menu_ = OrDefault(parts.Menu ? std::move(parts.Menu) : std::move(made.Menu));
  log_ = OrDefault(parts.Log ? std::move(parts.Log) : std::move(made.Log));
  editor_ = OrDefault(parts.Editor ? std::move(parts.Editor) : std::move(made.Editor));
  fileselect_ =
      OrDefault(parts.Fileselect ? std::move(parts.Fileselect) : std::move(made.Fileselect));
  quickSave_ = OrDefault(parts.QuickSave ? std::move(parts.QuickSave) : std::move(made.QuickSave));
  // Idle has no handler in RunFrame, so frames may run before StartScript without touching the
  // script.
  SetMode(kModeIdle, 0);
  CaptionElapsed = 0;
  AverageCost = 0;
  return true;
}

// The wait between frames in whole milliseconds: a limit of 60 gives 1000 / 60 = 16. Limits below
// 10 count as 10, so the interval is never above 100 and the division never meets 0; a limit above
// 1000 gives 0, as skipping does.
int32_t TVekSystem::FrameInterval() {
  if (Settings().Skipping) return 0;
  return 1000 / std::max(Settings().FPSLimit, 10);
}

// Returns 0 when it only waited, otherwise the result of the frame. With an interval of 16 and 10
// ms gone, wait is 6: it sleeps until now + 7, which is 17 ms after the last frame, and the next
// call finds wait at -1 and runs.
uint8_t TVekSystem::Step() {
  uint32_t now = TimeGetTime();
  // Modular distance: the 32-bit timer's wrap must not leave the last frame "ahead".
  uint32_t since = now - static_cast<uint32_t>(LastFrameTime);
  int64_t wait = int64_t{FrameInterval()} - int64_t{since};
  if (wait >= 0) {
    // The frame falls due once more than the interval has passed: sleep to that very
    // millisecond (at most 100 ms) rather than spin through the last ones, then let the
    // window take its input before the frame runs. A movie's pictures are drawn by the
    // frames, so its wait sleeps the same way.
    SleepUntil(now + static_cast<uint32_t>(std::min<int64_t>(wait + 1, 100)));
    return 0;
  }
  return RunFrame(now);
}

// Runs one frame whether or not it is due. framesRun_ is counted inside the first condition, after
// the test for the interpreter, so the checks for frames 3 and 4 depend on that line staying
// first. The loads are spread over separate frames so that no single one bears them all.
uint8_t TVekSystem::RunFrame(uint32_t now) {
  // Once the first frame is on screen, FFmpeg loads beside the game, so that neither
  // the start-up nor the first movie's frame waits for it.
  if (interpreter_ && ++framesRun_ == 2 && Settings().MovieDecoder != 0) PreloadMovieLibraries();
  // The system screens' pictures decode beside the game, one screen a frame.
  if (interpreter_ && framesRun_ == 3 && menu_) menu_->Prepare();
  if (interpreter_ && framesRun_ == 4 && fileselect_) fileselect_->Prepare();
  // A raised error flag overrides whatever mode was chosen. It is cleared when the error list is
  // drawn.
  if (ErrorFlag() == 1) SetMode(kModeErrorList, 0);
  uint32_t since = now - static_cast<uint32_t>(LastFrameTime);
  // A stall is not played back in one jump: 3000 ms counts as 500. The lower bound of 1 keeps time
  // moving when two frames fall in the same millisecond.
  auto elapsed = static_cast<int32_t>(std::clamp<int64_t>(since, 1, 500));
  // Set before the focus test below, so that time spent in the background does not pile up and
  // reach the game when the window becomes active again.
  LastFrameTime = now;
  bool waitsForFocus = Mode == kModeTextEditor || Mode == kModeConfig || Mode == kModeStopped ||
                       Mode == kModeErrorList;
  IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
  // Returning here leaves ModeFrameCount and the caption figures untouched. Without a window the
  // frame runs as if it had the focus.
  if (waitsForFocus && form && !form->IsActive()) return 0;
  // The screen compositor and the band compositor are one: its field flips once a frame.
  if (IVekFramePresenter* bands = script_ ? script_->Bands() : nullptr) bands->NextInterlaceField();
  switch (Mode) {
    case kModeConfirmExit:
      ConfirmExit();
      break;
    case kModeQuit:
      RunQuit();
      break;
    case kModeConfirmReset:
      ConfirmReset();
      break;
    case kModeRun:
    case kModeView:
      RunScript(elapsed);
      break;
    case kModeTextEditor:
      RunTextEditor();
      break;
    case kModeMenu:
    case kModeBacklog:
    case kModeSave:
    case kModeLoad:
      RunScreen(elapsed);
      break;
    case kModeConfig:
      RunConfig();
      break;
    case kModeStopped:
      RunStatusScreen(false);
      break;
    case kModeErrorList:
      RunStatusScreen(true);
      break;
    default:
      break;
  }
  // Read after the handler, so a mode it has just chosen is reported at once.
  uint8_t result = Mode;
  // Counted after the handler: a SetMode inside it leaves 0, which becomes 1 here, so the new
  // mode's first frame sees 1. RunScreen opens its screen on exactly that value; moving this line
  // would keep the screens from opening at the right time.
  ++ModeFrameCount;
  auto cost = static_cast<int32_t>(std::min<uint32_t>(TimeGetTime() - now, 1000000));
  // Each frame weighs as much as all before it together: an average of 8 and a cost of 4 give 6.
  AverageCost = (AverageCost + cost) / 2;
  CaptionElapsed += elapsed;
  // The caption changes about once per second of counted time, and the average then starts afresh
  // from this frame's cost.
  if (CaptionElapsed > 1000) {
    std::string caption =
        BuildCaption(Settings().FormCaption, Settings().FPSLimit, elapsed, AverageCost);
    if (form) form->SetCaption(caption);
    CaptionElapsed = 0;
    AverageCost = cost;
  }
  return result;
}

// Fills the caption's placeholders, whatever their case. With a limit of 60, 20 ms elapsed and an
// average cost of 8 ms: fps is min(60, 1000 / 20) = 50, the budget is 1000 / 60 = 16 ms, and cpu
// is 8 x 100 / 16 = 50.
std::string TVekSystem::BuildCaption(std::string_view templ, int32_t fpsLimit, int32_t elapsedMs,
                                     int32_t averageCost) {
  std::string text(templ);
  int32_t fps = std::min(fpsLimit, 1000 / std::max(elapsedMs, 1));
  // Without a frame budget (a limit of 0, below 0 or above 1000) any work fills it.
  int32_t budget = fpsLimit > 0 ? 1000 / fpsLimit : 0;
  int64_t cpu = budget > 0 ? std::min<int64_t>(int64_t{averageCost} * 100 / budget, 100) : 100;
  text = ReplaceAllIgnoreCase(text, "%%%fps", std::to_string(fps));
  text = ReplaceAllIgnoreCase(text, "%%%limit", std::to_string(fpsLimit));
  text = ReplaceAllIgnoreCase(text, "%%%cpu", std::to_string(cpu));
  return text;
}

// The one way to change modes: it also restarts the frame count and replaces the argument, so
// nothing of the former mode leaks into the new one.
void TVekSystem::SetMode(uint8_t mode, int32_t argument) {
  Mode = mode;
  ModeFrameCount = 0;
  ModeArgument = argument;
}

// Serves both the running game and the view mode. In view mode the interpreter gets no input and
// skipping is cancelled; a click or an input action ends it, and the game takes input again from
// the next frame.
void TVekSystem::RunScript(int32_t elapsed) {
  input_->SetCursorHideTime(5000);
  input_->Update();
  bool interlaced = Settings().Interlace == 1;
  if (Mode == kModeRun) {
    script_->Update(elapsed, true);
    script_->RefreshScreen(interlaced, true);
  } else {
    script_->CancelAutoSkip();
    script_->Update(elapsed, false);
    script_->RefreshScreen(interlaced, false);
    bool clicked = input_->IsClicked(256) || input_->IsClicked(257) || input_->IsClicked(258);
    if (clicked || script_->PollInputAction() != 0) SetMode(kModeRun, 0);
  }
  Draw(false);
  // The request is acted on after drawing, so the frame that raised it is on screen before a menu
  // or question appears. Only the low seven bits select a row: 0x85 would act as 5.
  ActOnRequest(script_->GetRequest() & 0x7F);
}

// One row for each request the interpreter raises: what the shell does for it. A
// request no row names does nothing.
void TVekSystem::ActOnRequest(int32_t request) {
  struct TRow {
    TVekSystemRequest request;
    void (*act)(TVekSystem& s);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and the table needs no
  // set-up at run time. For the settings rows the second argument of SetMode is what RunConfig
  // later hands to SelectPage.
  static constexpr TRow kRows[] = {
      {kRequestEnd, [](TVekSystem& s) { s.SetMode(kModeQuit, 0); }},
      {kRequestExit, [](TVekSystem& s) { s.SetMode(kModeConfirmExit, 0); }},
      {kRequestMenu, [](TVekSystem& s) { s.SetMode(kModeMenu, 0); }},
      {kRequestBacklog, [](TVekSystem& s) { s.SetMode(kModeBacklog, 0); }},
      {kRequestScreenMode,
       [](TVekSystem& s) {
         if (s.pack_) s.pack_->ToggleFullScreen();
       }},
      {kRequestTextEditor, [](TVekSystem& s) { s.SetMode(kModeTextEditor, 0); }},
      {kRequestView, [](TVekSystem& s) { s.SetMode(kModeView, 0); }},
      {kRequestReset, [](TVekSystem& s) { s.SetMode(kModeConfirmReset, 0); }},
      {kRequestSave, [](TVekSystem& s) { s.SetMode(kModeSave, 0); }},
      {kRequestLoad, [](TVekSystem& s) { s.SetMode(kModeLoad, 0); }},
      {kRequestSettings, [](TVekSystem& s) { s.SetMode(kModeConfig, -1); }},
      {kRequestQuickSave, [](TVekSystem& s) { s.QuickSave(); }},
      {kRequestQuickLoad, [](TVekSystem& s) { s.QuickLoad(); }},
      {kRequestSelectLoad, [](TVekSystem& s) { s.SelectLoad(); }},
      {kRequestSettingsVolume, [](TVekSystem& s) { s.SetMode(kModeConfig, 1); }},
      {kRequestSettingsVoice, [](TVekSystem& s) { s.SetMode(kModeConfig, 2); }},
      {kRequestSceneReturn, [](TVekSystem& s) { s.SceneReturn(); }},
      {kRequestStop, [](TVekSystem& s) { s.SetMode(kModeStopped, 0); }},
  };
  for (const TRow& row : kRows) {
    if (row.request == request) {
      row.act(*this);
      return;
    }
  }
}

// Shared frame of the menu, backlog, save and load screens: it opens the screen once, then leaves
// each frame to that screen's own handler.
void TVekSystem::RunScreen(int32_t elapsed) {
  input_->SetCursorHideTime(0);
  input_->Update();
  // True in the first frame after a handler chose this mode. Opening on every frame would restart
  // the screen each time.
  if (ModeFrameCount == 1) {
    script_->CancelAutoSkip();
    if (Mode == kModeMenu) menu_->Open();
    if (Mode == kModeBacklog) log_->Open();
    if (Mode == kModeSave || Mode == kModeLoad) fileselect_->Open(Mode == kModeSave);
    // The time spent opening is not the next frame's elapsed time.
    LastFrameTime = TimeGetTime();
  }
  if (Mode == kModeMenu)
    RunMenu(elapsed);
  else if (Mode == kModeBacklog)
    RunBacklog(elapsed);
  else
    RunFileselect(elapsed);
}

// The menu stays open while its update gives 0; any other result is an action and the menu is not
// drawn in that frame.
void TVekSystem::RunMenu(int32_t elapsed) {
  int32_t action = menu_->Update(elapsed) & 0x7F;
  if (action == 0) {
    menu_->Draw();
    Draw(false);
    return;
  }
  ActOnMenu(action);
}

// One row for each action of the system menu: what the shell does for it, and whether
// the game then goes on (the menu closes into the running game). An action no row
// names goes back to the game as a cancel does, without counting the menu's time.
void TVekSystem::ActOnMenu(int32_t action) {
  struct TRow {
    TMenuActionCode action;
    void (*act)(TVekSystem& s);
    bool thenRun;
  };
  // thenRun is needed even where the called method sets the mode itself: SelectLoad returns early
  // without a SetMode when there is no file or the player declines, and the menu would stay open.
  static constexpr TRow kRows[] = {
      {kMenuCancel, [](TVekSystem&) {}, true},
      {kMenuLoad, [](TVekSystem& s) { s.SetMode(kModeLoad, 0); }, false},
      {kMenuSave, [](TVekSystem& s) { s.SetMode(kModeSave, 0); }, false},
      {kMenuLog, [](TVekSystem& s) { s.SetMode(kModeBacklog, 0); }, false},
      {kMenuText, [](TVekSystem& s) { s.SetMode(kModeTextEditor, 0); }, false},
      {kMenuView, [](TVekSystem& s) { s.SetMode(kModeView, 0); }, false},
      {kMenuSkip,
       [](TVekSystem& s) {
         if (s.script_->CanSkip()) s.script_->SetPlayMode(kPlaySkip);
       },
       true},
      {kMenuAuto,
       [](TVekSystem& s) {
         if (s.script_->CanAuto()) s.script_->SetPlayMode(kPlayAuto);
       },
       true},
      {kMenuLogSkip,
       [](TVekSystem& s) {
         if (s.script_->CanLogSkip()) s.script_->SetPlayMode(kPlayLogSkip);
       },
       true},
      {kMenuScreen,
       [](TVekSystem& s) {
         if (s.pack_) s.pack_->ToggleFullScreen();
       },
       true},
      {kMenuConfig, [](TVekSystem& s) { s.SetMode(kModeConfig, -1); }, false},
      {kMenuExit, [](TVekSystem& s) { s.SetMode(kModeConfirmExit, 0); }, false},
      {kMenuReset, [](TVekSystem& s) { s.SetMode(kModeConfirmReset, 0); }, false},
      {kMenuQuickSave, [](TVekSystem& s) { s.QuickSave(); }, true},
      {kMenuQuickLoad, [](TVekSystem& s) { s.QuickLoad(); }, true},
      {kMenuSelectLoad, [](TVekSystem& s) { s.SelectLoad(); }, true},
      {kMenuSceneReturn,
       [](TVekSystem& s) {
         if (s.script_->CanSceneReturn()) s.SceneReturn();
       },
       true},
      {kMenuSceneSkipLoad,
       [](TVekSystem& s) {
         if (s.script_->CanSceneSkip()) s.script_->StartSceneSkip(false);
       },
       true},
      {kMenuSceneSkipNoLoad,
       [](TVekSystem& s) {
         if (s.script_->CanSceneSkip()) s.script_->StartSceneSkip(true);
       },
       true},
  };
  for (const TRow& row : kRows) {
    if (row.action == action) {
      row.act(*this);
      // Runs after the action and so overrides any mode it set; rows that open another screen must
      // therefore say false.
      if (row.thenRun) SetMode(kModeRun, 0);
      return;
    }
  }
  SetMode(kModeRun, 0);
  script_->SuppressElapsedTime();
}

void TVekSystem::RunBacklog(int32_t elapsed) {
  if (log_->Update(elapsed) == 0) {
    log_->Draw();
    Draw(false);
    return;
  }
  // The mode changes before the draw because Draw chooses its source by Mode: only then does it
  // take the game's scene. The draw is full because the back buffer still holds the backlog.
  SetMode(kModeRun, 0);
  Draw(true);
  log_->Close();
  script_->SuppressElapsedTime();
}

// The update's result decides: -1 leaves without a choice, 0 stays open, 1 means that a file was
// chosen. Other values do nothing in this frame.
void TVekSystem::RunFileselect(int32_t elapsed) {
  int32_t r = fileselect_->Update(elapsed);
  if (r == -1) {
    SetMode(kModeRun, 0);
    Draw(true);
    fileselect_->Close();
    script_->SuppressElapsedTime();
  } else if (r == 0) {
    fileselect_->Draw();
    Draw(false);
  } else if (r == 1) {
    // The screen's choice, not its mode, says what to do with the file.
    const std::string file = fileselect_->ChosenFile();
    const TFileChoice action = fileselect_->ChosenAction();
    bool done = false;
    if (action == TFileChoice::Save) {
      done = script_->SaveGame(file, true);
      IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
      // The screen has closed as after a save: the player is told it was not.
      if (!done && form) form->Ok("WriteSaveFileError", "OK");
    } else if (action == TFileChoice::Load) {
      // The existence test comes first, so a missing file is never handed to LoadGame; both
      // failures end in the same box.
      done = script_->SaveFileExists(file) && script_->LoadGame(file);
      if (!done) ReportRefusedLoad(pack_);
    }
    if (done) script_->SetPendingNoticeMotion(fileselect_->NoticeMotion());
    // The screen learns the outcome in every case, and the game goes on even after a failed save
    // or load.
    fileselect_->ChoiceDone(done);
    SetMode(kModeRun, 0);
    script_->SuppressElapsedTime();
  }
}

// The settings form is modal: the whole visit happens inside one frame. A full draw comes before
// it, so a complete scene stands behind the form, and one after it repaints what the form covered.
// The time spent there reaches the next frame as at most 500 ms.
void TVekSystem::RunConfig() {
  input_->SetCursorHideTime(0);
  script_->CancelAutoSkip();
  Draw(true);
  config_->SelectPage(ModeArgument);
  config_->ShowModal();
  SetMode(kModeRun, 0);
  Draw(true);
}

// Also modal within one frame. Title, caption and sound are changed for the visit and put back at
// the end; an early return added between these steps would leave the game silent and wrongly
// titled.
void TVekSystem::RunTextEditor() {
  IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
  std::string title = ApplicationTitle();
  std::string caption = form ? form->Caption() : std::string();
  SetApplicationTitle("Text Editor");
  if (form) form->SetCaption("Text Editor");
  input_->SetCursorHideTime(0);
  sound_->SetEnabled(false);
  script_->CancelAutoSkip();
  editor_->PrepareShow();
  editor_->ShowModal();
  editor_->FinishShow();
  // Has to come before the draw: in text editor mode Draw only paints the editor's wallpaper and
  // never shows the scene.
  SetMode(kModeRun, 0);
  Draw(true);
  sound_->SetEnabled(true);
  SetApplicationTitle(title);
  if (form) form->SetCaption(caption);
}

void TVekSystem::ConfirmExit() {
  input_->SetCursorHideTime(0);
  IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
  // Without a window nobody can be asked, and the answer counts as yes. Only 1 confirms; every
  // other answer returns to the game.
  int32_t answer = form ? form->YesNo("EXIT_Text", "EXIT_Yes", "EXIT_no") : 1;
  SetMode(answer == 1 ? kModeQuit : kModeRun, 0);
}

void TVekSystem::ConfirmReset() {
  input_->SetCursorHideTime(0);
  IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
  int32_t answer = form ? form->YesNo("RESET_Text", "RESET_Yes", "RESET_no") : 1;
  if (answer == 1) ResetGame();
  SetMode(kModeRun, 0);
}

// Goes idle after one frame, so the script is not updated again unless something sets a new mode.
void TVekSystem::RunQuit() {
  input_->SetCursorHideTime(0);
  script_->CancelAutoSkip();
  SetMode(kModeIdle, 0);
}

// Draws the frozen scene first and writes the texts over it, then presents a second time; in the
// other order the scene would cover them. The script is refreshed but not updated, so the game
// stands still.
void TVekSystem::RunStatusScreen(bool errors) {
  input_->Update();
  script_->RefreshScreen(Settings().Interlace == 1, true);
  Draw(false);
  TDisplayDevice* display = pack_ ? pack_->Display() : nullptr;
  // Cleared even without a display. Left at 1, it would make RunFrame choose this mode anew in
  // every frame and reset its frame count.
  if (errors) ErrorFlag() = 0;
  if (!display) return;
  if (!errors) {
    display->DrawText(20, 100, Sjis(u8"■停止中"), kStatusColor, kStatusBackground);
    display->DrawText(20, 150, Sjis(u8"[位置]") + script_->GetPositionText(), kStatusColor,
                      kStatusBackground);
  } else {
    display->DrawText(20, 100, Sjis(u8"■スクリプトエラー"), kStatusColor, kStatusBackground);
    const TStringList& list = ErrorList();
    int32_t n = std::min(list.Count(), kErrorLinesShown);
    for (int32_t i = 0; i < n; ++i)
      display->DrawText(20, 150 + 12 * i, list[i], kStatusColor, kStatusBackground);
  }
  display->Present();
}

// Shows the current picture, or does nothing when it cannot: screen mode being changed, no
// compositor, or no display. full asks for every pixel and is needed whenever something else
// covered the scene.
void TVekSystem::Draw(bool full) {
  if (!pack_ || !pack_->Ready || !script_) return;
  IVekFramePresenter* scene = script_->Scene();
  IVekFramePresenter* bands = script_->Bands();
  if (!scene || !bands) return;
  bool interlaced = Settings().Interlace == 1;
  TDisplayDevice* display = pack_->Display();
  if (script_->MoviePlaying()) {
    if (display) PresentMovie();
    return;
  }
  if (!display) return;
  TBackBufferDesc probe;
  // An empty lock serves as a test of whether the back buffer is usable. It is released at once,
  // because presenting takes its own lock.
  if (display->LockArea(probe, 0, 0, 0, 0)) {
    display->Unlock();
  } else {
    IVekShellWindow* form = pack_->Form();
    // The buffer is not restored while the window is in the background; a later frame tries again
    // once it is active.
    if (form && !form->IsActive()) return;
    if (!display->Restore()) {
      if (form) {
        form->Ok("BackBufferResetERROR", "OK");
        form->FatalExit();
      }
      // Still needed after FatalExit, since a window of another class may return from it.
      return;
    }
  }
  if (Mode == kModeTextEditor) {
    editor_->DrawWallpaper();
    return;
  }
  bool screens =
      Mode == kModeMenu || Mode == kModeBacklog || Mode == kModeSave || Mode == kModeLoad;
  // The movie's picture is in the back buffer: the first frame after it is whole.
  Present(screens ? bands : scene, full || moviePresented_, interlaced);
  // Reset only after a frame has really been presented, so the full repaint owed after a movie is
  // not lost to the early returns above.
  moviePresented_ = false;
}

// Composes the movie picture in memory and copies it to the display. When the movie has no picture
// to give, nothing is presented and the screen keeps what it shows.
void TVekSystem::PresentMovie() {
  // The movie is drawn over the last frame shown, whatever the display's depth.
  TDisplayDevice* display = pack_->Display();
  // This lock only reads the size of the back buffer; the pixels go through CopyPixels later, so
  // it is released straight away.
  TBackBufferDesc desc;
  if (!display->LockArea(desc, 0, 0, 0, 0)) return;
  display->Unlock();
  if (desc.Width <= 0 || desc.Height <= 0) return;
  int32_t w = 0, h = 0;
  const std::vector<uint32_t>& shown = display->PresentedFrame(w, h);
  const size_t pixels = static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height);
  // The remembered frame is used only if it fits the present size. After a change from 800x600 to
  // 1024x768 the movie is drawn on 786432 opaque black pixels instead.
  if (w == desc.Width && h == desc.Height && shown.size() == pixels)
    movieFrame_ = shown;
  else
    movieFrame_.assign(pixels, 0xFF000000u);
  if (!script_->DrawMovie(reinterpret_cast<uint8_t*>(movieFrame_.data()), desc.Width, desc.Height,
                          desc.Width * 4))
    return;
  // The last argument is a row length in pixels, while DrawMovie above takes it in bytes, hence
  // its factor of 4.
  display->CopyPixels(0, 0, movieFrame_.data(), desc.Width, desc.Height, desc.Width);
  display->Present();
  moviePresented_ = true;
}

// Interlaced output goes through the back buffer, plain output through the canvas; one adapter
// serves as both. A full frame is never interlaced, since half its rows would keep the old
// picture.
void TVekSystem::Present(IVekFramePresenter* frame, bool full, bool interlaced) {
  TDisplayDevice* display = pack_->Display();
  TSurfaceOf surface(*display);
  if (interlaced)
    frame->PresentToSurface(surface, full, !full);
  else
    frame->PresentToDC(surface, full);
  display->Present();
}

// Clears the play and the screens that show it. The settings form, the editor and the quick-save
// part are left as they are.
void TVekSystem::ResetGame() {
  script_->Reset();
  menu_->Reset();
  fileselect_->Reset();
  log_->Reset();
  SetMode(kModeRun, 0);
}

// Carries the settings over to the parts that use them. Initialize calls it when the menu, backlog
// and file screens do not exist yet, so nothing called here may depend on them.
void TVekSystem::ApplyConfig() {
  config_->ApplyFonts();
  config_->ApplyVolumes();
  config_->ApplyMessageAlpha();
  config_->ApplyCacheSize();
  config_->UpdateProxyControls();
  config_->ApplyCrcCheck();
}

// Switched off, it saves nothing and shows nothing. An empty slot name counts as a failed write
// and brings up the same box.
void TVekSystem::QuickSave() {
  if (quickSave_->On()) {
    const std::string name = quickSave_->NextSlot();
    // The notice tells the player the game was saved: only when it was. Otherwise the
    // box of the save screen's failed save, and the game goes on.
    if (!name.empty() && script_->SaveGame(name, true)) {
      script_->SetPendingNoticeMotion("*OnQuickSave");
    } else if (IVekShellWindow* form = pack_ ? pack_->Form() : nullptr) {
      form->Ok("WriteSaveFileError", "OK");
    }
  }
  SetMode(kModeRun, 0);
  script_->SuppressElapsedTime();
}

// An empty name means that there is nothing to load, and the game goes on without a box.
void TVekSystem::QuickLoad() {
  std::string name = quickSave_->Choose();
  if (!name.empty()) {
    if (script_->LoadGame(name))
      script_->SetPendingNoticeMotion("*OnQuickLoad");
    else
      ReportRefusedLoad(pack_);
  }
  SetMode(kModeRun, 0);
  script_->SuppressElapsedTime();
}

// The early returns leave Mode alone: called from a script request the game is already running,
// and from the menu the thenRun flag closes it.
void TVekSystem::SelectLoad() {
  static constexpr std::string_view kFile = "SelectSaveData.svd";
  if (!script_->SaveFileExists(kFile)) return;
  IVekShellWindow* form = pack_ ? pack_->Form() : nullptr;
  int32_t answer = form ? form->YesNo("SelectLoad_Text", "SelectLoad_Yes", "SelectLoad_no") : 1;
  if (answer != 1) return;
  // Refused, the game goes on as when the question is declined: its clock too.
  if (!script_->LoadGame(kFile)) {
    ReportRefusedLoad(pack_);
    return;
  }
  SetMode(kModeRun, 0);
  script_->SuppressElapsedTime();
  script_->SetPendingNoticeMotion("*OnSelectLoad");
}

void TVekSystem::SceneReturn() {
  // Tested here as well as in the menu's row, because a script request calls this method directly.
  if (!script_->CanSceneReturn()) return;
  script_->SceneReturn();
  SetMode(kModeRun, 0);
  script_->SuppressElapsedTime();
  script_->SetPendingNoticeMotion("*OnSceneReturn");
}

// Requires a successful Initialize, since script and input are used unchecked. The screen mode is
// applied first, because Draw shows nothing until Ready is 1. For a file named a.txt the command
// reads \go,"@@TOP","a.txt".
void TVekSystem::StartScript(std::string_view fileName) {
  script_->SetStartScript(fileName);
  input_->SetCursorHideTime(0);
  script_->CancelAutoSkip();
  if (pack_) pack_->ApplyScreenMode();
  script_->ExecuteCommands("\\go,\"@@TOP\",\"" + std::string(fileName) + "\"");
  SetMode(kModeRun, 0);
}

// Both files are optional and the result is always true. The title is set last because it comes
// from the settings just read; the second file is read into the default settings.
bool LoadGameSettings() {
  if (auto s = OpenDataFile("System\\etc\\Game.dat")) LoadSystemConfig(Settings(), s.get());
  if (auto s = OpenDataFile("System\\etc\\Config.txt"))
    LoadUserConfigStream(DefaultSettings(), s.get());
  SetApplicationTitle(Settings().GameTitle);
  return true;
}

}  // namespace vek
