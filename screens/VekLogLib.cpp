/*
 * Lists backlog entries as scrolling rows over a still copy of the game frame and plays an entry's
 * voice again when its row is clicked. Open loads the layout if needed, sets the scroll range and
 * makes an empty row list; after that, Update takes the input and FillRows adds whatever rows
 * still fit. The scroll value links the parts: it decides which entry the first row shows, and
 * changing it empties the list so that the next fill starts from the new place. The row boundaries
 * serve hit tests, fills and pictures alike. Draw queues what Update left, and both do nothing
 * until Open has run.
 */
#include "screens/VekLogLib.h"

#include <algorithm>
#include <cstdio>

#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekLogData.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr std::string_view kLogFolder = "System\\Log\\";
constexpr std::string_view kCharaFolder = "system\\log\\";
constexpr std::string_view kDefaultLayout = "System\\Log\\Layout.dat";
// All bits set, so a test of this mask against an image's DrawMask passes for every mask but zero.
constexpr int32_t kAllPlanes = -1;
// A bound on the rounds of one FillRows call, whatever the row heights come to.
constexpr int32_t kMaxFill = 4096;
constexpr int32_t kReplayFadeMs = 500;
constexpr int32_t kVoiceCategory = 1;
// The slot for an empty speaker or one that no slot names. It indexes slots_ directly, so it has
// to stay below kSlots.
constexpr int32_t kEmptySlot = 31;
// Codes a row never obeys: speed, waits, pen positions and ruby offsets.
constexpr int32_t kRowLockMask = 0x11A0;
// Optional groups that MakeRows adds to kRowLockMask, one for each Lock value of the layout that
// is true.
constexpr int32_t kLockColorCodes = 0x4008, kLockSizeCodes = 0x410, kLockFontCodes = 0x2040,
                  kLockPitchCodes = 0x204;
constexpr double kBorderDepth = 50, kPictureDepth = 100, kIconDepth = 110;
// These are added to the depth of the list or bar they belong to, while the three above are used
// as they stand.
constexpr double kRowFillDepth = 8, kHoverDepth = 9, kThumbDepth = 10;

// num / den rounded to the nearest integer, halves to even; den > 0.
int64_t DivRoundHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den, r = num % den;
  // Turns the truncated quotient into a floor, so that the remainder is never negative: -5 / 2
  // starts as -2 rest -1 and becomes -3 rest 1.
  if (r < 0) --q, r += den;
  // On a tie only an odd quotient moves up: 5 / 2 stays 2, 7 / 2 becomes 4, and -5 / 2 goes from
  // -3 to -2.
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

std::string LogFile(std::string_view name) {
  return std::string(kLogFolder) + std::string(name);
}

// The name less its extension (the part after the last dot of the last component).
std::string_view WithoutExtension(std::string_view name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size();) {
    // Steps by whole characters, because the second byte of a Shift-JIS character can have the
    // value of a backslash and would otherwise pass for a folder separator.
    const size_t n = SjisCharLen(name, i);
    if (n == 1 && name[i] == '\\') dot = std::string_view::npos;
    if (n == 1 && name[i] == '.') dot = i;
    i += n;
  }
  // A name that is only an extension, such as ".ogg", comes back empty; FillRows relies on this to
  // tell that an entry has no voice.
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// A dollar sign and eight upper-case digits, padded with zeros: 0xFF00 gives "$0000FF00". NameLine
// puts this into the text for the actor colour.
std::string HexColor(uint32_t color) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", color);
  return buf;
}

// Read as 64 bits because a colour with its top bit set, such as 0xFFFFFFFF, does not fit a signed
// 32-bit value; the cast then keeps the low 32 bits.
uint32_t Color(std::string_view item, uint32_t def) {
  return static_cast<uint32_t>(LayoutInt64(item, def));
}

}  // namespace

// ---------------------------------------------------------------- row list

TMessageSelect::TMessageSelect(TARGB8888CellDraw* compositor, IImageSound* sound)
    : TMessageLib(compositor, nullptr, sound) {
  // The list decides for itself when it is full, through CanAddRow, and its text appears at once,
  // without typing speed or fade.
  pageFullTest_ = false;
  defaultSpeed_ = 0;
  SetInstant(true);
  SetFadeTime(0);
}

std::unique_ptr<TMessageSelect> TMessageSelect::Create(TARGB8888CellDraw* compositor,
                                                       IImageSound* sound) {
  auto list = std::make_unique<TMessageSelect>(compositor, sound);
  // The base's Clear is named outright, so the override below does not run here; the first
  // boundary stays 0 until the list's own Clear takes it from the pen.
  list->TMessageLib::Clear();
  list->ResetRows();
  return list;
}

void TMessageSelect::ResetRows() {
  count_ = 0;
  rows_.fill(TRow{});
  bounds_.fill(0);
}

