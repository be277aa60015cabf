/*
 * Shows a layout's picture buttons over a frozen copy of the game frame and turns a click into a
 * result for the shell. Open loads the layout when its name changed, takes the frozen frame and
 * locks the buttons whose action is not available now. Update passes mouse and keys on, a click
 * lands in ButtonClick, which stores the result and restarts the mute timer, and a later Update
 * returns that result once the timer is at zero. The timer also holds back all input while it
 * runs. Buttons and pictures are kept between openings, so Open has to set their state afresh.
 */
#include "screens/VekMenuLib.h"

#include <algorithm>
#include <array>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr int32_t kAllPlanes = -1;
constexpr int32_t kLeftButton = 256, kRightButton = 257;
// Escape, Backspace and Enter, so Enter closes the menu and does not press a button.
constexpr int32_t kCancelKeys[] = {27, 8, 13};
constexpr std::string_view kSelectSave = "SelectSaveData.svd";

// What besides the lock mask decides whether an action may be chosen now.
enum class TNeed : uint8_t {
  Nothing,
  Skip,
  Auto,
  LogSkip,
  SceneReturn,
  SceneSkip,
  QuickSave,   // a quick save to load
  SelectSave,  // the save made before the last choice
};

// One row ties an action word to its result code and to the two tests ActionAllowed makes: the
// lock bit first, then the need.
struct TMenuWord {
  std::string_view word;
  TMenuActionCode code;
  int lockBit;  // -1: no bit of the mask
  TNeed need;
};

// "script" and "value" are left out on purpose: MenuActionCode then gives kMenuNone for them, and
// ButtonClick goes on to its own branches. A quick save shares the lock of an ordinary save, and
// both special loads share the lock of an ordinary load. The array size has to grow with the rows.
constexpr std::array<TMenuWord, 19> kWords = {{
    {"cancel", kMenuCancel, -1, TNeed::Nothing},
    {"load", kMenuLoad, kLockLoad, TNeed::Nothing},
    {"save", kMenuSave, kLockSave, TNeed::Nothing},
    {"log", kMenuLog, kLockLog, TNeed::Nothing},
    {"text", kMenuText, kLockText, TNeed::Nothing},
    {"view", kMenuView, kLockView, TNeed::Nothing},
    {"skip", kMenuSkip, -1, TNeed::Skip},
    {"auto", kMenuAuto, -1, TNeed::Auto},
    {"logskip", kMenuLogSkip, -1, TNeed::LogSkip},
    {"screen", kMenuScreen, kLockScreen, TNeed::Nothing},
    {"config", kMenuConfig, kLockConfig, TNeed::Nothing},
    {"exit", kMenuExit, kLockExit, TNeed::Nothing},
    {"reset", kMenuReset, kLockReset, TNeed::Nothing},
    {"quicksave", kMenuQuickSave, kLockSave, TNeed::Nothing},
    {"quickload", kMenuQuickLoad, kLockLoad, TNeed::QuickSave},
    {"selectload", kMenuSelectLoad, kLockLoad, TNeed::SelectSave},
    {"scenereturn", kMenuSceneReturn, -1, TNeed::SceneReturn},
    {"sceneskipload", kMenuSceneSkipLoad, -1, TNeed::SceneSkip},
    {"sceneskipnoload", kMenuSceneSkipNoLoad, -1, TNeed::SceneSkip},
}};

// The match is exact, so callers pass the word in lower case. The pointer leads into the constant
// table and stays valid.
const TMenuWord* FindWord(std::string_view word) {
  for (const TMenuWord& w : kWords)
    if (w.word == word) return &w;
  return nullptr;
}

}  // namespace

TMenuActionCode MenuActionCode(std::string_view word) {
  const TMenuWord* w = FindWord(word);
  return w ? w->code : kMenuNone;
}

TVekMenu::TVekMenu(const TVekScreenContext& context) : context_(context) {
  Clear();
}

TVekMenu::~TVekMenu() {
  Clear();
}

// Emptying the layout name is what makes the next LoadLayout read the file again. The result and
// the running timer are left alone, since Open sets both.
void TVekMenu::Clear() {
  buttons_.clear();
  images_.clear();
  capture_.reset();
  open_ = false;
  layoutName_.clear();
  blendColor_ = 0;
  beginMuteTime_ = endMuteTime_ = clickMuteTime_ = 0;
}

std::string TVekMenu::LayoutFile() const {
  return ScreenLayoutFile(kFolder, context_.Script().MenuLayoutName, kDefaultLayout);
}

void TVekMenu::PlaceObject(TImageLib& object, const TScreenLayout& layout,
                           std::string_view prefix) {
  PlaceLayoutObject(context_, object, layout, prefix, kFolder, SplitMenuLayoutValues);
}

// Uses the same file, folder and splitter as LoadLayout, so the names requested early are the ones
// asked for later.
void TVekMenu::Prepare() {
  RequestLayoutPictures(LayoutFile(), kFolder, SplitMenuLayoutValues);
}

