// The interpreter's life cycle and its frame: key actions to requests and play modes,
// automatic clicks, timers, the per-frame updates of its components and the
// statement loop; and the interpreter block of the save file.
#include <algorithm>
#include <limits>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "imaging/VekGraphicLib.h"
#include "script/LabelLog.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

// The scene skip layer is updated and drawn with this fixed mask, so the script's InputPlaneMask
// and OutputPlaneMask have no say over it.
constexpr int32_t kAllPlanes16 = 0xFFFF;
constexpr int32_t kObjectGroups = 0x1FFE;  // groups 1 to 12
constexpr int32_t kSkipPassLimit = 2048;
constexpr int32_t kStopwatchLimit = 0x0FFFFFFF;
constexpr int32_t kDefaultRunCount = 256;
constexpr int32_t kRepeatBit = 0x8000;

// One shared object stands in when the host gives no sound, so sound_ is not null after
// construction and can be called without a check. The interpreter does not own it.
IVekScriptSound& SilentSound() {
  static IVekScriptSound silent;
  return silent;
}

// The subtraction is done in 64 bits so that it cannot overflow: 30 less 50 gives -20, which
// becomes 0.
int32_t DropTo0(int32_t value, int32_t by) {
  return static_cast<int32_t>(std::max<int64_t>(0, int64_t{value} - by));
}

// A component that was not given is replaced by a default-built one, so the members stay non-null
// and the rest of the class calls them unchecked.
template <class T>
void Take(std::unique_ptr<T>& into, std::unique_ptr<T> given) {
  into = given ? std::move(given) : std::make_unique<T>();
}

}  // namespace

// The name is lowered first, so "QuickSave" and "quicksave" give the same action. The whole word
// must match; an unknown or empty name gives kActionNone.
TInputAction ActionFromName(std::string_view name) {
  static constexpr std::pair<std::string_view, TInputAction> kNames[] = {
      {"click", kActionClick},
      {"keyclick", kActionKeyClick},
      {"skipclick", kActionSkipClick},
      {"menu", kActionMenu},
      {"log", kActionLog},
      {"screen", kActionScreen},
      {"reset", kActionReset},
      {"exit", kActionExit},
      {"load", kActionLoad},
      {"save", kActionSave},
      {"view", kActionView},
      {"config", kActionConfig},
      {"text", kActionText},
      {"auto", kActionAuto},
      {"skip", kActionSkip},
      {"logskip", kActionLogSkip},
      {"sceneskipload", kActionSceneSkipLoad},
      {"sceneskipnoload", kActionSceneSkipNoLoad},
      {"quicksave", kActionQuickSave},
      {"quickload", kActionQuickLoad},
      {"selectload", kActionSelectLoad},
      {"scenereturn", kActionSceneReturn},
  };
  const std::string low = SjisLowerCase(name);
  for (const auto& [word, action] : kNames)
    if (low == word) return action;
  return kActionNone;
}

// ---- life cycle ----

TVekScript::TVekScript()
    : reader_(std::make_unique<TVekReader>()),
      calc_(std::make_unique<TVekCalculation>()),
      textDialog_(std::make_unique<TVekTextDialog>()),
      sound_(&SilentSound()) {
  // Fills every component slot with its default, so the object can be used and destroyed even if
  // Initialize is not called or fails.
  UseComponents({});
}

TVekScript::~TVekScript() {
  // After a failed or missing Initialize nothing is written to disk; the members then go by their
  // own destructors.
  if (!initialized_) return;
  // The hook holds `this`, so it is removed before the save and the teardown can open a file and
  // call back into a dying object.
  SetOnDataFileOpened(nullptr);
  // A failed write is logged by name; nothing more can be done while shutting down.
  (void)SaveSystemData("SystemData.dat");
  // Teardown starts only here because the save above still needs the tables and both logs. The
  // graphic goes last, after the layers, objects and camera.
  sceneSkipLayer_.reset();
  calc_.reset();
  objectLookup_ = nullptr;
  objects_.reset();
  waitCursor_.reset();
  secondCursor_.reset();
  textDialog_.reset();
  readLog_.reset();
  fileLog_.reset();
  camera_.reset();
  reader_.reset();
  logData_.reset();
  moviePlayer_.reset();
  graphic_.reset();
}