void TMessageSelect::Clear() {
  ResetRows();
  ClearPage();
  // The page is cleared before the first boundary is taken, since that boundary comes from where
  // the clear leaves the pen.
  bounds_[0] = Saturate(int64_t{TextState().PenY} - TextState().PitchY);
  Show();
}

bool TMessageSelect::CanAddRow() const {
  // The surface's height as its area gives it, without settling what a clear still owes.
  const TMessageLibState& t = TextState();
  // Only the row's start is tested, so the last row may run past the bottom. An area less than 4
  // high counts as 4.
  return count_ < kMaxRows && t.PenY < std::max(t.AreaY2 - t.AreaY1, 4);
}

// Closes the row whose text was just added. Row i lies between boundaries i and i + 1, so the
// lower edge of one row is the upper edge of the next.
bool TMessageSelect::AddRow(uint32_t color) {
  if (!CanAddRow()) return false;
  Flush();
  NewLine(0);
  rows_[static_cast<size_t>(count_)].Color = color;
  ++count_;
  // The line pitch is taken off again: with the pen at 28 and a pitch of 4 the row ends at 24. A
  // full list writes index kMaxRows, so bounds_ needs one element more than rows_.
  bounds_[static_cast<size_t>(count_)] = Saturate(int64_t{TextState().PenY} - TextState().PitchY);
  return true;
}

// Writes to the row still being filled, at index count_, so this and SetRowVoice must come before
// the AddRow that closes it. With the list full, both do nothing.
void TMessageSelect::SetRowEntry(int32_t age) {
  if (count_ < kMaxRows) rows_[static_cast<size_t>(count_)].Entry = age;
}

void TMessageSelect::SetRowVoice(std::string_view file) {
  if (count_ < kMaxRows) rows_[static_cast<size_t>(count_)].Voice = std::string(file);
}

// The position is kept because ToggleRowAt and the hover fill in Draw both work from it; it must
// be current before a click is handled.
void TMessageSelect::SetMousePos(int32_t x, int32_t y) {
  mouseX_ = x;
  mouseY_ = y;
}

void TMessageSelect::SetRowSelected(int32_t row, bool selected) {
  if (row >= 0 && row < count_) rows_[static_cast<size_t>(row)].Selected = selected;
}

// Moves the pen down before AddRow takes the boundary, so the space becomes part of the row above
// it.
void TMessageSelect::AddSpace(int32_t pixels) {
  MutableTextState().PenY = Saturate(int64_t{TextState().PenY} + pixels);
}

void TMessageSelect::SetTextColor(uint32_t color) {
  MutableTextState().Color = color;
}

void TMessageSelect::SetGlyphSize(int32_t width, int32_t height) {
  MutableTextState().Width = std::clamp(width, 0, kMaxCharSide);
  MutableTextState().Height = std::clamp(height, 0, kMaxCharSide);
}

// The sides come from the hit rectangle, but top and bottom from the text area and the boundaries.
// A row's rectangle can therefore reach below the hit rectangle.
TMessageSelect::TRect TMessageSelect::RowRect(int32_t row) const {
  const TImageLibState& s = State();
  const int64_t top = int64_t{s.Y} + TextState().AreaY1;
  return {int64_t{s.X} + s.HitX1, top + bounds_[static_cast<size_t>(row)], int64_t{s.X} + s.HitX2,
          top + bounds_[static_cast<size_t>(row) + 1]};
}

// Edges belong to no row: with boundaries 0 and 24, offsets 1 to 23 hit the row and 24 hits
// neither it nor the next.
int32_t TMessageSelect::RowAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < count_; ++i) {
    const TRect r = RowRect(i);
    if (r.X1 < x && x < r.X2 && r.Y1 < y && y < r.Y2) return i;
  }
  return -1;
}

void TMessageSelect::ToggleRowAt(TMouseButton button) {
  // HitTest is needed besides RowAt, since the last row may extend below the hit rectangle and
  // must not react there.
  if (button != TMouseButton::Left || !HitTest(mouseX_, mouseY_)) return;
  const int32_t row = RowAt(mouseX_, mouseY_);
  if (row >= 0)
    rows_[static_cast<size_t>(row)].Selected = !rows_[static_cast<size_t>(row)].Selected;
}

void TMessageSelect::Draw(int32_t planeMask, float xOffset, float yOffset) {
  TMessageLib::Draw(planeMask, xOffset, yOffset);
  TARGB8888CellDraw* bands = Compositor();
  if (!bands || !GetVisible() || (planeMask & State().DrawMask) == 0) return;
  const double z = State().Z;
  const auto fill = [&](int32_t row, uint32_t color, double depth) {
    const TRect r = RowRect(row);
    bands->AddFillARGB(color, kBlendAlpha, static_cast<float>(xOffset + r.X1),
                       static_cast<float>(yOffset + r.Y1), static_cast<float>(xOffset + r.X2),
                       static_cast<float>(yOffset + r.Y2 - 1), depth, 0);
  };
  for (int32_t i = 0; i < count_; ++i)
    if (rows_[static_cast<size_t>(i)].Color != 0)
      fill(i, rows_[static_cast<size_t>(i)].Color, z + kRowFillDepth);
  // A select colour of 0 turns the hover fill off, as a row colour of 0 does for the row's own
  // fill.
  if (selectColor_ == 0 || !HitTest(mouseX_, mouseY_)) return;
  const int32_t row = RowAt(mouseX_, mouseY_);
  if (row >= 0) fill(row, selectColor_, z + kHoverDepth);
}

