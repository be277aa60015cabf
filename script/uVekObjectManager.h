// Script objects: the named things a script sends commands to. The registry that
// owns them is built on this base; the interpreter reaches objects only through
// IVekObjectLookup, so it can run with any registry (or none).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uHashTable.h"
#include "foundation/uStreams.h"

namespace vek {

class IImageSound;
class TARGB8888CellDraw;
class TDSound;
class TImageLib;
class TSSound;
class TSound;
class TVekLogData;

// Object kinds; the interpreter routes a statement to a command family by kind.
enum TVekObjectKind : uint8_t {
  kObjNone = 0,
  kObjSys = 1,
  kObjGameData = 2,
  kObjSystemData = 3,
  kObjSound = 4,
  kObjDirectSound = 5,
  kObjImage = 6,
  kObjMessage = 7,
  kObjButton = 8,
  kObjEffect = 9,
  kObjSysCursor = 10,
  kObjCursor = 11,
  kObjLog = 12,
  kObjCamera = 13,
  kObjReplace = 14,
  kObjPath = 15,
  kObjMovie = 16,
  kObjSysImage = 17,
  kObjSysButton = 18,
  kObjFile = 19,
  kObjTcp = 20,
  kObjDialog = 21,
  kObjSkipLog = 22,
  kObjFileLog = 23,
  kObjMath = 25,
  kObjExtend = 26,
  kObjKindCount = 27,
};

class TVekObjectDataCustom {
 public:
  TVekObjectDataCustom(std::string name, uint8_t kind, uint8_t group);
  virtual ~TVekObjectDataCustom() = default;
  TVekObjectDataCustom(const TVekObjectDataCustom&) = delete;
  TVekObjectDataCustom& operator=(const TVekObjectDataCustom&) = delete;

  int32_t OffsetX = 0, OffsetY = 0;  // camera offset, copied in before each update
  const std::string& Name() const { return name_; }
  uint8_t Kind() const { return kind_; }
  uint8_t Group() const { return group_; }
  uint32_t NameHash() const { return hash_; }  // of the lower-cased name

  virtual void Reset();
  virtual std::string GetStateText();
  [[nodiscard]] virtual bool SaveToStream(TStream& stream);
  [[nodiscard]] virtual bool LoadFromStream(TStream& stream);
  virtual void Update(int32_t planeMask, int32_t elapsedMs);
  virtual void Draw(int32_t planeMask, bool fullFrame);
  virtual void MouseMove(int32_t planeMask, int32_t x, int32_t y);
  virtual bool Click(int32_t planeMask, int32_t x, int32_t y);
  virtual void Reload();
  virtual void Capture();

  // The owned screen object of the visual kinds (image, message, button and their
  // system forms); null for the others.
  virtual TImageLib* Screen() { return nullptr; }

 private:
  std::string name_;
  uint8_t kind_;
  uint8_t group_;
  uint32_t hash_;
};

// Name lookup of script objects (case-insensitive). The object stays owned by the
// registry; a caller must not keep the pointer past anything that may free objects.
class IVekObjectLookup {
 public:
  virtual ~IVekObjectLookup() = default;
  virtual TVekObjectDataCustom* Find(std::string_view name) = 0;  // null when absent
};

// What new objects are built with: the visual kinds draw into the compositor and play
// through the sound front end, message windows write the backlog, sound objects drive
// the tracks and effect channels. Any of them may be null (tests, silent hosts).
struct TVekObjectServices {
  TARGB8888CellDraw* Compositor = nullptr;
  TVekLogData* Backlog = nullptr;
  IImageSound* Sound = nullptr;
  TSSound* Tracks = nullptr;
  TDSound* Effects = nullptr;

  // The services of one sound front end (null: silent).
  static TVekObjectServices Of(TARGB8888CellDraw* compositor, TVekLogData* backlog, TSound* sound);
};

// The track or channel an element object stands for: the second comma-separated field
// of its name ("snd,3" is 3); 0 when there is none or it is not a decimal number.
int32_t ObjectChannel(const TVekObjectDataCustom& object);

// The registry: owns every script object in creation order, which is also the drawing
// order, finds them by name and runs the frame's passes over chosen groups (a mask
// with bit n for group n, 0-15; group 0 is in no pass).
class TVekObjectManager {
 public:
  explicit TVekObjectManager(const TVekObjectServices& services);
  TVekObjectManager(TARGB8888CellDraw* compositor, TVekLogData* backlog, TSound* sound)
      : TVekObjectManager(TVekObjectServices::Of(compositor, backlog, sound)) {}
  ~TVekObjectManager();
  TVekObjectManager(const TVekObjectManager&) = delete;
  TVekObjectManager& operator=(const TVekObjectManager&) = delete;

  // False (the object freed) for none or a name already taken, ignoring case.
  bool Add(std::unique_ptr<TVekObjectDataCustom> object);
  int IndexOf(std::string_view name);
  TVekObjectDataCustom* Find(std::string_view name);
  bool Delete(std::string_view name);
  void Clear();

  void SetOffset(int32_t x, int32_t y);
  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }

  // A pass ends early when an object is freed during it: the list it walks is gone.
  void Update(int32_t planeMask, int32_t elapsedMs, int32_t groups);
  void Draw(int32_t planeMask, bool fullFrame, int32_t groups);
  void MouseMove(int32_t planeMask, int32_t x, int32_t y, int32_t groups);
  // Every member is asked, each with the point as given; the answer is the last that
  // took it (none when the pass ended early).
  TVekObjectDataCustom* Click(int32_t planeMask, int32_t x, int32_t y, int32_t groups);
  void ReloadAll();

  // Exchanges what two objects of one kind hold (tracks, channels, screen or file
  // objects); names and places stay. False when either is missing, the kinds differ or
  // the kind holds nothing to exchange.
  bool Swap(std::string_view name1, std::string_view name2);

  int Count() const { return static_cast<int>(objects_.size()); }
  TVekObjectDataCustom& Item(int index) { return *objects_[static_cast<size_t>(index)]; }
  std::vector<TVekObjectDataCustom*> ObjectsOfKind(uint8_t kind);
  const TVekObjectServices& Services() const { return services_; }

 private:
  template <class F>
  void Walk(int32_t groups, F&& visit);

  int32_t offsetX_ = 0, offsetY_ = 0;
  TStringCache cache_{16};  // lower-cased name -> object
  TVekObjectServices services_;
  std::vector<std::unique_ptr<TVekObjectDataCustom>> objects_;
  uint32_t removals_ = 0;  // raised by every free, so a pass can tell its list changed
};

}  // namespace vek