void TVekScript::UseComponents(TVekScriptComponents c) {
  // The registry goes first: its objects refer to the components it is given.
  objectLookup_ = nullptr;
  objects_.reset();
  Take(graphic_, std::move(c.Graphic));
  Take(logData_, std::move(c.LogData));
  Take(moviePlayer_, std::move(c.MoviePlayer));
  Take(sceneSkipLayer_, std::move(c.SceneSkipLayer));
  Take(waitCursor_, std::move(c.WaitCursor));
  Take(secondCursor_, std::move(c.SecondCursor));
  Take(camera_, std::move(c.Camera));
  // objectLookup_ is still null at this point; Initialize sets it to the new registry once this
  // returns.
  Take(objects_, std::move(c.Objects));
}

// Both pointers may be null: sound falls back to the silent one, and without input no key is
// polled. The only failure is a save folder that cannot be made, and it comes before anything else
// is set up.
bool TVekScript::Initialize(IVekScriptSound* sound, IVekScriptInput* input) {
  if (!EnsureSaveFolder("SaveData\\")) {
    ShowOkDialog("", MessageTable().Values("SaveDirectoryERROR"), MessageTable().Values("OK"));
    return false;
  }
  RemoveLeftoverSaveTemporaries();
  // Must come before ResetState, whose forced presence check would otherwise miss a save file that
  // is still lying under its swap name.
  RestoreSwapAsides();
  readLog_ = MakeComponent<TLabelLog>();
  fileLog_ = MakeComponent<TLabelLog>();
  SetOnDataFileOpened([this](const std::string& name) { OnFileOpened(name); });
  reader_->OnLineRead = [this](const std::string& key, int32_t offset) { OnLineRead(key, offset); };
  sound_ = sound ? sound : &SilentSound();
  input_ = input;
  // The maker receives sound_ rather than the argument, so it does not have to deal with null.
  // Without a maker the empty set yields the defaults.
  UseComponents(componentMaker_ ? componentMaker_(sound_) : TVekScriptComponents{});
  textDialog_ = std::make_unique<TVekTextDialog>();
  objectLookup_ = objects_.get();
  ConnectObjectHooks();
  // Without a readable copy (a first start, or damage, which is kept aside and logged)
  // the game starts with fresh persistent data.
  (void)LoadSystemDataAtStart();
  InitSystemVariables();
  ResetState();
  // Set last because SaveSystemData writes nothing while it is 0: a start that did not finish
  // cannot overwrite the persistent file.
  initialized_ = 1;
  return true;
}

// Only the global and local tables are emptied. The system table, which holds the persistent data,
// is left alone and so outlives a reset.
void TVekScript::InitSystemVariables() {
  calc_->GlobalTable().Clear();
  calc_->LocalTable().Clear();
  objects_->Clear();
  DeclareEngineVariables(calc_->GlobalTable(), sound_->TrackCount(), sound_->ChannelCount());
}

void TVekScript::ResetState() {
  NoteStateReplaced();
  if (OnHostInitialize) OnHostInitialize(*this);
  // Forced, so the answer comes from the disk; an unforced call may return one that is up to 39
  // calls old.
  SelectSaveExists(true);
  if (input_) input_->Reset();
  InitSystemVariables();
  reader_->Clear();
  sound_->ClearChannels();
  sound_->ResetTracks();
  graphic_->Reset();
  logData_->Clear();
  camera_->Reset();
  waitCursor_->Clear();
  secondCursor_->Clear();
  moviePlayer_->Close();
  reader_->ClearReplaces();
  ResetSearchFolders();

  ClearScope();
  Blocks.clear();
  // The depth is derived from Blocks, so it has to be recomputed after they are cleared; it
  // becomes 0.
  UpdateSubDepth();
  // If loading was deferred, this triggers reloads. Running it after the layers and objects are
  // cleared keeps the old scene from being loaded once more.
  CancelAutoSkip();

  WaitState = kWaitNone;
  WaitCounter = 0;
  ClickCounter = 0;
  TimeOutLabel.clear();
  StopwatchMs = 0;
  TimeTarget = 0;
  WaveChannel = 0;
  PlayMode = kPlayNormal;
  RunCount = kDefaultRunCount;
  // -1 has every bit set, and a set bit means locked: each lockable key stays blocked until the
  // mask is changed. In the two plane masks below, the same value selects every plane.
  LockMask = -1;
  InputPlaneMask = -1;
  OutputPlaneMask = -1;
  for (std::string& t : SaveTitles) t.clear();
  SoundTimeTarget = 0;
  LoadLayoutName.clear();
  SaveLayoutName.clear();
  MenuLayoutName.clear();
  LogLayoutName.clear();
  SceneReturnLabel.clear();
  SceneSkipEnabled = 0;
  ReadLogLocked = 0;
  FileLogLocked = 0;
  for (std::string& f : FileLogFilters) f.clear();

  AutoDelay() = 0;
  ExtraElapsed = 0;
  DrawDelay = 0;
  SuppressCount = 0;
  PendingNoticeMotion.clear();
}