// ---------------------------------------------------------------- scroll bar

TImageScrollBar::TImageScrollBar(TARGB8888CellDraw* compositor, IImageSound* sound)
    : thumb_(TImageLib::New<TImageLib>(compositor, sound)),
      bar_(TImageLib::New<TImageLib>(compositor, sound)) {
  Clear();
}

TImageScrollBar::~TImageScrollBar() = default;

// Direction and OnChange are kept; value, position and range go back to their starting values.
void TImageScrollBar::Clear() {
  x_ = y_ = z_ = 0;
  value_ = 0;
  Maximum = 100;
  thumbFile_.clear();
  barFile_.clear();
  thumb_->Clear();
  bar_->Clear();
}

// Clears first, so position, sizes and Maximum have to be set after this call, as LoadLayout does.
bool TImageScrollBar::LoadImages(std::string_view thumbFile, std::string_view barFile) {
  Clear();
  thumb_->LoadImage(thumbFile, "", false);
  bar_->LoadImage(barFile, "", false);
  thumbFile_ = std::string(thumbFile);
  barFile_ = std::string(barFile);
  return true;
}

void TImageScrollBar::SetPosition(int32_t x, int32_t y, int32_t z) {
  x_ = x;
  y_ = y;
  z_ = z;
}

void TImageScrollBar::SetButtonSize(int32_t w, int32_t h) {
  // Centred on the image's position, because ThumbX and ThumbY give the thumb's middle. Halves are
  // cut: a width of 15 reaches from -7 to 7.
  thumb_->SetHitRect(-(w / 2), -(h / 2), w / 2, h / 2);
}

void TImageScrollBar::SetBarSize(int32_t w, int32_t h) {
  bar_->SetHitRect(0, 0, w, h);
}

// Clamps to the Maximum in force now, so Maximum is set first. OnChange is not called; a caller
// that moves the value this way must empty the rows itself, as MouseWheel does.
void TImageScrollBar::SetValue(int32_t value) {
  value_ = std::clamp(value, 0, std::max(Maximum, 0));
}

void TImageScrollBar::Show() {
  thumb_->Enable();
  bar_->Enable();
}

void TImageScrollBar::Update(int32_t ms) {
  thumb_->Update(kAllPlanes, ms);
  bar_->Update(kAllPlanes, ms);
}

// Across the bar's direction the thumb sits in the middle; along it, in proportion to the value. A
// bar from 0 to 200 with value 3 of 4 puts it at 150.
int32_t TImageScrollBar::ThumbX() const {
  const TImageLibState& b = bar_->State();
  if (vertical_) return Saturate((int64_t{b.HitX1} + b.HitX2) / 2);
  const int64_t width = std::abs(int64_t{b.HitX2} - b.HitX1);
  return Saturate(b.HitX1 + width * value_ / SafeMaximum());
}

int32_t TImageScrollBar::ThumbY() const {
  const TImageLibState& b = bar_->State();
  if (!vertical_) return Saturate((int64_t{b.HitY1} + b.HitY2) / 2);
  const int64_t height = std::abs(int64_t{b.HitY2} - b.HitY1);
  return Saturate(b.HitY1 + height * value_ / SafeMaximum());
}

void TImageScrollBar::Draw(float xOffset, float yOffset) {
  // The images are placed at each draw, so a changed position or value needs no further call to
  // show.
  bar_->MoveTo(x_, y_, z_, 0);
  bar_->Draw(kAllPlanes, xOffset, yOffset);
  thumb_->MoveTo(Saturate(int64_t{x_} + ThumbX()), Saturate(int64_t{y_} + ThumbY()),
                 Saturate(int64_t{z_} + static_cast<int64_t>(kThumbDepth)), 0);
  thumb_->Draw(kAllPlanes, xOffset, yOffset);
}

void TImageScrollBar::MouseMove(uint8_t shiftState, int32_t x, int32_t y) {
  // Each image gets its own copy of the position, so TrackThumb below receives x and y unchanged.
  int32_t tx = x, ty = y, bx = x, by = y;
  thumb_->MouseMove(kAllPlanes, tx, ty);
  bar_->MouseMove(kAllPlanes, bx, by);
  if ((shiftState & kShiftLeft) != 0) TrackThumb(x, y);
}

