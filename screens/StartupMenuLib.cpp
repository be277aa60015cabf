/*
 * Runs the settings form shown ahead of the game and the gamepad form opened from it. Stored
 * settings become combo box positions when the main form is created, and the start button turns
 * the positions back into settings and marks the menu as started. Interlace is also stored as soon
 * as its box changes, because the animated preview reads it from the settings on each frame. Timer
 * ticks drive that preview and build the system report when its page is open. The gamepad form is
 * separate: it edits its own text file and keeps the lines it does not own.
 */
#include "screens/StartupMenuLib.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/DisplaySurface.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "platform/SafeFile.h"
#include "platform/Sjis.h"
#include "screens/VekSystemReport.h"

namespace vek {
namespace {

std::string S(const char8_t* utf8) {
  return Sjis(utf8);
}

// The item a setting shows: a value that matches no item shows the first.
int32_t ShownIndex(int64_t index, const std::vector<std::string>& items) {
  return index >= 0 && index < static_cast<int64_t>(items.size()) ? static_cast<int32_t>(index) : 0;
}

// A label and its box on one line, the boxes of a page lined up.
void BoxRow(TFormUi& ui, std::string_view label, std::string_view name,
            const std::vector<std::string>& items, int32_t& index, std::function<void()> onChange,
            int32_t labelWidth = 130) {
  ui.LabelBox({std::string(label)}, labelWidth, 26);
  ui.SameLine();
  ui.PushWidth(0);
  ui.ComboBox(name, items, index, std::move(onChange));
  ui.PopWidth();
}

}  // namespace

// ---------------------------------------------------------------- TPadMenu

namespace {

// Values the form owns: a button holding one of them is shown in a box, or set back to
// none when no box names it any more.
bool IsMouseAction(std::string_view value) {
  // Text that is not a number counts as set by hand, so it is kept when the file is saved.
  int32_t a = 0;
  if (!TryStrToInt(value, a)) return false;
  return a == -1 || a == -2 || a == -3 || a == -6 || a == -7;
}

std::string ButtonKey(int32_t button) {
  return "Button" + std::to_string(button);
}

// The pad settings file's lines; false when it is there but cannot be read (a missing
// file reads as empty).
bool ReadPadFile(TStringList& file, std::optional<std::filesystem::path>& existing) {
  // The path goes back through existing, so that Button1Click rewrites the same file; it stays
  // empty when there is none. The error code overload keeps the file check from throwing.
  file.Clear();
  existing = FindOnDisk(TPadMenu::kFileName);
  if (!existing) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(*existing, ec) && file.LoadFromFile(*existing);
}

}  // namespace

TPadMenu::TPadMenu() {
  static const char8_t* const kDigits[] = {u8"０", u8"１", u8"２", u8"３", u8"４",
                                           u8"５", u8"６", u8"７", u8"８", u8"９"};
  // The empty choice comes first, so an item's index is also its button number and 0 means no
  // button. Numbers are spelled in full-width digits, one converted digit at a time: 12 becomes
  // the label followed by "１２".
  ComboBox1Items.push_back(S(u8"なし"));
  for (int32_t n = 1; n <= kButtonCount; ++n) {
    std::string item = S(u8"ボタン");
    for (char d : std::to_string(n)) item += S(kDigits[d - '0']);
    ComboBox1Items.push_back(item);
  }
  TrackBar1Change();
  TrackBar2Change();
}

std::string TPadMenu::Caption() const {
  return S(u8"ゲームパッド設定");
}

// Returns a reference to the member, so that loops over box numbers can both read and set it.
// Numbers outside 2 to 5 give ComboBox1.
int32_t& TPadMenu::Box(int32_t box) {
  switch (box) {
    case 2:
      return ComboBox2;
    case 3:
      return ComboBox3;
    case 4:
      return ComboBox4;
    case 5:
      return ComboBox5;
    default:
      return ComboBox1;
  }
}

// Fills the boxes and bars from the pad file. The boxes are found by searching the button lines
// for each box's action, since the file maps buttons to actions and the form shows the reverse.
void TPadMenu::FormCreate() {
  for (int32_t b = 1; b <= kBoxCount; ++b) Box(b) = 0;
  TStringList file;
  std::optional<std::filesystem::path> existing;
  ReadPadFile(file, existing);
  for (int32_t b = 1; b <= kBoxCount; ++b)
    Box(b) = FindButtonForAction(file, kBoxActions[static_cast<size_t>(b - 1)]);
  // Rounded halves to even, then held inside the bars' ranges as a track bar holds them.
  auto position = [](int32_t value, double scale, int32_t min, int32_t max) {
    // With the default speed 400 the position is 400 * 0.01 = 4. A dead zone of 25 gives 2.5 and
    // rounds to 2, and a speed of 5000 gives 50 and is held at 10.
    return static_cast<int32_t>(
        std::clamp(std::nearbyint(value * scale), double(min), double(max)));
  };
  TrackBar1 = position(StrToIntDef(file.Values("Speed"), 400), 10.0 / 1000.0, 1, 10);
  TrackBar2 = position(StrToIntDef(file.Values("DeadZone"), 10), 10.0 / 100.0, 0, 10);
  TrackBar1Change();
  TrackBar2Change();
}

// The lowest-numbered button wins when several carry the action; 0, the "none" item, when no
// button does. The values are compared as text, so "-1" and "-01" differ.
int32_t TPadMenu::FindButtonForAction(const TStringList& file, std::string_view action) {
  for (int32_t n = 1; n <= kButtonCount; ++n)
    if (file.Values(ButtonKey(n)) == action) return n;
  return 0;
}

void TPadMenu::ComboBoxChange(int32_t box) {
  int32_t& changed = Box(box);
  if (changed < 0) changed = 0;
  if (changed == 0) return;
  // A button line holds one action, so a button picked here is taken away from the other box that
  // had it. Several boxes may stand at 0 together, which is why 0 returns earlier.
  for (int32_t b = 1; b <= kBoxCount; ++b)
    if (b != box && Box(b) == changed) Box(b) = 0;
}

void TPadMenu::SetButtonAction(TStringList& file, int32_t button, std::string_view action) {
  file.SetValue(ButtonKey(button), action);
}

// One step of the bar is 100 pixels per second: position 4 shows 400. Button1Click writes the file
// with the same formula, so the two must change together.
void TPadMenu::TrackBar1Change() {
  Label11 = "(" + std::to_string(TrackBar1 * 1000 / 10) + "pix/sec)";
}

// One step is ten percent: position 1 shows 10. Button1Click stores the same number.
void TPadMenu::TrackBar2Change() {
  Label19 = std::to_string(TrackBar2 * 100 / 10) + S(u8" ％");
}

// Reads the file again and changes only its own lines, so other settings in it survive. A failed
// read or write shows a message and leaves the form open with the choices intact.
void TPadMenu::Button1Click() {
  TStringList file;
  std::optional<std::filesystem::path> existing;
  if (!ReadPadFile(file, existing)) {
    // Writing without its other lines would lose them.
    ShowOkDialog("", std::string(kFileName) + S(u8" を読み込めません。"), "OK");
    return;
  }
  // First pass: buttons that hold a mouse action or have no line go to "0", while other values
  // stay. It must come before the boxes are written, or it would wipe the new choices. If button 1
  // held -1 and the player moved that action to button 4, button 1 ends at "0" and button 4 at -1.
  for (int32_t n = 1; n <= kButtonCount; ++n) {
    const std::string key = ButtonKey(n);
    const bool handSet = file.IndexOfName(key) >= 0 && !IsMouseAction(file.Values(key));
    if (!handSet) SetButtonAction(file, n, "0");
  }
  // A button named by a box takes the box's action even when its line was set by hand. Boxes at 0
  // write nothing.
  for (int32_t b = 1; b <= kBoxCount; ++b)
    if (const int32_t n = Box(b); n > 0 && n <= kButtonCount)
      SetButtonAction(file, n, kBoxActions[static_cast<size_t>(b - 1)]);
  file.SetValue("Speed", std::to_string(TrackBar1 * 1000 / 10));
  file.SetValue("DeadZone", std::to_string(TrackBar2 * 100 / 10));
  auto target = existing ? existing : DiskPathForWrite(kFileName);
  if (!target || !ReplaceFileAtomically(*target, file.Text())) {
    ShowOkDialog("", std::string(kFileName) + S(u8" を書き込めません。"), "OK");
    return;
  }
  // A file that has just been created is not in directory listings taken earlier, so they are
  // dropped for later lookups to find it.
  if (!existing) ForgetDiskListings();
  Close();
}

// Changes only the form; the file keeps its old lines until Button1Click saves.
void TPadMenu::Button3Click() {
  if (ShowYesNoDialog("", S(u8"マウスのキー設定を初期設定に戻します。宜しいですか？"), S(u8"はい"),
                      S(u8"いいえ")) == 1) {
    ComboBox1 = 1;
    ComboBox2 = 2;
    ComboBox3 = 3;
    ComboBox4 = 0;
    ComboBox5 = 0;
  }
  // Positions 4 and 1 stand for 400 and 10, the values FormCreate assumes when the file has no
  // such lines. The labels are refreshed by hand because setting a position in code does not call
  // the change handlers.
  TrackBar1 = 4;
  TrackBar2 = 1;
  TrackBar1Change();
  TrackBar2Change();
}

void TPadMenu::Draw(TFormUi& ui) {
  static const char8_t* const kLabels[kBoxCount] = {
      u8"左クリック", u8"右クリック", u8"ホイールクリック", u8"ホイールアップ", u8"ホイールダウン"};
  ui.BeginGroup(S(u8"マウス"), 170);
  // The captions follow the order of kBoxActions, since box b uses entry b - 1 of both. The
  // handler copies b because the loop variable is gone by the time a stored callback could run.
  for (int32_t b = 1; b <= kBoxCount; ++b)
    BoxRow(ui, S(kLabels[b - 1]), "ComboBox" + std::to_string(b), ComboBox1Items, Box(b),
           [this, b] { ComboBoxChange(b); });
  ui.EndGroup();
  // Lays out one bar as two lines: the caption with the current value, then the bar between the
  // labels of its ends. The position is taken by reference, so the bar moves the form's own
  // member.
  auto bar = [&](const char8_t* caption, const std::string& value, std::string_view name,
                 int32_t& position, int32_t min, int32_t max, const char* low, const char* high,
                 std::function<void()> onChange) {
    ui.LabelBox({S(caption)}, 130, 26);
    ui.SameLine();
    ui.LabelBox({value}, 150, 26);
    ui.LabelBox({low}, 40, 26);
    ui.SameLine();
    ui.PushWidth(260);
    ui.TrackBar(name, position, min, max, std::move(onChange));
    ui.PopWidth();
    ui.SameLine();
    ui.LabelBox({high}, 40, 26);
  };
  bar(u8"カーソルスピード", Label11, "TrackBar1", TrackBar1, 1, 10, "100", "1000",
      [this] { TrackBar1Change(); });
  bar(u8"デッドゾーン", Label19, "TrackBar2", TrackBar2, 0, 10, "0", "100",
      [this] { TrackBar2Change(); });
  ui.Bevel();
  ui.Button(
      S(u8"設定完了"), [this] { Button1Click(); }, true);
  ui.SameLine();
  ui.Button(S(u8"キャンセル"), [this] { Button2Click(); });
  ui.SameLine();
  ui.Button(S(u8"初期設定に戻す"), [this] { Button3Click(); });
}

// ---------------------------------------------------------------- TStartupMenu

namespace {

// The values match the numbers in the ComboBox member names: kFpsBox is 5 and its position is in
// ComboBox5. Items uses them to choose a list.
enum TBox : int32_t {
  kScreenBox = 1,
  kInterlaceBox,
  kGamePadBox,
  kColorBox,
  kFpsBox,
  kBufferBox,
  kMovieBox,
  kCRCBox,
  kSurfaceBox
};

std::vector<std::string> ItemList(std::initializer_list<const char8_t*> items) {
  std::vector<std::string> out;
  for (const char8_t* i : items) out.push_back(S(i));
  return out;
}

// The band compositor's redrawn bands land in Image1, the part of them it shows.
class TImage1Canvas : public IWindowCanvas {
 public:
  // Keeps a reference, so the pixel vector must outlive the canvas.
  explicit TImage1Canvas(std::vector<uint32_t>& pixels) : pixels_(pixels) {}
  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    constexpr int32_t n = TStartupMenu::kViewSize;
    // Clips the block to the view on all four sides. With x = -5 and width 100, copying starts at
    // source column 5 and lands in view column 0. The stride counts pixels, not bytes, since it is
    // added to a uint32_t pointer.
    for (int32_t row = std::max(0, -y); row < height && y + row < n; ++row) {
      const int32_t from = std::max(0, -x), to = std::min(width, n - x);
      if (from >= to) continue;
      std::copy(pixels + static_cast<ptrdiff_t>(row) * stride + from,
                pixels + static_cast<ptrdiff_t>(row) * stride + to,
                pixels_.begin() + static_cast<ptrdiff_t>(y + row) * n + x + from);
      // Set once some part of a block lands inside the view; blocks wholly outside leave it false,
      // and the picture's stamp then stays as it was.
      copied = true;
    }
  }
  bool copied = false;

