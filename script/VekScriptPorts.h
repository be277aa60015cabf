// What the interpreter asks of the components it drives and of the layers above it.
// The input is the shell's to answer whole; every other port is a small class whose
// operations do nothing by default, so that an interpreter without a component still
// runs its statements and tests override only what they record.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "script/uVekObjectManager.h"

namespace vek {

class TCamera;
class TImageLib;
class TSound;
class TVekGraphic;
class TVekLogData;

// Keyboard and mouse as the shell reads them once per frame. Codes are key codes:
// a slot in the low bits plus the modifier bits that must be held.
class IVekScriptInput {
 public:
  virtual ~IVekScriptInput() = default;
  virtual bool IsPushed(int32_t code) const = 0;
  virtual bool IsClicked(int32_t code) const = 0;
  virtual bool IsRepeating(int32_t code) const = 0;
  virtual int32_t MouseX() const = 0;
  virtual int32_t MouseY() const = 0;
  virtual void Reset() = 0;
};

// The sound front end: its streamed tracks and its effect channels.
class IVekScriptSound {
 public:
  virtual ~IVekScriptSound() = default;
  virtual int32_t TrackCount() const { return 0; }
  virtual int32_t ChannelCount() const { return 0; }
  virtual void ResetTracks() {}
  virtual void ClearChannels() {}
  // Loads what was only recorded while a scene skip ran without loading.
  virtual void ApplyDeferred() {}
  virtual bool IsVoicePlaying() const { return false; }
  // The front end itself, for the commands that drive tracks and channels; null in the
  // silent form.
  virtual TSound* Target() { return nullptr; }
};

// The screen compositor with its transitions.
class IVekScreen {
 public:
  virtual ~IVekScreen() = default;
  virtual void Update(int32_t /*elapsedMs*/) {}
  virtual void Render(bool /*interlaced*/) {}
  virtual void ClearDrawQueue() {}
  virtual void Reset() {}
  virtual void ClearTransition() {}
  // The compositor itself, which the shell presents and the system screens draw
  // into; null in the do-nothing form, which presents nothing.
  virtual TVekGraphic* Target() { return nullptr; }
};

class IVekCamera {
 public:
  virtual ~IVekCamera() = default;
  virtual void Update(int32_t /*elapsedMs*/) {}
  virtual int32_t GetOffsetX() const { return 0; }
  virtual int32_t GetOffsetY() const { return 0; }
  virtual void Reset() {}
  // The camera itself, for its commands; null in the do-nothing form.
  virtual TCamera* Target() { return nullptr; }
};

// An image object the interpreter keeps for itself: the two cursor layers and the
// scene-skip indicator.
class IVekLayer {
 public:
  virtual ~IVekLayer() = default;
  virtual void PlayMotion(int32_t /*index*/, bool /*forced*/) {}
  virtual void PlayMotionByName(std::string_view /*name*/, bool /*forced*/) {}
  // The index of the motion of that name; -1 when the layer has none.
  virtual int32_t FindMotion(std::string_view /*name*/) const { return -1; }
  virtual void Enable() {}
  virtual void Update(int32_t /*planeMask*/, int32_t /*elapsedMs*/) {}
  virtual void Draw(int32_t /*planeMask*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void Clear() {}
  virtual void ReloadSources() {}
  // The screen object itself, for its commands and the save; null in the do-nothing form.
  virtual TImageLib* Target() { return nullptr; }
};

// The object registry: owns the script objects and draws them by group. Groups are
// masks with bit n for group n.
class IVekRegistry : public IVekObjectLookup {
 public:
  TVekObjectDataCustom* Find(std::string_view /*name*/) override { return nullptr; }
  virtual void Clear() {}
  virtual void SetOffset(int32_t /*x*/, int32_t /*y*/) {}
  virtual void Update(int32_t /*planeMask*/, int32_t /*elapsedMs*/, int32_t /*groups*/) {}
  virtual void Draw(int32_t /*planeMask*/, bool /*active*/, int32_t /*groups*/) {}
  virtual void ReloadAll() {}
  // Exchanges the contents of two objects; false when either is missing or they
  // cannot be exchanged.
  virtual bool Swap(std::string_view /*name1*/, std::string_view /*name2*/) { return false; }
  // The object of the given groups that takes the click; null when none does.
  virtual TVekObjectDataCustom* Click(int32_t /*planeMask*/, int32_t /*x*/, int32_t /*y*/,
                                      int32_t /*groups*/) {
    return nullptr;
  }
  virtual void MouseMove(int32_t /*planeMask*/, int32_t /*x*/, int32_t /*y*/, int32_t /*groups*/) {}
  // The objects of one kind in creation order, as they are now; the pointers are good only
  // until something may free objects.
  virtual std::vector<TVekObjectDataCustom*> ObjectsOfKind(uint8_t /*kind*/) { return {}; }
  // Takes a new object; false (the object freed) for none or a name already taken. The
  // do-nothing form keeps no objects: it frees what it is given, and any name frees.
  virtual bool Add(std::unique_ptr<TVekObjectDataCustom> object) { return object != nullptr; }
  virtual bool Delete(std::string_view /*name*/) { return true; }
  // What new objects are made with; all null in the do-nothing form.
  virtual TVekObjectServices Services() { return {}; }
  // The registry itself; null in the do-nothing form.
  virtual TVekObjectManager* Target() { return nullptr; }
};

class TStream;

// The movie player: the "show" object names, places and runs a movie, the movie
// wait watches its state and clicks, the shell composites its picture.
class IVekMovie {
 public:
  virtual ~IVekMovie() = default;
  virtual void Close() {}
  virtual bool SetMovieFile(std::string_view /*name*/) { return false; }
  virtual void SetRect(int32_t /*left*/, int32_t /*top*/, int32_t /*width*/, int32_t /*height*/) {}
  virtual void Play() {}
  virtual void Pause() {}
  virtual void Stop() {}
  virtual void SetVolume(uint8_t /*volume*/) {}
  virtual int32_t GetState() { return 0; }  // 2 running, 1 paused, 0 otherwise or at the end
  // True when a click at (x, y) at time now (ms) ends the movie.
  virtual bool ClickEnds(int32_t /*x*/, int32_t /*y*/, uint32_t /*now*/) { return false; }
  virtual void SaveState(TStream& /*stream*/) {}
  [[nodiscard]] virtual bool LoadState(TStream& /*stream*/) {
    return true;
  }  // nothing saved, nothing to read
  // Draws the running movie's picture into the frame (32-bit rows, pitch in bytes).
  virtual bool DrawFrame(uint8_t* /*frame*/, int32_t /*width*/, int32_t /*height*/,
                         int32_t /*pitch*/) {
    return false;
  }
};

class IVekBacklog {
 public:
  virtual ~IVekBacklog() = default;
  virtual void Clear() {}
  // The backlog data itself; null in the do-nothing form.
  virtual TVekLogData* Target() { return nullptr; }
};

// The components Initialize creates, in the order it creates them. One left null
// is replaced by its do-nothing form.
struct TVekScriptComponents {
  std::unique_ptr<IVekScreen> Graphic;
  std::unique_ptr<IVekBacklog> LogData;
  std::unique_ptr<IVekMovie> MoviePlayer;
  std::unique_ptr<IVekLayer> SceneSkipLayer;  // from "System\SceneSkip\SceneSkip.b"
  std::unique_ptr<IVekLayer> WaitCursor;
  std::unique_ptr<IVekLayer> SecondCursor;
  std::unique_ptr<IVekCamera> Camera;
  std::unique_ptr<IVekRegistry> Objects;
};
using TVekComponentMaker = std::function<TVekScriptComponents(IVekScriptSound* sound)>;

}  // namespace vek
