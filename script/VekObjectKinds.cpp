/*
 * Turns a script keyword into an object and implements the kinds that hold content.
 * MakeObjectByKeyword finds a maker, which hands the object what it needs from the services; the
 * constructor of a visual kind then calls NewScreenObject for the screen object it owns. From
 * there the overrides run the base class first and then forward to the screen object or file. The
 * sound kinds own no player: they hold a pointer to a shared one and reach their track or slot
 * through ObjectChannel.
 */
#include "script/VekObjectKinds.h"

#include <cstdio>
#include <utility>

#include "foundation/uMisc.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

// A click on a message window or button goes to its screen object.
bool ClickScreen(TMessageLib& screen, int32_t planeMask, int32_t& x, int32_t& y) {
  // Both callers pass their own by-value parameters, so a change made to x or y here does not
  // travel back to whoever called Click.
  return screen.Click(planeMask, x, y);
}

// For "a.ogg", state 1, volume 100 and category 2 the result is
// "file(a.ogg)state(1)vol(100)type(2)".
std::string ChannelStateText(const std::string& file, int32_t state, int32_t volume,
                             int32_t category) {
  // Holds the numbers alone: 19 fixed characters and three values of at most 11 each, 52 in all.
  // The file name is joined outside it, so its length does not matter.
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, ")state(%d)vol(%d)type(%d)", state, volume, category);
  return "file(" + file + numbers;
}

// Takes the services without using them, so that its signature fits the TMaker pointers of the
// keyword table.
template <class T>
std::unique_ptr<TVekObjectDataCustom> Make(std::string name, const TVekObjectServices&) {
  return std::make_unique<T>(std::move(name));
}
template <class T>
std::unique_ptr<TVekObjectDataCustom> MakeScreen(std::string name,
                                                 const TVekObjectServices& services) {
  return std::make_unique<T>(std::move(name), services);
}
std::unique_ptr<TVekObjectDataCustom> MakeSound(std::string name,
                                                const TVekObjectServices& services) {
  return std::make_unique<TVekObjectDataSound>(std::move(name), services.Tracks);
}
std::unique_ptr<TVekObjectDataCustom> MakeDirectSound(std::string name,
                                                      const TVekObjectServices& services) {
  return std::make_unique<TVekObjectDataDirectSound>(std::move(name), services.Effects);
}

}  // namespace

// The one place that picks the screen object's class for each visual kind.
std::unique_ptr<TImageLib> NewScreenObject(uint8_t kind, const TVekObjectServices& services) {
  // A system kind shares the class of its ordinary counterpart. A new visual kind needs a case
  // here: the screen overrides use screen_ without a null check.
  switch (kind) {
    case kObjImage:
    case kObjSysImage:
      return TImageLib::New<TImageLib>(services.Compositor, services.Sound);
    case kObjMessage: {
      auto window =
          TImageLib::New<TMessageLib>(services.Compositor, services.Backlog, services.Sound);
      // Set while the pointer still has the TMessageLib type; the return converts it to the
      // TImageLib base.
      window->SetScriptWindow(true);
      return window;
    }
    case kObjButton:
    case kObjSysButton:
      return TImageLib::New<TButtonLib>(services.Compositor, services.Sound);
    default:
      return nullptr;
  }
}

std::unique_ptr<TVekObjectDataCustom> MakeObjectByKeyword(std::string_view keyword,
                                                          std::string_view name,
                                                          const TVekObjectServices& services) {
  using TMaker = std::unique_ptr<TVekObjectDataCustom> (*)(std::string, const TVekObjectServices&);
  // Words are compared exactly with the lowered keyword, so an entry must be written in lower
  // case: "IMG" becomes "img" and finds its maker, while an entry "Img" could not be reached.
  static constexpr std::pair<std::string_view, TMaker> kKinds[] = {
      {"sys", Make<TVekObjectDataSystem>},
      {"dat", Make<TVekObjectDataGameData>},
      {"sdat", Make<TVekObjectDataSystemData>},
      {"snd", MakeSound},
      {"dsnd", MakeDirectSound},
      {"img", MakeScreen<TVekObjectDataImage>},
      {"msg", MakeScreen<TVekObjectDataMessage>},
      {"btn", MakeScreen<TVekObjectDataButton>},
      {"eff", Make<TVekObjectDataEffect>},
      {"scsr", Make<TVekObjectDataSysCursor>},
      {"csr", Make<TVekObjectDataCursor>},
      {"log", Make<TVekObjectDataLog>},
      {"cam", Make<TVekObjectDataCamera>},
      {"rep", Make<TVekObjectDataReplace>},
      {"path", Make<TVekObjectDataPath>},
      {"show", Make<TVekObjectDataDirectShow>},
      {"simg", MakeScreen<TVekObjectDataSysImage>},
      {"sbtn", MakeScreen<TVekObjectDataSysButton>},
      {"file", Make<TVekObjectDataFile>},
      {"tcp", Make<TVekObjectDataTCP>},
      {"dlg", Make<TVekObjectDataDialog>},
      {"slog", Make<TVekObjectDataSkipLog>},
      {"flog", Make<TVekObjectDataFileLog>},
      {"math", Make<TVekObjectMath>},
      {"ext", Make<TVekObjectDataExtend>},
  };
  const std::string word = SjisLowerCase(keyword);
  for (const auto& [w, make] : kKinds)
    if (w == word) return make(std::string(name), services);
  return nullptr;
}

