/*
 * Holds what the screens share: access to the running game, layout files, save entries and
 * quick-save slots. The context looks its objects up through the script at each call and copes
 * with their absence. A layout is loaded as key and value lines, a splitter cuts a value into a
 * padded list, and PlaceLayoutObject applies those items to a picture. Save headers are read into
 * a plain struct, which feeds both the text templates and the choice of the next quick-save slot.
 */
#include "screens/VekScreenLib.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ImageLib.h"
#include "imaging/PictureAhead.h"
#include "imaging/VekGraphicLib.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

// Every splitter returns at least this many items, so callers may index a fixed position without
// checking the length.
constexpr int32_t kPaddedItems = 8;
constexpr int32_t kAllRows = 1024;
constexpr double kCaptureDepth = -1000;
constexpr int32_t kMaxQuickSaves = 256;
constexpr std::string_view kSaveFolder = "SaveData\\";
constexpr int32_t kKeyVolume = 255;

// Fills up with empty strings and never cuts a longer list.
std::vector<std::string> Padded(const TStringList& list) {
  std::vector<std::string> items(list.Lines());
  if (items.size() < kPaddedItems) items.resize(kPaddedItems);
  return items;
}

// Two is the least width: 7 gives "07", 123 stays "123".
std::string TwoDigits(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- context

TVekCalculation& TVekScreenContext::Calculation() const {
  return script_.Calculation();
}

TVekGraphic* TVekScreenContext::Graphic() const {
  return script_.Graphic().Target();
}

// The compositor belongs to the graphic object, so it is null whenever that is.
TARGB8888CellDraw* TVekScreenContext::Bands() const {
  TVekGraphic* g = Graphic();
  return g ? &g->Compositor() : nullptr;
}

TSound* TVekScreenContext::Sound() const {
  return script_.Sound().Target();
}

TVekLogData* TVekScreenContext::Backlog() const {
  return script_.LogData().Target();
}

// The highest channel number, 15 for 16 slots, or -1 without sound.
int32_t TVekScreenContext::LastEffectChannel() const {
  TSound* s = Sound();
  return s ? s->SlotCount() - 1 : -1;
}

int32_t TVekScreenContext::LastTrack() const {
  TSound* s = Sound();
  return s ? s->TrackCount() - 1 : -1;
}

std::unique_ptr<TARGB8888> TVekScreenContext::CaptureFrame(uint32_t blend) const {
  TVekGraphic* g = Graphic();
  if (!g) return nullptr;
  // The screen is refreshed first, so that the output buffer holds the current picture when it is
  // copied.
  script_.RefreshScreen(false, false);
  auto capture = std::make_unique<TARGB8888>();
  capture->Assign(g->GetOutputBuffer());
  const auto w = static_cast<float>(capture->GetWidth());
  const auto h = static_cast<float>(capture->GetHeight());
  // The copy is made fully opaque before the colour is laid over it; a blend of 0 skips the
  // colour.
  capture->SetAlphaRect(255, 0, 0, w, h);
  if (blend != 0) capture->FillRectBlend(blend, kBlendAlpha, 0, 0, w, h, 0, kAllRows);
  return capture;
}

void TVekScreenContext::QueueCapture(const TARGB8888& capture) const {
  TARGB8888CellDraw* bands = Bands();
  if (!bands) return;
  const auto w = static_cast<float>(capture.GetWidth());
  const auto h = static_cast<float>(capture.GetHeight());
  // The compositor is handed the picture's address, so the caller should keep the capture until
  // Render has run.
  bands->AddDrawCommand(&capture, 255, 0, 0, 0, 0, w, h, kCaptureDepth, 0, 0, 0xFFFFFFu,
                        kBlendAlpha);
}

void TVekScreenContext::Render() const {
  if (TARGB8888CellDraw* bands = Bands()) bands->Render(0xFF000000u, Settings().Interlace == 1);
}

// ---------------------------------------------------------------- layouts

bool TScreenLayout::Load(std::string_view dataFile) {
  // Dropped before the file is opened, so a failed load leaves no values of the previous layout
  // behind.
  lines_.Clear();
  loaded_ = false;
  auto stream = OpenDataFile(dataFile);
  if (!stream) return false;
  lines_.LoadFromStream(*stream);
  loaded_ = true;
  return true;
}

// A missing key reads as an empty text, which is no number and so gives the default.
int32_t TScreenLayout::Int(std::string_view key, int32_t def) const {
  return LayoutInt(lines_.Values(key), def);
}

int64_t TScreenLayout::Int64(std::string_view key, int64_t def) const {
  return LayoutInt64(lines_.Values(key), def);
}

int32_t LayoutInt(std::string_view item, int32_t def) {
  return StrToIntDef(item, def);
}

int64_t LayoutInt64(std::string_view item, int64_t def) {
  TIntegerText t;
  if (!ParseIntegerText(item, false, false, t)) return def;
  // Wider than 64 bits was refused above; the sign wraps as the platform's does.
  const auto v = static_cast<int64_t>(t.magnitude);
  // The subtraction is done unsigned, where it wraps without overflow. "-1" has magnitude 1, and 0
  // - 1 is all bits set, which reads as -1; 18446744073709551615 without a sign ends as -1 too.
  return t.negative ? static_cast<int64_t>(0 - t.magnitude) : v;
}

// The whole value is put in lower case, file names included; SplitLayoutValues keeps the case.
std::vector<std::string> SplitMenuLayoutValues(std::string_view value) {
  return Padded(SplitLine(",", SjisLowerCase(value), true, false, kPaddedItems));
}

std::vector<std::string> SplitLayoutValues(std::string_view value) {
  return Padded(SplitLine(",", value, true, true, kPaddedItems));
}

// Empty items are dropped, not kept as blanks, so later values move forward: "10,,5" gives "10",
// "5" and six empty items, with 5 at index 1.
std::vector<std::string> SplitLogLayoutValues(std::string_view value) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    if (comma > start) items.emplace_back(value.substr(start, comma - start));
    // At the last item this passes the end of the text and stops the loop, also for an empty value
    // or one ending in a comma.
    start = comma + 1;
  }
  if (items.size() < kPaddedItems) items.resize(kPaddedItems);
  return items;
}