 private:
  std::vector<uint32_t>& pixels_;
};

}  // namespace

TStartupMenu::TStartupMenu() : Image1(static_cast<size_t>(kViewSize) * kViewSize, 0u) {}

TStartupMenu::~TStartupMenu() {
  // Repeats harmlessly after ShowStartupMenu has already called it, since resetting an empty
  // pointer does nothing.
  FormDestroy();
}

std::string TStartupMenu::Caption() const {
  return S(u8"起動設定");
}

// The order of each list is part of the settings format: an item's position is the stored value,
// or the number that value is computed from. Interlace, gamepad and CRC share the plain off/on
// list through the default case. The lists are built on the first call and live to the end of the
// program, so the returned reference stays valid.
const std::vector<std::string>& TStartupMenu::Items(int32_t box) {
  static const std::vector<std::string> kUse = ItemList({u8"使用しない", u8"使用する"});
  static const std::vector<std::string> kScreen =
      ItemList({u8"ウインドウモード", u8"フルスクリーン"});
  static const std::vector<std::string> kColor = ItemList({u8"ハイカラー", u8"フルカラー"});
  static const std::vector<std::string> kFps =
      ItemList({u8"20 FPS", u8"40 FPS", u8"60 FPS", u8"80 FPS"});
  static const std::vector<std::string> kBuffer = ItemList({u8"短い", u8"普通", u8"長い"});
  static const std::vector<std::string> kMovie =
      ItemList({u8"使用しない（ムービースキップ）", u8"使用する"});
  static const std::vector<std::string> kSurface = ItemList({u8"デフォルト", u8"システムメモリ"});
  switch (box) {
    case kScreenBox:
      return kScreen;
    case kColorBox:
      return kColor;
    case kFpsBox:
      return kFps;
    case kBufferBox:
      return kBuffer;
    case kMovieBox:
      return kMovie;
    case kSurfaceBox:
      return kSurface;
    default:
      return kUse;
  }
}

