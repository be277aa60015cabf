#include "shell/VekMainWindow.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uBregExpLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uDllSystemInfo.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uScriptReplaceDLL.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Forms.h"
#include "platform/GamePath.h"
#include "platform/Gamepad.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/SingleInstance.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uWaveDataManager.h"

namespace vek {
namespace {

constexpr const char* kUserConfig = "GameData\\System\\config.txt";
constexpr std::string_view kSystemFolder = "GameData\\System\\";
// The files that are written in kSystemFolder, by the settings, the launcher's pad page
// and the text editor.
constexpr std::string_view kSystemFolderFiles[] = {"config.txt", "config.txt.bak", "config_pad.txt",
                                                   "editor_data.dat", "editor_backup.txt"};
constexpr int32_t kProgressStripTop = 456;
constexpr uint32_t kSplashGrey = 0xFF888888;

// The boxes of the window: shown, or handed to the box answerer of a headless run.
class TFormDialogs : public IMainWindowDialogs {
 public:
  void Ok(std::string_view text, std::string_view button) override {
    ShowOkDialog("", text, button);
  }
  int32_t Exit(std::string_view text, std::string_view quit, std::string_view reset,
               std::string_view cancel) override {
    return ShowExitDialog("", text, quit, reset, cancel);
  }
  int32_t YesNo(std::string_view text, std::string_view yes, std::string_view no) override {
    return ShowYesNoDialog("", text, yes, no);
  }
};

// The rest of the process goes at once: the devices are stopped first so that no
// audio or pad thread outlives what it reads, and no destructor runs after that.
[[noreturn]] void EndProcess(int status) {
  StopPlatform();
  ReleaseSingleInstance();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// InIdle for the length of a step, cleared however the step ends.
class TIdleGuard {
 public:
  explicit TIdleGuard(uint8_t& flag) : flag_(flag) { flag_ = 1; }
  ~TIdleGuard() { flag_ = 0; }
  TIdleGuard(const TIdleGuard&) = delete;
  TIdleGuard& operator=(const TIdleGuard&) = delete;

 private:
  uint8_t& flag_;
};

// The clock of the headless start-up: its pauses cost nothing.
class TClockScope {
 public:
  explicit TClockScope(TClock* c) { SetClock(c); }
  ~TClockScope() { SetClock(nullptr); }
};

}  // namespace

// ---------------------------------------------------------------- TPrintScreenLock

TPrintScreenLock::TPrintScreenLock(int32_t intervalMs)
    : text_("Lock ScreenShot !!"), interval_(intervalMs), enabled_(true) {}

// ---------------------------------------------------------------- progress screen

namespace {

// The rows from kProgressStripTop down: black, with the bar in rows 457 and 458.
void DrawProgressStrip(uint32_t* strip, int32_t percent) {
  constexpr int32_t w = TForm1::kProgressWidth;
  constexpr int32_t rows = TForm1::kProgressHeight - kProgressStripTop;
  std::fill_n(strip, static_cast<size_t>(w) * rows, 0xFF000000u);
  int32_t bar = std::clamp(percent, 0, 100) * w / 100;
  for (int32_t y = 457; y < 459; ++y)
    std::fill_n(strip + static_cast<ptrdiff_t>(y - kProgressStripTop) * w, bar, 0xFFFFFFFFu);
}

}  // namespace

std::vector<uint32_t> ComposeStartupProgress(const TARGB8888& splash, int32_t percent) {
  constexpr int32_t w = TForm1::kProgressWidth, h = TForm1::kProgressHeight;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0xFF000000u);
  int32_t sw = std::min(splash.GetWidth(), w), sh = std::min(splash.GetHeight(), kProgressStripTop);
  for (int32_t y = 0; y < sh; ++y) {
    const uint32_t* row = splash.Bits() + static_cast<size_t>(y) * splash.Stride();
    for (int32_t x = 0; x < sw; ++x) out[static_cast<size_t>(y) * w + x] = row[x] | 0xFF000000u;
  }
  DrawProgressStrip(out.data() + static_cast<size_t>(kProgressStripTop) * w, percent);
  return out;
}

// ---------------------------------------------------------------- TForm1

TForm1::TForm1(std::unique_ptr<IMainWindowDialogs> dialogs, TMainWindowHooks hooks)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<TFormDialogs>()),
      hooks_(std::move(hooks)) {}

TForm1::~TForm1() {
  FormDestroy();
}