// A negative count becomes 0. One above the limit is logged with the key and the number asked for,
// then cut to the limit.
int32_t LayoutObjectCount(const TScreenLayout& layout, std::string_view key,
                          std::string_view screenOf) {
  const int32_t n = layout.Int(key);
  if (n <= kMaxLayoutObjects) return std::max(n, 0);
  WriteErrorLog(std::string(screenOf) + std::string(key) + Sjis(u8"が多すぎます（") +
                std::to_string(kMaxLayoutObjects) + Sjis(u8"個までにします）：") +
                std::to_string(n));
  return kMaxLayoutObjects;
}

std::string ScreenLayoutFile(std::string_view folder, std::string_view scriptName,
                             std::string_view defaultFile) {
  if (!scriptName.empty()) {
    std::string file = std::string(folder) + std::string(scriptName);
    // The file is only looked up here; the name returned is the unresolved one, which is also what
    // callers compare to see whether the layout changed.
    if (!ResolveDataFile(file).empty()) return file;
  }
  // Returned without a look whether it exists, so a missing default shows up when the caller loads
  // it.
  return std::string(defaultFile);
}

// A missing file, a failed decode and an empty picture all give null, so callers have one case to
// handle.
std::unique_ptr<TARGB8888> LoadScreenPicture(std::string_view file) {
  auto stream = OpenDataFile(file);
  if (!stream) return nullptr;
  auto image = std::make_unique<TARGB8888>();
  try {
    if (!image->LoadFromStream(stream.get(), file) || image->Empty()) return nullptr;
  } catch (const EImageLoadError&) {
    return nullptr;
  }
  return image;
}

void PlaceLayoutObject(const TVekScreenContext& context, TImageLib& object,
                       const TScreenLayout& layout, std::string_view prefix,
                       std::string_view folder, TLayoutSplitter split) {
  const std::string p(prefix);
  // An empty name has to stay empty, or the bare folder would be passed on as a file name.
  auto inFolder = [folder](const std::string& file) {
    return file.empty() ? std::string() : std::string(folder) + file;
  };
  const auto files = split(layout.Value(p + ".Filename"));
  object.LoadImage(inFolder(files[0]), inFolder(files[1]), false);
  const auto at = split(layout.Value(p + ".Position"));
  object.MoveTo(LayoutInt(at[0]), LayoutInt(at[1]), LayoutInt(at[2]), 0);
  // Two corners, as the hit rectangle takes them, though authors call it a size.
  const auto hit = split(layout.Value(p + ".HitSize"));
  // "10,20,110,60" covers 100 by 40 pixels, not 110 by 60.
  object.SetHitRect(LayoutInt(hit[0]), LayoutInt(hit[1]), LayoutInt(hit[2]), LayoutInt(hit[3]));
  object.SetEffectChannel(context.LastEffectChannel());
  object.SetVolume(kKeyVolume);
  object.Show();
}

