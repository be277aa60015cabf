// The interpreter: runs the statements the reader hands out, keeps the control
// stack of blocks, loops and subroutines, and routes every other statement to the
// object-less commands or to the objects in scope by their kind.
//
// One class for the whole interpreter. The components it drives (screen compositor,
// registry, movie, backlog data, camera, cursor layers) and what it asks of the
// layers above it (host window, input, sound) are small interfaces in
// VekScriptPorts.h; components of its own layer that other units provide are held
// through forward declarations, so each can be added in its own source file without
// reshaping this header.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/SystemConfigLib.h"  // AutoDelay
#include "foundation/uMisc.h"            // StrToFourCC, the codes of command words
#include "foundation/uStreams.h"
#include "script/VekCalculationLib.h"
#include "script/VekReaderLib.h"
#include "script/VekScriptPorts.h"
#include "script/WordListLib.h"
#include "script/uVekObjectManager.h"

namespace vek {

class TVekTextDialog;
class TLabelLog;
class TARGB8888;

// An owned component whose class may be incomplete here: the deleter is captured
// where the component is made.
template <class T>
using TOwnedComponent = std::unique_ptr<T, void (*)(T*)>;
template <class T>
TOwnedComponent<T> NoComponent() {
  return TOwnedComponent<T>(nullptr, nullptr);
}
template <class T, class... A>
TOwnedComponent<T> MakeComponent(A&&... args) {
  return TOwnedComponent<T>(new T(std::forward<A>(args)...), [](T* p) { delete p; });
}

// Frame kinds of the control stack.
enum TBlockKind : uint8_t {
  kBlockIfError = 0,
  kBlockIfInactive = 1,
  kBlockIfRunning = 2,
  kBlockIfSkipped = 3,
  kBlockForInactive = 4,
  kBlockForRunning = 5,
  kBlockForDone = 6,
  kBlockForContinue = 7,
  kBlockCaseInactive = 8,
  kBlockCaseRunning = 9,
  kBlockCaseSkipped = 10,
  kBlockSub = 11,
};

struct TBlockFrame {
  uint8_t Kind = kBlockIfError;
  std::string File;   // the script file current at the push
  std::string Label;  // the label current at the push
  int32_t LineOffset = 0;
  int32_t Column = 0;  // of the statement after the pushing one
  // 0: condition or case value; 1: step or the case's matched flag "0"/"1".
  std::array<std::string, 8> Strings;

  bool operator==(const TBlockFrame&) const = default;
};

enum TWaitState : uint8_t {
  kWaitNone = 0,
  kWaitFixed = 1,
  kWaitClick = 2,
  kWaitStopwatch = 3,
  kWaitTrackPosition = 4,
  kWaitMessagePrinting = 5,
  kWaitMessagePage = 6,
  kWaitButton = 7,
  kWaitTrack = 8,
  kWaitMovie = 9,
};

enum TPlayMode : uint8_t {
  kPlayNormal = 0,
  kPlayAuto = 1,
  kPlaySkip = 2,
  kPlayLogSkip = 3,
  kPlaySceneSkipLoad = 4,
  kPlaySceneSkipNoLoad = 5,
};

enum TVekSystemRequest : uint8_t {
  kRequestNone = 0,
  kRequestEnd = 1,
  kRequestExit = 2,
  kRequestMenu = 3,
  kRequestBacklog = 4,
  kRequestScreenMode = 5,
  kRequestTextEditor = 6,
  kRequestView = 7,
  kRequestReset = 8,
  kRequestSave = 9,
  kRequestLoad = 10,
  kRequestSettings = 11,
  kRequestQuickSave = 12,
  kRequestQuickLoad = 13,
  kRequestSelectLoad = 14,
  kRequestSettingsVolume = 15,
  kRequestSettingsVoice = 16,
  kRequestSceneReturn = 17,
  kRequestStop = 18,
};

enum TInputAction : uint8_t {
  kActionNone = 0,
  kActionClick = 1,
  kActionKeyClick = 2,
  kActionSkipClick = 3,
  kActionMenu = 4,
  kActionLog = 5,
  kActionScreen = 6,
  kActionReset = 7,
  kActionExit = 8,
  kActionLoad = 9,
  kActionSave = 10,
  kActionView = 11,
  kActionConfig = 12,
  kActionText = 13,
  kActionAuto = 14,
  kActionSkip = 15,
  kActionLogSkip = 16,
  kActionSceneSkipLoad = 17,
  kActionSceneSkipNoLoad = 18,
  kActionQuickSave = 19,
  kActionQuickLoad = 20,
  kActionSelectLoad = 21,
  kActionSceneReturn = 24,
};
TInputAction ActionFromName(std::string_view name);

// Bits of TVekScript::LockMask: a set bit locks the feature for key actions, system
// buttons and the system menu.
enum TSystemLockBit : int {
  kLockScreen = 0,
  kLockSave = 1,
  kLockLoad = 2,
  kLockConfig = 3,
  kLockLog = 4,
  kLockView = 5,
  kLockText = 6,
  kLockAuto = 7,
  kLockSkip = 8,
  kLockScene = 9,
  kLockMenu = 10,
  kLockReset = 11,
  kLockExit = 12,
};

// A file name that stays inside "SaveData\\": no folder separators, drive colons or
// control bytes, not "." or "..".
bool IsPlainSaveName(std::string_view name);

// The name under which a save stays while it swaps places with other by renames, both
// names without folder and of one folder ("SaveData0.svd.swap.SaveData3.svd"; attempt
// 1, 2... give "swap1", "swap2"... when the first is taken). It names both, so that
// the next start can put the save back into the one that is free.
std::string SwapAsideName(std::string_view save, std::string_view other, int32_t attempt);

class TVekScript {
 public:
  static constexpr int kScopeSlots = 16;
  static constexpr int kReservedScopes = 16;
  static constexpr int kParamSlots = 16;
  // A script that nests or recurses without end stops here with an error instead of
  // growing the stack and the local table until memory runs out.
  static constexpr int kMaxBlockFrames = 10000;

