// Keyboard and mouse as the engine reads them once per frame (TInput), and the
// gamepad thread that turns the pad into mouse and key input (TJoyToMouse).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/Gamepad.h"
#include "platform/Window.h"
#include "script/VekScriptPorts.h"

namespace vek {

// A slot number in the low 9 bits (0..271 name a slot), plus modifiers that must
// be held exactly: 0x1000 Ctrl, 0x2000 Alt, 0x4000 Shift; 0x8000 is never held.
using TInputKeyCode = int32_t;
inline constexpr int32_t kInputSlots = 272;
inline constexpr int32_t kSlotMouseLeft = 256, kSlotMouseRight = 257, kSlotMouseMiddle = 258;
inline constexpr int32_t kSlotWheelUp = 261, kSlotWheelDown = 262;
inline constexpr int32_t kCodeCtrl = 0x1000, kCodeAlt = 0x2000, kCodeShift = 0x4000;
// Bits of the shift state.
inline constexpr uint8_t kShiftShift = 1, kShiftAlt = 2, kShiftCtrl = 4, kShiftLeft = 8,
                         kShiftRight = 16, kShiftMiddle = 32;

class TInput : public TMouseListener, public IVekScriptInput {
 public:
  explicit TInput(TInputHost& owner);
  ~TInput() override;
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  void Update();
  void Reset() override;
  void SetCursorHideTime(int32_t ms);

  bool IsPushed(TInputKeyCode code) const override;
  bool IsReleased(TInputKeyCode code) const;
  bool IsHeld(TInputKeyCode code) const;
  bool IsClicked(TInputKeyCode code) const override;
  bool IsRepeating(TInputKeyCode code) const override;
  bool IsPushedOrRepeating(TInputKeyCode code) const;
  bool ModifiersMatch(TInputKeyCode code) const;
  bool IsClickInTolerance() const;

  int32_t MouseX() const override { return mouseX_; }
  int32_t MouseY() const override { return mouseY_; }
  int32_t WheelDelta() const { return frameWheel_; }
  uint8_t ShiftState() const { return shiftState_; }
  int32_t CursorHideTime() const { return hideTime_; }
  int32_t IdleTime() const { return idleTime_; }
  int32_t PressX() const { return pressX_; }
  int32_t PressY() const { return pressY_; }

  void MouseMove(int32_t x, int32_t y) override;
  void MouseWheel(int32_t delta) override;
  void MouseDown(TMouseButton button, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, int32_t x, int32_t y) override;

 private:
  static int32_t Slot(TInputKeyCode code);  // -1 for codes that name no slot
  uint32_t Now31() const;

  TInputHost& owner_;
  int32_t mouseX_ = -100000, mouseY_ = -100000;
  int32_t pendingWheel_ = 0;
  int32_t frameWheel_ = 0;
  std::array<uint8_t, 3> latches_{};
  std::array<uint8_t, kInputSlots> current_{};
  std::array<uint8_t, kInputSlots> previous_{};
  std::array<uint32_t, kInputSlots> changeTimes_{};
  uint8_t shiftState_ = 0;
  uint32_t lastUpdate_ = 0;
  int32_t blockTime_ = 0;
  uint32_t now_ = 0;
  int32_t hideTime_ = 10000;
  int32_t idleTime_ = 0;
  int32_t pressX_ = -100000, pressY_ = -100000;
  int32_t clickTolerance_ = 16;
  int32_t repeatDelay_ = 750;
};

// Where the gamepad thread's input goes; the platform's input queue by default.
class TPadOutput {
 public:
  virtual ~TPadOutput() = default;
  virtual void MoveCursor(int32_t dx, int32_t dy) = 0;
  virtual void MouseButton(TMouseButton button, bool down) = 0;
  virtual void MouseWheel(int32_t delta) = 0;
  virtual void Key(int32_t virtualKey, bool down) = 0;
};
TPadOutput& PlatformPadOutput();

// What a gamepad button does: above 0 a virtual key in the low byte plus 0x100 Ctrl,
// 0x200 Alt, 0x400 Shift; -1/-2/-3 a mouse button; -6/-7 a wheel step; else nothing.
using TPadButtonAction = int32_t;

class TJoyToMouse {
 public:
  // The thread starts at once unless start is false (tests call Pass themselves).
  explicit TJoyToMouse(TGamepadDevice* gamepad, TPadOutput* output = nullptr, bool start = true);
  ~TJoyToMouse();
  TJoyToMouse(const TJoyToMouse&) = delete;
  TJoyToMouse& operator=(const TJoyToMouse&) = delete;

  // "Button1".."Button16", "Speed", "DeadZone" from a name=value file below the
  // program's folder; false when there is no such file.
  bool LoadSettings(std::string_view fileName);
  // The button's change at the last successful poll; safe from any thread.
  bool IsButtonPushed(int i) const;
  bool IsButtonReleased(int i) const;

  // One poll of the pad at the given millisecond time (the thread's own steady
  // clock, never the engine's, which tests may stop or replace).
  void Pass(uint32_t now);

  int32_t Speed() const { return speed_; }
  int32_t DeadZone() const { return deadZone_; }
  TPadButtonAction ButtonAction(int i) const;
  void SetButtonAction(int i, TPadButtonAction action);

 private:
  void Execute(std::stop_token stop);
  void ActOnButton(int i, TPadButtonAction a, bool pushed, bool released);

  TGamepadDevice* gamepad_;
  TPadOutput& output_;
  std::array<uint8_t, 16> previous_{};  // the pad thread's own
  // Bit i: button i went down (up) at the last successful poll; written by the pad
  // thread, read by anyone.
  std::atomic<uint16_t> pushed_{0}, released_{0};
  std::atomic<int32_t> speed_{400};
  int32_t pollInterval_ = 15;
  std::atomic<int32_t> deadZone_{0};
  std::array<std::atomic<int32_t>, 16> actions_;
  bool firstPass_ = true;
  uint32_t lastPass_ = 0;
  std::jthread thread_;
};

}  // namespace vek
