/*
 * Runs the settings form, whose controls mirror the shared Settings() object and whose change
 * handlers write back to it, some of them applying the effect at once. The constructor fills the
 * lists and lets FormCreate read the layout files; Bind supplies the script and the screen pack.
 * ShowModal then runs FormShow, the modal loop and FormClose in that order. RefreshControls copies
 * settings into controls and takes Snapshot; FormClose puts Snapshot back unless OkPressed is set,
 * then applies the result. Tick drives the message preview and the first system report.
 */
#include "screens/VekConfigLib.h"

#include <algorithm>
#include <cstdint>

#include "foundation/AnimationSound.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Manager.h"
#include "platform/GamePath.h"
#include "platform/GlyphRaster.h"
#include "platform/Sjis.h"
#include "screens/VekScreenLib.h"
#include "screens/VekSystemReport.h"
#include "script/VekCalculationLib.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// num / den rounded to the nearest integer, halves to even; den > 0.
int64_t RoundDiv(int64_t num, int64_t den) {
  int64_t q = num / den, r = num % den;
  // Division cuts towards zero, so a negative remainder is first brought into 0..den-1. For -25 /
  // 10 that turns -2 and -5 into -3 and 5; the tie then moves the odd -3 up to -2.
  if (r < 0) {
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

int32_t Clamp32(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// Stored values may lie outside the bar's range; they show at its nearest end.
int32_t TrackPosition(int64_t v) {
  return Clamp32(v, 0, TVekConfig::kTrackMax);
}

// The shown item of a setting: the item it names, else the first one. The setting
// itself stays as it is until the player picks an item.
int32_t ShownItem(int64_t item, const TConfigComboBox& box) {
  // The comparison is made in 64 bits before narrowing, so a large value cannot wrap into a valid
  // index. The -1 of FpsItemOfLimit and CacheItemOfSize also ends up as item 0.
  return item >= 0 && item < static_cast<int64_t>(box.Items.size()) ? static_cast<int32_t>(item)
                                                                    : 0;
}

// A change that finds no item selected first selects item 0.
int32_t PickedItem(TConfigComboBox& box) {
  // The index is written back, so the box and the stored setting agree. An empty list also returns
  // 0, so a caller that indexes Items must check for that first.
  if (box.ItemIndex < 0 || box.ItemIndex >= static_cast<int32_t>(box.Items.size()))
    box.ItemIndex = 0;
  return box.ItemIndex;
}

std::vector<std::string> SjisItems(std::initializer_list<const char8_t*> utf8) {
  std::vector<std::string> items;
  for (const char8_t* s : utf8) items.push_back(Sjis(s));
  return items;
}

// Blanks and control bytes off both ends; no such byte is part of a two-byte character.
std::string TrimText(std::string_view s) {
  // The bytes are compared unsigned: where char is signed, Shift-JIS bytes from 0x80 up would be
  // negative and count as blanks.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

// The name after the last folder separator, walked as Shift-JIS so that a trail byte
// 0x5C is not taken for one.
std::string WithoutFolder(std::string_view path) {
  size_t start = 0;
  // Without a separator start stays 0 and the whole text is returned; a path ending in one gives
  // an empty name, which FormCreate skips.
  for (size_t i = 0; i < path.size(); i += SjisCharLen(path, i))
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  return std::string(path.substr(start));
}

void MakeWhitePicture(TARGB8888& image) {
  image.SetSize(TVekConfig::kPictureWidth, TVekConfig::kPictureHeight);
  image.FillRect(kWhite, 0, 0, TVekConfig::kPictureWidth, TVekConfig::kPictureHeight);
  image.HasAlpha = false;
}

// right and bottom are exclusive: 75 and 34 draw columns 0 and 74 and rows 0 and 33. Changed comes
// last, after the direct pixel writes.
void Outline(TARGB8888& image, int32_t right, int32_t bottom) {
  for (int32_t x = 0; x < right; ++x) {
    image.SetPixel(x, 0, kBlack);
    image.SetPixel(x, bottom - 1, kBlack);
  }
  for (int32_t y = 0; y < bottom; ++y) {
    image.SetPixel(0, y, kBlack);
    image.SetPixel(right - 1, y, kBlack);
  }
  image.Changed();
}

// A voice picture under "system\voice\" into image, which stays white when the file is
// missing, of another kind or damaged; such a file is named in the error log.
void LoadVoicePicture(std::string_view file, TARGB8888& image) {
  // White goes in first, so each way out below leaves a picture of the full size.
  MakeWhitePicture(image);
  if (file.empty()) return;
  const std::string path = "system\\voice\\" + std::string(file);
  // A plain byte search is enough here, since 0x2E cannot be the second byte of a Shift-JIS
  // character.
  const size_t dot = path.rfind('.');
  const std::string ext =
      dot == std::string::npos ? std::string() : SjisLowerCase(path.substr(dot));
  bool ok = false;
  if (ext == ".bmp" || ext == ".jpg" || ext == ".png") {
    if (auto stream = OpenDataFile(path)) {
      // Decoding goes into a separate image, so a file that fails halfway cannot spoil the white
      // one.
      TARGB8888 decoded;
      try {
        ok = decoded.LoadFromStream(stream.get(), ext) && !decoded.Empty();
      } catch (const EImageLoadError&) {
        ok = false;
      }
      if (ok) image.Assign(&decoded);
    }
  }
  // A name that leaves the game folder was named by the lookup already.
  if (!ok && IsConfinedPath(path)) WriteErrorLog(Sjis(u8"ボイスの画像を読み込めません：") + path);
}

// The order of these items is what StyleBits decodes; change both together.
const std::vector<std::string>& StyleItems() {
  static const std::vector<std::string> items =
      SjisItems({u8"標準", u8"斜体", u8"太字", u8"太字+斜体"});
  return items;
}

// The style box's item as the slot's style bits: 1 bold, 2 italic.
uint8_t StyleBits(int32_t item) {
  // Items 1 and 2 swap on the way to bits, because the list has italic before bold. An unknown
  // item means plain.
  switch (item) {
    case 1:
      return 2;
    case 2:
      return 1;
    case 3:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- mappings

int32_t TVekConfig::VolumeOfPosition(int32_t position) {
  // The fraction is cut off: position 5 gives 1275 / 10 = 127. ActorVolumeOfPosition rounds
  // instead and gives 128 for the same position.
  return Clamp32(int64_t{position} * 255 / 10, INT32_MIN, INT32_MAX);
}

// Rounding makes up for the cut in VolumeOfPosition: 127 gives 1270 / 255, just under 5, and so
// position 5 again.
int32_t TVekConfig::PositionOfVolume(int32_t value) {
  return Clamp32(RoundDiv(int64_t{value} * 10, 255), INT32_MIN, INT32_MAX);
}

int32_t TVekConfig::ActorVolumeOfPosition(int32_t position) {
  return Clamp32(RoundDiv(int64_t{position} * 255, 10), INT32_MIN, INT32_MAX);
}

// full is the time at position 10. With full 200, position 3 gives 600 / 10 = 60 ms.
int32_t TVekConfig::TimeOfPosition(int32_t position, int32_t full) {
  return Clamp32(RoundDiv(int64_t{position} * full, 10), INT32_MIN, INT32_MAX);
}

// Inverse of TimeOfPosition for the same full, which must be above 0. A time between two steps
// goes to the nearer one, and 25 of 100, halfway between 2 and 3, goes to the even 2.
int32_t TVekConfig::PositionOfTime(int32_t value, int32_t full) {
  return Clamp32(RoundDiv(int64_t{value} * 10, full), INT32_MIN, INT32_MAX);
}

// Not clamped: 127 reads 50 %, and a stored 510 would read 200 %.
std::string TVekConfig::PercentLabel(int32_t value) {
  return std::to_string(RoundDiv(int64_t{value} * 100, 255)) + Sjis(u8" ％");
}

std::string TVekConfig::MillisecondLabel(int32_t value) {
  return std::to_string(value) + Sjis(u8" ミリ秒");
}

// Inverse of item * 20 + 20 in ComboBox19Change. 60 gives item 2, and 50 falls back to item 1, the
// 40 FPS entry. The subtraction is done in 64 bits because a limit near INT32_MIN would overflow.
int32_t TVekConfig::FpsItemOfLimit(int32_t limit) {
  const int64_t item = (int64_t{limit} - 20) / 20;
  return item >= 0 && item < 4 ? static_cast<int32_t>(item) : -1;
}

// A size between two steps counts as the lower one. -1 means that no item fits, and the size
// itself is not changed.
int32_t TVekConfig::CacheItemOfSize(int32_t size) {
  const int32_t item = size / kCacheStep;
  return item >= 0 && item < 5 ? item : -1;
}

int64_t TVekConfig::PreviewCycle(int32_t speed, int32_t wait, int32_t click) {
  // Settings files may hold anything: the cycle is worked out in 64 bits, never below 1.
  const int64_t m = std::max<int64_t>(std::max(speed, wait), 1);
  // The line takes 15 steps of the slower of the two delays, then the click time. Speed 50, wait
  // 20 and click 1000 give 15 * 50 + 1000 = 1750 ms.
  return std::max<int64_t>(m * 15 + click, 1);
}

// d marks are typed, one per speed ms up to 15, and g is the time past the 15 slower steps. With
// speed 50 and wait 100, t = 1000 shows 15 marks and a blinking dot, and t = 1600 has g = 100 and
// shows the underscore instead. Both blink 250 ms on and 250 ms off.
std::string TVekConfig::PreviewText(int64_t t, int32_t speed, int32_t wait) {
  const int64_t m = std::max<int64_t>(std::max(speed, wait), 1);
  const int64_t d = std::min<int64_t>(t / std::max(speed, 1), 15);
  const int64_t g = std::max<int64_t>(t - m * 15, 0);
  std::string text(static_cast<size_t>(std::max<int64_t>(d, 0)), '>');
  if (g == 0 && d == 15 && t % 500 < 250) text += '.';
  if (g > 1 && g % 500 < 250) text += '_';
  return text;
}

// ---------------------------------------------------------------- creation

TVekConfig::TVekConfig(TFamilySource families) : families_(std::move(families)) {
  // Must be set before FormCreate below, which may ask for the families through SetFontChoice.
  if (!families_) families_ = InstalledJapaneseFamilies;
  ClipboardWriter = CopyTextToClipboard;
  ComboBox3.Items = SjisItems({u8"ウインドウモード", u8"フルスクリーン"});
  ComboBox18.Items = SjisItems({u8"ハイカラー", u8"フルカラー"});
  ComboBox17.Items = SjisItems({u8"使用しない", u8"使用する"});
  // The handlers and mappings work by item index, so the order is fixed: item n here stands for n
  // * 20 + 20, and item n of ComboBox2 for n * kCacheStep.
  ComboBox19.Items = {"20 FPS", "40 FPS", "60 FPS", "80 FPS"};
  ComboBox2.Items = SjisItems({u8"なし", u8"10 M", u8"20 M", u8"30 M", u8"40 M"});
  ComboBox1.Items = SjisItems({u8"使用しない", u8"Socks 4", u8"Socks 4A", u8"Socks 5"});
  for (TConfigFontSlot& f : Fonts) {
    f.StyleBox.Items = StyleItems();
    f.Preview.SetSize(kPreviewSide, kPreviewSide);
  }
  FormCreate();
}

// Either pointer may be null: the uses here check first and then skip the effect or fall back.
// Both are kept raw, so the objects must live as long as the form may use them.
void TVekConfig::Bind(TVekScript* script, TDirectXPack* pack) {
  script_ = script;
  pack_ = pack;
}

std::string TVekConfig::Caption() const {
  return Sjis(u8"コンフィグ設定");
}

void TVekConfig::FormCreate() {
  PageControl1 = kPageSystem;
  PageToShow = kPageSystem;
  TScreenLayout fontData;
  fontData.Load("System\\Font\\fontdata.dat");
  // Just the file's presence counts here; the opened stream is dropped at once.
  ResetButtonsVisible = OpenDataFile("System\\etc\\config.txt") != nullptr;
  FontPageShown = SameText(fontData.Value("show"), "enable");
  // Forgets the families of an earlier run. Together with clearing the lists below, this lets the
  // method run again without doubling entries.
  installed_.reset();
  for (int32_t n = 0; n < kFontSlotCount; ++n) {
    TConfigFontSlot& slot = Fonts[static_cast<size_t>(n)];
    slot.Names.clear();
    slot.Bitmap.clear();
    const std::string key = "font[" + std::to_string(n) + "]";
    slot.Title = fontData.Value(key + ".title");
    for (int32_t i = 0; i < kFontListEntries; ++i) {
      // ApplyFonts puts its own folder before the name, so a folder given in the list is cut off
      // here. Empty entries are skipped, and gaps in the numbering do no harm.
      std::string name = WithoutFolder(fontData.Value(key + ".list[" + std::to_string(i) + "]"));
      if (!name.empty()) SetFontChoice(n, name);
    }
  }
  LoadVoicePanels();
  LoadProxyLayout();
}

// Names and Bitmap run in parallel, so each push to one needs a push to the other. The word
// "system" in any case stands for all installed families, put in at its place in the list. The
// order matters, since ApplyFonts takes the first name for a blank setting.
void TVekConfig::SetFontChoice(int32_t slot, std::string_view name) {
  TConfigFontSlot& f = Fonts[static_cast<size_t>(slot)];
  if (SameText(name, "system")) {
    // Asked once: the installed families do not change while the form is made.
    if (!installed_) installed_ = families_();
    for (const std::string& family : *installed_) {
      f.Names.push_back(family);
      f.Bitmap.push_back(false);
    }
    return;
  }
  f.Names.emplace_back(name);
  f.Bitmap.push_back(true);
}

void TVekConfig::LoadVoicePanels() {
  const TDataFileNames fromVoiceData;
  TScreenLayout data;
  // Without the data file the voice members keep the values they had.
  if (!data.Load("System\\Voice\\VoiceData.dat")) return;
  const bool show = SameText(data.Value("show"), "enable");
  VoicePageShown = show;
  VoiceVolumeGroupVisible = show;
  int32_t highest = -1;
  for (int32_t n = 0; n < kActorCount; ++n) {
    TConfigVoiceSlot& v = Voices[static_cast<size_t>(n)];
    // Values by index: 0 caption colour, 1 name, 2 alternative name, 3 and 4 the pictures that go
    // with them, 5 the condition variable.
    const std::vector<std::string> items =
        SplitLayoutValues(data.Value("gui[" + std::to_string(n) + "]"));
    v.CaptionColor = static_cast<uint32_t>(LayoutInt64(items[0]));
    v.Name = items[1];
    v.AltName = items[2];
    v.Condition = items[5];
    v.Picture.Clear();
    v.AltPicture.Clear();
    v.Image.Clear();
    // The pictures are cleared before this test, so a slot that has no panel keeps none from an
    // earlier load.
    if (!v.HasPanel()) continue;
    LoadVoicePicture(items[3], v.Picture);
    LoadVoicePicture(items[4], v.AltPicture);
    v.Caption = v.Name;
    v.VolumeLabel = "100 %";
    v.LowLabel = "0";
    v.HighLabel = "100";
    MakeWhitePicture(v.Image);
    DrawImageFrame(n);
    highest = n;
  }
  // The highest slot counts, not the number of panels, because a panel keeps its slot's place even
  // after gaps. If 4 panels were shown and the highest slot were 6, the maximum would be 6 - 3 =
  // 3, bringing slots 3 to 6 into view.
  ScrollBar1Visible = highest >= kVoicePanelsShown;
  ScrollBar1Max = ScrollBar1Visible ? highest - (kVoicePanelsShown - 1) : 0;
  ScrollBar1 = 0;
  PlacePanels();
}

void TVekConfig::LoadProxyLayout() {
  TScreenLayout layout;
  // A failed load hides the page, whatever the value would have been.
  ProxyPageShown =
      layout.Load("system\\TCP\\Layout.dat") && SameText(layout.Value("show"), "enable");
}

// One scroll step moves by a whole panel, so the slot whose number equals ScrollBar1 sits at
// kVoiceTemplateTop. Slots before it get a smaller Top. Call this after each change of ScrollBar1.
void TVekConfig::PlacePanels() {
  for (int32_t n = 0; n < kActorCount; ++n)
    Voices[static_cast<size_t>(n)].Top =
        n * kVoicePitch + kVoiceTemplateTop - ScrollBar1 * kVoicePitch;
}

void TVekConfig::DrawImageFrame(int32_t slot) {
  TARGB8888& image = Voices[static_cast<size_t>(slot)].Image;
  if (!image.Empty()) Outline(image, image.GetWidth(), image.GetHeight());
}

// ---------------------------------------------------------------- showing

void TVekConfig::SelectPage(int32_t page) {
  // An unknown or hidden page is ignored and the earlier choice stays. The choice takes effect at
  // the next FormShow; FormClose overwrites it with the page then open.
  if (page < 0 || page >= kPageCount) return;
  const bool visible = page == kPageVoice  ? VoicePageShown
                       : page == kPageFont ? FontPageShown
                       : page == kPageTcp  ? ProxyPageShown
                                           : page != kPageHidden;
  if (visible) PageToShow = page;
}

void TVekConfig::ShowModal() {
  FormShow();
  // The qualifier is needed: the member of the same name hides the free function.
  vek::ShowModal(*this);
  FormClose();
}

void TVekConfig::FormShow() {
  PageControl1 = PageToShow;
  RefreshControls();
}

// The whole record is copied, so a new settings field is covered by the snapshot and the revert
// without further code.
void TVekConfig::SnapshotSettings() {
  Snapshot = Settings();
}

void TVekConfig::RevertSettings() {
  Settings() = Snapshot;
}

void TVekConfig::RefreshControls() {
  // While this is set, the voice handlers do not write settings. Otherwise just showing a value
  // could alter it: an actor volume of 100 shows as position 4, which would be stored as 102.
  Refreshing = true;
  const TSystemData& s = Settings();
  OkPressed = false;
  SnapshotSettings();
  TimerEnabled = true;
  // The first Tick after a refresh just starts the interval anew.
  tickStarted_ = false;
  for (int32_t n = 0; n < kFontSlotCount; ++n) FillFontControls(n);
  TabVisible.fill(true);
  TabVisible[kPageHidden] = false;
  TabVisible[kPageFont] = FontPageShown;

  ComboBox3.ItemIndex = ShownItem(s.FullScreen, ComboBox3);
  ComboBox18.ItemIndex = ShownItem(s.ColorMode, ComboBox18);
  ComboBox17.ItemIndex = ShownItem(s.Interlace, ComboBox17);
  ComboBox19.ItemIndex = ShownItem(FpsItemOfLimit(s.FPSLimit), ComboBox19);
  ComboBox2.ItemIndex = ShownItem(CacheItemOfSize(s.CacheSize), ComboBox2);
  TrackBar1 = TrackPosition(PositionOfVolume(s.BGMVolume));
  TrackBar2 = TrackPosition(PositionOfVolume(s.VOICEVolume));
  TrackBar3 = TrackPosition(PositionOfVolume(s.SEVolume));
  // The full times 100, 200 and 5000 must match those in the change handlers and in
  // MesResetButtonClick, or the bar would jump when shown again.
  TrackBar4 = TrackPosition(PositionOfTime(s.MessageSpeed, 100));
  TrackBar5 = TrackPosition(PositionOfVolume(s.MessageAlpha));
  TrackBar6 = TrackPosition(PositionOfTime(s.AutoPlayWaitTime, 200));
  TrackBar7 = TrackPosition(PositionOfTime(s.AutoPlayClickTime, 5000));
  // Labels come from the stored value, not from the bar: a volume of 100 stands at position 4 but
  // reads 39 %.
  TrackBar1Label = PercentLabel(s.BGMVolume);
  TrackBar2Label = PercentLabel(s.VOICEVolume);
  TrackBar3Label = PercentLabel(s.SEVolume);
  TrackBar4Label = MillisecondLabel(s.MessageSpeed);
  TrackBar5Label = PercentLabel(s.MessageAlpha);
  TrackBar6Label = MillisecondLabel(s.AutoPlayWaitTime);
  TrackBar7Label = MillisecondLabel(s.AutoPlayClickTime);

  for (int32_t n = 0; n < kActorCount; ++n) FillVoicePanel(n);
  TabVisible[kPageVoice] = VoicePageShown;

  ComboBox1.ItemIndex = ShownItem(s.TCPSockType, ComboBox1);
  Edit7 = s.TCPProxyHost;
  Edit8 = std::to_string(s.TCPProxyPort);
  Edit9 = s.TCPUserName;
  Edit10 = s.TCPPassWord;
  UpdateProxyControls();
  TabVisible[kPageTcp] = ProxyPageShown;
  Refreshing = false;
}

void TVekConfig::FillFontControls(int32_t n) {
  const TSystemData& s = Settings();
  TConfigFontSlot& f = Fonts[static_cast<size_t>(n)];
  f.NameBox.Items = f.Names;
  // Stays -1 when the stored face is not in the list, which also turns the style box off. The
  // match is exact, and of equal names the last one is selected.
  f.NameBox.ItemIndex = -1;
  for (size_t i = 0; i < f.Names.size(); ++i)
    if (f.Names[i] == s.FontName[static_cast<size_t>(n)])
      f.NameBox.ItemIndex = static_cast<int32_t>(i);
  f.StyleBox.ItemIndex = ShownItem(s.FontStyle[static_cast<size_t>(n)], f.StyleBox);
  // Styles are for installed families; ApplyFonts passes no style when it loads a bitmap font.
  f.StyleBox.Enabled =
      f.NameBox.ItemIndex >= 0 && !f.Bitmap[static_cast<size_t>(f.NameBox.ItemIndex)];
  DrawFontPreview(n);
}

void TVekConfig::DrawFontPreview(int32_t n) {
  TARGB8888 text;
  text.SetSize(kPreviewSide, kPreviewSide);
  // The text layer starts with alpha 0, so the blend below puts just the glyphs on the grey
  // ground.
  text.FillRect(0x00444444, 0, 0, kPreviewSide, kPreviewSide);
  const TARGB8888Font& font = FontSlots()[static_cast<size_t>(n)];
  const int32_t w = font.GetCellWidth(), h = font.GetCellHeight();
  // The sample counts as three cells, two full-width characters and two half-width ones, hence 3 *
  // w in the centring. It is drawn from font slot n, so a new face must be applied before the
  // preview shows it.
  text.DrawText(Sjis(u8"あ永A3"), w, h, (kPreviewSide - 3 * w) / 2, (kPreviewSide - h) / 2, kWhite,
                n, false);
  TARGB8888& preview = Fonts[static_cast<size_t>(n)].Preview;
  preview.SetSize(kPreviewSide, kPreviewSide);
  preview.FillRect(0xFF888888, 0, 0, kPreviewSide, kPreviewSide);
  text.DrawTo(&preview, 0, 0, 0, 0, 0, kPreviewSide, kPreviewSide, 0xFFFFFF, 255, kBlendAlpha, 0,
              kPreviewSide);
  Outline(preview, 75, 34);
}

bool TVekConfig::ConditionHolds(const std::string& variable) const {
  // No condition means the main name and picture; with a condition but no script, the alternative
  // is shown.
  if (variable.empty()) return true;
  if (!script_) return false;
  TVekCalculation& calc = script_->Calculation();
  // A panel's condition is no script statement: a missing or unreadable variable
  // shows the alternative and reports nothing.
  TQuietErrors quiet(calc);
  if (calc.FindScope(variable, script_->SubDepth) == 0) return false;
  const TValueRec value = calc.ReadVariable(variable, script_->SubDepth);
  // Just the integer 1 holds. Another number or another kind of value selects the alternative.
  return value.Kind == kValueInt && value.Int == 1;
}

void TVekConfig::FillVoicePanel(int32_t n) {
  TConfigVoiceSlot& v = Voices[static_cast<size_t>(n)];
  if (!v.HasPanel()) return;
  const bool main = ConditionHolds(v.Condition);
  v.Caption = main ? v.Name : v.AltName;
  // The white ground is laid again each time, so a smaller picture leaves no rest of the one shown
  // before. The frame is drawn last because the picture would cover it.
  MakeWhitePicture(v.Image);
  const TARGB8888& picture = main ? v.Picture : v.AltPicture;
  if (!picture.Empty())
    picture.CopyTo(&v.Image, 0, 0, 0, 0, static_cast<float>(picture.GetWidth()),
                   static_cast<float>(picture.GetHeight()));
  v.Image.Changed();
  DrawImageFrame(n);
  const TSystemData& s = Settings();
  v.Volume = TrackPosition(PositionOfVolume(s.ActorVolume[static_cast<size_t>(n)]));
  v.Mute = s.ActorMute[static_cast<size_t>(n)] == 1;
  v.VolumeLabel = PercentLabel(s.ActorVolume[static_cast<size_t>(n)]);
}

void TVekConfig::FormClose() {
  // The revert comes before ApplySettings, so leaving without OK also takes back effects the
  // handlers applied at once, such as volumes and message alpha.
  if (!OkPressed) RevertSettings();
  ApplySettings();
  PageToShow = PageControl1;
  TimerEnabled = false;
}

void TVekConfig::Button4Click() {
  // Set before closing, because FormClose reads it to decide whether the changes stay.
  OkPressed = true;
  Close();
}

void TVekConfig::Button5Click() {
  Close();
}

void TVekConfig::Tick(uint32_t nowMs) {
  // An inactive form stops the interval, so the time away does not count when it becomes active
  // again.
  if (!TimerEnabled || !Active()) {
    tickStarted_ = false;
    return;
  }
  if (!tickStarted_) {
    tickStarted_ = true;
    lastTick_ = nowMs;
    return;
  }
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms. After a long delay the timer still fires just once, and missed intervals are not
  // made up.
  if (nowMs - lastTick_ < kTimerMs) return;
  lastTick_ = nowMs;
  Timer1Timer();
}

void TVekConfig::Timer1Timer() {
  if (PageControl1 == kPageMessage) {
    const TSystemData& s = Settings();
    const int64_t cycle = PreviewCycle(s.MessageSpeed, s.AutoPlayWaitTime, s.AutoPlayClickTime);
    // The clock moves by kTimerMs per firing, not by the time really passed. A negative start
    // counts as 0, and the cycle is at least 1, so the remainder is defined.
    PreviewClock = (std::max<int64_t>(PreviewClock, 0) + kTimerMs) % cycle;
    PreviewLabel = PreviewText(PreviewClock, s.MessageSpeed, s.AutoPlayWaitTime);
  }
  // The report is built when the page is first seen, not when the form opens. Later firings leave
  // the text alone until Button3Click builds it again.
  if (PageControl1 == kPageInfo && Memo1.empty()) BuildSystemInfo();
}

void TVekConfig::BuildSystemInfo() {
  Memo1 = BuildSystemReport(script_ ? std::string_view(script_->ExtText) : std::string_view());
}

void TVekConfig::Button3Click() {
  BuildSystemInfo();
}

void TVekConfig::Button2Click() {
  // The writer can be replaced or left empty; with none set, the button does nothing.
  if (ClipboardWriter) ClipboardWriter(SystemReportText(Memo1));
}

// ---------------------------------------------------------------- the controls' handlers

void TVekConfig::ComboBox3Change() {
  // The screen mode is just stored here. FormClose applies it, once the choice is final.
  Settings().FullScreen = PickedItem(ComboBox3);
}

void TVekConfig::ComboBox18Change() {
  Settings().ColorMode = PickedItem(ComboBox18);
}

void TVekConfig::ComboBox17Change() {
  Settings().Interlace = PickedItem(ComboBox17);
}

void TVekConfig::ComboBox19Change() {
  Settings().FPSLimit = PickedItem(ComboBox19) * 20 + 20;
}

void TVekConfig::ComboBox2Change() {
  Settings().CacheSize = PickedItem(ComboBox2) * kCacheStep;
  // The new budgets apply at once, without waiting for the form to close.
  ApplyCacheSize();
}

void TVekConfig::TrackBar1Change() {
  // The setting must be written first: both the label and ApplyVolumes read it back.
  Settings().BGMVolume = VolumeOfPosition(TrackBar1);
  TrackBar1Label = PercentLabel(Settings().BGMVolume);
  ApplyVolumes();
}

void TVekConfig::TrackBar2Change() {
  Settings().VOICEVolume = VolumeOfPosition(TrackBar2);
  TrackBar2Label = PercentLabel(Settings().VOICEVolume);
  ApplyVolumes();
}

void TVekConfig::TrackBar3Change() {
  Settings().SEVolume = VolumeOfPosition(TrackBar3);
  TrackBar3Label = PercentLabel(Settings().SEVolume);
  ApplyVolumes();
}

void TVekConfig::TrackBar4Change() {
  Settings().MessageSpeed = TimeOfPosition(TrackBar4, 100);
  TrackBar4Label = MillisecondLabel(Settings().MessageSpeed);
  // The preview starts over, so the new timing is seen from the first mark.
  PreviewClock = 0;
}

void TVekConfig::TrackBar5Change() {
  Settings().MessageAlpha = VolumeOfPosition(TrackBar5);
  TrackBar5Label = PercentLabel(Settings().MessageAlpha);
  ApplyMessageAlpha();
}

void TVekConfig::TrackBar6Change() {
  Settings().AutoPlayWaitTime = TimeOfPosition(TrackBar6, 200);
  TrackBar6Label = MillisecondLabel(Settings().AutoPlayWaitTime);
  PreviewClock = 0;
}

void TVekConfig::TrackBar7Change() {
  Settings().AutoPlayClickTime = TimeOfPosition(TrackBar7, 5000);
  TrackBar7Label = MillisecondLabel(Settings().AutoPlayClickTime);
  PreviewClock = 0;
}

void TVekConfig::VoiceVolumeChange(int32_t n) {
  if (n < 0 || n >= kActorCount) return;
  TConfigVoiceSlot& v = Voices[static_cast<size_t>(n)];
  const int32_t value = ActorVolumeOfPosition(v.Volume);
  // During a refresh just the label follows; the stored volume keeps its exact value.
  if (!Refreshing) Settings().ActorVolume[static_cast<size_t>(n)] = value;
  v.VolumeLabel = PercentLabel(value);
}

void TVekConfig::VoiceMuteChange(int32_t n) {
  if (n < 0 || n >= kActorCount || Refreshing) return;
  Settings().ActorMute[static_cast<size_t>(n)] = Voices[static_cast<size_t>(n)].Mute ? 1 : 0;
}

void TVekConfig::FontNameBox0Change(int32_t n) {
  if (n < 0 || n >= kFontSlotCount) return;
  TConfigComboBox& box = Fonts[static_cast<size_t>(n)].NameBox;
  // PickedItem returns 0 even for an empty list, so this check guards the indexing below.
  if (box.Items.empty()) return;
  Settings().FontName[static_cast<size_t>(n)] = box.Items[static_cast<size_t>(PickedItem(box))];
  // Comes before the refresh, whose preview is drawn with the applied font slot.
  ApplyFonts();
  RefreshControls();
}

void TVekConfig::FontStyleBox0Change(int32_t n) {
  if (n < 0 || n >= kFontSlotCount) return;
  Settings().FontStyle[static_cast<size_t>(n)] = PickedItem(Fonts[static_cast<size_t>(n)].StyleBox);
  ApplyFonts();
  RefreshControls();
}

void TVekConfig::ScrollBar1Change() {
  Refreshing = true;
  // The position must be in range before the panels are placed. With the bar hidden by
  // LoadVoicePanels the maximum is 0, which pins the panels to the top.
  ScrollBar1 = std::clamp(ScrollBar1, 0, ScrollBar1Max);
  PlacePanels();
  Refreshing = false;
}

void TVekConfig::ComboBox1Change() {
  Settings().TCPSockType = PickedItem(ComboBox1);
  UpdateProxyControls();
}

void TVekConfig::Edit7Change() {
  // Just the stored value is trimmed; the field keeps what was typed.
  Settings().TCPProxyHost = TrimText(Edit7);
}

void TVekConfig::Edit8Change() {
  // Text that is no number is stored as port 0.
  Settings().TCPProxyPort = StrToIntDef(TrimText(Edit8), 0);
}

void TVekConfig::Edit9Change() {
  Settings().TCPUserName = TrimText(Edit9);
}

void TVekConfig::Edit10Change() {
  Settings().TCPPassWord = TrimText(Edit10);
}

void TVekConfig::UpdateProxyControls() {
  // Type 0 is the list's first item, no proxy, so the other proxy controls have no use then.
  ProxyControlsEnabled = Settings().TCPSockType != 0;
}

// ---------------------------------------------------------------- reset buttons

bool TVekConfig::AskReset() const {
  const TStringList& t = MessageTable();
  // Just result 1 counts as a yes; any other answer leaves the settings alone.
  return ShowYesNoDialog("%%%app", t.Values("CONFIGRESET_Text"), t.Values("CONFIGRESET_Yes"),
                         t.Values("CONFIGRESET_No")) == 1;
}

void TVekConfig::SysResetButtonClick() {
  if (!AskReset()) return;
  // Just this page's fields are copied, as the record also holds those of the other pages. The new
  // values are applied when the form closes.
  TSystemData& s = Settings();
  const TSystemData& d = DefaultSettings();
  s.FullScreen = d.FullScreen;
  s.ColorMode = d.ColorMode;
  s.Interlace = d.Interlace;
  s.FPSLimit = d.FPSLimit;
  s.CacheSize = d.CacheSize;
  ComboBox3.ItemIndex = ShownItem(s.FullScreen, ComboBox3);
  ComboBox18.ItemIndex = ShownItem(s.ColorMode, ComboBox18);
  ComboBox17.ItemIndex = ShownItem(s.Interlace, ComboBox17);
  ComboBox19.ItemIndex = ShownItem(FpsItemOfLimit(s.FPSLimit), ComboBox19);
  ComboBox2.ItemIndex = ShownItem(CacheItemOfSize(s.CacheSize), ComboBox2);
}

void TVekConfig::VolResetButtonClick() {
  if (!AskReset()) return;
  const TSystemData& d = DefaultSettings();
  // The position is cut, not rounded, and the handlers then store the value of that step: a
  // default of 200 gives position 7 and is stored as 178.
  TrackBar1 = TrackPosition(int64_t{d.BGMVolume} * 10 / 255);
  TrackBar3 = TrackPosition(int64_t{d.SEVolume} * 10 / 255);
  TrackBar2 = TrackPosition(int64_t{d.VOICEVolume} * 10 / 255);
  TrackBar1Change();
  TrackBar3Change();
  TrackBar2Change();
}

void TVekConfig::CharaResetButtonClick() {
  if (!AskReset()) return;
  const TSystemData& d = DefaultSettings();
  for (int32_t n = 0; n < kActorCount; ++n) {
    TConfigVoiceSlot& v = Voices[static_cast<size_t>(n)];
    // A slot without a panel keeps its stored volume and mute.
    if (!v.HasPanel()) continue;
    v.Volume = TrackPosition(int64_t{d.ActorVolume[static_cast<size_t>(n)]} * 10 / 255);
    v.Mute = d.ActorMute[static_cast<size_t>(n)] != 0;
    VoiceVolumeChange(n);
    VoiceMuteChange(n);
  }
}

void TVekConfig::MesResetButtonClick() {
  if (!AskReset()) return;
  const TSystemData& d = DefaultSettings();
  TrackBar5 = TrackPosition(PositionOfVolume(d.MessageAlpha));
  TrackBar4 = TrackPosition(PositionOfTime(d.MessageSpeed, 100));
  TrackBar6 = TrackPosition(PositionOfTime(d.AutoPlayWaitTime, 200));
  TrackBar7 = TrackPosition(PositionOfTime(d.AutoPlayClickTime, 5000));
  // The handlers store the values, renew the labels and restart the preview, so the bars must be
  // set before these calls.
  TrackBar5Change();
  TrackBar4Change();
  TrackBar6Change();
  TrackBar7Change();
}

void TVekConfig::TCPResetButtonClick() {
  if (!AskReset()) return;
  const TSystemData& d = DefaultSettings();
  // Stored directly rather than through the box, so a default outside the list is kept although
  // the box shows item 0.
  Settings().TCPSockType = d.TCPSockType;
  ComboBox1.ItemIndex = ShownItem(d.TCPSockType, ComboBox1);
  UpdateProxyControls();
  Edit7 = d.TCPProxyHost;
  Edit8 = std::to_string(d.TCPProxyPort);
  Edit9 = d.TCPUserName;
  Edit10 = d.TCPPassWord;
  Edit7Change();
  Edit8Change();
  Edit9Change();
  Edit10Change();
}

// ---------------------------------------------------------------- applying

void TVekConfig::ApplyFonts() {
  TSystemData& s = Settings();
  for (int32_t n = 0; n < kFontSlotCount; ++n) {
    std::string& name = s.FontName[static_cast<size_t>(n)];
    const TConfigFontSlot& f = Fonts[static_cast<size_t>(n)];
    // name refers to the settings field, so the first listed face is also stored there.
    if (TrimText(name).empty() && !f.Names.empty()) name = f.Names.front();
    // No name at all means the slot's starting face.
    const std::string& face = name.empty() ? DefaultFontFace() : name;
    TARGB8888Font& slot = FontSlots()[static_cast<size_t>(n)];
    if (face == slot.Name()) continue;
    const TDataFileNames fromSettings;
    auto horizontal = OpenDataFile("system\\font\\" + face + ".of");
    auto vertical = OpenDataFile("system\\font\\@" + face + ".of");
    // One of the two files is enough, and the missing one is passed as null. The streams belong to
    // this pass of the loop and close at its end. With neither file the name is taken as a system
    // font.
    if (horizontal || vertical)
      slot.LoadBitmapFont(face, horizontal.get(), vertical.get());
    else
      slot.SetSystemFont(face, StyleBits(s.FontStyle[static_cast<size_t>(n)]),
                         s.FontAA[static_cast<size_t>(n)] != 0 ? 3 : 0, false);
  }
}

void TVekConfig::ApplyVolumes() {
  TSound* sound = script_ ? script_->Sound().Target() : nullptr;
  if (!sound) return;
  const TSystemData& s = Settings();
  // The game's scale may be above 256 or negative; a category volume is a byte.
  auto category = [](int32_t volume, int32_t mul) {
    // A scale of 256 leaves the volume as it is: 200 with 128 gives 100, and 255 with 512 gives
    // 510, cut to 255. The product is made in 64 bits so that it cannot overflow.
    return Clamp32(int64_t{volume} * mul / 256, 0, 255);
  };
  sound->SetCategoryVolume(0, category(s.BGMVolume, s.MulBGMVolume));
  sound->SetCategoryVolume(1, category(s.VOICEVolume, s.MulVOICEVolume));
  sound->SetCategoryVolume(2, category(s.SEVolume, s.MulSEVolume));
  // Called once after the three categories are set, so they take effect together.
  sound->ApplyCategoryVolumes();
}

void TVekConfig::ApplyMessageAlpha() {
  if (script_) script_->SetMessageAlpha(Settings().MessageAlpha);
}

void TVekConfig::ApplyCacheSize() {
  // Three quarters of a size above 715,827,882 does not fit 32 bits; nor is a budget
  // below 0 one.
  const int64_t size = Settings().CacheSize;
  // Images get three quarters of the size and sounds the rest: 20,000,000 splits into 15,000,000
  // and 5,000,000. A manager that does not exist is passed over.
  if (TARGB8888Manager* images = ImageManager())
    images->SetBudget(std::max<int64_t>(size * 3 / 4, 0));
  if (auto* sounds = WaveDataManager()) sounds->SetBudget(std::max<int64_t>(size / 4, 0));
}

void TVekConfig::ApplyCrcCheck() {
  SetPackCRCCheck(Settings().CRCCheck == 1);
}

void TVekConfig::ApplySettings() {
  const TSystemData& s = Settings();
  // Colour mode matters in full screen alone, so changing it in a window does not reset the
  // screen. After a revert the settings equal the snapshot and the mode is left alone.
  const bool modeChanged = s.FullScreen != Snapshot.FullScreen ||
                           (s.FullScreen == 1 && s.ColorMode != Snapshot.ColorMode);
  if (modeChanged && pack_) pack_->ApplyScreenMode();
  ApplyVolumes();
  ApplyFonts();
  ApplyMessageAlpha();
  ApplyCacheSize();
  ApplyCrcCheck();
}

}  // namespace vek