  TVekScript();
  ~TVekScript();
  TVekScript(const TVekScript&) = delete;
  TVekScript& operator=(const TVekScript&) = delete;

  // ---- life cycle and the frame ----
  // Components come from the maker set here before Initialize; without one (or for a
  // component it leaves null) the do-nothing forms of VekScriptPorts.h stand in.
  void SetComponentMaker(TVekComponentMaker maker) { componentMaker_ = std::move(maker); }
  bool Initialize(IVekScriptSound* sound, IVekScriptInput* input);
  bool Initialized() const { return initialized_ != 0; }
  void ResetState();
  void Reset();
  void InitSystemVariables();
  void Update(int32_t elapsedMs, bool inputEnabled);
  void RefreshScreen(bool interlaced, bool active);
  TVekSystemRequest GetRequest() const;
  void CancelAutoSkip();
  void StopSkipEffects();
  void SuppressElapsedTime();
  void DelayFrames();
  TInputAction PollInputAction();
  bool CanAuto() const;
  bool CanSkip() const;
  bool CanLogSkip();
  bool CanSceneSkip() const;
  bool StartSceneSkip(bool withoutLoading);
  bool IsSceneSkipNoLoad() const;
  bool CanSceneReturn();
  bool SceneReturn();
  // Opacity of message-window layers, kept by the compositor every object draws into.
  void SetMessageAlpha(int32_t opacity);
  void OnButtonScript(TVekObjectDataCustom* button);
  void ApplyPendingCursorMotion();

  // ---- statements and control flow ----
  void ExecuteStatement(std::string_view statement);
  void ExecuteCommands(std::string_view text);
  static int32_t CommandCode(std::string_view word);
  bool DoBlockCommand(int32_t code, const TWordList& words);
  TBlockFrame* InnermostBlock();
  void BlockIf(const TWordList& words, bool inactive);
  void BlockThen(const TWordList& words, bool inactive);
  void BlockElse(const TWordList& words, bool inactive);
  void BlockFor(const TWordList& words, bool inactive);
  void BlockCase(const TWordList& words, bool inactive);
  void BlockAns(const TWordList& words, bool inactive);
  void BlockEnd(const TWordList& words, bool inactive);
  bool DoJumpCommand(int32_t code, const TWordList& words);
  bool DoLabelStatement(std::string_view word);
  // The return and in-subroutine jump with a label given as text, for callers that
  // hold a label rather than a statement (scene return, click time-outs): the label
  // is never re-read as script text.
  bool ReturnToLabel(std::string_view label);
  bool JumpWithinSubroutine(std::string_view label);