void TImageScrollBar::MouseDown(TMouseButton button, int32_t x, int32_t y) {
  if (button == TMouseButton::Left) TrackThumb(x, y);
}

void TImageScrollBar::TrackThumb(int32_t x, int32_t y) {
  const TImageLibState& b = bar_->State();
  const int64_t rx = int64_t{x} - x_, ry = int64_t{y} - y_;
  // Outside the bar a drag leaves the value alone. The strict test also means the bar is at least
  // 2 long here, so the division below never has a zero divisor.
  if (!(b.HitX1 < rx && rx < b.HitX2 && b.HitY1 < ry && ry < b.HitY2)) return;
  const int64_t along = vertical_ ? ry : rx;
  const int64_t length =
      vertical_ ? std::abs(int64_t{b.HitY2} - b.HitY1) : std::abs(int64_t{b.HitX2} - b.HitX1);
  // The nearest value to the pointer, ties to even: on a bar 200 long with Maximum 10, offset 50
  // gives 2.5 and so 2, while offset 70 gives 3.5 and so 4.
  const auto value =
      static_cast<int32_t>(std::min<int64_t>(Maximum, DivRoundHalfEven(along * Maximum, length)));
  if (value == value_) return;
  value_ = value;
  if (OnChange) OnChange(*this);
}

// ---------------------------------------------------------------- the screen

TVekLog::TVekLog(TVekScript& script, TInput& input) : context_(script, input) {
  Clear();
}

TVekLog::~TVekLog() {
  Clear();
}

// Also forgets the layout's name, which makes the next LoadLayout read it again. open_ is left as
// it is; an open screen then ends through the test for missing rows in Update.
void TVekLog::Clear() {
  for (TSlot& s : slots_) {
    s.Names.clear();
    s.Picture.reset();
  }
  background_.reset();
  voiceIcon_.reset();
  scrollBar_.reset();
  rows_.reset();
  capture_.reset();
  layoutName_.clear();
  layoutBands_ = nullptr;
}

void TVekLog::ReadLayoutValues(const TScreenLayout& f) {
  TLogLayout& l = layout_;
  l = TLogLayout{};
  const auto items = [&](std::string_view key) { return SplitLogLayoutValues(f.Value(key)); };
  const auto pair = [&](std::string_view key, int32_t& a, int32_t& b, int32_t da, int32_t db) {
    const auto v = items(key);
    a = LayoutInt(v[0], da);
    b = LayoutInt(v[1], db);
  };
  // The values already in r serve as defaults. That works because layout_ was reset above; without
  // the reset, a missing key would keep the previous layout's rectangle.
  const auto quad = [&](std::string_view key, std::array<int32_t, 4>& r) {
    const auto v = items(key);
    const std::array<int32_t, 4> def = r;
    for (size_t i = 0; i < 4; ++i) r[i] = LayoutInt(v[i], def[i]);
  };
  const auto isTrue = [&](std::string_view key) { return SameText(f.Value(key), "true"); };
  l.DivideNameText = f.Value("DivideNameText");
  l.DivideNameIndex = f.Int("DivideNameIndex", 0);
  l.DivideNameFormat = f.Value("DivideNameFormat");
  l.DefaultViewCount = std::max(f.Int("DefaultViewCount", 4), 1);
  l.BeginMuteTime = f.Int("BeginMuteTime", 0);
  l.EmptyText = f.Value("EmptyText");
  l.BGColor = Color(f.Value("BGColor"), 0);
  l.BGImage = f.Value("BGImage");
  pair("CharctorImagePosition", l.CharaX, l.CharaY, 0, 0);
  pair("VoiceIconImagePosition", l.IconX, l.IconY, 0, 0);
  l.BorderLineColor = Color(f.Value("BorderLineColor"), 0);
  l.LockColor = isTrue("LockColor");
  l.LockSize = isTrue("LockSize");
  l.LockFontNo = isTrue("LockFontNo");
  l.LockPitch = isTrue("LockPitch");
  pair("msg.position", l.MsgX, l.MsgY, 0, 0);
  quad("msg.HitSize", l.HitSize);
  quad("msg.TextSize", l.TextSize);
  l.SelectColor = Color(items("msg.SelectColor")[0], 0x88FFFFFFu);
  l.MsgBGColor = Color(items("msg.BGColor")[0], 0);
  l.Space = LayoutInt(items("msg.Space")[0], 0);
  l.BmpFont = f.Value("msg.BmpFont");
  l.BmpFontWidth = LayoutInt(items("msg.BmpFontWidth")[0], 32);
  l.BmpFontHeight = LayoutInt(items("msg.BmpFontHeight")[0], 32);
  pair("Font.Pitch", l.PitchX, l.PitchY, 0, 0);
  pair("Font.Size", l.FontW, l.FontH, 24, 24);
  l.FontNo = LayoutInt(items("Font.FontNo")[0], 0);
  l.ReturnSpace = LayoutInt(items("Font.ReturnSpace")[0], 0);
  pair("Ruby.Position", l.RubyX, l.RubyY, 0, 0);
  pair("Ruby.Pitch", l.RubyPitchX, l.RubyPitchY, 0, 0);
  pair("Ruby.Size", l.RubyW, l.RubyH, 24, 24);
  l.RubyFontNo = LayoutInt(items("Ruby.FontNo")[0], 0);
  l.VoiceIconImage = f.Value("VoiceIconImage");
  l.ThumbFile = f.Value("scrollbar.button.filename");
  l.BarFile = f.Value("scrollbar.bar.filename");
  l.Vertical = f.Int("scrollbar.type", 0) != 0;
  {
    const auto v = items("ScrollBar.Position");
    l.BarX = LayoutInt(v[0]);
    l.BarY = LayoutInt(v[1]);
    l.BarZ = LayoutInt(v[2]);
  }
  pair("ScrollBar.Button.Size", l.ButtonW, l.ButtonH, 0, 0);
  pair("ScrollBar.Bar.Size", l.BarW, l.BarH, 0, 0);
}

