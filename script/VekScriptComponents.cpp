#include "script/VekScriptComponents.h"

#include <memory>

#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"

namespace vek {
namespace {

class TGraphicScreen : public IVekScreen {
 public:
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

}  // namespace

TVekScriptComponents MakeEngineComponents(IVekScriptHost*, IVekScriptSound*) {
  TVekScriptComponents c;
  c.Graphic = std::make_unique<TGraphicScreen>();
  c.Camera = std::make_unique<TCameraPort>();
  return c;
}

}  // namespace vek