void TStartupMenu::SetGraphicBoxes(const TSystemData& s) {
  ComboBox1 = ShownIndex(s.FullScreen, Items(kScreenBox));
  ComboBox4 = ShownIndex(s.ColorMode, Items(kColorBox));
  ComboBox2 = ShownIndex(s.Interlace, Items(kInterlaceBox));
  // A limit of 60 gives (60 - 20) / 20 = 2, the third item. Values between steps round down, so 50
  // shows as 40 FPS, and 100 gives 4, past the list, and shows the first item. The 64-bit
  // subtraction cannot overflow for extreme settings.
  ComboBox5 = ShownIndex((int64_t{s.FPSLimit} - 20) / 20, Items(kFpsBox));
}

void TStartupMenu::SetSoundBoxes(const TSystemData& s) {
  // The length goes in steps of 64 KiB: 131072 / 1024 = 128, and (128 - 64) / 64 = 1, the middle
  // item. Button1Click reverses this.
  ComboBox6 = ShownIndex((int64_t{s.StreamLength} / 1024 - 64) / 64, Items(kBufferBox));
}

void TStartupMenu::SetOptionBoxes(const TSystemData& s) {
  ComboBox7 = ShownIndex(s.MovieDecoder, Items(kMovieBox));
  ComboBox8 = ShownIndex(s.CRCCheck, Items(kCRCBox));
  ComboBox9 = ShownIndex(s.SurfaceMemory, Items(kSurfaceBox));
}