void TVekScript::Reset() {
  // Cleared first, so that an error of the jump below stays on the error screen.
  ClearErrorLog();
  ResetState();
  RefreshScreen(false, true);
  // RunStatementLoop stops after one pass while this flag is set, so it is lowered before the
  // start script is entered.
  ErrorFlag() = 0;
  ExecuteCommands("\\go,\"@@reset\",\"" + StartScript + "\"");
}

// ---- the frame ----

void TVekScript::Update(int32_t elapsedMs, bool inputEnabled) {
  TSystemData& settings = Settings();
  // A request lives for one frame: the host has to read it after this update and before the next.
  Request = kRequestNone;

  // On the first frame of this mode DeferredLoading is still 0, so the layer's motion is started
  // once; later frames only advance it. Setting the flag afterwards also makes RefreshScreen draw
  // this layer instead of the scene and turns key polling off below.
  if (PlayMode == kPlaySceneSkipNoLoad) {
    if (!settings.DeferredLoading) {
      sceneSkipLayer_->PlayMotion(0, true);
      sceneSkipLayer_->Enable();
    }
    sceneSkipLayer_->Update(kAllPlanes16, elapsedMs);
    settings.DeferredLoading = 1;
  }
  // Relies on the order of the enum: kPlaySkip and every mode after it count as skipping, normal
  // and automatic play must stay before it.
  settings.Skipping = PlayMode >= kPlaySkip ? 1 : 0;

  if (!IsSceneSkipNoLoad()) {
    const TInputAction action = PollInputAction();
    if (inputEnabled) ApplyInputAction(action);
  }
  // No play mode runs through a choice or a movie.
  if (!settings.DeferredLoading && (WaitState == kWaitButton || WaitState == kWaitMovie))
    CancelAutoSkip();
  // Runs after the keys, so a mode chosen in this frame already clicks in this frame. Skipping was
  // computed above and follows the new mode at the next update.
  RunPlayMode();

  // Uses the real elapsed time, even in a frame whose time is suppressed below. The saturating sum
  // and the limit keep a long session from wrapping to a negative value.
  StopwatchMs = std::min(SaturatingAdd(StopwatchMs, elapsedMs), kStopwatchLimit);
  if (DrawDelay > 0) --DrawDelay;
  if (SuppressCount > 0) --SuppressCount;
  // The counter is lowered before it is tested: a value of 2 becomes 1 and this frame counts as 0
  // ms, then 0 and the next frame counts in full. ExtraElapsed is added afterwards, so it is not
  // suppressed.
  int32_t elapsed = SuppressCount > 0 ? 0 : elapsedMs;
  elapsed = SaturatingAdd(elapsed, ExtraElapsed);
  ExtraElapsed = 0;
  // ClickCounter runs only while WaitCounter does; once the wait is at 0, it keeps its value.
  if (WaitCounter > 0) {
    WaitCounter = DropTo0(WaitCounter, elapsed);
    ClickCounter = DropTo0(ClickCounter, elapsed);
  }

  if (elapsed > 0) {
    UpdateSystemButtons();
    // The camera moves first because the objects take their offset from it further down; in the
    // other order they would trail it by a frame.
    camera_->Update(elapsed);
    UpdateWaitCursor();
    waitCursor_->Update(InputPlaneMask, elapsed);
    ApplyPendingCursorMotion();
    secondCursor_->Update(InputPlaneMask, elapsed);
    objects_->SetOffset(camera_->GetOffsetX(), camera_->GetOffsetY());
    objects_->Update(InputPlaneMask, elapsed, kObjectGroups);
    graphic_->Update(elapsed);
  }

  // The page was filled by the previous frame's statement loop, so its reading time is added once,
  // here. With a delay of 0, a click time of 1500 and a frame of 16 ms, 1484 remains after the
  // next step.
  if (PrevWaitState == kWaitMessagePrinting && WaitState == kWaitMessagePage)
    AutoDelay() = SaturatingAdd(AutoDelay(), settings.AutoPlayClickTime);
  AutoDelay() = DropTo0(AutoDelay(), elapsed);
  // Stored before the statement loop, so that a change of state made there shows up as a
  // transition in the next frame.
  PrevWaitState = WaitState;

  RunStatementLoop();

  if (settings.Skipping) AutoDelay() = 0;
}