  TValueRec Evaluate(std::string_view text);
  // For a caller that reads only the kind and the number: the Text is left empty.
  TValueRec EvaluateNoText(std::string_view text);
  std::string EvaluateToString(std::string_view text);
  int32_t EvaluateIntDefault(std::string_view text, int32_t def);
  std::string EvaluateStrDefault(std::string_view text, std::string_view def);
  void SetIntVar(std::string_view name, int32_t index, int32_t value);
  void SetStrVar(std::string_view name, int32_t index, std::string_view text);
  void SetObjVar(std::string_view name, int32_t index, std::string_view objectName);
  void ClearScope();
  void UpdateSelfFileVars();
  void PushBlock();
  void SetBlockCount(int32_t count);
  void UpdateSubDepth();
  bool IsInactive() const;

  // ---- command families; each answers whether it took the command ----
  // The built-in family of a kind (kObjNone: the object-less commands): false when it
  // has no row for the word. A family stood in for by SetCommandFamily may fall back on it.
  bool RunFamily(uint8_t kind, int32_t code, const TWordList& words, TVekObjectDataCustom* object);

  // A family stood in for by kind (0: the object-less family), for tests and tools
  // that drive the dispatcher without the real objects; an empty function restores
  // the built-in family.
  using TCommandFamily =
      std::function<bool(int32_t code, const TWordList& words, TVekObjectDataCustom* object)>;
  void SetCommandFamily(uint8_t kind, TCommandFamily family);
  // The lookup of objects in scope; null: every scope name is skipped.
  void SetObjectLookup(IVekObjectLookup* lookup) { objectLookup_ = lookup; }
  IVekObjectLookup* ObjectLookup() const { return objectLookup_; }

  // Raised by everything that frees or replaces the script objects (a reset, a
  // loaded game); a statement's walk over its scope ends when it changes.
  uint32_t StateGeneration() const { return stateGeneration_; }
  void NoteStateReplaced() { ++stateGeneration_; }

  // ---- objects ----
  // The object of a kind keyword, made with the registry's services; null for a
  // keyword that names no kind.
  std::unique_ptr<TVekObjectDataCustom> CreateObjectByKeyword(std::string_view keyword,
                                                              std::string_view name);
  bool OnCreateObject(std::string_view type, std::string_view var, std::string_view element);
  bool OnFreeObject(std::string_view type, std::string_view var, std::string_view element);
  bool OnSaveObject(TStream& stream, std::string_view type, std::string_view var,
                    std::string_view element);
  bool OnLoadObject(TStream& stream, std::string_view type, std::string_view var,
                    std::string_view element);
  int32_t GetObjectChannel(const TVekObjectDataCustom& object) const;
  bool SwapObjects(std::string_view name1, std::string_view name2);

  // ---- waits and clicks ----
  // The point (kOffScreen, kOffScreen) is a click that no object can take.
  static constexpr int32_t kOffScreen = -65536;
  void Click(int32_t x, int32_t y, bool automatic);
  // Once per pass of the statement loop while a wait runs: ends it when it is over.
  void TestWaitState();
  uint8_t GetMessageWaitState();
  bool IsButtonWaitOver();
  bool IsMovieFinished();
  bool IsWaveFinished();
  bool IsSoundTimeReached();
  void UpdateWaitCursor();
  void MouseMoveObjects(int32_t x, int32_t y);
  void UpdateSystemButtons();
  bool ClickSystemButton(int32_t x, int32_t y);