bool TForm1::FormCreate() {
  Started = 0;
  ScreenLock = std::make_unique<TPrintScreenLock>(250);
  ScreenLock->SetText("***");
  ScreenLock->SetEnabled(false);
  // Never from an archive: every box of the start-up needs it before any is mounted.
  static constexpr std::string_view kTable = "GameData\\System\\Message.Dat";
  TMemoryStream table;
  auto file = FindOnDisk(kTable);
  if (!file || !LoadFromFile(table, *file)) {
    dialogs_->Ok(Sjis(u8"メッセージファイル GameData\\System\\Message.Dat を読み込めません。"),
                 "OK");
    exitStatus_ = 1;
    return false;
  }
  LoadMessageTable(&table);
  // No timer resolution to ask for: this platform's sleeps keep to the millisecond.
  return true;
}

void TForm1::ApplicationIdle(bool& done) {
  if (closed_ || InIdle) return;
  TIdleGuard guard(InIdle);
  if (Closing) {
    CloseWindow();
    return;
  }
  if (Started == 0) {
    if (!StartUp()) return;
  } else if (Engine && Engine->Step() == kModeQuit) {
    Closing = 1;
    CloseWindow();
    return;
  }
  done = false;
}

bool TForm1::Fail(std::string_view key, int status) {
  ShowKeyedError(key);
  Halt(status);
  return false;
}

void TForm1::ShowKeyedError(std::string_view key) {
  auto& t = MessageTable();
  dialogs_->Ok(t.Values(key), t.Values("OK"));
}

void TForm1::Halt(int status) {
  exitStatus_ = status;
  closed_ = true;
  if (hooks_.Halt)
    hooks_.Halt(status);
  else
    EndProcess(status);
}

void RemoveLeftoverSystemTemporaries() {
  std::optional<std::filesystem::path> folder = FindOnDisk(kSystemFolder);
  if (!folder) return;
  auto ours = [](std::string_view target) {
    return std::any_of(std::begin(kSystemFolderFiles), std::end(kSystemFolderFiles),
                       [&](std::string_view name) { return SameText(target, name); });
  };
  if (RemoveLeftoverTemporaries(*folder, ours) > 0) ForgetDiskListings();
}