// The scan does not stop at the first hit: if several bindings fire in one frame, the last one in
// the list decides. Bindings without a code or a name are passed over.
TInputAction TVekScript::PollInputAction() {
  if (!input_) return kActionNone;
  const TSystemData& settings = Settings();
  TInputAction action = kActionNone;
  for (int i = 0; i < kKeyBindingCount; ++i) {
    const int32_t code = settings.KeyCodes[i];
    if (code == 0 || settings.KeyNames[i].empty()) continue;
    bool fired;
    // The repeat bit belongs to the binding and not to the key, so it is stripped before the input
    // is asked.
    if (code & kRepeatBit) {
      fired = input_->IsRepeating(code & ~kRepeatBit);
    } else {
      // The low 12 bits tell mouse buttons from keys, but the full code is passed on. For example
      // 0x1100 has slot 256, a mouse button, and IsClicked still receives 0x1100.
      const int32_t slot = code & 0xFFF;
      const bool mouseButton = slot == 256 || slot == 257 || slot == 258;
      fired = mouseButton ? input_->IsClicked(code) : input_->IsPushed(code);
    }
    if (fired) action = ActionFromName(settings.KeyNames[i]);
  }
  return action;
}

void TVekScript::ApplyInputAction(TInputAction action) {
  auto locked = [this](int bit) { return ((static_cast<uint32_t>(LockMask) >> bit) & 1u) != 0; };
  // The mouse position is passed on before the action is carried out, so a click in the same frame
  // follows the move to its own position.
  if (WaitState != kWaitMovie && input_) MouseMoveObjects(input_->MouseX(), input_->MouseY());
  switch (action) {
    case kActionReset:
      if (!locked(kLockReset)) Request = kRequestReset;
      return;
    case kActionExit:
      if (!locked(kLockExit)) Request = kRequestExit;
      return;
    case kActionClick:
      if (input_) Click(input_->MouseX(), input_->MouseY(), false);
      return;
    case kActionKeyClick:
      Click(kOffScreen, kOffScreen, false);
      return;
    case kActionSkipClick:
      Click(kOffScreen, kOffScreen, false);
      // Lasts for this frame only, since the next update derives Skipping from PlayMode again.
      // Until then the statement loop runs under the skip limit, unless a choice or movie cancels
      // it first.
      Settings().Skipping = 1;
      return;
    default:
      break;
  }
  // Reset, exit and the clicks were handled above and so work during a movie; everything below is
  // ignored then.
  if (WaitState == kWaitMovie) return;

  struct TRequestKey {
    TInputAction action;
    TVekSystemRequest request;
    int lockBit;
  };
  // The quick and select variants share the lock of the plain action, so locking load also blocks
  // quick load and select load.
  static constexpr TRequestKey kRequests[] = {
      {kActionMenu, kRequestMenu, kLockMenu},
      {kActionView, kRequestView, kLockView},
      {kActionLog, kRequestBacklog, kLockLog},
      {kActionLoad, kRequestLoad, kLockLoad},
      {kActionSave, kRequestSave, kLockSave},
      {kActionConfig, kRequestSettings, kLockConfig},
      {kActionScreen, kRequestScreenMode, kLockScreen},
      {kActionText, kRequestTextEditor, kLockText},
      {kActionQuickLoad, kRequestQuickLoad, kLockLoad},
      {kActionQuickSave, kRequestQuickSave, kLockSave},
      {kActionSelectLoad, kRequestSelectLoad, kLockLoad},
      {kActionSceneReturn, kRequestSceneReturn, kLockScene},
  };
  for (const TRequestKey& k : kRequests) {
    if (k.action != action) continue;
    // A locked key is used up without effect; it does not go on to the play modes below.
    if (!locked(k.lockBit)) Request = k.request;
    return;
  }
  switch (action) {
    case kActionAuto:
      if (!locked(kLockAuto)) PlayMode = kPlayAuto;
      break;
    case kActionSkip:
      if (!locked(kLockSkip)) PlayMode = kPlaySkip;
      break;
    case kActionLogSkip:
      if (!locked(kLockSkip)) PlayMode = kPlayLogSkip;
      break;
    case kActionSceneSkipLoad:
      if (CanSceneSkip()) PlayMode = kPlaySceneSkipLoad;
      break;
    case kActionSceneSkipNoLoad:
      if (CanSceneSkip()) PlayMode = kPlaySceneSkipNoLoad;
      break;
    default:
      break;
  }
}