  // ---- save files and persistent data ----
  // The interpreter block that opens every save body. Loading reads the whole block
  // before it changes anything; a damaged block answers false and changes nothing.
  void SaveStateBlock(TStream& stream) const;
  [[nodiscard]] bool LoadStateBlock(TStream& stream);
  [[nodiscard]] bool SaveGame(std::string_view fileName, bool compress);
  [[nodiscard]] bool LoadGame(std::string_view fileName);
  // The body of a save that was read and checked: false, with the running game put
  // back as it was, when it does not read through; then unreachable, when given, holds
  // the script position ("file label") that could not be placed, if that was why.
  [[nodiscard]] bool LoadGameBody(TStream& body, std::string* unreachable = nullptr);
  // False, the file named in the error log, when it is not written.
  [[nodiscard]] bool SaveSystemData(std::string_view fileName);
  [[nodiscard]] bool LoadSystemData(std::string_view fileName);
  std::unique_ptr<TARGB8888> CaptureThumbnail(int32_t width, int32_t height);
  bool EnsureSaveFolder(std::string_view folder);
  // The temporary files of save and data-file writers that died before their rename
  // ("x.svd.tmpAbC123", "SystemData.dat.tmpAbC123"); nothing else in the folder.
  void RemoveLeftoverSaveTemporaries();
  // A save that a swap cut short left under its aside name goes back under whichever
  // of its two names is free, the one it came from when both are; never over a save.
  // An aside of an older version, which names only where it came from, goes back there.
  void RestoreSwapAsides();
  bool SaveFileExists(std::string_view fileName);
  void DeleteSaveFile(std::string_view fileName);
  bool SelectSaveExists(bool force);
  bool QuickSaveExists(bool /*force*/) const { return true; }
  // "SystemData.dat", else its copy; when neither reads, the newest is kept aside as
  // "SystemData.dat.bad" before anything writes over it.
  [[nodiscard]] bool LoadSystemDataAtStart();
  // The body of a save in its fixed order. Reading answers false when a block does not
  // read, the blocks before it already in place; it stops there, or with stopAtFailure
  // off goes on through the blocks that follow while the stream holds them.
  void WriteSaveBody(TStream& stream);
  bool ReadSaveBody(TStream& stream, bool stopAtFailure = true);

  // ---- read-text and file-use logs ----
  void OnLineRead(const std::string& key, int32_t offset);
  void OnFileOpened(const std::string& name);
  bool IsCurrentLineRead();

  // ---- components ----
  TVekReader& Reader() { return *reader_; }
  TVekCalculation& Calculation() { return *calc_; }
  IVekScreen& Graphic() { return *graphic_; }
  IVekBacklog& LogData() { return *logData_; }
  IVekMovie& MoviePlayer() { return *moviePlayer_; }
  IVekRegistry& Objects() { return *objects_; }
  IVekLayer& SceneSkipLayer() { return *sceneSkipLayer_; }
  IVekLayer& WaitCursorLayer() { return *waitCursor_; }
  IVekLayer& SecondCursorLayer() { return *secondCursor_; }
  IVekCamera& Camera() { return *camera_; }
  TVekTextDialog& TextDialog() { return *textDialog_; }
  TLabelLog* ReadTextLog() { return readLog_.get(); }
  TLabelLog* FileUseLog() { return fileLog_.get(); }
  IVekScriptSound& Sound() const { return *sound_; }
  IVekScriptInput* Input() const { return input_; }

  // ---- state (the interpreter block of a save, in its order, then the rest) ----
  int32_t SubDepth = 0;
  std::vector<TBlockFrame> Blocks;  // innermost last; BlockCount is its size
  int32_t BlockCount() const { return static_cast<int32_t>(Blocks.size()); }
  std::array<std::string, kScopeSlots> Scope;
  int32_t ReservedCount = 0;  // nothing sets the reserved table; kept as loaded
  std::array<std::array<std::string, kScopeSlots>, kReservedScopes> ReservedScopes;
  TWaitState WaitState = kWaitNone;
  int32_t WaitCounter = 0;  // -1: no time-out
  int32_t ClickCounter = 0;
  uint8_t WaveChannel = 0;
  std::string TimeOutLabel;
  int32_t LockMask = -1;
  TPlayMode PlayMode = kPlayNormal;
  int32_t RunCount = 256;
  int32_t StopwatchMs = 0;
  int32_t TimeTarget = 0;
  int32_t SoundTimeTarget = 0;
  uint8_t SoundTimeChannel = 0;
  std::array<std::string, 4> SaveTitles;
  int32_t InputPlaneMask = -1;
  int32_t OutputPlaneMask = -1;
  std::string LoadLayoutName, SaveLayoutName, MenuLayoutName, LogLayoutName, SceneReturnLabel;
  uint8_t SceneSkipEnabled = 0;