void TVekMenu::LoadLayout() {
  const std::string file = LayoutFile();
  if (file == layoutName_) return;
  // Has to come before the new name is stored, because Clear empties the name too.
  Clear();
  const TDataFileNames fromLayout;
  TScreenLayout layout;
  // Without a layout the menu is empty: a cancel still closes it.
  if (!layout.Load(file))
    WriteErrorLog(Sjis(u8"システムメニューのレイアウトが読めません：") + file);
  // Kept even after a failed read, so the same missing file is not tried and logged again at each
  // opening.
  layoutName_ = file;
  // Read as 64 bits because a colour with its top bit set, such as 2147483648, does not fit a
  // signed 32-bit number; the cast then keeps the low 32 bits.
  blendColor_ = static_cast<uint32_t>(layout.Int64("BlendColor"));
  beginMuteTime_ = layout.Int("BeginMuteTime");
  endMuteTime_ = layout.Int("EndMuteTime");
  clickMuteTime_ = layout.Int("ClickMuteTime");
  const std::string of = Sjis(u8"システムメニューの");
  const int32_t buttons = LayoutObjectCount(layout, "ButtonCount", of);
  const int32_t images = LayoutObjectCount(layout, "ImageCount", of);
  TARGB8888CellDraw* bands = context_.Bands();
  if (!bands) return;
  TSound* sound = context_.Sound();
  for (int32_t i = 0; i < buttons; ++i) {
    const std::string prefix = "btn[" + std::to_string(i) + "]";
    auto button = TImageLib::New<TButtonLib>(bands, sound);
    button->SetUserStr(SjisLowerCase(layout.Value(prefix + ".Action")));
    PlaceObject(*button, layout, prefix);
    // The handler holds a plain pointer to the menu. That holds good because the menu owns its
    // buttons and cannot be copied.
    button->OnButtonClick = [this](TButtonLib& b) { ButtonClick(b); };
    // The order in the list is the order of clicking and drawing, so a button later in the layout
    // acts after the earlier ones.
    buttons_.push_back(std::move(button));
  }
  for (int32_t i = 0; i < images; ++i) {
    auto image = TImageLib::New<TImageLib>(bands, sound);
    PlaceObject(*image, layout, "img[" + std::to_string(i) + "]");
    images_.push_back(std::move(image));
  }
}

// "value:flag" gives "value" and "flag". The first part is read without a check, so the split has
// to yield one item even for an empty action.
std::vector<std::string> TVekMenu::ActionParts(const TButtonLib& button) {
  std::vector<std::string> parts = SplitLine(":", button.State().UserStr, false, false, 1).Lines();
  parts[0] = SjisLowerCase(parts[0]);
  return parts;
}

bool TVekMenu::ActionAllowed(TButtonLib& button) {
  const std::vector<std::string> parts = ActionParts(button);
  const std::string& word = parts[0];
  const bool hasPart = parts.size() >= 2 && !parts[1].empty();
  TVekScript& script = context_.Script();
  // Script and value buttons are decided here, before the lock mask is looked at, so no lock bit
  // applies to them.
  if (word == "script") return hasPart;
  if (word == "value") {
    TVekCalculation& calc = script.Calculation();
    // Scope 0 means the variable does not exist; such a button gets locked.
    if (!hasPart || calc.FindScope(parts[1], script.SubDepth) == 0) return false;
    button.SetChecked(calc.ReadVariable(parts[1], script.SubDepth).Int != 0);
    return true;
  }
  const TMenuWord* w = FindWord(word);
  // A word missing from the table leaves the button usable; clicking it only restarts the mute
  // timer.
  if (!w) return true;
  // The test for -1 comes first because a shift by a negative count is undefined. With lock bit 3
  // and mask 8, 8 >> 3 & 1 is 1 and the action is refused.
  if (w->lockBit >= 0 && (static_cast<uint32_t>(script.LockMask) >> w->lockBit & 1u) != 0)
    return false;
  switch (w->need) {
    case TNeed::Nothing:
      return true;
    case TNeed::Skip:
      return script.CanSkip();
    case TNeed::Auto:
      return script.CanAuto();
    case TNeed::LogSkip:
      return script.CanLogSkip();
    case TNeed::SceneReturn:
      return script.CanSceneReturn();
    case TNeed::SceneSkip:
      return script.CanSceneSkip();
    case TNeed::QuickSave:
      // Quick saves are written with their slot number; the plain name counts too.
      return AnyQuickSaveExists();
    case TNeed::SelectSave:
      return script.SaveFileExists(kSelectSave);
  }
  return true;
}