// A slot's value is a comma list: row colour, text colour, an item not read here, picture name,
// then speaker names from the fifth item on. With four items or fewer the slot has no names and
// matches no speaker.
void TVekLog::ReadSlots(const TScreenLayout& f) {
  char key[16];
  for (int32_t n = 0; n < kSlots; ++n) {
    std::snprintf(key, sizeof key, "no[%d]", n);
    const TStringList parts = SplitLine(",", f.Value(key), true, true, 0);
    const std::vector<std::string>& items = parts.Lines();
    TSlot& slot = slots_[static_cast<size_t>(n)];
    // A slot keeps a colour its value does not give.
    if (items.size() >= 1) slot.RowColor = Color(items[0], 0);
    if (items.size() >= 2) slot.TextColor = Color(items[1], 0xFFFFFFFFu);
    if (items.size() >= 4 && !items[3].empty())
      if (auto picture = LoadScreenPicture(std::string(kCharaFolder) + items[3]))
        slot.Picture = std::move(picture);
    slot.Names.assign(items.size() > 4 ? items.begin() + 4 : items.end(), items.end());
  }
}

void TVekLog::LoadLayout() {
  TARGB8888CellDraw* bands = context_.Bands();
  const std::string name =
      ScreenLayoutFile(kLogFolder, context_.Script().LogLayoutName, kDefaultLayout);
  // The compositor is compared too, because the background and scroll bar were built on it and
  // cannot be kept when it changes.
  if (name == layoutName_ && bands == layoutBands_) return;
  Clear();
  const TDataFileNames fromLayout;
  TScreenLayout file;
  file.Load(name);
  // Set after Clear, which empties both of the values that mark a layout as loaded.
  layoutName_ = name;
  layoutBands_ = bands;
  ReadLayoutValues(file);
  ReadSlots(file);

  IImageSound* sound = context_.Sound();
  if (!layout_.BGImage.empty()) {
    background_ = TImageLib::New<TImageLib>(bands, sound);
    background_->LoadImage(LogFile(layout_.BGImage), "", false);
    background_->MoveTo(0, 0, 0, 0);
    background_->PlayMotion(0, true);
    background_->SetEffectChannel(context_.LastEffectChannel());
    background_->SetVolume(255);
    background_->Show();
  }
  if (!layout_.VoiceIconImage.empty())
    voiceIcon_ = LoadScreenPicture(LogFile(layout_.VoiceIconImage));
  scrollBar_ = std::make_unique<TImageScrollBar>(bands, sound);
  scrollBar_->LoadImages(layout_.ThumbFile.empty() ? "" : LogFile(layout_.ThumbFile),
                         layout_.BarFile.empty() ? "" : LogFile(layout_.BarFile));
  scrollBar_->SetVertical(layout_.Vertical);
  scrollBar_->SetPosition(layout_.BarX, layout_.BarY, layout_.BarZ);
  scrollBar_->SetButtonSize(layout_.ButtonW, layout_.ButtonH);
  scrollBar_->SetBarSize(layout_.BarW, layout_.BarH);
  scrollBar_->Maximum = 1;
  scrollBar_->OnChange = [this](TImageScrollBar& bar) { ScrollChanged(bar); };
}

// The first match in slot order wins, and "*" matches any speaker but an empty one. A "*" in slot
// 2 thus takes everyone not named before it, and later slots are never reached.
int32_t TVekLog::FindCharacterSlot(std::string_view speaker) const {
  if (speaker.empty()) return kEmptySlot;
  for (int32_t n = 0; n < kSlots; ++n)
    for (const std::string& name : slots_[static_cast<size_t>(n)].Names)
      if (name == "*" || SameText(name, speaker)) return n;
  return kEmptySlot;
}