  TVekSystemRequest Request = kRequestNone;
  int32_t ExtraElapsed = 0;
  int32_t DrawDelay = 0;
  int32_t SuppressCount = 0;
  TWaitState PrevWaitState = kWaitNone;
  std::string PendingNoticeMotion;
  std::string StartScript;
  std::string ExtText;
  int32_t SelectSaveCalls = 0;
  uint8_t SelectSaveCached = 0;

  uint8_t ReadLogLocked = 0;
  uint8_t FileLogLocked = 0;
  static constexpr int kFileLogFilters = 64;
  std::array<std::string, kFileLogFilters> FileLogFilters;  // lower-case, up to 15 bytes

  // Host callbacks; nothing in the program sets them, each is called only when set.
  using THostCallback = std::function<void(TVekScript&)>;
  using THostStreamCallback = std::function<void(TVekScript&, TStream&)>;
  THostCallback OnTextHandOver, OnHostInitialize, OnShell1, OnShell2, OnShell3;
  THostStreamCallback OnExtraLoadData, OnExtraSaveData;
  std::function<bool(TVekScript&)> OnThumbnailQuery;
  std::function<std::unique_ptr<TARGB8888>(TVekScript&)> OnThumbnailSupply;

 private:
  [[nodiscard]] bool WriteSystemData(std::string_view path);  // a game-relative path
  bool DispatchToFamily(uint8_t kind, int32_t code, const TWordList& words,
                        TVekObjectDataCustom* object);
  void StorePosition(TBlockFrame& frame) const;
  bool PushFrame(uint8_t kind, bool withPosition);
  bool CaseMatches(const std::string& caseValue, const std::string& argument);
  std::string JumpTargetFile(const TWordList& words);
  bool RunSubroutineCall(const TWordList& words);
  bool RunReturn(std::string_view label);
  bool RunJmp(std::string_view label, std::string_view file);
  void AfterJump(size_t stackBefore);
  void UseComponents(TVekScriptComponents components);
  void ConnectObjectHooks();
  void ApplyInputAction(TInputAction action);
  void RunPlayMode();
  void RunStatementLoop();

  // A statement's words and command code depend on its text alone, so a loop runs
  // its statements without splitting them again.
  struct TSplitStatement {
    TWordList words;
    bool fits = true;
    int32_t code = 0;
  };
  // Valid until the outermost statement running ends: a command may run statements of
  // its own, which may empty the cache, and what it empties is kept until then.
  const TSplitStatement* SplitStatement(std::string_view trimmed);

  uint8_t initialized_ = 0;
  std::unique_ptr<TVekReader> reader_;
  std::unique_ptr<TVekCalculation> calc_;
  std::unique_ptr<IVekScreen> graphic_;
  std::unique_ptr<IVekBacklog> logData_;
  std::unique_ptr<IVekMovie> moviePlayer_;
  std::unique_ptr<IVekLayer> sceneSkipLayer_;
  std::unique_ptr<IVekLayer> waitCursor_;
  std::unique_ptr<IVekLayer> secondCursor_;
  std::unique_ptr<IVekCamera> camera_;
  std::unique_ptr<TVekTextDialog> textDialog_;
  TOwnedComponent<TLabelLog> readLog_ = NoComponent<TLabelLog>();
  TOwnedComponent<TLabelLog> fileLog_ = NoComponent<TLabelLog>();
  // Declared last so that it goes first: its objects refer to the components above.
  std::unique_ptr<IVekRegistry> objects_;
  TVekComponentMaker componentMaker_;
  IVekScriptSound* sound_;  // never null: a silent front end until Initialize
  IVekScriptInput* input_ = nullptr;
  IVekObjectLookup* objectLookup_ = nullptr;
  std::array<TCommandFamily, kObjKindCount> familyOverrides_;
  uint32_t stateGeneration_ = 0;
  std::unordered_map<std::string, std::unique_ptr<const TSplitStatement>, TTextHash,
                     std::equal_to<>>
      splitCache_;
  std::vector<std::unique_ptr<const TSplitStatement>> retiredSplits_;
  // The statements split last, by a quick hash of their text, looked at before
  // splitCache_: a loop runs the same few again and again. Emptied with splitCache_.
  struct TRecentSplit {
    std::string text;
    const TSplitStatement* split = nullptr;
  };
  std::array<TRecentSplit, 16> recentSplits_;
  int32_t statementDepth_ = 0;  // statements running, one inside another
};

}  // namespace vek