// Reads the layout on its own, only to find picture names, and does nothing when there is no
// read-ahead object or the file cannot be loaded.
void RequestLayoutPictures(std::string_view layoutFile, std::string_view folder,
                           TLayoutSplitter split) {
  TPictureAhead* ahead = PictureAhead();
  TScreenLayout layout;
  if (!ahead || !layout.Load(layoutFile)) return;
  constexpr std::string_view kFilename = ".filename";
  const TStringList& lines = layout.Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string name = SjisLowerCase(lines.Names(i));
    // The length test also keeps the subtraction on the next line from wrapping, and passes over a
    // key that is nothing but the suffix.
    if (name.size() <= kFilename.size() ||
        name.compare(name.size() - kFilename.size(), kFilename.size(), kFilename) != 0)
      continue;
    const auto files = split(lines.ValueFromIndex(i));
    // Only the first two items are files that PlaceLayoutObject loads. "btn[0].Filename=a,b" in
    // the menu folder asks for "System\Menu\a" and "System\Menu\b".
    for (size_t f = 0; f < 2 && f < files.size(); ++f)
      if (!files[f].empty()) ahead->Request(std::string(folder) + files[f]);
  }
}

// ---------------------------------------------------------------- save entries

TSaveTime DecodeSaveTime(double stamp) {
  using namespace std::chrono;
  // 0001-01-01 and 9999-12-31 as day counts from 1899-12-30.
  constexpr double kFirstDay = -693593.0, kLastDay = 2958465.0;
  // A stamp that is no finite number or lies outside these years is read as 0, which is 1899-12-30
  // at midnight. The upper bound is open, so the whole last day still counts.
  if (!std::isfinite(stamp) || stamp < kFirstDay || stamp >= kLastDay + 1) stamp = 0;
  // Whole days toward zero; the time of day is the fraction's size, rounded to the
  // millisecond before it is cut to seconds.
  double whole = std::trunc(stamp);
  // For -1.25 the whole part is -1, which is 1899-12-29, and the fraction's size 0.25 makes it
  // 6:00 on that day, not 18:00 on the day before.
  auto days = static_cast<int64_t>(whole);
  auto ms = static_cast<int64_t>(std::nearbyint(std::fabs(stamp - whole) * 86400000.0));
  // Rounding can reach a full day: 0.9999999999 becomes 86400000 ms, which has to turn into 0:00
  // of the next day, since hour 24 does not exist.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  const year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
  TSaveTime t;
  t.Year = static_cast<int32_t>(ymd.year());
  t.Month = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
  t.Day = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
  const auto seconds = static_cast<int32_t>(ms / 1000);
  // 3725 seconds give hour 1, minute 62 % 60 = 2 and second 5.
  t.Hour = seconds / 3600;
  t.Minute = seconds / 60 % 60;
  t.Second = seconds % 60;
  return t;
}

TSaveEntryHeader ReadSaveEntryHeader(std::string_view saveFile,
                                     std::unique_ptr<TARGB8888>* thumbnail) {
  TSaveEntryHeader h;
  // Emptied first, so that no early return leaves the caller with the picture of another entry.
  if (thumbnail) thumbnail->reset();
  // The name is checked before it is joined to the save folder.
  if (!IsPlainSaveName(saveFile)) return h;
  const std::string path = std::string(kSaveFolder) + std::string(saveFile);
  if (!FileExistsOnDisk(path)) return h;
  TVekSaveData save(Settings().CodeKey);
  // The thumbnail is asked for only when the caller wants one.
  if (!save.LoadFromFile(path, true, thumbnail != nullptr, false)) return h;
  if (thumbnail && save.Thumbnail()) {
    *thumbnail = std::make_unique<TARGB8888>();
    (*thumbnail)->Assign(save.Thumbnail());
  }
  // Set only after a successful load; until then the header holds its defaults. A save without a
  // thumbnail still counts as read, so the picture may be null beside it.
  h.Read = true;
  h.Time = save.TimeStamp();
  for (int i = 0; i < 4; ++i) h.Titles[static_cast<size_t>(i)] = save.Title(i);
  h.Excerpt = save.Excerpt();
  return h;
}

