/*
 * Reads a pad through SDL and hands its state out as a stick and 16 buttons. A poll copies axes
 * and buttons under SDL's joystick lock, rescales the axes past the dead zone and stores the
 * result, which the getters return until the next successful poll. The virtual pad feeds the same
 * path from the other end: a button set on it reaches a poll after an update of SDL's joysticks.
 */
#include "platform/Gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace vek {
namespace {

class TSdlGamepad : public TGamepadDevice {
 public:
  explicit TSdlGamepad(int first) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    // Goes on past a pad that fails to open and stops at the first that opens, so at most one of
    // the two handles is set.
    for (int i = std::max(first, 0); i < SDL_NumJoysticks() && !controller_ && !joystick_; ++i) {
      if (SDL_IsGameController(i))
        controller_ = SDL_GameControllerOpen(i);
      else
        joystick_ = SDL_JoystickOpen(i);
    }
  }
  ~TSdlGamepad() override {
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
  }

  bool Poll() override {
    if (!controller_ && !joystick_) return false;
    SDL_LockJoysticks();
    bool ok = false;
    int32_t x = 0, y = 0;
    // Gathered in a local, so a detached pad leaves the last values in place.
    std::array<bool, 16> b{};
    if (controller_ && SDL_GameControllerGetAttached(controller_)) {
      x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
      y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
      for (int i = 0; i < 16 && i < SDL_CONTROLLER_BUTTON_MAX; ++i)
        b[i] = SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(i));
      ok = true;
    } else if (joystick_ && SDL_JoystickGetAttached(joystick_)) {
      x = SDL_JoystickGetAxis(joystick_, 0);
      y = SDL_JoystickGetAxis(joystick_, 1);
      for (int i = 0; i < 16 && i < SDL_JoystickNumButtons(joystick_); ++i)
        b[i] = SDL_JoystickGetButton(joystick_, i) != 0;
      ok = true;
    }
    SDL_UnlockJoysticks();
    if (!ok) return false;
    // Loaded once, so that both axes of a poll use the same dead zone even if another thread
    // changes it meanwhile.
    int32_t dz = deadZone_.load();
    x_ = ApplyDeadZone(x, dz);
    y_ = ApplyDeadZone(y, dz);
    buttons_ = b;
    return true;
  }

  int32_t AxisX() const override { return x_; }
  int32_t AxisY() const override { return y_; }
  bool Button(int index) const override {
    return index >= 0 && index < 16 && buttons_[static_cast<size_t>(index)];
  }
  void SetDeadZone(int32_t percent) override { deadZone_ = std::clamp(percent, 0, 100); }
  int32_t DeadZone() const override { return deadZone_.load(); }

 private:
  SDL_GameController* controller_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
  std::atomic<int32_t> deadZone_{0};
  int32_t x_ = 0, y_ = 0;
  std::array<bool, 16> buttons_{};
};

}  // namespace

int32_t ApplyDeadZone(int32_t raw, int32_t percent) {
  int64_t zone = int64_t{32768} * std::clamp(percent, 0, 100) / 100;
  int64_t v = std::clamp<int64_t>(raw, -32768, 32768);
  int64_t mag = v < 0 ? -v : v;
  // At 100 percent the zone is 32768 and even full deflection ends here. At 50 percent it is
  // 16384, and a raw 24576 gives (24576 - 16384) * 32768 / 16384 = 16384.
  if (mag <= zone) return 0;
  if (zone >= 32768) return 0;
  int64_t scaled = (mag - zone) * 32768 / (32768 - zone);
  return static_cast<int32_t>(v < 0 ? -scaled : scaled);
}

std::unique_ptr<TGamepadDevice> CreateGamepadDevice(int first) {
  return std::make_unique<TSdlGamepad>(first);
}

TVirtualGamepad::TVirtualGamepad() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 16, 0);
  if (index_ < 0) return;
  // Held open, so the values set stay until the pad is detached.
  joystick_ = SDL_JoystickOpen(index_);
  if (!joystick_) {
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
  }
}

TVirtualGamepad::~TVirtualGamepad() {
  if (!joystick_) return;
  auto* joystick = static_cast<SDL_Joystick*>(joystick_);
  // Detaching goes by device index, which may have shifted as other pads came and went, so the pad
  // is found again by its instance ID, read while the handle is still open.
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  SDL_JoystickClose(joystick);
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
}

void TVirtualGamepad::SetButton(int index, bool down) {
  if (joystick_ && index >= 0 && index < 16)
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), index, down ? 1 : 0);
}

void TVirtualGamepad::Update() {
  if (joystick_) SDL_JoystickUpdate();
}

}  // namespace vek
