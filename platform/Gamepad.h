// The gamepad as the gamepad thread reads it: a poll, the stick, 16 buttons and a
// dead zone. The platform's device is SDL's game controller; tests give a fake.
#pragma once
#include <cstdint>
#include <memory>

namespace vek {

class TGamepadDevice {
 public:
  virtual ~TGamepadDevice() = default;
  // Reads the pad; false when no pad answered (the last values stay).
  virtual bool Poll() = 0;
  // The stick of the last poll, full deflection +-32768 after the dead zone.
  virtual int32_t AxisX() const = 0;
  virtual int32_t AxisY() const = 0;
  virtual bool Button(int index) const = 0;  // 0..15; false outside
  virtual void SetDeadZone(int32_t percent) = 0;
  virtual int32_t DeadZone() const = 0;
};

// The dead zone in percent of the axis range (clamped to 0..100); the rest of the
// range is stretched back to +-32768.
int32_t ApplyDeadZone(int32_t raw, int32_t percent);

// The first game controller (or plain joystick) attached now, from the pad numbered
// `first` on (tests skip the pads of the machine); never null: without a pad every
// poll fails. Create it on the main thread.
std::unique_ptr<TGamepadDevice> CreateGamepadDevice(int first = 0);

// A game controller of SDL's own with 16 buttons and a stick, for runs without a
// person: it is attached while the object lives, and what it holds is what a poll of
// its device reads after the next Update. Main thread only.
class TVirtualGamepad {
 public:
  TVirtualGamepad();  // attaches it; Index() is -1 when SDL cannot
  ~TVirtualGamepad();
  TVirtualGamepad(const TVirtualGamepad&) = delete;
  TVirtualGamepad& operator=(const TVirtualGamepad&) = delete;

  int Index() const { return index_; }   // the pad's number for CreateGamepadDevice
  void SetButton(int index, bool down);  // 0..15
  // Hands what was set to the pad's readers.
  void Update();

 private:
  int index_ = -1;
  void* joystick_ = nullptr;
};

}  // namespace vek
