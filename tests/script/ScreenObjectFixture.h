// Shared by the screen-object command and wait tests: an initialised interpreter whose
// registry holds real screen objects by name, a wait cursor that records the motions it
// is asked for, and a sound front end with 8 tracks and 16 effect channels.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/ScriptRunner.h"

namespace vek::test {

using Calls = std::vector<std::string>;

inline std::string Join(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// The registry's pass over the system buttons that a click on the screen meets first.
inline Calls SystemButtonPass(int32_t mask, int32_t x, int32_t y) {
  return {"Click(" + Join({mask, x, y, 256}) + ")"};
}

// The group the registry gives each visual kind.
inline uint8_t GroupOfKind(uint8_t kind) {
  switch (kind) {
    case kObjImage:
      return 1;
    case kObjMessage:
      return 2;
    case kObjButton:
      return 3;
    case kObjSysImage:
      return 7;
    case kObjSysButton:
      return 8;
    default:
      return 0;
  }
}

// The screen object of each kind, as the registry makes them, without a compositor.
inline std::unique_ptr<TImageLib> MakeScreen(uint8_t kind) {
  if (kind == kObjMessage) return TImageLib::New<TMessageLib>(nullptr, nullptr, nullptr);
  if (kind == kObjButton || kind == kObjSysButton)
    return TImageLib::New<TButtonLib>(nullptr, nullptr);
  return TImageLib::New<TImageLib>(nullptr, nullptr);
}

class TScreenObject : public TVekObjectDataCustom {
 public:
  TScreenObject(std::string name, uint8_t kind)
      : TVekObjectDataCustom(std::move(name), kind, GroupOfKind(kind)), image_(MakeScreen(kind)) {}
  TImageLib* Screen() override { return image_.get(); }
  TImageLib& Image() { return *image_; }

 private:
  std::unique_ptr<TImageLib> image_;
};

// Objects in creation order; clicks and mouse moves are recorded, and a click is taken by
// the object the test names.
struct TScreenRegistry : IVekRegistry {
  TScreenObject& Add(std::string name, uint8_t kind) {
    objects.push_back(std::make_unique<TScreenObject>(std::move(name), kind));
    return *objects.back();
  }
  TVekObjectDataCustom* Find(std::string_view name) override {
    for (auto& o : objects)
      if (SameText(o->Name(), name)) return o.get();
    return nullptr;
  }
  TVekObjectDataCustom* Click(int32_t mask, int32_t x, int32_t y, int32_t groups) override {
    calls.push_back("Click(" + Join({mask, x, y, groups}) + ")");
    return clickTaker && (groups >> clickTaker->Group() & 1) ? clickTaker : nullptr;
  }
  void Update(int32_t mask, int32_t ms, int32_t groups) override {
    if (groups != 0x1FFE) calls.push_back("Update(" + Join({mask, ms, groups}) + ")");
  }
  void MouseMove(int32_t mask, int32_t x, int32_t y, int32_t groups) override {
    calls.push_back("MouseMove(" + Join({mask, x, y, groups}) + ")");
  }
  std::vector<TVekObjectDataCustom*> ObjectsOfKind(uint8_t kind) override {
    std::vector<TVekObjectDataCustom*> out;
    for (auto& o : objects)
      if (o->Kind() == kind) out.push_back(o.get());
    return out;
  }

  std::vector<std::unique_ptr<TScreenObject>> objects;
  Calls calls;
  TVekObjectDataCustom* clickTaker = nullptr;
};

// A wait cursor with the motions a test gives it.
struct TMotionLayer : IVekLayer {
  void PlayMotionByName(std::string_view name, bool forced) override {
    played.push_back(std::string(name) + (forced ? "!" : ""));
  }
  int32_t FindMotion(std::string_view name) const override {
    return motions.count(std::string(name)) ? 1 : -1;
  }
  std::set<std::string> motions;
  Calls played;
};

struct TChannelSound : IVekScriptSound {
  int32_t TrackCount() const override { return 8; }
  int32_t ChannelCount() const override { return 16; }
};

// Motions of the test animation, in file order.
inline const std::vector<std::string>& AnimationMotions() {
  static const std::vector<std::string> names = {"Idle", "*OnMouse", "Trig"};
  return names;
}

inline std::string TestAnimation() {
  tools::TAnimFile file;
  file.width = 20;
  file.height = 10;
  for (const std::string& name : AnimationMotions()) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey key;
    key.drawType = kDrawFill;
    key.dest = {0, 0, 20, 10};
    key.addColor = 0xFF0000FFu;
    tools::TAnimKey end;
    end.time = 5000;
    layer.keys = {key, end};
    m.layers = {layer};
    file.motions.push_back(m);
  }
  return tools::WriteAnimation(file);
}

class ScreenObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = Settings();
    Settings().DeferredLoading = 0;
    Settings().Skipping = 0;
    InitializeAnimationUnit();
    r.Game().WriteLoose(
        "pic.bmp",
        tools::WriteBmp(tools::MakePicture(8, 4, [](int, int) { return 0xFF00FF00u; }), 24));
    r.Game().WriteLoose("anim.b", TestAnimation());
    r.Script().SetComponentMaker([this](IVekScriptSound*) {
      TVekScriptComponents c;
      auto objects = std::make_unique<TScreenRegistry>();
      registry = objects.get();
      c.Objects = std::move(objects);
      auto cursor = std::make_unique<TMotionLayer>();
      cursor_ = cursor.get();
      c.WaitCursor = std::move(cursor);
      return c;
    });
    ASSERT_TRUE(r.Script().Initialize(&sound_, nullptr));
    ASSERT_NE(registry, nullptr);
  }
  void TearDown() override {
    registry->objects.clear();  // their pictures go back to the cache before it goes
    FinalizeAnimationUnit();
    Settings() = settings_;
    AutoDelay() = 0;
  }

  TVekScript& S() { return r.Script(); }
  // The game's files within reach of the data-file lookup.
  bool Mount() {
    r.AddScript("empty.s", "@@TOP\n");
    return r.Game().Mount();
  }
  // An object of the registry put in scope.
  TImageLib& InScope(std::string name, uint8_t kind) {
    TScreenObject& o = registry->Add(name, kind);
    for (std::string& slot : S().Scope)
      if (slot.empty()) {
        slot = name;
        break;
      }
    return o.Image();
  }
  // Runs one statement (UTF-8) and answers the lines it logged, without the position
  // line; the error state is clear afterwards.
  Calls Exec(std::string_view utf8Statement) { return r.ExecLogged(utf8Statement); }

  TChannelSound sound_;
  TSystemData settings_;
  TScriptRunner r;
  TScreenRegistry* registry = nullptr;
  TMotionLayer* cursor_ = nullptr;
};

}  // namespace vek::test