// Puts the form into its first state from the current settings. It must run before the form is
// shown, because the preview needs the surface and compositor made here.
void TStartupMenu::FormCreate() {
  ResetButtonsVisible = OpenDataFile("System\\etc\\config.txt") != nullptr;
  const TSystemData& s = Settings();
  SetGraphicBoxes(s);
  SetSoundBoxes(s);
  ComboBox3 = ShownIndex(s.UseGamePad, Items(kGamePadBox));
  SetOptionBoxes(s);
  PageControl1 = kGraphicPage;
  preview_ = std::make_unique<TARGB8888>();
  preview_->SetSize(kPreviewSize, kPreviewSize);
  bands_ = std::make_unique<TARGB8888CellDraw>();
  // The compositor gets a plain pointer to preview_, which therefore has to exist first;
  // FormDestroy releases the two in the opposite order.
  bands_->SetTarget(preview_.get());
  SoundTabVisible = s.ConfigSoundTab != 0;
  GamePadTabVisible = s.ConfigGamePadTab != 0;
  InfoTabVisible = s.ConfigSpecTab != 0;
  OptionTabVisible = s.ConfigOptionTab != 0;
  MovieBoxVisible = s.ConfigMovie != 0;
  CRCBoxVisible = s.ConfigCRC != 0;
  SurfaceMemoryBoxVisible = s.ConfigSurfaceMemory != 0;
  // Dropped first, so that a repeated call whose preview cannot be loaded does not keep the former
  // animation.
  animation_.reset();
  // Without a readable preview the picture stays empty.
  if (auto stream = OpenDataFile(kPreviewFile)) {
    auto animation = std::make_unique<TAnimationBmp>();
    if (animation->LoadFromStream(stream.get(), kPreviewFile)) animation_ = std::move(animation);
  }
  Started = 0;
  lastPreviewTime_ = TimeGetTime();
}

