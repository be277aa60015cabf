/*
 * Puts the concrete imaging, object and backlog classes behind the ports the interpreter talks to.
 * Each adapter owns its engine object and passes calls straight through, and Target() hands out
 * that object for work the port does not cover. MakeEngineComponents builds the set in a fixed
 * order: the screen first, because its compositor goes to the registry and the three layers, then
 * the backlog, whose data the registry also receives. Those links are plain pointers that carry no
 * ownership.
 */
#include "script/VekScriptComponents.h"

#include <memory>
#include <utility>

#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "imaging/VekLogData.h"
#include "script/VekMoviePort.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

// The compositor is a direct member, so it keeps its address as long as this port lives, however
// often the unique_ptr holding the port is moved.
class TGraphicScreen : public IVekScreen {
 public:
  explicit TGraphicScreen(TTransitionFactory transitions) : graphic_(std::move(transitions)) {}
  void Update(int32_t elapsedMs) override { graphic_.Update(elapsedMs); }
  void Render(bool interlaced) override { graphic_.Render(interlaced); }
  void ClearDrawQueue() override { graphic_.ClearDrawQueue(); }
  void Reset() override { graphic_.Reset(); }
  void ClearTransition() override { graphic_.ClearTransition(); }
  TVekGraphic* Target() override { return &graphic_; }

 private:
  TVekGraphic graphic_;
};

class TCameraPort : public IVekCamera {
 public:
  void Update(int32_t elapsedMs) override { camera_.Update(elapsedMs); }
  int32_t GetOffsetX() const override { return camera_.GetOffsetX(); }
  int32_t GetOffsetY() const override { return camera_.GetOffsetY(); }
  void Reset() override { camera_.Reset(); }
  TCamera* Target() override { return &camera_; }

 private:
  TCamera camera_;
};

class TBacklogPort : public IVekBacklog {
 public:
  void Clear() override { log_.Clear(); }
  TVekLogData* Target() override { return &log_; }

 private:
  TVekLogData log_;
};

// A screen object the interpreter keeps for itself (cursor layers, scene-skip mark).
class TLayerPort : public IVekLayer {
 public:
  // The layer owns its image; compositor and sound are borrowed pointers, and sound is null when
  // the maker was given no sound port.
  TLayerPort(TARGB8888CellDraw* compositor, IImageSound* sound)
      : image_(TImageLib::New<TImageLib>(compositor, sound)) {}
  void PlayMotion(int32_t index, bool forced) override { image_->PlayMotion(index, forced); }
  void PlayMotionByName(std::string_view name, bool forced) override {
    image_->PlayMotionByName(name, forced);
  }
  int32_t FindMotion(std::string_view name) const override { return image_->FindMotion(name); }
  void Enable() override { image_->Enable(); }
  void Update(int32_t planeMask, int32_t elapsedMs) override {
    image_->Update(planeMask, elapsedMs);
  }
  // The port takes whole coordinates and TImageLib takes floats, so the conversion happens here;
  // values beyond 2^24 may be rounded by it.
  void Draw(int32_t planeMask, int32_t x, int32_t y) override {
    image_->Draw(planeMask, static_cast<float>(x), static_cast<float>(y));
  }
  void Clear() override { image_->Clear(); }
  void ReloadSources() override { image_->ReloadSources(); }
  TImageLib* Target() override { return image_.get(); }

 private:
  std::unique_ptr<TImageLib> image_;
};

// The object registry behind the interpreter's port.
class TRegistryPort : public IVekRegistry {
 public:
  explicit TRegistryPort(const TVekObjectServices& services) : objects_(services) {}
  TVekObjectDataCustom* Find(std::string_view name) override { return objects_.Find(name); }
  void Clear() override { objects_.Clear(); }
  void SetOffset(int32_t x, int32_t y) override { objects_.SetOffset(x, y); }
  void Update(int32_t planeMask, int32_t elapsedMs, int32_t groups) override {
    objects_.Update(planeMask, elapsedMs, groups);
  }
  void Draw(int32_t planeMask, bool active, int32_t groups) override {
    objects_.Draw(planeMask, active, groups);
  }
  void ReloadAll() override { objects_.ReloadAll(); }
  bool Swap(std::string_view name1, std::string_view name2) override {
    return objects_.Swap(name1, name2);
  }
  TVekObjectDataCustom* Click(int32_t planeMask, int32_t x, int32_t y, int32_t groups) override {
    return objects_.Click(planeMask, x, y, groups);
  }
  void MouseMove(int32_t planeMask, int32_t x, int32_t y, int32_t groups) override {
    objects_.MouseMove(planeMask, x, y, groups);
  }
  std::vector<TVekObjectDataCustom*> ObjectsOfKind(uint8_t kind) override {
    return objects_.ObjectsOfKind(kind);
  }
  // Ownership passes in with the call: the caller's pointer is empty afterwards even when the
  // result is false.
  bool Add(std::unique_ptr<TVekObjectDataCustom> object) override {
    return objects_.Add(std::move(object));
  }
  bool Delete(std::string_view name) override { return objects_.Delete(name); }
  TVekObjectServices Services() override { return objects_.Services(); }
  TVekObjectManager* Target() override { return &objects_; }

 private:
  TVekObjectManager objects_;
};

}  // namespace

std::unique_ptr<IVekRegistry> MakeObjectRegistry(const TVekObjectServices& services) {
  return std::make_unique<TRegistryPort>(services);
}

// A null sound is accepted: front is then null too, and that null goes to the transition factory,
// the registry and the layers alike.
TVekScriptComponents MakeEngineComponents(IVekScriptSound* sound) {
  TVekScriptComponents c;
  TSound* front = sound ? sound->Target() : nullptr;
  auto graphic = std::make_unique<TGraphicScreen>(ImageTransitionFactory(front));
  // Taken before the move on the next line, which leaves graphic null. The address stays good
  // because only the owning pointer moves, not the screen.
  TARGB8888CellDraw* compositor = &graphic->Target()->Compositor();
  c.Graphic = std::move(graphic);
  auto backlog = std::make_unique<TBacklogPort>();
  // The same order matters here: backlog->Target() has to be read before backlog is moved into the
  // set below.
  c.Objects = MakeObjectRegistry(TVekObjectServices::Of(compositor, backlog->Target(), front));
  c.LogData = std::move(backlog);
  c.MoviePlayer = std::make_unique<TVekMoviePort>();
  // Three separate images, so motion and visibility are kept apart, all on the one compositor and
  // sound.
  c.SceneSkipLayer = std::make_unique<TLayerPort>(compositor, front);
  c.WaitCursor = std::make_unique<TLayerPort>(compositor, front);
  c.SecondCursor = std::make_unique<TLayerPort>(compositor, front);
  c.Camera = std::make_unique<TCameraPort>();
  return c;
}

}  // namespace vek