void TVekScript::RunPlayMode() {
  auto locked = [this](int bit) { return ((static_cast<uint32_t>(LockMask) >> bit) & 1u) != 0; };
  switch (PlayMode) {
    case kPlayNormal:
      AutoDelay() = 0;
      break;
    case kPlayAuto: {
      // The lock is tested every frame and not just at the key press, so a script that sets it
      // while the mode is running ends the mode.
      if (locked(kLockAuto)) {
        CancelAutoSkip();
        break;
      }
      // A page that filled in the last statement loop has not had its reading time
      // added yet (that comes below the clicks): it is not turned in this frame.
      const bool pageJustFilled =
          PrevWaitState == kWaitMessagePrinting && WaitState == kWaitMessagePage;
      // Besides the delay, a timed wait and a playing voice hold the click back. The last argument
      // marks the click as automatic; the player's own clicks pass false.
      if (AutoDelay() == 0 && (WaitState == kWaitClick || WaitState == kWaitMessagePage) &&
          WaitCounter < 1 && !pageJustFilled && !sound_->IsVoicePlaying())
        Click(kOffScreen, kOffScreen, true);
      break;
    }
    case kPlaySkip:
    case kPlayLogSkip:
      if (locked(kLockSkip))
        CancelAutoSkip();
      else
        Click(kOffScreen, kOffScreen, true);
      break;
    case kPlaySceneSkipLoad:
    case kPlaySceneSkipNoLoad:
      if (locked(kLockScene))
        CancelAutoSkip();
      else
        Click(kOffScreen, kOffScreen, true);
      break;
  }
}

void TVekScript::RunStatementLoop() {
  const TSystemData& settings = Settings();
  for (int32_t pass = 0;; ++pass) {
    // A RunCount of 0 or less still gives one pass. Skipping is read anew on each pass: if a
    // statement ends the skip at pass 300 and RunCount is 256, the loop stops at once instead of
    // going on to the larger limit.
    if (settings.Skipping ? pass > kSkipPassLimit : pass >= std::max(RunCount, 1)) break;
    // Tested before each statement, so a delay or request raised by one statement keeps the next
    // from running in this frame.
    if (DrawDelay > 0 || Request != kRequestNone) break;
    if (WaitState == kWaitNone)
      ExecuteStatement(reader_->GetStatement());
    else
      TestWaitState();
    // A wait that TestWaitState has just ended does not cost a frame: the loop goes on with the
    // next statement. An error stops it even without a wait.
    if (WaitState != kWaitNone || ErrorFlag() != 0) break;
  }
}