// Starts the timer from now, so the first tick waits a full interval. While Timer1Enabled is
// false, Tick does nothing.
void TStartupMenu::FormShow() {
  Timer1Enabled = true;
  timerLast_ = TimeGetTime();
}

void TStartupMenu::FormDestroy() {
  Timer1Enabled = false;
  animation_.reset();
  bands_.reset();
  preview_.reset();
}

void TStartupMenu::Tick(uint32_t nowMs) {
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
  // 0x10 is 32 ms. An interval below 1 counts as 1.
  if (!Timer1Enabled || nowMs - timerLast_ < static_cast<uint32_t>(std::max(Timer1Interval, 1)))
    return;
  timerLast_ = nowMs;
  Timer1Timer();
}

// The report is built on the first tick with the information page open, not at start, and kept
// after that because the memo is no longer empty.
void TStartupMenu::Timer1Timer() {
  if (animation_ && bands_ && preview_ && Active()) DrawPreviewFrame();
  // The report does not wait for the preview: a game without one still gets it.
  if (InfoTabVisible && PageControl1 == kInfoPage && SystemInfoMemo.empty()) BuildSystemInfo();
}

void TStartupMenu::DrawPreviewFrame() {
  const uint32_t now = TimeGetTime();
  // No frame moves the animation more than 100 ms, so after a pause, such as the form being
  // inactive, it goes on from about where it was instead of jumping.
  const auto dt = static_cast<int32_t>(std::min<uint32_t>(100, now - lastPreviewTime_));
  lastPreviewTime_ = now;
  animation_->Update(dt);
  animation_->Draw(bands_.get(), 0, 0, 0, 255);
  bands_->ToggleInterlaceField();
  // Interlace comes from Settings(), not from the box, which is why ComboBox2Change stores it at
  // once. The field is switched before rendering so that successive frames use alternate fields.
  bands_->Render(0xFF000000, Settings().Interlace == 1);
  TImage1Canvas canvas(Image1);
  bands_->PresentToDC(&canvas, false);
  constexpr int32_t n = kViewSize;
  // Draws a one-pixel black frame round the view. It is repeated after each present because newly
  // copied bands may cover the edges.
  for (int32_t i = 0; i < n; ++i) {
    Image1[static_cast<size_t>(i)] = Image1[static_cast<size_t>(n - 1) * n + i] = 0xFF000000u;
    Image1[static_cast<size_t>(i) * n] = Image1[static_cast<size_t>(i) * n + n - 1] = 0xFF000000u;
  }
  if (canvas.copied) ++Image1Stamp;
  // The preview runs at the frame rate chosen in the box, before it is stored: item 2 is 60 FPS
  // and gives 1000 / 60 = 16 ms.
  Timer1Interval = 1000 / (ShownIndex(ComboBox5, Items(kFpsBox)) * 20 + 20);
}