// Splits the speaker at the divider and shows the piece at the index: divider "/" and index 1 make
// "Ann/Guest" into "Guest". An index out of range shows the whole speaker, and an empty piece
// gives no line at all.
std::string TVekLog::NameLine(std::string_view speaker, int32_t slot) const {
  const TStringList parts = SplitLine(layout_.DivideNameText, speaker, false, false, 0);
  const int32_t index = layout_.DivideNameIndex;
  const std::string shown = index >= 0 && index < parts.Count()
                                ? parts.Lines()[static_cast<size_t>(index)]
                                : std::string(speaker);
  if (shown.empty()) return {};
  std::string line = ReplaceAllIgnoreCase(layout_.DivideNameFormat, "%%%name", shown);
  return ReplaceAllIgnoreCase(line, "%%%actcolor",
                              HexColor(slots_[static_cast<size_t>(slot)].TextColor));
}

void TVekLog::MakeRows() {
  const TLogLayout& l = layout_;
  rows_ = TMessageSelect::Create(context_.Bands(), nullptr);
  TMessageSelect& r = *rows_;
  if (!l.BmpFont.empty()) r.LoadGlyphImage(LogFile(l.BmpFont), l.BmpFontWidth, l.BmpFontHeight);
  r.MoveTo(l.MsgX, l.MsgY, 0, 100);
  r.SetBackColor(l.MsgBGColor);
  r.SetTextArea(l.TextSize[0], l.TextSize[1], l.TextSize[2], l.TextSize[3]);
  r.SetHitRect(l.HitSize[0], l.HitSize[1], l.HitSize[2], l.HitSize[3]);
  r.PutSize(l.FontW, l.FontH);
  r.PutPitch(l.PitchX, l.PitchY);
  r.PutColor(0xFFFFFFFFu);
  r.SetSelectColor(l.SelectColor);
  r.PutFont(l.FontNo);
  r.SetIndent(l.ReturnSpace);
  r.PutRubyColor(0xFFFFFFFFu);
  r.PutRubySize(l.RubyW, l.RubyH);
  r.PutRubyPitch(l.RubyPitchX, l.RubyPitchY);
  r.PutRubyFont(l.RubyFontNo);
  r.PutRubyOffset(l.RubyX, l.RubyY);
  r.ClearPage();
  // The list's Clear takes its first boundary from the pen and pitch, so sizes and pitches are set
  // before it.
  r.Clear();
  r.Show();
  // With LockColor and LockSize both true the mask becomes 0x11A0 | 0x4008 | 0x410 = 0x55B8.
  int32_t mask = kRowLockMask;
  if (l.LockColor) mask |= kLockColorCodes;
  if (l.LockSize) mask |= kLockSizeCodes;
  if (l.LockFontNo) mask |= kLockFontCodes;
  if (l.LockPitch) mask |= kLockPitchCodes;
  r.SetLockMask(mask);
  r.Clear();
  r.Show();
}

void TVekLog::Open() {
  LoadLayout();
  TVekLogData* log = context_.Backlog();
  const int32_t count = log ? log->Count() : 0;
  TImageScrollBar& bar = *scrollBar_;
  bar.Maximum = std::max(count - 1, 1);
  // Starts at the end of the log: 10 entries and a view count of 4 give Maximum 9 and value 6, so
  // FillRows lists ages 3, 2, 1 and 0 from the top.
  bar.SetValue(std::max(bar.Maximum - layout_.DefaultViewCount + 1, 0));
  bar.Bar().PlayMotionByName("*Enable", true);
  bar.Thumb().PlayMotionByName("*Enable", true);
  if (background_) background_->PlayMotionByName("*Enable", true);
  // The last opening's capture and rows go first, so that their blocks are reused
  // instead of fresh memory being touched.
  capture_.reset();
  rows_.reset();
  capture_ = context_.CaptureFrame(layout_.BGColor);
  MakeRows();
  bar.Show();
  muteTime_ = layout_.BeginMuteTime;
  open_ = true;
  closeRequest_ = false;
  replayed_ = false;
}