void TVekScript::RefreshScreen(bool interlaced, bool active) {
  // Nothing is rendered during a movie; what was queued for drawing is dropped instead of
  // appearing later.
  if (WaitState == kWaitMovie) {
    graphic_->ClearDrawQueue();
    return;
  }
  if (Settings().DeferredLoading) {
    sceneSkipLayer_->Draw(kAllPlanes16, 0, 0);
  } else {
    if (active) {
      waitCursor_->Draw(OutputPlaneMask, 0, 0);
      secondCursor_->Draw(OutputPlaneMask, 0, 0);
    }
    objects_->Draw(OutputPlaneMask, active, kObjectGroups);
  }
  graphic_->Render(interlaced);
}

TVekSystemRequest TVekScript::GetRequest() const {
  // The reset and exit keys still act while a movie plays; nothing else reaches the
  // shell then.
  if (WaitState == kWaitMovie && Request != kRequestReset && Request != kRequestExit)
    return kRequestNone;
  return Request;
}

// ---- play modes ----

void TVekScript::CancelAutoSkip() {
  PlayMode = kPlayNormal;
  // Cleared here as well as through PlayMode because this may be called in the middle of a frame,
  // before the next update would derive it again.
  Settings().Skipping = 0;
  StopSkipEffects();
}

// Catches up on what was put off during a skip without loading. Does nothing unless loading was
// deferred, so it can be called at every cancel.
void TVekScript::StopSkipEffects() {
  TSystemData& settings = Settings();
  if (!settings.DeferredLoading) return;
  // Lowered before the reloads, so that they do not run while loading still counts as deferred.
  settings.DeferredLoading = 0;
  waitCursor_->ReloadSources();
  secondCursor_->ReloadSources();
  objects_->ReloadAll();
  sound_->ApplyDeferred();
  graphic_->ClearTransition();
}

void TVekScript::SuppressElapsedTime() {
  if (!Settings().Skipping) SuppressCount = 2;
}

void TVekScript::DelayFrames() {
  // Stops the statement loop for the rest of this frame and for one more: the next update lowers 2
  // to 1, which still blocks, and the one after reaches 0.
  if (!Settings().Skipping) DrawDelay = 2;
}

bool TVekScript::CanAuto() const {
  return WaitState != kWaitButton && WaitState != kWaitMovie && !((LockMask >> kLockAuto) & 1);
}

bool TVekScript::CanSkip() const {
  return WaitState != kWaitButton && WaitState != kWaitMovie && !((LockMask >> kLockSkip) & 1);
}

bool TVekScript::CanLogSkip() {
  return CanSkip() && IsCurrentLineRead();
}

// Unlike plain skipping, this also needs SceneSkipEnabled, which is 0 after a reset and is stored
// in saves.
bool TVekScript::CanSceneSkip() const {
  return !((LockMask >> kLockScene) & 1) && WaitState != kWaitButton && WaitState != kWaitMovie &&
         SceneSkipEnabled != 0;
}

bool TVekScript::StartSceneSkip(bool withoutLoading) {
  if (!CanSceneSkip()) return false;
  PlayMode = withoutLoading ? kPlaySceneSkipNoLoad : kPlaySceneSkipLoad;
  return true;
}

// The mode alone is not enough: between choosing it and the next update, loading is not deferred
// yet and keys are still accepted.
bool TVekScript::IsSceneSkipNoLoad() const {
  return PlayMode == kPlaySceneSkipNoLoad && Settings().DeferredLoading != 0;
}

bool TVekScript::CanSceneReturn() {
  // An empty label would let the return take the innermost subroutine, whatever it is.
  if ((LockMask >> kLockScene) & 1 || SceneReturnLabel.empty()) return false;
  // Already being at the label leaves nothing to return to. Otherwise the label may belong to a
  // subroutine frame at any depth, not just the innermost.
  if (SameText(reader_->GetLabelName(), SceneReturnLabel)) return false;
  for (const TBlockFrame& f : Blocks)
    if (f.Kind == kBlockSub && SameText(f.Label, SceneReturnLabel)) return true;
  return false;
}

bool TVekScript::SceneReturn() {
  if (!CanSceneReturn()) return false;
  ReturnToLabel(SceneReturnLabel);
  // The wait belonged to the place that was left; if it stayed, the loop would test it instead of
  // running the statement at the return point.
  WaitState = kWaitNone;
  WaitCounter = 0;
  ClickCounter = 0;
  return true;
}

