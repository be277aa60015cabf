// Script objects: the named things a script sends commands to. The registry that
// owns them is built on this base; the interpreter reaches objects only through
// IVekObjectLookup, so it can run with any registry (or none).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

class TImageLib;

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
  virtual bool SaveToStream(TStream& stream);
  virtual bool LoadFromStream(TStream& stream);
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

}  // namespace vek