// Turns the positions back into settings, the reverse of the Set...Boxes methods: FPS item 2
// stores 60, and buffer item 1 stores 0x20000, which is 131072. Boxes on hidden tabs are stored
// too, with the positions FormCreate gave them.
void TStartupMenu::Button1Click() {
  TSystemData& s = Settings();
  s.FullScreen = ComboBox1;
  s.ColorMode = ComboBox4;
  s.Interlace = ComboBox2;
  s.FPSLimit = ComboBox5 * 20 + 20;
  s.StreamLength = ComboBox6 * 0x10000 + 0x10000;
  s.UseGamePad = ComboBox3;
  s.MovieDecoder = ComboBox7;
  s.CRCCheck = ComboBox8;
  s.SurfaceMemory = ComboBox9;
  Started = 1;
  Close();
}

// The gamepad form saves to its own file, so its changes stay even if the player then leaves this
// menu without starting.
void TStartupMenu::Button2Click() {
  TPadMenu pad;
  pad.FormCreate();
  ShowModal(pad);
}

// Started stays 0, which ShowStartupMenu reports as false.
void TStartupMenu::Button3Click() {
  Close();
}

void TStartupMenu::Button4Click() {
  // Without a ClipboardWriter the button does nothing; calling an empty std::function would throw.
  if (ClipboardWriter) ClipboardWriter(SystemReportText(SystemInfoMemo));
}

bool TStartupMenu::AskReset() const {
  const TStringList& t = MessageTable();
  // The question and both answers come from the message table, and 1 is the first answer, the one
  // that agrees.
  return ShowYesNoDialog("%%%app", t.Values("CONFIGRESET_Text"), t.Values("CONFIGRESET_Yes"),
                         t.Values("CONFIGRESET_No")) == 1;
}

// Like the other two reset buttons, this moves only the boxes of its own page; Settings() is left
// alone here.
void TStartupMenu::GraphicResetButtonClick() {
  if (AskReset()) SetGraphicBoxes(DefaultSettings());
}

void TStartupMenu::SoundResetButtonClick() {
  if (AskReset()) SetSoundBoxes(DefaultSettings());
}

void TStartupMenu::OptionResetButtonClick() {
  if (AskReset()) SetOptionBoxes(DefaultSettings());
}

void TStartupMenu::ComboBox2Change() {
  ComboBoxChange(ComboBox2);
  Settings().Interlace = ComboBox2;
}

void TStartupMenu::ComboBoxChange(int32_t& box) {
  // A box with no selection becomes the first item. Left at -1, the FPS formula in Button1Click
  // would store -1 * 20 + 20 = 0.
  if (box < 0) box = 0;
}

void TStartupMenu::BuildSystemInfo() {
  // No script has run yet, so there is no script version line.
  SystemInfoMemo = BuildSystemReport(std::nullopt);
}

