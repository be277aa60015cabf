// The object kinds: one class per keyword a script can declare or the interpreter
// predeclares. Most hold nothing and are driven by their command family through the
// interpreter; the visual kinds own a screen object, "file" a text file, and the sound
// kinds refer to the track or effect-channel player.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "script/FileIOLib.h"
#include "script/uVekObjectManager.h"

namespace vek {

using TMessageScreen = TMessageLib;
using TButtonScreen = TButtonLib;

// The screen object of a visual kind (image, message, button and their system forms),
// made with the registry's services; null for any other kind.
std::unique_ptr<TImageLib> NewScreenObject(uint8_t kind, const TVekObjectServices& services);

// The object of a kind keyword ("img", "snd", ... compared ignoring case) under the
// given name; null for a keyword that names no kind.
std::unique_ptr<TVekObjectDataCustom> MakeObjectByKeyword(std::string_view keyword,
                                                          std::string_view name,
                                                          const TVekObjectServices& services);

// Exchanges the contents of two objects of the same kind; false when the kinds
// differ or the kind has nothing to exchange.
bool SwapObjectContents(TVekObjectDataCustom& a, TVekObjectDataCustom& b,
                        const TVekObjectServices& services);

// A kind that holds nothing: the interpreter acts on it by its kind alone.
template <uint8_t KindNumber, uint8_t GroupNumber>
class TVekObjectDataPlain : public TVekObjectDataCustom {
 public:
  explicit TVekObjectDataPlain(std::string name)
      : TVekObjectDataCustom(std::move(name), KindNumber, GroupNumber) {}
};

class TVekObjectDataSystem : public TVekObjectDataPlain<kObjSys, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataGameData : public TVekObjectDataPlain<kObjGameData, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataSystemData : public TVekObjectDataPlain<kObjSystemData, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataEffect : public TVekObjectDataPlain<kObjEffect, 4> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataSysCursor : public TVekObjectDataPlain<kObjSysCursor, 5> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataCursor : public TVekObjectDataPlain<kObjCursor, 6> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataLog : public TVekObjectDataPlain<kObjLog, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataCamera : public TVekObjectDataPlain<kObjCamera, 10> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataReplace : public TVekObjectDataPlain<kObjReplace, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataPath : public TVekObjectDataPlain<kObjPath, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataDirectShow : public TVekObjectDataPlain<kObjMovie, 11> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataTCP : public TVekObjectDataPlain<kObjTcp, 12> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataDialog : public TVekObjectDataPlain<kObjDialog, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataSkipLog : public TVekObjectDataPlain<kObjSkipLog, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataFileLog : public TVekObjectDataPlain<kObjFileLog, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectMath : public TVekObjectDataPlain<kObjMath, 0> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};
class TVekObjectDataExtend : public TVekObjectDataPlain<kObjExtend, 9> {
 public:
  using TVekObjectDataPlain::TVekObjectDataPlain;
};

// "snd": one streamed track, the channel of its name.
class TVekObjectDataSound : public TVekObjectDataCustom {
 public:
  TVekObjectDataSound(std::string name, TSSound* tracks);
  std::string GetStateText() override;
  TSSound* Tracks() const { return tracks_; }  // null without a sound front end

 private:
  TSSound* tracks_;
};

// "dsnd": one effect channel, the channel of its name.
class TVekObjectDataDirectSound : public TVekObjectDataCustom {
 public:
  TVekObjectDataDirectSound(std::string name, TDSound* effects);
  std::string GetStateText() override;
  TDSound* Effects() const { return effects_; }

 private:
  TDSound* effects_;
};

// The visual kinds: the frame's operations go to the owned screen object. Objects at
// depth 1000 and above ignore the camera and are drawn only in full frames.
class TVekObjectDataScreen : public TVekObjectDataCustom {
 public:
  TImageLib* Screen() override { return screen_.get(); }
  void Reset() override;
  std::string GetStateText() override;
  [[nodiscard]] bool SaveToStream(TStream& stream) override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;
  void Update(int32_t planeMask, int32_t elapsedMs) override;
  void Draw(int32_t planeMask, bool fullFrame) override;
  void MouseMove(int32_t planeMask, int32_t x, int32_t y) override;
  void Reload() override;
  void Capture() override;

  void SwapScreen(TVekObjectDataScreen& other) { screen_.swap(other.screen_); }

 protected:
  TVekObjectDataScreen(std::string name, uint8_t kind, uint8_t group,
                       const TVekObjectServices& services);
  std::unique_ptr<TImageLib> screen_;  // of the class NewScreenObject gives for the kind
};

class TVekObjectDataImage : public TVekObjectDataScreen {
 public:
  TVekObjectDataImage(std::string name, const TVekObjectServices& services)
      : TVekObjectDataScreen(std::move(name), kObjImage, 1, services) {}

 protected:
  TVekObjectDataImage(std::string name, uint8_t kind, uint8_t group,
                      const TVekObjectServices& services)
      : TVekObjectDataScreen(std::move(name), kind, group, services) {}
};

class TVekObjectDataSysImage : public TVekObjectDataImage {
 public:
  TVekObjectDataSysImage(std::string name, const TVekObjectServices& services)
      : TVekObjectDataImage(std::move(name), kObjSysImage, 7, services) {}
};

class TVekObjectDataMessage : public TVekObjectDataScreen {
 public:
  TVekObjectDataMessage(std::string name, const TVekObjectServices& services)
      : TVekObjectDataScreen(std::move(name), kObjMessage, 2, services) {}
  [[nodiscard]] bool SaveToStream(TStream& stream) override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;
  bool Click(int32_t planeMask, int32_t x, int32_t y) override;
  TMessageScreen& Message() { return static_cast<TMessageScreen&>(*screen_); }
};

class TVekObjectDataButton : public TVekObjectDataScreen {
 public:
  TVekObjectDataButton(std::string name, const TVekObjectServices& services)
      : TVekObjectDataScreen(std::move(name), kObjButton, 3, services) {}
  [[nodiscard]] bool SaveToStream(TStream& stream) override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;
  void MouseMove(int32_t planeMask, int32_t x, int32_t y) override;
  bool Click(int32_t planeMask, int32_t x, int32_t y) override;
  TButtonScreen& Button() { return static_cast<TButtonScreen&>(*screen_); }

 protected:
  TVekObjectDataButton(std::string name, uint8_t kind, uint8_t group,
                       const TVekObjectServices& services)
      : TVekObjectDataScreen(std::move(name), kind, group, services) {}
};

class TVekObjectDataSysButton : public TVekObjectDataButton {
 public:
  TVekObjectDataSysButton(std::string name, const TVekObjectServices& services)
      : TVekObjectDataButton(std::move(name), kObjSysButton, 8, services) {}
};

// "file": a text file read into lines.
class TVekObjectDataFile : public TVekObjectDataCustom {
 public:
  explicit TVekObjectDataFile(std::string name);
  void Reset() override;
  std::string GetStateText() override;
  [[nodiscard]] bool SaveToStream(TStream& stream) override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;

  TFileIOLib& File() { return *file_; }
  void SwapFile(TVekObjectDataFile& other) { file_.swap(other.file_); }

 private:
  std::unique_ptr<TFileIOLib> file_;
};

}  // namespace vek