bool SwapObjectContents(TVekObjectDataCustom& a, TVekObjectDataCustom& b,
                        const TVekObjectServices& services) {
  // Equal kinds also mean equal screen classes, which the static casts in Message() and Button()
  // rely on after a swap. An image and a system image therefore do not swap.
  if (a.Kind() != b.Kind()) return false;
  switch (a.Kind()) {
    case kObjSound:
      // The objects keep their channels and the player exchanges what these hold. Without a player
      // there is nothing to move, and the swap still counts as done.
      if (services.Tracks) services.Tracks->SwapTracks(ObjectChannel(a), ObjectChannel(b));
      return true;
    case kObjDirectSound:
      if (services.Effects) services.Effects->SwapSlots(ObjectChannel(a), ObjectChannel(b));
      return true;
    case kObjImage:
    case kObjMessage:
    case kObjButton:
    case kObjSysImage:
    case kObjSysButton: {
      auto* x = dynamic_cast<TVekObjectDataScreen*>(&a);
      auto* y = dynamic_cast<TVekObjectDataScreen*>(&b);
      if (!x || !y) return false;
      // Exchanges the owning pointers, not the base fields, so names and offsets stay where they
      // are. A pointer taken earlier from Screen() then belongs to the other object.
      x->SwapScreen(*y);
      return true;
    }
    case kObjFile: {
      auto* x = dynamic_cast<TVekObjectDataFile*>(&a);
      auto* y = dynamic_cast<TVekObjectDataFile*>(&b);
      if (!x || !y) return false;
      x->SwapFile(*y);
      return true;
    }
    default:
      return false;
  }
}

// ---- sound kinds ----

TVekObjectDataSound::TVekObjectDataSound(std::string name, TSSound* tracks)
    : TVekObjectDataCustom(std::move(name), kObjSound, 0), tracks_(tracks) {}

// Without a player the text is empty, not a line of zeros.
std::string TVekObjectDataSound::GetStateText() {
  TVekObjectDataCustom::GetStateText();
  if (!tracks_) return {};
  const int32_t track = ObjectChannel(*this);
  return ChannelStateText(tracks_->GetTrackName(track), tracks_->GetTrackState(track),
                          tracks_->GetTrackVolume(track), tracks_->Record(track).category);
}

TVekObjectDataDirectSound::TVekObjectDataDirectSound(std::string name, TDSound* effects)
    : TVekObjectDataCustom(std::move(name), kObjDirectSound, 0), effects_(effects) {}

std::string TVekObjectDataDirectSound::GetStateText() {
  TVekObjectDataCustom::GetStateText();
  if (!effects_) return {};
  const int32_t slot = ObjectChannel(*this);
  return ChannelStateText(effects_->GetName(slot), effects_->GetState(slot),
                          effects_->GetVolume(slot), effects_->Record(slot).category);
}

// ---- visual kinds ----

TVekObjectDataScreen::TVekObjectDataScreen(std::string name, uint8_t kind, uint8_t group,
                                           const TVekObjectServices& services)
    : TVekObjectDataCustom(std::move(name), kind, group),
      screen_(NewScreenObject(kind, services)) {}

void TVekObjectDataScreen::Reset() {
  TVekObjectDataCustom::Reset();
  screen_->Clear();
}

std::string TVekObjectDataScreen::GetStateText() {
  TVekObjectDataCustom::GetStateText();
  const TImageLibState& s = screen_->State();
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "xyza(%d,%d,%d,%d)", s.X, s.Y, s.Z, s.Alpha);
  // The inner parentheses make the first sum a std::string; an array plus a literal would not
  // compile. A result looks like "xyza(10,20,5,255)file(a.png,)show(1)motion(0,)" when the
  // replacement and motion name are empty.
  return numbers + ("file(" + s.Source + "," + s.Replacement + ")") + "show(" +
         (s.Visible ? "1" : "0") + ")motion(" + std::to_string(screen_->GetMotion()) + "," +
         screen_->GetMotionName() + ")";
}