bool TForm1::StartUp() {
  auto& s = Settings();
  if (!(hooks_.HasMMX ? hooks_.HasMMX() : HasMMX())) return Fail("MMXERROR_Text");
  if (!MountPacks("GameData\\")) return Fail("FILEPACKERROR_Text");
  if (!LoadGameSettings()) return Fail("ICONERROR");
  if (!LoadSystemInfoDLL("DLL\\SystemInfo.dll")) return Fail("SystemInfoDLLERROR");
  RemoveLeftoverSystemTemporaries();
  LoadUserConfig(s, kUserConfig);
  if (s.ConfigStartupSkip == 0 && hooks_.Launcher) {
    bool start = hooks_.Launcher();
    KeepPlayerFiles([&s] { SaveUserConfig(s, kUserConfig); });
    if (!start) {
      Halt(0);
      return false;
    }
  }
  SetPackCRCCheck(s.CRCCheck == 1);
  SetOnPackCRCError([this](const std::string& entry) { PackCrcErrorHandler(entry); });

  // A window that cannot be made leaves the display to fail below, with its message.
  if (HasMainWindow())
    SetMainWindowClientSize(kProgressWidth, kProgressHeight);
  else
    ownsWindow_ = CreateMainWindow(caption_, kProgressWidth, kProgressHeight);
  progress_ = CreateWindowDisplay(kProgressWidth, kProgressHeight);
  Sleep(100);

  splash_ = std::make_unique<TARGB8888>();
  if (auto picture = OpenDataFile("system\\startup\\WakeUp.png")) {
    bool loaded = false;
    try {
      loaded = splash_->LoadFromStream(picture.get(), ".png");
    } catch (const std::exception&) {
      loaded = false;  // the decoder's own error; the box below says it
    }
    if (!loaded) {
      dialogs_->Ok("WakeupImage Load Error", "OK");
      splash_->Clear();
    }
  } else {
    splash_->SetSize(kProgressWidth, kProgressHeight);
    splash_->FillRect(kSplashGrey, 0, 0, kProgressWidth, kProgressHeight);
  }

  DrawStartupProgress("SystemSetup Start ...", 0);
  DrawStartupProgress("OggVorbis(libvorbisfile) Initialize ...", 10);
  bool vorbis = false;
  try {
    vorbis = LoadVorbisDLL("DLL\\wuvorbis.dll");
  } catch (const std::exception&) {
    vorbis = false;
  }
  if (!vorbis) return Fail("OggVorbisDLLERROR");
  DrawStartupProgress("RegularExpression(PCRE2) Initialize ...", 15);
  if (!LoadBRegExpDLL("DLL\\BREGEXP.dll")) return Fail("BREGEXPDLLERROR");
  DrawStartupProgress("ScreptReplace(MANTOR.DLL) Initialize ...", 20);
  LoadScriptReplaceDLL("DLL\\MANTOR.dll");
  librariesLoaded_ = true;

  // Surface placement (SurfaceMemory) has no counterpart: the frame always lives in
  // memory and is streamed to one texture.
  DrawStartupProgress("DirectDraw(DDDD2custom) Initialize ...", 30);
  if (HasMainWindow()) display_ = CreateWindowDisplay();
  if (!display_) return Fail("DirectDrawERROR");
  // The sound device belongs to the engine shell, which opens it with the front end.
  DrawStartupProgress("DirectSound(DDSD2custom) Initialize ...", 40);
  if (s.UseGamePad == 1) {
    DrawStartupProgress("DirectInput(DDID2custom) Initialize ...", 50);
    gamepad_ = hooks_.Gamepad ? hooks_.Gamepad() : CreateGamepadDevice();
    gamepad_->SetDeadZone(64);
    JoyToMouse = std::make_unique<TJoyToMouse>(gamepad_.get(), nullptr, !hooks_.PadByFrames);
    JoyToMouse->LoadSettings("GameData\\System\\config_pad.txt");
  }
  DirectXPack = std::make_unique<TDirectXPack>(this, display_.get());
  DrawStartupProgress("DirectXPack Initialize ...", 60);
  DrawStartupProgress("ScriptEngine Initialize ...", 70);
  Engine = std::make_unique<TVekSystem>();
  if (!Engine->Initialize(DirectXPack.get(),
                          hooks_.EngineParts ? hooks_.EngineParts() : TVekSystemParts{}))
    return Fail("EngineSetupERROR");
  DrawStartupProgress("System Initialize Complete !", 100);
  DrawStartupProgress("System Initialize Complete !", 100);
  Sleep(500);
  ShowMainWindow();
  Started = 1;
  splash_.reset();
  progress_.reset();
  splashShown_ = false;
  TBackBufferDesc back;
  if (display_->Lock(back)) {
    std::fill_n(back.Memory, static_cast<size_t>(back.Pitch) * back.Height, uint8_t{0});
    display_->Unlock();
    display_->Present();
  }
  Engine->StartScript("Startup.s");
  return true;
}

void TForm1::DrawStartupProgress(std::string_view text, int32_t percent) {
  if (progress_ && splash_) {
    // The splash goes up once; each later line redraws only the strip below it.
    if (!splashShown_) {
      auto pixels = ComposeStartupProgress(*splash_, percent);
      progress_->CopyPixels(0, 0, pixels.data(), kProgressWidth, kProgressHeight, kProgressWidth);
      splashShown_ = true;
    } else {
      constexpr int32_t rows = kProgressHeight - kProgressStripTop;
      std::vector<uint32_t> strip(static_cast<size_t>(kProgressWidth) * rows);
      DrawProgressStrip(strip.data(), percent);
      progress_->CopyPixels(0, kProgressStripTop, strip.data(), kProgressWidth, rows,
                            kProgressWidth);
    }
    progress_->DrawText(20, 460, text, 0xFFFFFF, 0x000000);
    progress_->DrawText(580, 460, std::to_string(percent) + " %", 0xFFFFFF, 0x000000);
    progress_->Present();
  }
  if (hooks_.Progress) hooks_.Progress(text, percent);
  Sleep(100);
}

void TForm1::CloseWindow() {
  if (FormClose()) closed_ = true;
}

bool TForm1::FormClose() {
  if (!Closing) {
    // Restored, not cleared: a close that arrives inside a step must not open the
    // step's guard.
    uint8_t held = InIdle;
    InIdle = 1;
    auto& t = MessageTable();
    int32_t answer = dialogs_->Exit(t.Values("APPCLOSE_Text"), t.Values("APPCLOSE_Exit"),
                                    t.Values("APPCLOSE_Reset"), t.Values("APPCLOSE_Cancel"));
    InIdle = held;
    if (answer == -1) return false;
    if (answer == 0) {
      if (Engine) Engine->ResetGame();
      return false;
    }
  }
  DeleteBackupSave();
  return true;
}