void TVekScript::SetMessageAlpha(int32_t opacity) {
  // Every screen object, the system screens' too, draws into this compositor.
  if (TVekGraphic* graphic = graphic_->Target()) graphic->Compositor().SetMessageLayerAlpha(opacity);
}

// Runs just before the cursor's own update, so the motion starts in that frame. The name is
// cleared to play it once; in a frame without elapsed time it stays pending.
void TVekScript::ApplyPendingCursorMotion() {
  if (PendingNoticeMotion.empty()) return;
  secondCursor_->PlayMotionByName(PendingNoticeMotion, true);
  PendingNoticeMotion.clear();
}

// ---- the interpreter block of a save ----

namespace {

// A frame takes at least this many bytes: kind, two empty strings, line offset,
// column and eight empty strings.
constexpr int64_t kMinFrameBytes = 1 + 2 + 2 + 4 + 4 + 8 * 2;

// The one list of the block's fields, in their order, for both directions. Loading
// fails on a short block and on any value outside its range.
void StateBlockFields(TSerializer& io, TVekScript& s) {
  // The order of the fields is the file format: a field added or moved here shifts everything
  // after it, and existing saves no longer read correctly.
  io.Field(s.SubDepth);
  // The minimum adds up to 29 bytes, so 100 remaining bytes can hold at most three frames.
  io.Sequence(s.Blocks, kMinFrameBytes, TVekScript::kMaxBlockFrames, [&io](auto& f) {
    // The second argument is the highest value accepted. A kind added after kBlockSub needs this
    // bound raised, or saves holding it are refused; the same goes for the wait states and play
    // modes below.
    io.Enum(f.Kind, uint8_t{kBlockSub});
    io.StreamString(f.File);
    io.StreamString(f.Label);
    io.Field(f.LineOffset);
    io.Field(f.Column);
    for (auto& t : f.Strings) io.StreamString(t);
  });
  for (auto& t : s.Scope) io.StreamString(t);
  io.Field(s.ReservedCount);
  for (auto& row : s.ReservedScopes)
    for (auto& t : row) io.StreamString(t);
  io.Enum(s.WaitState, kWaitMovie);
  io.Field(s.WaitCounter);
  io.Field(s.ClickCounter);
  io.Field(s.WaveChannel);
  io.StreamString(s.TimeOutLabel);
  io.Field(s.LockMask);
  io.Enum(s.PlayMode, kPlaySceneSkipNoLoad);
  io.Field(s.RunCount);
  io.Field(s.StopwatchMs);
  io.Field(s.TimeTarget);
  io.Field(s.SoundTimeTarget);
  io.Field(s.SoundTimeChannel);
  for (auto& t : s.SaveTitles) io.StreamString(t);
  io.Field(s.InputPlaneMask);
  io.Field(s.OutputPlaneMask);
  io.StreamString(s.LoadLayoutName);
  io.StreamString(s.SaveLayoutName);
  io.StreamString(s.MenuLayoutName);
  io.StreamString(s.LogLayoutName);
  io.StreamString(s.SceneReturnLabel);
  io.Field(s.SceneSkipEnabled);
}

}  // namespace

void TVekScript::SaveStateBlock(TStream& stream) const {
  TSerializer out(stream, TSerializer::TDirection::Save);
  StateBlockFields(out, const_cast<TVekScript&>(*this));  // saving changes no field
}

bool TVekScript::LoadStateBlock(TStream& stream) {
  // The running block is kept aside, so a short or damaged block changes nothing.
  TMemoryStream kept;
  SaveStateBlock(kept);
  // Remembered so that after a failure the stream can be put back to where the block began.
  const int64_t start = stream.Position();
  TSerializer in(stream, TSerializer::TDirection::Load);
  StateBlockFields(in, *this);
  if (!in.Ok()) {
    kept.SetPosition(0);
    TSerializer restore(kept, TSerializer::TDirection::Load);
    StateBlockFields(restore, *this);
    stream.SetPosition(start);
    return false;
  }
  // The depth is the count of subroutine frames; a stored value that disagrees
  // would make every later evaluation look at the wrong locals.
  UpdateSubDepth();
  return true;
}

}  // namespace vek
