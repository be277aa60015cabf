/*
 * Turns raw key, button, wheel and pointer state into per-frame input queries, and turns gamepad
 * state into pointer, button, wheel and key output. Mouse events are gathered between frames as
 * latches and a pending wheel amount; Update then copies them and the keyboard into a slot table,
 * keeping the previous table so that the queries find pushes and releases by comparing the two.
 * Query results therefore hold until the next Update, which should run once per frame. The gamepad
 * half works separately, either on its own polling thread or through direct calls to Pass.
 */
#include "shell/uInputDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#include "foundation/Saturate.h"
#include "foundation/uMisc.h"
#include "foundation/uStringList.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "platform/VirtualKeys.h"

namespace vek {
namespace {

constexpr uint32_t kMask31 = 0x7FFFFFFFu;

// Milliseconds from then to now on the 31-bit clock; a time "later" than now (after
// a wrap or a reset) counts as no time at all.
uint32_t Elapsed31(uint32_t now, uint32_t then) {
  // Masking the difference lets it survive a wrap: from 0x7FFFFFF0 to 0x10 gives 32 ms. Going back
  // from 100 to 90 gives 0x7FFFFFF6, which is in the upper half of the range and becomes 0.
  uint32_t d = (now - then) & kMask31;
  return d < 0x40000000u ? d : 0;
}

bool IsModifierKey(int32_t lowByte) {
  return lowByte == 16 || lowByte == 17 || lowByte == 18 || (lowByte >= 160 && lowByte <= 165);
}

class TPlatformPadOutput : public TPadOutput {
 public:
  void MoveCursor(int32_t dx, int32_t dy) override { InjectCursorMove(dx, dy); }
  void MouseButton(TMouseButton button, bool down) override { InjectMouseButton(button, down); }
  void MouseWheel(int32_t delta) override { InjectMouseWheel(delta); }
  void Key(int32_t virtualKey, bool down) override { InjectKey(virtualKey, down); }
};

}  // namespace

// ---------------------------------------------------------------- TInput

TInput::TInput(TInputHost& owner) : owner_(owner) {
  // The host keeps a plain pointer to this object until the destructor removes it, so the host
  // must outlive it.
  owner_.AddMouseListener(this);
  Reset();
}

TInput::~TInput() {
  owner_.RemoveMouseListener(this);
}

uint32_t TInput::Now31() const {
  return TimeGetTime() & kMask31;
}

int32_t TInput::Slot(TInputKeyCode code) {
  // The low nine bits pick the slot and the modifier flags above them are dropped. A code beyond
  // the table yields -1, which each query must test before indexing.
  int32_t slot = code & 0x1FF;
  return slot < kInputSlots ? slot : -1;
}

void TInput::Reset() {
  uint32_t now = Now31();
  current_.fill(0);
  previous_.fill(0);
  changeTimes_.fill(now);
  mouseX_ = mouseY_ = -100000;
  pressX_ = pressY_ = -100000;
  shiftState_ = 0;
  // Input stays dead for the next 500 ms: Update counts this down and leaves the slots empty until
  // it reaches 0. At 16 ms a frame, the 32nd update is the first to read input.
  blockTime_ = 500;
  // The block counts from now, also for the first update after construction.
  lastUpdate_ = now;
  now_ = now;
}

void TInput::SetCursorHideTime(int32_t ms) {
  hideTime_ = ms;
  // Shortening the hide time must not leave more idle time stored than the new limit.
  idleTime_ = std::min(idleTime_, ms);
  if (ms == 0 && !owner_.CursorVisible()) owner_.SetCursorVisible(true);
}

void TInput::Update() {
  now_ = Now31();
  uint32_t elapsed = Elapsed31(now_, lastUpdate_);
  // This happens even while input is blocked, so both tables are empty when the block ends and a
  // key still held then reads as a fresh push.
  previous_ = current_;
  current_.fill(0);

  bool hide = false;
  if (hideTime_ > 0) {
    int64_t idle = int64_t{idleTime_} + elapsed;
    if (idle >= hideTime_) {
      idle = hideTime_;
      hide = true;
    }
    idleTime_ = static_cast<int32_t>(idle);
  }
  if (!owner_.IsActive()) hide = false;
  // The two flags are equal exactly when the cursor is in the wrong state, so the host is called
  // only on a change.
  if (hide == owner_.CursorVisible()) owner_.SetCursorVisible(!hide);

  if (elapsed > 0)
    blockTime_ = static_cast<int32_t>(std::max<int64_t>(0, int64_t{blockTime_} - elapsed));
  if (blockTime_ > 0) {
    lastUpdate_ = now_;
    return;
  }

  static constexpr TMouseButton kButtons[3] = {TMouseButton::Left, TMouseButton::Right,
                                               TMouseButton::Middle};
  for (int i = 0; i < 3; ++i) {
    // Releases are ignored while the window is inactive, so a latch could outlive its button;
    // checking the real state clears it here.
    if (!owner_.IsMouseButtonDown(kButtons[i])) latches_[i] = 0;
    current_[kSlotMouseLeft + i] = latches_[i];
  }

  if (pendingWheel_ > 0) current_[kSlotWheelUp] = 1;
  if (pendingWheel_ < 0) current_[kSlotWheelDown] = 1;
  frameWheel_ = pendingWheel_;
  // Clearing the amount makes a wheel turn fill its slot for one update only.
  pendingWheel_ = 0;

  // An inactive window leaves the key slots at 0, so keys held when focus is lost read as
  // released.
  if (owner_.IsActive())
    for (int32_t k = 0; k <= 175; ++k) current_[k] = owner_.IsKeyDown(k) ? 1 : 0;

  // A slot down in both tables keeps its old time, which is the moment of its push; the others
  // move to now. IsRepeating measures the hold from this.
  for (int32_t s = 0; s < kInputSlots; ++s)
    if (!(previous_[s] && current_[s])) changeTimes_[s] = now_;

  // This must be rebuilt before the IsPushed calls below, because ModifiersMatch reads it.
  shiftState_ = 0;
  if (owner_.IsKeyDown(vk::Shift)) shiftState_ |= kShiftShift;
  if (owner_.IsKeyDown(vk::Menu)) shiftState_ |= kShiftAlt;
  if (owner_.IsKeyDown(vk::Control)) shiftState_ |= kShiftCtrl;
  if (latches_[0]) shiftState_ |= kShiftLeft;
  if (latches_[1]) shiftState_ |= kShiftRight;
  if (latches_[2]) shiftState_ |= kShiftMiddle;

  if (IsPushed(kSlotMouseLeft) || IsPushed(kSlotMouseRight) || IsPushed(kSlotMouseMiddle)) {
    pressX_ = mouseX_;
    pressY_ = mouseY_;
  }
  lastUpdate_ = now_;
}

bool TInput::ModifiersMatch(TInputKeyCode code) const {
  int32_t held = 0;
  if (shiftState_ & kShiftCtrl) held |= kCodeCtrl;
  if (shiftState_ & kShiftAlt) held |= kCodeAlt;
  if (shiftState_ & kShiftShift) held |= kCodeShift;
  int32_t wanted = code & 0xF000;
  // The match is exact: a plain key code fails while Ctrl is held. A modifier key's own code is
  // excepted below, since holding Ctrl would otherwise stop code 17 from ever matching.
  if (wanted == held) return true;
  return wanted == 0 && IsModifierKey(code & 0xFF);
}

bool TInput::IsPushed(TInputKeyCode code) const {
  int32_t s = Slot(code);
  return s >= 0 && ModifiersMatch(code) && !previous_[s] && current_[s];
}

bool TInput::IsReleased(TInputKeyCode code) const {
  int32_t s = Slot(code);
  return s >= 0 && ModifiersMatch(code) && previous_[s] && !current_[s];
}

bool TInput::IsHeld(TInputKeyCode code) const {
  int32_t s = Slot(code);
  return s >= 0 && ModifiersMatch(code) && current_[s];
}

bool TInput::IsClickInTolerance() const {
  return std::llabs(int64_t{pressX_} - mouseX_) < clickTolerance_ &&
         std::llabs(int64_t{pressY_} - mouseY_) < clickTolerance_;
}

bool TInput::IsClicked(TInputKeyCode code) const {
  int32_t low12 = code & 0xFFF;
  if (low12 >= kSlotMouseLeft && low12 <= kSlotMouseMiddle)
    return IsClickInTolerance() && IsReleased(code);
  return IsReleased(code);
}

bool TInput::IsRepeating(TInputKeyCode code) const {
  int32_t s = Slot(code);
  // IsHeld is tested first and fails for slot -1, which protects the index. Once the delay has
  // passed, this is true on every update, not at intervals.
  return IsHeld(code) && Elapsed31(now_, changeTimes_[s]) >= static_cast<uint32_t>(repeatDelay_);
}

bool TInput::IsPushedOrRepeating(TInputKeyCode code) const {
  return IsPushed(code) || IsRepeating(code);
}

void TInput::MouseDown(TMouseButton button, int32_t, int32_t) {
  if (!owner_.IsActive()) return;
  latches_[static_cast<size_t>(button)] = 1;
}

void TInput::MouseUp(TMouseButton, int32_t, int32_t) {
  if (!owner_.IsActive()) return;
  latches_.fill(0);  // any release ends all three
}

void TInput::MouseWheel(int32_t delta) {
  if (!owner_.IsActive()) return;
  pendingWheel_ = delta;
}

void TInput::MouseMove(int32_t x, int32_t y) {
  if (!owner_.IsActive()) return;
  if (x != mouseX_ || y != mouseY_) {
    idleTime_ = 0;
    if (!owner_.CursorVisible()) owner_.SetCursorVisible(true);
  }
  // The inner maximum keeps the upper bound from falling below 0 when the client area is empty,
  // which std::clamp does not allow.
  mouseX_ = std::clamp(x, 0, std::max(0, owner_.ClientWidth() - 1));
  mouseY_ = std::clamp(y, 0, std::max(0, owner_.ClientHeight() - 1));
}

// ---------------------------------------------------------------- TJoyToMouse

TPadOutput& PlatformPadOutput() {
  static TPlatformPadOutput output;
  return output;
}

TJoyToMouse::TJoyToMouse(TGamepadDevice* gamepad, TPadOutput* output, bool start)
    : gamepad_(gamepad), output_(output ? *output : PlatformPadOutput()) {
  for (auto& a : actions_) a = 1024;
  // Started last, so the thread finds the actions filled in. It uses the gamepad and output until
  // the destructor joins it, so both must outlive this object.
  if (start) thread_ = std::jthread([this](std::stop_token st) { Execute(st); });
}

TJoyToMouse::~TJoyToMouse() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

TPadButtonAction TJoyToMouse::ButtonAction(int i) const {
  return i >= 0 && i < 16 ? actions_[static_cast<size_t>(i)].load() : 0;
}

void TJoyToMouse::SetButtonAction(int i, TPadButtonAction action) {
  if (i >= 0 && i < 16) actions_[static_cast<size_t>(i)] = action;
}

bool TJoyToMouse::LoadSettings(std::string_view fileName) {
  auto path = FindOnDisk(fileName);
  TStringList list;
  // A missing or unreadable file leaves the current settings untouched. In a readable one, an
  // absent button entry becomes 0, which does nothing.
  if (!path || !std::filesystem::is_regular_file(*path) || !list.LoadFromFile(*path)) return false;
  for (int i = 0; i < 16; ++i)
    actions_[static_cast<size_t>(i)] =
        StrToIntDef(list.Values("Button" + std::to_string(i + 1)), 0);
  speed_ = StrToIntDef(list.Values("Speed"), 400);
  deadZone_ = StrToIntDef(list.Values("DeadZone"), 10);
  if (gamepad_) gamepad_->SetDeadZone(deadZone_);
  return true;
}

bool TJoyToMouse::IsButtonPushed(int i) const {
  return i >= 0 && i < 16 && (pushed_.load() >> i & 1) != 0;
}

bool TJoyToMouse::IsButtonReleased(int i) const {
  return i >= 0 && i < 16 && (released_.load() >> i & 1) != 0;
}

void TJoyToMouse::Pass(uint32_t now) {
  if (!gamepad_) return;
  // Unsigned subtraction survives a clock wrap, and the cap limits the pointer jump after a long
  // pause to one second's travel.
  uint32_t dt = firstPass_ ? 1000 : std::min<uint32_t>(1000, now - lastPass_);
  firstPass_ = false;
  // Stored before the poll, so time spent on failed polls is not added to the next movement.
  lastPass_ = now;
  if (!gamepad_->Poll()) return;  // the previous button states stay for the next poll

  int64_t speed = speed_;
  auto move = [&](int32_t axis) {
    // Full deflection moves the pointer by the set speed per second: an axis of 16384 at speed 400
    // gives 200 a second, or 10 in a 50 ms pass.
    auto perSecond = static_cast<int64_t>(std::nearbyint(double(axis) * double(speed) / 32768.0));
    return Saturate(perSecond * dt / 1000);
  };
  int32_t dx = move(gamepad_->AxisX()), dy = move(gamepad_->AxisY());
  if (dx != 0 || dy != 0) output_.MoveCursor(dx, dy);

  uint16_t pushed = 0, released = 0;
  for (int i = 0; i < 16; ++i) {
    const bool down = gamepad_->Button(i);
    uint8_t& before = previous_[static_cast<size_t>(i)];
    // Each bit marks a change in this pass only: buttons 0 and 3 going down together give 9, and
    // holding them gives 0 next time.
    if (down && !before) pushed |= static_cast<uint16_t>(1u << i);
    if (!down && before) released |= static_cast<uint16_t>(1u << i);
    before = down ? 1 : 0;
  }
  pushed_ = pushed;
  released_ = released;
  for (int i = 0; i < 16; ++i)
    ActOnButton(i, actions_[static_cast<size_t>(i)], (pushed >> i & 1) != 0,
                (released >> i & 1) != 0);
}

void TJoyToMouse::ActOnButton(int, TPadButtonAction a, bool pushed, bool released) {
  if (!pushed && !released) return;
  // Positive actions are a key code in the low byte plus modifier flags: 0x141 is Ctrl with key
  // 0x41. Modifiers are sent first so that they are already down when the key is pressed.
  if (a > 0) {
    bool down = pushed;
    if (a & 0x100) output_.Key(vk::Control, down);
    if (a & 0x200) output_.Key(vk::Menu, down);
    if (a & 0x400) output_.Key(vk::Shift, down);
    output_.Key(a & 0xFF, down);
    return;
  }
  switch (a) {
    case -1:
      output_.MouseButton(TMouseButton::Left, pushed);
      break;
    case -2:
      output_.MouseButton(TMouseButton::Right, pushed);
      break;
    case -3:
      output_.MouseButton(TMouseButton::Middle, pushed);
      break;
    case -6:
      // A wheel step has no held state, so only the press sends it and the release is ignored.
      if (pushed) output_.MouseWheel(1);
      break;
    case -7:
      if (pushed) output_.MouseWheel(-1);
      break;
    default:
      break;
  }
}

void TJoyToMouse::Execute(std::stop_token stop) {
  using namespace std::chrono;
  // Waiting on the stop request ends the wait the moment the owner asks.
  std::mutex m;
  std::condition_variable_any wake;
  std::unique_lock lock(m);
  while (!stop.stop_requested()) {
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    Pass(static_cast<uint32_t>(now.count()));
    // The predicate is never true, so the wait ends by timeout or stop request alone. The mutex
    // guards no data; the wait merely requires a lock.
    wake.wait_for(lock, stop, milliseconds(pollInterval_), [] { return false; });
  }
}

}  // namespace vek