void TForm1::KeepPlayerFiles(const std::function<void()>& write) {
  const TUnwrittenFiles unwritten;
  write();
  if (unwritten.Names().empty()) return;
  std::string text = Sjis(
      u8"次のファイルを保存できませんでした。フォルダに書き込めないか、ディスクに空きがありません：");
  for (const std::string& name : unwritten.Names()) text += "%%%n" + name;
  dialogs_->Ok(text, MessageTable().Values("OK"));
}

void TForm1::DeleteBackupSave() {
  if (Engine && Engine->Interpreter()) Engine->Interpreter()->DeleteSaveFile("BackUpSaveData.svd");
}

void TForm1::FormPaint() {
  if (Engine) Engine->Repaint();
}

void TForm1::FormDestroy() {
  if (!ScreenLock) return;  // never created, or destroyed already
  KeepPlayerFiles([this] {
    if (Engine && DirectXPack) SaveUserConfig(Settings(), kUserConfig);
    Engine.reset();  // the text editor writes its record, the interpreter its data
  });
  DirectXPack.reset();
  JoyToMouse.reset();
  gamepad_.reset();
  display_.reset();
  progress_.reset();
  splash_.reset();
  if (librariesLoaded_) {
    FreeVorbisDLL();
    FreeBRegExpDLL();
    FreeScriptReplaceDLL();
  }
  FreeSystemInfoDLL();
  librariesLoaded_ = false;
  SetOnPackCRCError(nullptr);
  UnmountPacks();
  if (ownsWindow_) DestroyMainWindow();
  ownsWindow_ = false;
  ScreenLock.reset();
}

void TForm1::PackCrcErrorHandler(const std::string&) {
  ShowKeyedError("CRCCHECKERROR");
  Halt(1);
}

bool TForm1::IsActive() {
  return MainWindowInput().IsActive();
}

void TForm1::SetCaption(std::string_view sjis) {
  caption_ = std::string(sjis);
  SetMainWindowCaption(caption_);
}

int32_t TForm1::YesNo(std::string_view m, std::string_view y, std::string_view n) {
  auto& t = MessageTable();
  return dialogs_->YesNo(t.Values(m), t.Values(y), t.Values(n));
}

void TForm1::Ok(std::string_view m, std::string_view c) {
  auto& t = MessageTable();
  dialogs_->Ok(t.Values(m), t.Values(c));
}

void TForm1::FatalExit() {
  Halt(1);
}

// ---------------------------------------------------------------- the main block

namespace {

bool ReadInput(const THeadlessOptions& options, std::vector<THeadlessEvent>& events,
               std::string& error) {
  if (options.InputFile.empty()) return true;
  std::ifstream in(options.InputFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    error = "cannot read " + options.InputFile;
    return false;
  }
  return ParseHeadlessInput(text.str(), events, error);
}

// The message loop of the window: events, then one idle call, until it closes.
void RunMessageLoop(TForm1& form) {
  while (!form.Closed()) {
    PumpEvents();
    if (TerminationRequested()) form.Terminate();
    // A close asked for inside a modal form stays queued until here, outside any step.
    if (TakeCloseRequest() && !form.Closing && !form.InIdle && form.FormClose()) break;
    bool done = true;
    try {
      form.ApplicationIdle(done);
    } catch (const std::exception& e) {
      LogError(Sjis(u8"内部エラー：") + e.what());
    }
    if (done && !form.Closed()) Sleep(10);
  }
}

int RunHeadlessWindow(TForm1& form, const THeadlessOptions& options,
                      const std::vector<THeadlessEvent>& events, THeadlessForms* forms,
                      const std::unique_ptr<TVirtualGamepad>& pad) {
  {
    TManualClock startClock(0);
    TClockScope scope(&startClock);
    bool done = true;
    form.ApplicationIdle(done);
  }
  if (!form.Started) return form.ExitStatus();
  THeadlessEnd end = RunHeadless(*form.Engine, form.Display(), events, options, forms,
                                 {pad.get(), form.JoyToMouse.get()});
  if (end == kHeadlessClosed) {
    form.FormClose();
  } else {
    form.Closing = 1;
    form.FormClose();
  }
  return end;
}

}  // namespace

