// What the screen tests stand on: a throw-away game with a real interpreter (its
// screen compositor, backlog data and registry), a sound front end on the null
// device with the decoder of the animations' sounds, input set by hand, pictures and layouts
// written into the game folder, saves made by the real save-file writer, and the modal boxes
// recorded and answered.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "screens/VekScreenLib.h"
#include "script/VekSaveData.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "script/VekSoundPort.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"
#include "sound/uWaveDataManager.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

namespace vek::test {

// Keys and buttons held by hand; the mouse reaches TInput through its listener.
class TScriptedInputHost : public TInputHost {
 public:
  bool IsActive() const override { return true; }
  int32_t ClientWidth() const override { return 800; }
  int32_t ClientHeight() const override { return 600; }
  bool CursorVisible() const override { return true; }
  void SetCursorVisible(bool) override {}
  void AddMouseListener(TMouseListener* l) override { listener = l; }
  void RemoveMouseListener(TMouseListener* l) override {
    if (listener == l) listener = nullptr;
  }
  bool IsKeyDown(int32_t vk) const override { return vk >= 0 && vk < 256 && keys[vk]; }
  bool IsMouseButtonDown(TMouseButton b) const override { return buttons[static_cast<size_t>(b)]; }

  TMouseListener* listener = nullptr;
  std::array<bool, 256> keys{};
  std::array<bool, 3> buttons{};
};

// Answers and records the boxes the engine shows (OK and Yes/No). Answers are taken
// in order; without one left a Yes/No box answers yes.
class TRecordedBoxes {
 public:
  TRecordedBoxes() {
    override_ = OverrideModalRunner([this](TForm& form) {
      if (auto* ok = dynamic_cast<TDialog1Button*>(&form)) {
        Shown.push_back("ok:" + Text(ok->Memo1));
        ok->Button1Click();
      } else if (auto* yn = dynamic_cast<TDialog2Button*>(&form)) {
        Shown.push_back("yesno:" + Text(yn->Memo1));
        bool yes = Answers.empty() ? true : Answers.front();
        if (!Answers.empty()) Answers.pop_front();
        yes ? yn->Button1Click() : yn->Button2Click();
      } else {
        Shown.push_back("form:" + SjisToUtf8(form.Caption()));
        if (OtherForm) OtherForm(form);
        if (!form.Closed()) form.CloseByWindow();
      }
    });
  }
  std::vector<std::string> Shown;  // UTF-8
  std::deque<bool> Answers;
  std::function<void(TForm&)> OtherForm;

 private:
  static std::string Text(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : "\n") + SjisToUtf8(l);
    return s;
  }
  TScopedOverride override_;
};

// A picture of one colour as an animation with the motions given, each drawing the
// picture for a second, so that tests see which motion plays and when it ends; a
// button's text shows in textArea when that is given.
inline std::string MotionPicture(int16_t w, int16_t h, uint32_t argb,
                                 const std::vector<std::string>& motions,
                                 std::array<int16_t, 4> textArea = {}) {
  tools::TAnimFile f;
  f.width = w;
  f.height = h;
  for (const std::string& name : motions) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey k;
    k.drawType = kDrawImage;
    k.src = k.dest = {0, 0, w, h};
    tools::TAnimKey end = k;
    end.time = 1000;
    layer.keys = {k, end};
    m.layers = {layer};
    if (textArea[2] > textArea[0]) {
      tools::TAnimLayer surface = layer;
      surface.name = "*messurface";
      for (tools::TAnimKey& key : surface.keys) {
        key.src = {0, 0, static_cast<int16_t>(textArea[2] - textArea[0]),
                   static_cast<int16_t>(textArea[3] - textArea[1])};
        key.dest = textArea;
      }
      m.layers.push_back(surface);
    }
    f.motions.push_back(m);
  }
  f.images = {
      {"p.png", 2, tools::WritePng(tools::MakePicture(w, h, [&](int, int) { return argb; })), {}}};
  return tools::WriteAnimation(f);
}

// A game folder with a running interpreter and the context a screen is made with.
class TScreenGame {
 public:
  TScreenGame() : clockScope_(OverrideClock(&clock)) {
    ResetSystemConfig();
    ClearErrorLog();
    ErrorFlag() = 0;
    Settings().CodeKey = 0x123456;
    Settings().QuickSaveCount = 8;
  }
  ~TScreenGame() {
    context_.reset();
    script_.reset();
    port_.reset();
    sound_.reset();
    device_.reset();
    input_.reset();
    FreeWaveDataManager();
    ErrorFlag() = 0;
    ClearErrorLog();
    ResetSystemConfig();
  }

  TTestGame& Game() { return game_; }

  // A file of the game folder (Shift-JIS path with "\").
  void Write(std::string_view sjisPath, std::string_view bytes) {
    game_.WriteLoose(sjisPath, bytes);
  }
  // A layout file written as Shift-JIS from UTF-8 lines, CR LF between them.
  void WriteLayout(std::string_view sjisPath, const std::vector<std::string>& utf8Lines) {
    std::string text;
    for (const auto& l : utf8Lines) text += Utf8ToSjis(l) + "\r\n";
    Write(sjisPath, text);
  }
  // A plain picture of one colour as a 32-bit BMP.
  void WritePicture(std::string_view sjisPath, int32_t w, int32_t h, uint32_t argb) {
    Write(sjisPath, tools::WriteBmp(tools::MakePicture(w, h, [&](int, int) { return argb; }), 32));
  }

