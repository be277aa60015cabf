/*
 * Runs the save and load screen: a layout file supplies buttons and images whose action words give
 * them roles, and clicks on them select, swap or delete save slots or end the screen with a
 * choice. Open picks the mode, loads the layout and fills the page; Update and Draw then run per
 * frame, and Update returns nonzero once a result stands and its mute time has run out. The screen
 * hands back a file name and writes no save data itself; ChoiceDone tells it how the choice went.
 * The selection, the page number and the remembered newest save steer each refresh.
 */
#include "screens/VekFileSelect.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "platform/GamePath.h"
#include "platform/SafeFile.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr int32_t kAllPlanes = -1;
constexpr int32_t kLeftButton = 256, kRightButton = 257;
// Keys that Update treats as a press of the right button, so they drop the selection first and
// leave the screen when there is none.
constexpr int32_t kCancelKeys[] = {27, 8, 13};
constexpr int32_t kClickAdvanceMs = 10;
constexpr int32_t kMarkerAbove = 100;
// Tries at a free name to put a save aside under while it is swapped.
constexpr int32_t kAsideTries = 100;

// File names and actions are taken lower-cased; the save screen's splitter drops
// spaces and tabs and ends a value at "//".
std::vector<std::string> SplitLowerCase(std::string_view value) {
  return SplitLayoutValues(SjisLowerCase(value));
}

// Cuts after the last backslash: "SaveData\SaveData3.svd" gives "SaveData3.svd", and a name
// without one comes back whole.
std::string WithoutFolder(std::string_view file) {
  const size_t slash = file.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// Boxes by message key. Error boxes carry the application's title.
void ShowKeyedOk(std::string_view key, bool error = false) {
  const TStringList& t = MessageTable();
  ShowOkDialog(error ? "%%%app" : "", t.Values(key), t.Values("OK"));
}

bool AskKeyed(std::string_view text, std::string_view yes, std::string_view no) {
  const TStringList& t = MessageTable();
  // Just the answer 1 counts as yes; any other result of the dialog is taken as a refusal.
  return ShowYesNoDialog("", t.Values(text), t.Values(yes), t.Values(no)) == 1;
}

// A free name beside a to hold it while it swaps places with b; empty when none is
// found.
std::string AsideName(std::string_view a, std::string_view b, TSaveFileOps& files) {
  const size_t slash = a.find_last_of('\\');
  // The folder keeps its trailing backslash, so the aside name lies in the same folder as a and
  // the swap's renames stay within it.
  const std::string_view folder = slash == std::string_view::npos ? "" : a.substr(0, slash + 1);
  for (int32_t i = 0; i < kAsideTries; ++i) {
    std::string name = std::string(folder) + SwapAsideName(WithoutFolder(a), WithoutFolder(b), i);
    if (!files.Exists(name)) return name;
  }
  // The caller takes the empty name as a failed swap before any file has been moved.
  return {};
}

}  // namespace

// ---------------------------------------------------------------- file operations

bool TSaveFileOps::Exists(std::string_view file) {
  return FileExistsOnDisk(file);
}

// Returns false for a missing file as well as for a failed removal. The error_code form of remove
// reports a failure instead of throwing.
bool TSaveFileOps::Remove(std::string_view file) {
  std::optional<std::filesystem::path> path = FindOnDisk(file);
  if (!path) return false;
  std::error_code ec;
  const bool removed = std::filesystem::remove(*path, ec) && !ec;
  if (removed) SyncFolder(path->parent_path());
  // Done after a failed removal too, so that later lookups see the folder as it is and not as it
  // was listed before.
  ForgetDiskListings();
  return removed;
}

bool TSaveFileOps::Rename(std::string_view from, std::string_view to) {
  std::optional<std::filesystem::path> source = FindOnDisk(from);
  // A rename here must never cost an existing save, so an occupied target is refused up front, and
  // the rename itself is also the kind that does not replace.
  if (!source || FileExistsOnDisk(to)) return false;
  std::optional<std::filesystem::path> target = DiskPathForWrite(to);
  if (!target) return false;
  const bool renamed = RenameWithoutReplacing(*source, *target);
  ForgetDiskListings();
  return renamed;
}