// Answers 0 while the screen is closed or stays open, -1 when it is to end. Input is ignored until
// the mute time has run out, but images and rows go on being updated.
int32_t TVekLog::Update(int32_t elapsedMs) {
  if (!open_) return 0;
  // A game reset while open took the screen's objects: there is nothing left to show.
  if (!rows_ || !scrollBar_) return -1;
  muteTime_ = std::max(muteTime_ - std::max(elapsedMs, 0), 0);
  // Tested before this call's input, so a close asked for below is answered by the next Update.
  if (muteTime_ == 0 && closeRequest_) return -1;
  if (muteTime_ == 0) {
    TInput& in = context_.Input();
    const int32_t x = in.MouseX(), y = in.MouseY();
    MouseMove(in.ShiftState(), x, y);
    if (in.IsClicked(kSlotMouseLeft)) MouseDown(TMouseButton::Left, x, y);
    if (in.IsClicked(kSlotMouseRight)) MouseDown(TMouseButton::Right, x, y);
    if (in.WheelDelta() != 0) MouseWheel(in.WheelDelta());
    // These keys act as the right button, which asks to close; the two groups below scroll one
    // entry per press or repeat.
    for (int32_t key : {27, 8, 13})
      if (in.IsPushedOrRepeating(key)) MouseDown(TMouseButton::Right, x, y);
    for (int32_t key : {38, 33})
      if (in.IsPushedOrRepeating(key)) MouseWheel(1);
    for (int32_t key : {40, 34})
      if (in.IsPushedOrRepeating(key)) MouseWheel(-1);
  }
  if (background_) background_->Update(kAllPlanes, elapsedMs);
  rows_->Update(kAllPlanes, elapsedMs);
  scrollBar_->Update(elapsedMs);
  FillRows();
  return 0;
}

// Adds only what is missing: rows already there stay, and a list emptied by scrolling is filled
// again from the top.
void TVekLog::FillRows() {
  TVekLogData* log = context_.Backlog();
  TMessageSelect& r = *rows_;
  const TLogLayout& l = layout_;
  const int32_t count = log ? log->Count() : 0;
  if (count == 0) {
    // The text for an empty log is added once, as a single row in the colours of slot 0.
    if (r.RowCount() > 0 || !r.CanAddRow()) return;
    const TSlot& slot = slots_[0];
    r.SetTextColor(slot.TextColor);
    r.SetGlyphSize(l.FontW, l.FontH);
    r.AddText(l.EmptyText);
    r.SetRowEntry(0);
    r.SetRowVoice("");
    r.Flush();
    r.AddSpace(l.Space);
    r.AddRow(slot.RowColor);
    return;
  }
  const int64_t hitHeight = int64_t{l.HitSize[3]} - l.HitSize[1];
  // Goes on while the pen is within the hit height, so the last row may be cut off at the bottom.
  for (int32_t i = 0; i < kMaxFill && hitHeight >= r.CursorY(); ++i) {
    // A row that cannot be closed ends the fill: adding its text again would only pile
    // the same page below the surface.
    if (!r.CanAddRow()) return;
    // Each closed row raises RowCount and so lowers the next age by one. With 10 entries and value
    // 6 the first row gets age 3, and after age 0 the result is -1 and the fill ends.
    const int32_t age = count - 1 - scrollBar_->Value() - r.RowCount();
    if (age < 0 || age > count - 1) return;
    const std::string speaker = log->GetName(age);
    const int32_t n = FindCharacterSlot(speaker);
    const TSlot& slot = slots_[static_cast<size_t>(n)];
    // Set again for every entry, so that a colour or size changed by codes in one entry's text
    // does not carry over to the next.
    r.SetTextColor(slot.TextColor);
    r.SetGlyphSize(l.FontW, l.FontH);
    r.AddText(NameLine(speaker, n) + log->GetText(age));
    r.Flush();
    r.SetRowEntry(age);
    const std::string voice = log->GetVoice(age);
    // Draw shows the voice icon for any row whose voice is not empty; Replay takes the file from
    // the log instead.
    r.SetRowVoice(WithoutExtension(voice).empty() ? std::string() : ResolveDataFile(voice));
    r.AddSpace(l.Space);
    if (!r.AddRow(slot.RowColor)) return;
  }
}

void TVekLog::MouseMove(uint8_t shiftState, int32_t x, int32_t y) {
  if (!rows_ || !scrollBar_) return;
  rows_->SetMousePos(x, y);
  scrollBar_->MouseMove(shiftState, x, y);
}

void TVekLog::MouseDown(TMouseButton button, int32_t x, int32_t y) {
  if (!open_ || !rows_ || !scrollBar_) return;
  if (button == TMouseButton::Right) closeRequest_ = true;
  // Uses the position last given to SetMousePos, not x and y, so MouseMove has to run first, as it
  // does in Update.
  rows_->ToggleRowAt(button);
  for (int32_t i = 0; i < rows_->RowCount(); ++i) {
    if (!rows_->Row(i).Selected) continue;
    // A selection lasts only for this call: it is taken back before the replay, so the next click
    // does not play the row again.
    rows_->SetRowSelected(i, false);
    Replay(rows_->Row(i).Entry);
  }
  // Comes last because a changed value empties the rows through ScrollChanged, which would take
  // away the row just clicked.
  scrollBar_->MouseDown(button, x, y);
}