  // Mounts the game and brings the interpreter up with a startup script.
  bool Start(std::string_view utf8Startup = "@@TOP\r\n\\wait,100000\r\n") {
    game_.AddScript(0, "Startup.s", utf8Startup);
    if (!game_.Mount()) return false;
    input_ = std::make_unique<TInput>(host);
    // The sounds inside animations (key sounds) are decoded through it.
    CreateWaveDataManager(0);
    device_ = std::make_unique<TNullSoundDevice>();
    sound_ = std::make_unique<TSound>(device_.get(), Settings().StreamLength);
    port_ = std::make_unique<TVekSoundPort>(*sound_);
    script_ = std::make_unique<TVekScript>();
    script_->SetComponentMaker(MakeEngineComponents);
    if (!script_->Initialize(port_.get(), input_.get())) return false;
    script_->ExecuteCommands("\\go,\"@@TOP\",\"Startup.s\"");
    context_ = std::make_unique<TVekScreenContext>(*script_, *input_);
    NextInput(kInputBlockMs);  // input counts once the start-up block has passed
    return true;
  }

  TVekScript& Script() { return *script_; }
  TVekScreenContext& Context() { return *context_; }
  TInput& Input() { return *input_; }
  TSound& Sound() { return *sound_; }
  TNullSoundDevice& Device() { return *device_; }

  // Runs the interpreter for one frame of ms and draws the scene.
  void RunScript(int32_t ms = 16) {
    clock.Advance(static_cast<uint32_t>(ms));
    input_->Update();
    script_->Update(ms, true);
    script_->RefreshScreen(false, true);
  }

  // Input as the next Update sees it.
  void MoveMouse(int32_t x, int32_t y) {
    if (host.listener) host.listener->MouseMove(x, y);
  }
  // A press and release at the point, seen as a click by the next Update. TInput sees
  // a click as a release after a press it took in an earlier update, so the press is
  // taken here by an update of its own, at the same moment.
  void Click(int32_t x, int32_t y, TMouseButton b = TMouseButton::Left) {
    MoveMouse(x, y);
    if (!host.listener) return;
    const auto button = static_cast<size_t>(b);
    host.buttons[button] = true;
    host.listener->MouseDown(b, x, y);
    input_->Update();
    host.buttons[button] = false;
    host.listener->MouseUp(b, x, y);
  }
  // Notches, positive away from the player.
  void Wheel(int32_t notches) {
    if (host.listener) host.listener->MouseWheel(notches * 120);
  }
  // Holds a key for one Update.
  void PressKey(int32_t vk) { host.keys[static_cast<size_t>(vk)] = true; }
  void ReleaseKeys() { host.keys.fill(false); }
  // One frame of input for a screen: the clock moves, TInput takes the state.
  void NextInput(uint32_t ms = 16) {
    clock.Advance(ms);
    input_->Update();
  }

  // The band compositor's picture as the screens render it.
  const TARGB8888* Frame() {
    TARGB8888CellDraw* bands = context_->Bands();
    return bands ? bands->Target() : nullptr;
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const TARGB8888* f = Frame();
    return f ? f->Row(y)[x] : 0;
  }

  // A save of the real writer in "SaveData\" with a chosen stamp and header texts.
  bool MakeSave(std::string_view file, double stamp, std::array<std::string, 4> utf8Titles = {},
                std::string_view utf8Excerpt = "", const TARGB8888* thumbnail = nullptr) {
    TVekSaveData save(Settings().CodeKey);
    save.SetHeader(Utf8ToSjis(utf8Titles[0]), Utf8ToSjis(utf8Titles[1]), Utf8ToSjis(utf8Titles[2]),
                   Utf8ToSjis(utf8Titles[3]), Utf8ToSjis(utf8Excerpt), stamp);
    save.SetThumbnail(thumbnail);
    TMemoryStream body;
    body.WriteBuffer("body", 4);
    save.SetBody(body);
    std::filesystem::create_directories(game_.Folder() / "SaveData");
    ForgetDiskListings();
    const bool ok = save.SaveToFile("SaveData\\" + std::string(file), true, true);
    ForgetDiskListings();
    return ok;
  }
  std::filesystem::path SavePath(std::string_view file) const {
    return game_.Folder() / "SaveData" / std::string(file);
  }

  // TInput takes no input for this long after it starts.
  static constexpr uint32_t kInputBlockMs = 500;
  TManualClock clock{1000};
  TScriptedInputHost host;

 private:
  TScopedOverride clockScope_;
  TTestGame game_;
  std::unique_ptr<TInput> input_;
  std::unique_ptr<TNullSoundDevice> device_;
  std::unique_ptr<TSound> sound_;
  std::unique_ptr<TVekSoundPort> port_;
  std::unique_ptr<TVekScript> script_;
  std::unique_ptr<TVekScreenContext> context_;
};

}  // namespace vek::test