bool TSaveFileOps::Exchange(std::string_view a, std::string_view b) {
  std::optional<std::filesystem::path> first = FindOnDisk(a), second = FindOnDisk(b);
  return first && second && ExchangeFiles(*first, *second);
}

// Swaps two saves and returns true when the names hold each other's contents. Equal names or two
// empty slots need no work; with one file present it simply moves to the other name. Failures show
// an error box.
bool SwapSaveFiles(std::string_view a, std::string_view b, TSaveFileOps& files) {
  if (a == b) return true;
  const bool hasA = files.Exists(a), hasB = files.Exists(b);
  if (!hasA && !hasB) return true;
  if (hasA != hasB) {
    if (hasA ? files.Rename(a, b) : files.Rename(b, a)) return true;
    ShowKeyedOk("DeleteSaveFileError", true);
    return false;
  }
  // Tried first because it needs no third name. When it fails, three renames through an aside name
  // do the same: a to aside, b to a, aside to b.
  if (files.Exchange(a, b)) return true;
  const std::string aside = AsideName(a, b, files);
  if (aside.empty() || !files.Rename(a, aside)) {
    ShowKeyedOk("DeleteSaveFileError", true);
    return false;
  }
  if (!files.Rename(b, a)) {
    // At this point a is free and its old contents sit under the aside name, so one rename
    // restores the start.
    files.Rename(aside, a);
    ShowKeyedOk("WriteSaveFileError", true);
    return false;
  }
  if (!files.Rename(aside, b)) {
    // Here a holds the old b, and b is free. The undo has to go in reverse order: a must move back
    // to b before the aside file can return, since Rename refuses an occupied name.
    if (files.Rename(a, b)) files.Rename(aside, a);
    ShowKeyedOk("WriteSaveFileError", true);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the screen

TVekFileselect::TWord TVekFileselect::ParseWord(std::string_view word) {
  static constexpr std::pair<std::string_view, TRole> kPlain[] = {
      {"open", TRole::Open},          {"delete", TRole::Delete},
      {"select", TRole::Select},      {"selectcancel", TRole::SelectCancel},
      {"cancel", TRole::Cancel},      {"quicksave", TRole::QuickSave},
      {"quickload", TRole::QuickLoad}};
  // Fixed words must match in full and in lower case, so callers lower-case the action first. A
  // word that matches nothing here or below gives a default TWord.
  for (const auto& [text, role] : kPlain)
    if (word == text) return {role, 0};
  for (const auto& [prefix, role] : {std::pair{std::string_view("data"), TRole::Data},
                                     std::pair{std::string_view("page"), TRole::Page}}) {
    if (word.substr(0, prefix.size()) != prefix) continue;
    // Exactly the decimal of a word number: "data3", not "data03" or "data3x".
    for (int32_t n = 0; n < kWordNumbers; ++n)
      if (word.substr(prefix.size()) == std::to_string(n)) return {role, n};
  }
  return {};
}

// Slot numbers count from 0 across all pages, while the texts shown to the player use the number
// plus one: slot 0 is SaveData0.svd and appears as 1.
std::string TVekFileselect::SlotFile(int32_t n) {
  return "SaveData\\SaveData" + std::to_string(n) + ".svd";
}

TVekFileselect::TVekFileselect(const TVekScreenContext& context,
                               std::unique_ptr<TSaveFileOps> files)
    : context_(context), files_(files ? std::move(files) : std::make_unique<TSaveFileOps>()) {}

TVekFileselect::~TVekFileselect() {
  Clear();
}

// Buttons and their parsed words are cleared together because they are matched by index, as are
// the images and theirs. Emptying layoutName_ makes the next LoadLayout read the file again. The
// page number and the newest save are left, so they outlast a closed screen.
void TVekFileselect::Clear() {
  buttons_.clear();
  buttonWords_.clear();
  images_.clear();
  imageWords_.clear();
  marker_.reset();
  capture_.reset();
  noData_.reset();
  loaded_ = false;
  layoutName_.clear();
}

void TVekFileselect::LoadLayout() {
  const std::string file =
      loadScreen_ ? ScreenLayoutFile(kFolder, context_.Script().LoadLayoutName, kLoadLayout)
                  : ScreenLayoutFile(kFolder, context_.Script().SaveLayoutName, kSaveLayout);
  // The objects of an unchanged layout are kept; going from the save to the load layout, or a
  // Clear, forces a rebuild.
  if (file == layoutName_) return;
  Clear();
  const TDataFileNames fromLayout;
  TScreenLayout layout;
  // Without a layout the screen is empty: the right button still leaves it.
  if (!layout.Load(file)) WriteErrorLog(Sjis(u8"セーブ画面のレイアウトが読めません：") + file);
  // Set after Clear, which empties it, and also when loading failed, so a bad layout is not read
  // and logged again until the next Clear.
  layoutName_ = file;
  slotMode_ = layout.Int("mode");
  // The count indexes slots_ in RefreshPage, so it is held to the table's size whatever the layout
  // says.
  pageDataCount_ = std::clamp(layout.Int("PageDataCount"), 0, kSlotTable);
  // Read as 64 bits because a colour with a high alpha, such as 0xFF000000, does not fit a signed
  // 32-bit integer.
  blendColor_ = static_cast<uint32_t>(layout.Int64("BlendColor"));
  beginMuteTime_ = layout.Int("BeginMuteTime");
  clickMuteTime_ = layout.Int("ClickMuteTime");
  endMuteTime_ = layout.Int("EndMuteTime");
  fileExistsText_ = layout.Value("FileExistsText");
  fileSelectText_ = layout.Value("FileSelectText");
  fileEmptyExistsText_ = layout.Value("FileEmptyExistsText");
  fileEmptySelectText_ = layout.Value("FileEmptySelectText");
  // Absent, or of another kind, it leaves slots without a thumbnail empty.
  if (const std::string name = SjisLowerCase(layout.Value("NoData")); !name.empty())
    noData_ = LoadScreenPicture("system\\fileselect\\" + name);
  const std::string of = Sjis(u8"セーブ画面の");
  const int32_t buttons = LayoutObjectCount(layout, "ButtonCount", of);
  const int32_t images = LayoutObjectCount(layout, "ImageCount", of);
  // Set before the check for bands: without them the screen has no objects, but Update still runs
  // and the right button can leave it.
  loaded_ = true;
  TARGB8888CellDraw* bands = context_.Bands();
  if (!bands) return;
  TSound* sound = context_.Sound();
  for (int32_t i = 0; i < buttons; ++i) {
    const std::string prefix = "btn[" + std::to_string(i) + "]";
    auto button = TImageLib::New<TButtonLib>(bands, sound);
    const std::string word = SjisLowerCase(layout.Value(prefix + ".Action"));
    button->SetUserStr(word);
    PlaceLayoutObject(context_, *button, layout, prefix, kFolder, SplitLowerCase);
    const auto text = SplitLowerCase(layout.Value(prefix + ".TextSize"));
    button->SetTextArea(LayoutInt(text[0]), LayoutInt(text[1]), LayoutInt(text[2]),
                        LayoutInt(text[3]));
    button->SetBackColor(static_cast<uint32_t>(layout.Int64(prefix + ".BGColor")));
    button->OnButtonClick = [this](TButtonLib& b) { ButtonClick(b); };
    // Word and button are added in the same pass, so index i in one list belongs to index i in the
    // other; ButtonClick and RefreshPage rely on it.
    buttonWords_.push_back(ParseWord(button->State().UserStr));
    buttons_.push_back(std::move(button));
  }
  for (int32_t i = 0; i < images; ++i) {
    const std::string prefix = "img[" + std::to_string(i) + "]";
    auto image = TImageLib::New<TImageLib>(bands, sound);
    image->SetUserStr(SjisLowerCase(layout.Value(prefix + ".Action")));
    PlaceLayoutObject(context_, *image, layout, prefix, kFolder, SplitLowerCase);
    imageWords_.push_back(ParseWord(image->State().UserStr));
    images_.push_back(std::move(image));
  }
  marker_ = TImageLib::New<TImageLib>(bands, sound);
  PlaceLayoutObject(context_, *marker_, layout, "newimg", kFolder, SplitLowerCase);
  // Stays hidden until RefreshPage finds the newest save among the slots of the page.
  marker_->Hide();
}

// Requests the pictures of both layouts ahead, since either screen may be opened next. The
// splitter is the one LoadLayout uses, so both read the same file names from a layout value.
void TVekFileselect::Prepare() {
  RequestLayoutPictures(ScreenLayoutFile(kFolder, context_.Script().SaveLayoutName, kSaveLayout),
                        kFolder, SplitLowerCase);
  RequestLayoutPictures(ScreenLayoutFile(kFolder, context_.Script().LoadLayoutName, kLoadLayout),
                        kFolder, SplitLowerCase);
}

void TVekFileselect::Open(bool save) {
  // Has to come before LoadLayout, which picks the layout file by it.
  loadScreen_ = !save;
  if (TARGB8888CellDraw* bands = context_.Bands()) bands->Reset();
  LoadLayout();
  // Taken after the layout is loaded, because the blend colour comes from there.
  capture_ = context_.CaptureFrame(blendColor_);
  result_ = 0;
  resultFile_.clear();
  noticeMotion_.clear();
  resultAction_ = TFileChoice::None;
  newestFromSave_ = false;
  targetFile_.clear();
  selectedFile_.clear();
  selectedSlot_ = -1;
  // Runs once the old selection is gone, so no slot of the last visit shows as checked.
  RefreshPage("*Enable");
  // Update ignores input until this has counted down to 0.
  muteTime_ = beginMuteTime_;
}

void TVekFileselect::Close() {
  Clear();
  resultFile_.clear();
  result_ = 0;
}

void TVekFileselect::ChoiceDone(bool succeeded) {
  // OpenSave names its file the newest before the save is written. If the write then fails, the
  // remembered name is dropped and the next refresh searches the headers again.
  if (!succeeded && newestFromSave_) newestSave_.clear();
  newestFromSave_ = false;
}

// ---------------------------------------------------------------- the page

const TVekFileselect::TSlotRead& TVekFileselect::ReadSlot(const std::string& file) {
  auto it = reads_.find(file);
  if (it != reads_.end()) return it->second;
  TSlotRead read;
  read.Header = ReadSaveEntryHeader(WithoutFolder(file), &read.Thumbnail);
  // Outside a refresh nothing is kept: the folder may change before the next look.
  if (!refreshing_) reads_.clear();
  return reads_.emplace(file, std::move(read)).first->second;
}

std::string TVekFileselect::GetNewestSaveFile() {
  // The search result is kept because it may read the header of each existing save. It stays until
  // a delete, a swap or a save changes it.
  if (!newestSave_.empty()) return newestSave_;
  // With no readable save this word is remembered as the result. It is not empty, so the search is
  // not repeated, and it equals no slot's file name.
  std::string best = "none";
  double bestDate = 0;
  // Covers the slots of all page numbers a layout can name: the last slot of page kWordNumbers - 1
  // is this product minus 1.
  for (int32_t n = 0; n < pageDataCount_ * kWordNumbers; ++n) {
    const std::string file = SlotFile(n);
    if (!files_->Exists(file)) continue;
    const TSlotRead& read = ReadSlot(file);
    // Not earlier: on equal stamps the higher number wins.
    if (read.Header.Read && read.Header.Time >= bestDate) {
      best = file;
      bestDate = read.Header.Time;
    }
  }
  newestSave_ = best;
  return newestSave_;
}

void TVekFileselect::DrawSlot(int32_t number, const std::string& file, TButtonLib& button,
                              bool select) {
  button.Hide();
  button.SetFadeTime(0);
  // ButtonClick reads this mark later: a click on a checked slot confirms it, a click on another
  // one moves the selection or swaps.
  button.SetChecked(file == selectedFile_);
  const TSlotRead& read = ReadSlot(file);
  std::string text;
  if (read.Header.Read) {
    // A header's texts are shown as they stand: codes in them (only a crafted save
    // carries any) are not run.
    TSaveEntryHeader plain = read.Header;
    // Works on a copy, since the header belongs to the cache and is shared with the other readers
    // of this refresh.
    for (std::string& title : plain.Titles) title = StripTags(title);
    plain.Excerpt = StripTags(plain.Excerpt);
    text = FormatSaveEntryText(select ? fileSelectText_ : fileExistsText_, number + 1, &plain);
  } else {
    // A file that is missing or whose header cannot be read gets the empty-slot text, with its
    // number but no entry.
    text = FormatSaveEntryText(select ? fileEmptySelectText_ : fileEmptyExistsText_, number + 1,
                               nullptr);
  }
  // The text of the previous refresh has to go first, as the new one is added to the page.
  button.ClearPage();
  button.AddText(text);
  button.Enable();
  button.PlayMotionByName(refreshMotion_, false);
}

void TVekFileselect::DrawSlotImage(const std::string& file, TImageLib& image) {
  const TSlotRead& read = ReadSlot(file);
  auto& entries = image.Animation().Images().Entries;
  // An image object that has no picture entry is left as it is; there is nothing to copy a
  // thumbnail into.
  if (!entries.empty()) {
    // Into the object's own entry: the cached picture other objects share stays.
    const TARGB8888* shown =
        read.Header.Read && read.Thumbnail ? read.Thumbnail.get() : noData_.get();
    entries[0]->AssignARGB(shown);
  }
  image.Hide();
  image.Enable();
  image.PlayMotionByName(refreshMotion_, false);
}

// Brings the whole page in line with the current page number, selection and files, then plays the
// given motion. Actions that change any of these end in a refresh instead of touching single
// buttons.
void TVekFileselect::RefreshPage(std::string_view motion) {
  if (!loaded_) return;
  // While set, ReadSlot keeps what it reads and ButtonClick ignores clicks, so an object changed
  // here cannot start an action halfway through.
  refreshing_ = true;
  refreshMotion_ = std::string(motion);
  reads_.clear();
  for (int32_t i = 0; i < kSlotTable; ++i) {
    TSlot& slot = slots_[static_cast<size_t>(i)];
    if (i < pageDataCount_) {
      // With 10 slots a page, entry 3 of page 2 is slot 2 * 10 + 3 = 23, file SaveData23.svd.
      slot.Number = page_ * pageDataCount_ + i;
      slot.File = SlotFile(slot.Number);
    } else {
      // Entries beyond the page's count are reset, so no file name from a larger layout stays
      // behind.
      slot = {};
    }
  }
  // Hidden first and shown again below if the newest save is on this page; otherwise it would stay
  // on the slot of the page before.
  if (marker_) marker_->Hide();
  const bool selected = HasSelection();
  const bool selectedExists = selected && files_->Exists(selectedFile_);
  auto lockUnless = [&](TButtonLib& b, bool open) {
    // A locked button keeps its look and plays no motion; an open one gets the motion and is then
    // unlocked.
    if (!open) {
      b.SetLocked(true);
      return;
    }
    b.PlayMotionByName(motion, false);
    b.SetLocked(false);
  };
  for (size_t i = 0; i < buttons_.size(); ++i) {
    TButtonLib& b = *buttons_[i];
    const TWord w = buttonWords_[i];
    switch (w.Role) {
      case TRole::Page:
        // The button of the page being shown is locked, as pressing it would lead nowhere.
        lockUnless(b, w.Number != page_);
        break;
      case TRole::Data: {
        if (!IsSlot(w.Number)) {
          b.Hide();
          break;
        }
        const TSlot& slot = slots_[static_cast<size_t>(w.Number)];
        DrawSlot(slot.Number, slot.File, b, false);
        if (marker_ && SameText(GetNewestSaveFile(), slot.File)) {
          marker_->MoveTo(b.GetX(0), b.GetY(0), b.GetZ() + kMarkerAbove, 0);
          marker_->Enable();
        }
        break;
      }
      case TRole::Open:
        // Loading needs a file in the chosen slot. Saving needs just a chosen slot, since an empty
        // one can be written to.
        lockUnless(b, loadScreen_ ? selectedExists : selected);
        break;
      case TRole::Delete:
        lockUnless(b, selectedExists);
        break;
      case TRole::SelectCancel:
        lockUnless(b, selected);
        break;
      case TRole::Cancel:
      case TRole::QuickLoad:
      case TRole::QuickSave:
        b.SetChecked(false);
        b.PlayMotionByName(motion, false);
        break;
      case TRole::Select:
        // This button displays the selected slot and takes no input; ButtonClick has no action for
        // it either.
        b.SetInputMask(0);
        if (selected)
          DrawSlot(selectedSlot_, selectedFile_, b, true);
        else
          b.Hide();
        break;
      case TRole::None:
        break;
    }
  }
  for (size_t i = 0; i < images_.size(); ++i) {
    TImageLib& image = *images_[i];
    const TWord w = imageWords_[i];
    if (w.Role == TRole::Data) {
      if (!IsSlot(w.Number)) {
        image.Hide();
        continue;
      }
      const TSlot& slot = slots_[static_cast<size_t>(w.Number)];
      DrawSlotImage(slot.File, image);
    } else if (w.Role == TRole::Select) {
      image.SetInputMask(0);
      if (selected) {
        DrawSlotImage(selectedFile_, image);
        image.Enable();
      } else {
        image.Hide();
      }
    }
  }
  // Dropped at the end because files may change before the next refresh, and thumbnails need not
  // stay in memory until then.
  reads_.clear();
  refreshing_ = false;
}

// ---------------------------------------------------------------- frames

int32_t TVekFileselect::Update(int32_t elapsedMs) {
  if (!loaded_) return 0;
  muteTime_ = std::max(muteTime_ - elapsedMs, 0);
  // The result waits for the mute time so that the motions of the click can play out. With 300 ms
  // and frames of 16 ms, the 19th Update after the click returns it.
  if (muteTime_ == 0 && result_ != 0) return result_;
  if (muteTime_ == 0) {
    TInput& input = context_.Input();
    const int32_t x = input.MouseX(), y = input.MouseY();
    for (auto& b : buttons_) {
      // Each object gets its own copy of the pointer position, so what one call does to the
      // coordinates does not reach the next object.
      int32_t bx = x, by = y;
      b->MouseMove(kAllPlanes, bx, by);
    }
    for (auto& image : images_) {
      int32_t ix = x, iy = y;
      image->MouseMove(kAllPlanes, ix, iy);
    }
    if (input.IsClicked(kLeftButton)) MouseDown(TMouseButton::Left, x, y);
    if (input.IsClicked(kRightButton)) MouseDown(TMouseButton::Right, x, y);
    for (int32_t key : kCancelKeys)
      if (input.IsPushedOrRepeating(key)) MouseDown(TMouseButton::Right, x, y);
    const int32_t action = context_.Script().PollInputAction();
    // The action for the load or save screen, given while this screen is open, works like the
    // right button.
    if (action == kActionLoad || action == kActionSave) MouseDown(TMouseButton::Right, x, y);
  }
  for (auto& b : buttons_) b->Update(kAllPlanes, elapsedMs);
  for (auto& image : images_) image->Update(kAllPlanes, elapsedMs);
  if (marker_) marker_->Update(kAllPlanes, elapsedMs);
  return 0;
}

void TVekFileselect::Draw() {
  if (!loaded_) return;
  // The captured frame is queued first so that it lies behind the objects.
  if (capture_) context_.QueueCapture(*capture_);
  for (auto& b : buttons_) b->Draw(kAllPlanes, 0, 0);
  for (auto& image : images_) image->Draw(kAllPlanes, 0, 0);
  if (marker_) marker_->Draw(kAllPlanes, 0, 0);
  context_.Render();
}

void TVekFileselect::MouseDown(TMouseButton button, int32_t x, int32_t y) {
  if (button == TMouseButton::Left) {
    for (auto& b : buttons_) {
      int32_t bx = x, by = y;
      // The first button in layout order that accepts the click ends the loop, so one press
      // triggers one action where buttons overlap.
      if (b->Click(kAllPlanes, bx, by)) break;
    }
    return;
  }
  if (button != TMouseButton::Right) return;
  // The right button goes back one step at a time: it drops a selection first, and leaves the
  // screen when there is none.
  if (HasSelection()) {
    ClickSelectCancel();
    return;
  }
  result_ = -1;
  resultAction_ = TFileChoice::None;
  // Disabled now, though -1 is returned later: the objects can play their closing motion during
  // the end mute time.
  for (auto& b : buttons_) b->Disable();
  for (auto& image : images_) image->Disable();
  if (marker_) marker_->Disable();
  muteTime_ = endMuteTime_;
}

void TVekFileselect::ButtonClick(TButtonLib& button) {
  if (refreshing_) return;
  // The button's place in the list leads to its parsed word; a button that is not in the list is
  // ignored.
  const auto at = std::find_if(buttons_.begin(), buttons_.end(),
                               [&](const auto& b) { return b.get() == &button; });
  if (at == buttons_.end()) return;
  const TWord w = buttonWords_[static_cast<size_t>(at - buttons_.begin())];
  for (auto& b : buttons_) b->Update(kAllPlanes, kClickAdvanceMs);
  switch (w.Role) {
    case TRole::Data:
      if (!IsSlot(w.Number)) break;
      if (!HasSelection()) {
        SelectSlot(w.Number, button);
        break;
      }
      // A second click with a slot already selected. On the same slot it loads or saves; on
      // another one slotMode_ decides: nonzero moves the selection there, 0 swaps the two files.
      targetFile_ = slots_[static_cast<size_t>(w.Number)].File;
      if (button.GetChecked())
        loadScreen_ ? OpenLoad() : OpenSave();
      else if (slotMode_ != 0)
        SelectSlot(w.Number, button);
      else
        SwapWithSelected();
      break;
    case TRole::Page:
      // Must be set before either branch, as both end in RefreshPage, which computes the slot
      // files from it.
      page_ = w.Number;
      // Across pages a selection is kept only for a swap.
      if (slotMode_ == 0)
        RefreshPage("*Continue");
      else
        ClickSelectCancel();
      break;
    case TRole::Cancel:
      resultFile_.clear();
      noticeMotion_.clear();
      resultAction_ = TFileChoice::None;
      // Unlike the right button, this leaves at once even with a slot selected, and waits for the
      // click's mute time instead of the closing one.
      result_ = -1;
      muteTime_ = clickMuteTime_;
      break;
    case TRole::SelectCancel:
      ClickSelectCancel();
      break;
    case TRole::Open:
      loadScreen_ ? OpenLoad() : OpenSave();
      break;
    case TRole::QuickSave:
      ClickQuickSave();
      break;
    case TRole::QuickLoad:
      ClickQuickLoad();
      break;
    case TRole::Delete:
      ClickDelete();
      break;
    case TRole::Select:
    case TRole::None:
      break;
  }
}

// ---------------------------------------------------------------- actions

void TVekFileselect::SelectSlot(int32_t slot, TButtonLib& button) {
  // The argument is the place on the page, while s.Number is the number across all pages. Both
  // values are copied out before RefreshPage rewrites the table that s refers to.
  const TSlot& s = slots_[static_cast<size_t>(slot)];
  selectedFile_ = s.File;
  selectedSlot_ = s.Number;
  button.SetChecked(true);
  RefreshPage("*Continue");
}

// Returns the page to the state with nothing chosen. The refresh also reads the files anew, so a
// delete or a swap ends here to show its effect.
void TVekFileselect::ClickSelectCancel() {
  selectedFile_.clear();
  targetFile_.clear();
  selectedSlot_ = -1;
  RefreshPage("*Continue");
}

void TVekFileselect::SwapWithSelected() {
  if (SwapSaveFiles(selectedFile_, targetFile_, *files_)) {
    // The newest save moved with its file.
    if (SameText(newestSave_, selectedFile_))
      newestSave_ = targetFile_;
    else if (SameText(newestSave_, targetFile_))
      newestSave_ = selectedFile_;
  } else {
    ShowKeyedOk("SwapSaveFileError", true);
  }
  ClickSelectCancel();
}

void TVekFileselect::Choose(std::string_view file, std::string_view notice, TFileChoice action) {
  // The caller gets the bare file name without the save folder. No file is touched here; result 1
  // comes out of Update after the click's mute time.
  resultFile_ = WithoutFolder(file);
  noticeMotion_ = std::string(notice);
  resultAction_ = action;
  result_ = 1;
  muteTime_ = clickMuteTime_;
}

void TVekFileselect::OpenSave() {
  if (!HasSelection()) {
    ShowKeyedOk("NOSELECT_Text");
    ClickSelectCancel();
    return;
  }
  // An empty slot is taken without asking. Refusing to overwrite also drops the selection.
  if (files_->Exists(selectedFile_) && !AskKeyed("OVERSAVE_Text", "OVERSAVE_Yes", "OVERSAVE_No")) {
    ClickSelectCancel();
    return;
  }
  Choose(selectedFile_, "*OnSave", TFileChoice::Save);
  newestSave_ = selectedFile_;
  // Marks the name above as a guess that ChoiceDone either keeps or takes back.
  newestFromSave_ = true;
}

void TVekFileselect::OpenLoad() {
  if (!HasSelection()) {
    ShowKeyedOk("NOSELECT_Text");
    ClickSelectCancel();
    return;
  }
  // Checked again at the click, since the file may have gone after the page was drawn.
  if (files_->Exists(selectedFile_)) {
    Choose(selectedFile_, "*OnLoad", TFileChoice::Load);
    return;
  }
  ShowKeyedOk("NOFILEOPEN_Text");
  ClickSelectCancel();
}

void TVekFileselect::ClickDelete() {
  if (!HasSelection()) {
    ShowKeyedOk("NOSELECT_Text");
  } else if (files_->Exists(selectedFile_)) {
    if (AskKeyed("DELETE_Text", "DELETE_Yes", "DELETE_No")) {
      if (!files_->Remove(selectedFile_)) ShowKeyedOk("DeleteSaveFileError", true);
      // Cleared before the refresh below, which then searches for the newest save again. This
      // happens even when the removal failed, as a new search finds the right answer either way.
      if (SameText(selectedFile_, newestSave_)) newestSave_.clear();
    }
  } else {
    ShowKeyedOk("NOFILEDELETE_Text");
  }
  ClickSelectCancel();
}

void TVekFileselect::ClickQuickSave() {
  const std::string name = QuickSaveNextSlot();
  // No slot to write: nothing is handed back; every slot unreadable is a failed save,
  // a game without quick saves has nothing to say.
  if (name.empty()) {
    if (QuickSavesOn()) ShowKeyedOk("WriteSaveFileError", true);
    return;
  }
  // The remembered newest save is not changed here, so ChoiceDone has nothing to take back if a
  // quick save fails.
  Choose(name, "*OnQuickSave", TFileChoice::Save);
}

void TVekFileselect::ClickQuickLoad() {
  // The choice is left to a callback. An unset callback or an empty answer brings the player back
  // to the page with the selection dropped.
  const std::string name = ChooseQuickLoad ? ChooseQuickLoad() : std::string();
  if (name.empty()) {
    ClickSelectCancel();
    return;
  }
  Choose(name, "*OnQuickLoad", TFileChoice::Load);
}

}  // namespace vek