int RunProgramWindow(const THeadlessOptions& options, const std::vector<THeadlessEvent>& events,
                     const TProgramParts& program, THeadlessForms* forms) {
  TMainWindowHooks hooks;
  std::unique_ptr<TNullSoundDevice> sound;
  // Headless, every box and question of the program, the screens' too, is answered
  // by the form lines or else yes, and written to the error output.
  THeadlessForms noLines({});
  THeadlessForms* answering = forms ? forms : &noLines;
  struct TAnswererScope {
    explicit TAnswererScope(TBoxAnswerer answerer) { SetBoxAnswerer(std::move(answerer)); }
    ~TAnswererScope() { SetBoxAnswerer(nullptr); }
  };
  std::optional<TAnswererScope> answerer;
  if (options.Enabled) {
    answerer.emplace([answering](const TUnattendedBox& box) { return answering->Answer(box); });
    // Sound is mixed on the run's own clock, so the captured audio matches the frames.
    sound = std::make_unique<TNullSoundDevice>();
    const auto writeFailed = [file = options.AudioFile] {
      std::fprintf(stderr, "vekandora: cannot write %s\n", file.c_str());
      LogFailedWrite(Utf8ToSjis(file));
    };
    if (!options.AudioFile.empty() && !sound->StartWavCapture(options.AudioFile, writeFailed)) {
      std::fprintf(stderr, "vekandora: cannot write %s\n", options.AudioFile.c_str());
      return kHeadlessFailed;
    }
  }
  hooks.Launcher = program.Launcher;
  // Headless, the pad is one of SDL's own, pressed by the input file's pad lines and
  // read once a frame on the run's clock.
  std::unique_ptr<TVirtualGamepad> pad;
  if (options.Enabled) {
    hooks.PadByFrames = true;
    hooks.Gamepad = [&pad] {
      pad = std::make_unique<TVirtualGamepad>();
      return CreateGamepadDevice(pad->Index() >= 0 ? pad->Index() : INT_MAX);
    };
  }
  hooks.EngineParts = [&sound, &program] {
    TVekSystemParts parts;
    parts.MakeScreens = program.MakeScreens;
    if (sound) parts.SoundDevice = std::move(sound);
    return parts;
  };
  // The picture and decoded-sound caches live as long as the program, with no budget
  // until the settings give them one at start-up.
  struct TProgramCaches {
    TProgramCaches() { InitializeAnimationUnit(), CreateWaveDataManager(0); }
    ~TProgramCaches() { FreeWaveDataManager(), FinalizeAnimationUnit(); }
  } caches;
  int status = 0;
  TForm1 form(nullptr, std::move(hooks));
  if (!form.FormCreate()) {
    status = form.ExitStatus();
  } else if (options.Enabled) {
    status = RunHeadlessWindow(form, options, events, forms, pad);
  } else {
    RunMessageLoop(form);
    status = form.ExitStatus();
  }
  form.FormDestroy();
  return status;
}

int ProgramMain(const std::vector<std::string>& args, const TProgramParts& program) {
  THeadlessOptions options;
  std::string error;
  std::vector<THeadlessEvent> events;
  if (!ParseHeadlessOptions(args, options, error)) {
    std::fprintf(stderr, "vekandora: %s\n%s", error.c_str(), ProgramUsage());
    return kHeadlessFailed;
  }
  if (options.Help) {
    std::fputs(ProgramUsage(), stdout);
    return 0;
  }
  {
    std::error_code ec;
    ResolveHeadlessPaths(options, std::filesystem::current_path(ec));
  }
  if (!ReadInput(options, events, error)) {
    std::fprintf(stderr, "vekandora: %s\n", error.c_str());
    return kHeadlessFailed;
  }
  if (options.Enabled && !options.DumpFrames.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.DumpFolder, ec);
    if (!std::filesystem::is_directory(options.DumpFolder, ec)) {
      std::fprintf(stderr, "vekandora: cannot create the folder %s\n", options.DumpFolder.c_str());
      return kHeadlessFailed;
    }
  }
  THeadlessForms forms(events);
  if (!options.GameFolder.empty()) SetProgramFolder(std::filesystem::absolute(options.GameFolder));
  // Headless runs are checks and tests: they may run beside a game being played.
  if (!options.Enabled) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!AcquireSingleInstance(SingleInstanceName(ec ? "vekandora" : exe.filename().string())))
      return 0;
  } else {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetModalRunner([&forms](TForm& f) { forms.Show(f); });
  }
  InstallTerminationSignals();
  SetApplicationTitle("Tarn");
  std::error_code ec;
  std::filesystem::current_path(ProgramFolder(), ec);
  if (ec) {
    std::fprintf(stderr, "vekandora: cannot enter the program's folder %s\n",
                 ProgramFolder().string().c_str());
    return kHeadlessFailed;
  }
  int status = RunProgramWindow(options, events, program, &forms);
  SetModalRunner(nullptr);
  StopPlatform();
  ReleaseSingleInstance();
  return status;
}

}  // namespace vek