void TStartupMenu::Draw(TFormUi& ui) {
  ui.Image("Image1", Image1.data(), kViewSize, kViewSize, kViewSize, Image1Stamp, kViewSize,
           kViewSize);
  ui.SameLine();
  ui.BeginScrollArea("Pages", 0, kViewSize);
  // The inner lambda refers to the form's own member, not to a copy, so the correction reaches the
  // value that Button1Click later stores.
  auto change = [this](int32_t& box) { return [this, &box] { ComboBoxChange(box); }; };
  auto reset = [&](std::function<void()> onClick) {
    if (ResetButtonsVisible) ui.Button(S(u8"初期設定に戻す"), std::move(onClick));
  };
  if (ui.BeginTabs("PageControl1", PageControl1, nullptr)) {
    if (ui.Tab(S(u8"グラフィック"), kGraphicPage)) {
      BoxRow(ui, S(u8"画面モード"), "ComboBox1", Items(kScreenBox), ComboBox1, change(ComboBox1));
      BoxRow(ui, S(u8"カラーモード"), "ComboBox4", Items(kColorBox), ComboBox4, change(ComboBox4));
      BoxRow(ui, S(u8"インターレース"), "ComboBox2", Items(kInterlaceBox), ComboBox2,
             [this] { ComboBox2Change(); });
      BoxRow(ui, S(u8"FPSリミッタ"), "ComboBox5", Items(kFpsBox), ComboBox5, change(ComboBox5));
      reset([this] { GraphicResetButtonClick(); });
      ui.EndTab();
    }
    if (SoundTabVisible && ui.Tab(S(u8"サウンド"), kSoundPage)) {
      BoxRow(ui, S(u8"サウンドバッファ"), "ComboBox6", Items(kBufferBox), ComboBox6,
             change(ComboBox6));
      reset([this] { SoundResetButtonClick(); });
      ui.EndTab();
    }
    if (GamePadTabVisible && ui.Tab(S(u8"ゲームパッド"), kGamePadPage)) {
      BoxRow(ui, S(u8"ゲームパッド"), "ComboBox3", Items(kGamePadBox), ComboBox3,
             change(ComboBox3));
      ui.Button(S(u8"ボタン設定"), [this] { Button2Click(); });
      ui.EndTab();
    }
    if (OptionTabVisible && ui.Tab(S(u8"オプション"), kOptionPage)) {
      if (MovieBoxVisible)
        BoxRow(ui, "DirectShow", "ComboBox7", Items(kMovieBox), ComboBox7, change(ComboBox7));
      if (CRCBoxVisible)
        BoxRow(ui, S(u8"CRCチェック"), "ComboBox8", Items(kCRCBox), ComboBox8, change(ComboBox8));
      if (SurfaceMemoryBoxVisible)
        BoxRow(ui, "SurfaceMemory", "ComboBox9", Items(kSurfaceBox), ComboBox9, change(ComboBox9));
      reset([this] { OptionResetButtonClick(); });
      ui.EndTab();
    }
    // The memo is empty when this page is first opened; the next timer tick fills it.
    if (InfoTabVisible && ui.Tab(S(u8"情報"), kInfoPage)) {
      ui.Memo(SystemInfoMemo, 0, kViewSize - 70);
      ui.Button(S(u8"クリップボードにコピー"), [this] { Button4Click(); });
      ui.EndTab();
    }
    ui.EndTabs();
  }
  ui.EndScrollArea();
  ui.Button(
      S(u8"起動"), [this] { Button1Click(); }, true);
  ui.SameLine();
  ui.Button(S(u8"終了"), [this] { Button3Click(); });
}

// Names the start button by its caption, so this text must match the one given to that button in
// Draw.
TFormAction TStartupMenu::UnattendedAction() const {
  return {TFormAction::Click, S(u8"起動")};
}

// True only when the player left through the start button; closing the form in another way leaves
// Started at 0. The order matters: FormCreate clears Started and builds the preview objects, and
// FormShow starts the timer before the modal loop.
bool ShowStartupMenu() {
  TStartupMenu menu;
  menu.FormCreate();
  menu.FormShow();
  ShowModal(menu);
  const bool started = menu.Started != 0;
  menu.FormDestroy();
  return started;
}

}  // namespace vek