std::string FormatSaveEntryText(std::string_view templ, int32_t number,
                                const TSaveEntryHeader* header) {
  std::string text(templ);
  // A negative number leaves the mark in the text, as a null header does with all the others.
  if (number >= 0) text = ReplaceAllIgnoreCase(text, "%%%no", std::to_string(number));
  if (!header) return text;
  // An entry that could not be read is shown with stamp 0, so "%%%4y" gives "1899" and "%%%yy"
  // gives "99".
  const TSaveTime t = DecodeSaveTime(header->Read ? header->Time : 0);
  char year4[16];
  std::snprintf(year4, sizeof year4, "%04d", t.Year);
  text = ReplaceAllIgnoreCase(text, "%%%yy", TwoDigits(t.Year % 100));
  text = ReplaceAllIgnoreCase(text, "%%%4y", year4);
  text = ReplaceAllIgnoreCase(text, "%%%mm", TwoDigits(t.Month));
  text = ReplaceAllIgnoreCase(text, "%%%dd", TwoDigits(t.Day));
  text = ReplaceAllIgnoreCase(text, "%%%hh", TwoDigits(t.Hour));
  text = ReplaceAllIgnoreCase(text, "%%%nn", TwoDigits(t.Minute));
  text = ReplaceAllIgnoreCase(text, "%%%ss", TwoDigits(t.Second));
  for (int i = 0; i < 4; ++i)
    text = ReplaceAllIgnoreCase(text, "%%%name" + std::to_string(i),
                                header->Titles[static_cast<size_t>(i)]);
  // The marks are replaced one after another, so a mark inside a title is still filled in by a
  // later step. The excerpt comes last, and marks inside it stay as they are.
  return ReplaceAllIgnoreCase(text, "%%%text", header->Excerpt);
}

// ---------------------------------------------------------------- quick saves

int32_t QuickSaveCount() {
  // Bounds the loops below: a negative setting turns quick saves off, and one above 256 counts as
  // 256.
  return std::clamp(Settings().QuickSaveCount, 0, kMaxQuickSaves);
}

bool QuickSavesOn() {
  return QuickSaveCount() > 0;
}

std::string QuickSaveName(int32_t n) {
  return "QuickSaveData" + std::to_string(n) + ".svd";
}

// The first slot without a file wins at once; otherwise the one with the oldest time is reused.
// Times 5, 3 and 4 in slots 0 to 2 give slot 1. The name is empty when quick saves are off or no
// existing file can be read.
std::string QuickSaveNextSlot() {
  std::string taken;
  double takenTime = 0;
  for (int32_t n = 0; n < QuickSaveCount(); ++n) {
    const std::string name = QuickSaveName(n);
    if (!FileExistsOnDisk(std::string(kSaveFolder) + name)) return name;
    TSaveEntryHeader h = ReadSaveEntryHeader(name);
    // A file that exists but cannot be read is passed over, so it is not offered for overwriting.
    if (!h.Read) continue;
    // The name, not the time, tells whether a candidate exists, since 0 is a possible time. Of
    // equal times the lower slot stays.
    if (taken.empty() || h.Time < takenTime) {
      taken = name;
      takenTime = h.Time;
    }
  }
  return taken;
}

bool AnyQuickSaveExists() {
  // With quick saves off the answer is no, even when files of earlier saves remain.
  if (!QuickSavesOn()) return false;
  if (FileExistsOnDisk(std::string(kSaveFolder) + "QuickSaveData.svd")) return true;
  // Slots at or above the present count are not looked at.
  for (int32_t n = 0; n < QuickSaveCount(); ++n)
    if (FileExistsOnDisk(std::string(kSaveFolder) + QuickSaveName(n))) return true;
  return false;
}

}  // namespace vek