void TVekMenu::Open() {
  if (TARGB8888CellDraw* bands = context_.Bands()) bands->Reset();
  LoadLayout();
  // Needs the blend colour, so the layout has to be loaded before this.
  capture_ = context_.CaptureFrame(blendColor_);
  // Lock and check marks left from the last opening are removed first: ActionAllowed sets the
  // check mark for value buttons only, and the lock is only ever added after it.
  for (auto& b : buttons_) {
    b->SetLocked(false);
    b->SetChecked(false);
    b->Enable();
    b->PlayMotionByName("*enable", true);
    if (!ActionAllowed(*b)) b->SetLocked(true);
  }
  for (auto& image : images_) {
    image->Enable();
    image->PlayMotionByName("*enable", true);
  }
  // Set after LoadLayout, whose Clear would turn it off again.
  open_ = true;
  result_ = kMenuNone;
  muteTimer_ = beginMuteTime_;
}

// The stored result is tested before new input is read, so a click is returned by a later call at
// the earliest. With a click mute time of 100 and steps of 40 ms the timer goes 60, 20, 0, and the
// third call after the click returns the code.
int32_t TVekMenu::Update(int32_t elapsedMs) {
  muteTimer_ = std::max(muteTimer_ - elapsedMs, 0);
  if (!open_) return kMenuNone;
  if (muteTimer_ == 0 && result_ != kMenuNone) return result_;
  if (muteTimer_ == 0) {
    TInput& input = context_.Input();
    const int32_t x = input.MouseX(), y = input.MouseY();
    MouseMove(x, y);
    if (input.IsClicked(kLeftButton)) MouseDown(TMouseButton::Left, x, y);
    bool cancel =
        input.IsClicked(kRightButton) || context_.Script().PollInputAction() == kActionMenu;
    for (int32_t key : kCancelKeys) cancel = cancel || input.IsPushedOrRepeating(key);
    // Runs after the left click, so when both come in one update the cancel replaces the chosen
    // action.
    if (cancel) MouseDown(TMouseButton::Right, x, y);
  }
  // Done during the mute time as well, so that the motions started by Open and Hide can play while
  // input is held back.
  for (auto& b : buttons_) b->Update(kAllPlanes, elapsedMs);
  for (auto& image : images_) image->Update(kAllPlanes, elapsedMs);
  return kMenuNone;
}

void TVekMenu::Draw() {
  // There is no capture when Open found no graphic object; nothing is drawn then.
  if (!open_ || !capture_) return;
  context_.QueueCapture(*capture_);
  for (auto& image : images_) image->Draw(kAllPlanes, 0, 0);
  for (auto& b : buttons_) b->Draw(kAllPlanes, 0, 0);
  context_.Render();
}

void TVekMenu::MouseMove(int32_t x, int32_t y) {
  for (auto& b : buttons_) {
    // Each button gets its own copy of the point, so a change made by one cannot reach the next.
    int32_t bx = x, by = y;
    b->MouseMove(kAllPlanes, bx, by);
  }
}

void TVekMenu::MouseDown(TMouseButton button, int32_t x, int32_t y) {
  if (button == TMouseButton::Left) {
    // Every button is asked at the point itself: where buttons overlap each one hit
    // acts, and the last chosen action wins.
    for (auto& b : buttons_) {
      int32_t bx = x, by = y;
      b->Click(kAllPlanes, bx, by);
    }
  } else if (button == TMouseButton::Right) {
    result_ = kMenuCancel;
    muteTimer_ = endMuteTime_;
    Hide();
  }
}

// An action word only records its code and the menu stays on screen. Script and value buttons
// leave the result at kMenuNone, so Update keeps returning that.
void TVekMenu::ButtonClick(TButtonLib& button) {
  const std::vector<std::string> parts = ActionParts(button);
  const std::string& word = parts[0];
  // Only "word:argument" acts; an argument holding a further ":" runs nothing.
  const bool oneArgument = parts.size() == 2 && !parts[1].empty();
  TVekScript& script = context_.Script();
  if (TMenuActionCode code = MenuActionCode(word); code != kMenuNone) {
    result_ = code;
  } else if (word == "script" && oneArgument) {
    script.ExecuteCommands(parts[1]);
  } else if (word == "value" && oneArgument) {
    TVekCalculation& calc = script.Calculation();
    // A script button may have deleted the variable since the menu opened.
    if (calc.FindScope(parts[1], script.SubDepth) != 0) {
      // Any value but 0 counts as on: 5 becomes 0, and 0 becomes 1.
      const int32_t flipped = calc.ReadVariable(parts[1], script.SubDepth).Int == 0 ? 1 : 0;
      calc.WriteInt(parts[1], script.SubDepth, flipped);
      button.SetChecked(flipped != 0);
    }
  }
  // Restarted for every click, even one that did nothing.
  muteTimer_ = clickMuteTime_;
}

// The open flag stays set, so Update and Draw carry the way out until the end mute time is over.
void TVekMenu::Hide() {
  for (auto& b : buttons_) b->Disable();
  for (auto& image : images_) image->Disable();
}

}  // namespace vek