// The base record comes first and the screen object's after it; LoadFromStream reads in the same
// order, so the two must change together.
bool TVekObjectDataScreen::SaveToStream(TStream& stream) {
  if (!TVekObjectDataCustom::SaveToStream(stream)) return false;
  screen_->SaveToStream(&stream);
  return true;
}

bool TVekObjectDataScreen::LoadFromStream(TStream& stream) {
  if (!TVekObjectDataCustom::LoadFromStream(stream)) return false;
  return screen_->LoadFromStream(&stream);
}

void TVekObjectDataScreen::Update(int32_t planeMask, int32_t elapsedMs) {
  TVekObjectDataCustom::Update(planeMask, elapsedMs);
  screen_->Update(planeMask, elapsedMs);
}

void TVekObjectDataScreen::Draw(int32_t planeMask, bool fullFrame) {
  TVekObjectDataCustom::Draw(planeMask, fullFrame);
  // With OffsetX 40, an object at depth 999 is drawn at 40 and one at depth 1000 at 0.
  const bool overlay = screen_->GetZ() >= 1000;
  if (overlay && !fullFrame) return;
  const float x = overlay ? 0.0f : static_cast<float>(OffsetX);
  const float y = overlay ? 0.0f : static_cast<float>(OffsetY);
  screen_->Draw(planeMask, x, y);
}

void TVekObjectDataScreen::MouseMove(int32_t planeMask, int32_t x, int32_t y) {
  TVekObjectDataCustom::MouseMove(planeMask, x, y);
  screen_->MouseMove(planeMask, x, y);
}

void TVekObjectDataScreen::Reload() {
  TVekObjectDataCustom::Reload();
  screen_->ReloadSources();
}

void TVekObjectDataScreen::Capture() {
  TVekObjectDataCustom::Capture();
  screen_->CaptureSources();
}

// Goes past TVekObjectDataScreen straight to the common base: calling the screen version too would
// write the screen object's data twice. The load below skips the same level to match.
bool TVekObjectDataMessage::SaveToStream(TStream& stream) {
  if (!TVekObjectDataCustom::SaveToStream(stream)) return false;
  Message().SaveToStream(&stream);
  return true;
}

bool TVekObjectDataMessage::LoadFromStream(TStream& stream) {
  if (!TVekObjectDataCustom::LoadFromStream(stream)) return false;
  return Message().LoadFromStream(&stream);
}

bool TVekObjectDataMessage::Click(int32_t planeMask, int32_t x, int32_t y) {
  TVekObjectDataCustom::Click(planeMask, x, y);
  return ClickScreen(Message(), planeMask, x, y);
}

bool TVekObjectDataButton::SaveToStream(TStream& stream) {
  if (!TVekObjectDataCustom::SaveToStream(stream)) return false;
  Button().SaveToStream(&stream);
  return true;
}

bool TVekObjectDataButton::LoadFromStream(TStream& stream) {
  if (!TVekObjectDataCustom::LoadFromStream(stream)) return false;
  return Button().LoadFromStream(&stream);
}

// Calls the common base directly, since the screen version would send the same move to the screen
// object a second time.
void TVekObjectDataButton::MouseMove(int32_t planeMask, int32_t x, int32_t y) {
  TVekObjectDataCustom::MouseMove(planeMask, x, y);
  Button().MouseMove(planeMask, x, y);
}

bool TVekObjectDataButton::Click(int32_t planeMask, int32_t x, int32_t y) {
  TVekObjectDataCustom::Click(planeMask, x, y);
  return ClickScreen(Button(), planeMask, x, y);
}

// ---- file ----

TVekObjectDataFile::TVekObjectDataFile(std::string name)
    : TVekObjectDataCustom(std::move(name), kObjFile, 0), file_(std::make_unique<TFileIOLib>()) {}

// Empties the file object without replacing it, so a reference from File() stays valid over a
// reset.
void TVekObjectDataFile::Reset() {
  TVekObjectDataCustom::Reset();
  file_->Clear();
}

std::string TVekObjectDataFile::GetStateText() {
  TVekObjectDataCustom::GetStateText();
  return "file(" + file_->FileName() + ")";
}

bool TVekObjectDataFile::SaveToStream(TStream& stream) {
  if (!TVekObjectDataCustom::SaveToStream(stream)) return false;
  file_->SaveToStream(stream);
  return true;
}

// If the base part fails, the file part is not read and keeps its contents.
bool TVekObjectDataFile::LoadFromStream(TStream& stream) {
  if (!TVekObjectDataCustom::LoadFromStream(stream)) return false;
  return file_->LoadFromStream(stream);
}

}  // namespace vek