void TVekLog::Replay(int32_t age) {
  TSound* sound = context_.Sound();
  TVekLogData* log = context_.Backlog();
  if (!sound || !log) return;
  const int32_t track = context_.LastTrack();
  const int32_t actor = TVekLogData::FindActorIndex(log->GetName(age));
  TSSound& tracks = sound->Tracks();
  tracks.ResetTrack(track);
  // The actor's volume scaled by the entry's own: 128 and 200 give 128 * 200 / 255 = 100.
  const int64_t volume =
      int64_t{Settings().ActorVolume[static_cast<size_t>(actor)]} * log->GetVoiceVolume(age) / 255;
  tracks.FadeTrackVolume(track, Saturate(volume), 0);
  if (!sound->LoadTrack(track, log->GetVoice(age), kVoiceCategory, true, actor)) return;
  // Start position and silence skip apply to the loaded track, so they come after LoadTrack and
  // before PlayTrack.
  if (log->GetVoiceStart(age) > 0) tracks.SeekTrack(track, log->GetVoiceStart(age));
  if (log->GetVoiceSkipSilence(age) > 0)
    tracks.SkipTrackSilence(track, log->GetVoiceSkipSilence(age));
  tracks.PlayTrack(track, false);
  // Reached only when the voice was loaded and started; this is what lets Close fade the track.
  replayed_ = true;
}

void TVekLog::MouseWheel(int32_t delta) {
  if (!rows_ || !scrollBar_) return;
  // One entry per call, whatever the size of delta. A positive delta moves towards older entries,
  // and SetValue stops at both ends.
  scrollBar_->SetValue(scrollBar_->Value() + (delta > 0 ? -1 : 1));
  rows_->Clear();
}

void TVekLog::ScrollChanged(TImageScrollBar& /*bar*/) {
  if (rows_) rows_->Clear();
}

void TVekLog::Close() {
  // The game's own sound on the replay track goes on unless this opening replaced it.
  if (replayed_) {
    if (TSound* sound = context_.Sound())
      sound->Tracks().FadeTrackVolume(context_.LastTrack(), 0, kReplayFadeMs);
  }
  replayed_ = false;
  closeRequest_ = false;
  // The rows, capture and layout objects are kept, so opening again with the same layout and
  // compositor reads no files for them; Open replaces the capture and rows.
  open_ = false;
}

void TVekLog::Draw() {
  if (!open_ || !rows_ || !scrollBar_) return;
  TARGB8888CellDraw* bands = context_.Bands();
  if (!bands) return;
  if (capture_) context_.QueueCapture(*capture_);
  if (background_) background_->Draw(kAllPlanes, 0, 0);
  scrollBar_->Draw(0, 0);
  rows_->Draw(kAllPlanes, 0, 0);

  const TLogLayout& l = layout_;
  TVekLogData* log = context_.Backlog();
  const int64_t textTop = rows_->TextState().AreaY1;
  for (int32_t i = 0; i < rows_->RowCount(); ++i) {
    const TMessageSelect::TRow& row = rows_->Row(i);
    const int64_t upper = rows_->Boundary(i), lower = rows_->Boundary(i + 1);
    const TSlot& slot = slots_[static_cast<size_t>(
        FindCharacterSlot(log ? log->GetName(row.Entry) : std::string()))];
    if (const TARGB8888* p = slot.Picture.get()) {
      const int64_t x = int64_t{l.MsgX} + l.CharaX;
      // Centres the picture on the row: MsgY 100, CharaY 0, text top 10, boundaries 24 and 72 and
      // a height of 40 give 100 + 10 + 48 - 20 = 138.
      const int64_t y =
          int64_t{l.MsgY} + l.CharaY + textTop + (upper + lower) / 2 - p->GetHeight() / 2;
      bands->AddDrawCommand(p, 255, static_cast<float>(x), static_cast<float>(y), 0, 0,
                            static_cast<float>(p->GetWidth()), static_cast<float>(p->GetHeight()),
                            kPictureDepth, 0, 0, 0xFFFFFFu, kBlendAlpha);
    }
    bands->AddFillARGB(l.BorderLineColor, kBlendAlpha,
                       static_cast<float>(int64_t{l.MsgX} + l.HitSize[0]),
                       static_cast<float>(int64_t{l.MsgY} + lower - 1),
                       static_cast<float>(int64_t{l.MsgX} + l.HitSize[2]),
                       static_cast<float>(int64_t{l.MsgY} + lower), kBorderDepth, 0);
    if (const TARGB8888* icon = voiceIcon_.get(); icon && !row.Voice.empty()) {
      const int64_t x = int64_t{l.MsgX} + l.IconX;
      // Measured from the row's upper boundary, so unlike the picture the icon keeps its place at
      // the top of a tall row.
      const int64_t y = int64_t{l.MsgY} + l.IconY + textTop + upper;
      bands->AddDrawCommand(icon, 255, static_cast<float>(x), static_cast<float>(y), 0, 0,
                            static_cast<float>(icon->GetWidth()),
                            static_cast<float>(icon->GetHeight()), kIconDepth, 0, 0, 0xFFFFFFu,
                            kBlendAlpha);
    }
  }
  context_.Render();
}

}  // namespace vek
