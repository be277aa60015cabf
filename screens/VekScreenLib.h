// What the in-game screens stand on: the interpreter's compositor, sound and input
// reached through one context; the layout files of the system screens with their
// value splitters; the save-entry templates and the save header's date; the
// quick-save ring.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStringList.h"

namespace vek {

class TVekScript;
class TInput;
class TVekGraphic;
class TARGB8888;
class TARGB8888CellDraw;
class TSound;
class TVekLogData;
class TVekCalculation;
class TImageLib;

// The parts of the running engine that a screen draws with, sounds with and reads
// input from. Everything is looked up through the interpreter each time, so a screen
// made once sees the compositor of every later Initialize.
class TVekScreenContext {
 public:
  TVekScreenContext(TVekScript& script, TInput& input) : script_(script), input_(input) {}

  TVekScript& Script() const { return script_; }
  TInput& Input() const { return input_; }
  TVekCalculation& Calculation() const;
  TVekGraphic* Graphic() const;      // null while the interpreter has no compositor
  TARGB8888CellDraw* Bands() const;  // the screen compositor's band compositor
  TSound* Sound() const;             // null on a silent front end
  TVekLogData* Backlog() const;      // null without backlog data
  // The key sounds of every screen object play here: the last effect channel (-1
  // without sound), and a replayed voice on the last streamed track.
  int32_t LastEffectChannel() const;
  int32_t LastTrack() const;

  // The game frame behind a screen: the scene drawn once, without the cursor layers
  // and not interlaced, every pixel made opaque, then covered with blend in the alpha
  // mode unless blend is 0. Null without a compositor.
  std::unique_ptr<TARGB8888> CaptureFrame(uint32_t blend) const;
  // Queues the capture at (0, 0) behind everything (depth -1000), opaque.
  void QueueCapture(const TARGB8888& capture) const;
  // Renders the band compositor over opaque black, interlaced when "Interlace" is 1.
  void Render() const;

 private:
  TVekScript& script_;
  TInput& input_;
};

// A layout or data file of the system screens: name=value lines, names compared
// without regard to case; an absent file reads as empty.
class TScreenLayout {
 public:
  // False (and empty) when the data file cannot be opened.
  bool Load(std::string_view dataFile);
  bool Loaded() const { return loaded_; }
  std::string Value(std::string_view key) const { return lines_.Values(key); }
  // Decimal, or hexadecimal after "$"; def when absent or not a number.
  int32_t Int(std::string_view key, int32_t def = 0) const;
  // The same read as 64 bits (colours written as large decimals keep their low 32).
  int64_t Int64(std::string_view key, int64_t def = 0) const;
  const TStringList& Lines() const { return lines_; }

 private:
  TStringList lines_;
  bool loaded_ = false;
};

// An item of a layout value as an integer: decimal, or hexadecimal after "$"; def
// when empty or not a number.
int32_t LayoutInt(std::string_view item, int32_t def = 0);
int64_t LayoutInt64(std::string_view item, int64_t def = 0);

// The three splitters of layout values differ on purpose, each padding to 8 items:
// the menu's lower-cases, splits at commas honouring quotes and brackets and drops
// spaces; the save screen's drops spaces and tabs and ends the value at "//"; the
// backlog's ends an item at every comma, drops empty items and trims nothing.
std::vector<std::string> SplitMenuLayoutValues(std::string_view value);
std::vector<std::string> SplitLayoutValues(std::string_view value);
std::vector<std::string> SplitLogLayoutValues(std::string_view value);
using TLayoutSplitter = std::vector<std::string> (*)(std::string_view value);

// A layout asking for more buttons or pictures than this gets this many.
inline constexpr int32_t kMaxLayoutObjects = 1024;
// A layout's count of objects held to 0..kMaxLayoutObjects; a larger one is named in the
// error log as the given screen's ("システムメニューの"...), without stopping the game.
int32_t LayoutObjectCount(const TScreenLayout& layout, std::string_view key,
                          std::string_view screenOf);
// The layout file of a screen's opening: folder + the script's name when that names a
// file the game has, else the default.
std::string ScreenLayoutFile(std::string_view folder, std::string_view scriptName,
                             std::string_view defaultFile);
// A picture of the game decoded by its lower-cased extension (".bmp", ".jpg", ".png");
// null when it does not open or decode.
std::unique_ptr<TARGB8888> LoadScreenPicture(std::string_view file);
// An object placed as the screen layouts describe it: "<prefix>.Filename" (the picture
// or animation and its replacement, in folder), "<prefix>.Position" (x, y, depth, taken
// at once) and "<prefix>.HitSize" (two corners); its key sounds on the last effect
// channel at full volume; shown.
void PlaceLayoutObject(const TVekScreenContext& context, TImageLib& object,
                       const TScreenLayout& layout, std::string_view prefix,
                       std::string_view folder, TLayoutSplitter split);

// Asks for the pictures of every object of the layout file ("<prefix>.Filename", in
// folder) to be decoded ahead of the screen's opening; nothing for a missing layout.
void RequestLayoutPictures(std::string_view layoutFile, std::string_view folder,
                           TLayoutSplitter split);

// A save header's time stamp (days since 30 December 1899, the fraction the time of
// day) as calendar fields. A stamp that is not a number or lies outside the years 1
// to 9999 reads as 0, that is 1899-12-30 00:00:00.
struct TSaveTime {
  int32_t Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TSaveTime&) const = default;
};
TSaveTime DecodeSaveTime(double stamp);

// What a save-entry template shows of a save file's header.
struct TSaveEntryHeader {
  bool Read = false;  // false: missing or unreadable, every field empty or 0
  double Time = 0;
  std::array<std::string, 4> Titles;
  std::string Excerpt;
};
// The header of a file of the save folder (a name without folder, "SaveData3.svd"),
// read alone with the game's CodeKey; with thumbnail, the save's thumbnail from the
// same read (null when it has none or the file does not read).
TSaveEntryHeader ReadSaveEntryHeader(std::string_view saveFile,
                                     std::unique_ptr<TARGB8888>* thumbnail = nullptr);

// A save-entry template filled in: "%%%no" by number when number >= 0 (left as it is
// otherwise), then from the header "%%%yy", "%%%4y", "%%%mm", "%%%dd", "%%%hh",
// "%%%nn", "%%%ss", "%%%name0" .. "%%%name3" and "%%%text"; each everywhere, in this
// order, ignoring case. Without a header only "%%%no" is replaced.
std::string FormatSaveEntryText(std::string_view templ, int32_t number,
                                const TSaveEntryHeader* header);

// The quick-save ring: "QuickSaveData<n>.svd" in the save folder for n below
// "QuickSaveCount", held to 0..256.
int32_t QuickSaveCount();
// False for a game without quick saves ("QuickSaveCount" 0): none is written, none
// offered to load.
bool QuickSavesOn();
std::string QuickSaveName(int32_t n);
// The slot the next quick save writes: the first missing one, else the readable one
// with the oldest time stamp (the lower number on equal stamps); a file that does not
// read is never chosen. Empty when there is none.
std::string QuickSaveNextSlot();
// True when quick saves are on and "QuickSaveData.svd" or any slot of the ring exists.
bool AnyQuickSaveExists();

}  // namespace vek
