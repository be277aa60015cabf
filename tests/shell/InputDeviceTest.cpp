/*
 * Checks keyboard, mouse and gamepad input against fakes that stand in for the window, the pad,
 * the output and the clock. The InputTest cases put key and mouse changes into the fake host, then
 * call Frame, which moves a manual clock on and updates the input, and then read the answers. Most
 * pad cases call Pass by hand with a time in milliseconds and compare the recorded output; two let
 * the pad thread run instead. The last two cases join the input to the script interpreter through
 * the shared Settings(), which they save first and put back at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/VirtualKeys.h"
#include "shell/uInputDevice.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

class TFakeHost : public TInputHost {
 public:
  bool active = true;
  bool cursor = true;
  std::array<bool, 256> keys{};
  std::array<bool, 3> buttons{};
  // Not owned, and null until an input registers itself. Press and Release call through it
  // unchecked, so they need a live input.
  TMouseListener* listener = nullptr;

  bool IsActive() const override { return active; }
  int32_t ClientWidth() const override { return 800; }
  int32_t ClientHeight() const override { return 600; }
  bool CursorVisible() const override { return cursor; }
  void SetCursorVisible(bool v) override { cursor = v; }
  void AddMouseListener(TMouseListener* l) override { listener = l; }
  void RemoveMouseListener(TMouseListener*) override { listener = nullptr; }
  // Codes outside 0 to 255 read as up rather than indexing past the array.
  bool IsKeyDown(int32_t k) const override { return k >= 0 && k < 256 && keys[k]; }
  bool IsMouseButtonDown(TMouseButton b) const override { return buttons[int(b)]; }

  // Changes the polled state and sends the event together, so the two agree at the next update.
  // The event's 0,0 is not where the press counts: a press after MouseMove(10, 10) gives a PressX
  // of 10.
  void Press(TMouseButton b) {
    buttons[int(b)] = true;
    listener->MouseDown(b, 0, 0);
  }
  void Release(TMouseButton b) {
    buttons[int(b)] = false;
    listener->MouseUp(b, 0, 0);
  }
  // Sets the general Shift or Control key along with its left-hand one, in both directions, as a
  // keyboard would report them. The index is not checked here, so k must lie within 0 to 255.
  void Key(int32_t k, bool down) {
    keys[k] = down;
    if (k == vk::LShift) keys[vk::Shift] = down;
    if (k == vk::LControl) keys[vk::Control] = down;
  }
};

// Gives each test a fresh input on its own manual clock, so time passes only when a test calls
// Frame or sets the clock.
class InputTest : public ::testing::Test {
 protected:
  TManualClock clock{1000};
  TFakeHost host;
  std::unique_ptr<TInput> input;

  // Declared after the clock, so it is destroyed before it and the override never outlives the
  // object it points to.
  TScopedOverride clockInUse = OverrideClock(&clock);

  void SetUp() override {
    input = std::make_unique<TInput>(host);
    Frame(600);  // past the block that follows construction
  }
  // Ends the input while the host and the overridden clock still exist; both are destroyed only
  // after TearDown.
  void TearDown() override { input.reset(); }
  // Time moves before the update, so the update already sees the new time. Whatever a test changed
  // in the host since the last frame is picked up here.
  void Frame(uint32_t ms = 16) {
    clock.Advance(ms);
    input->Update();
  }
};

}  // namespace

TEST_F(InputTest, KeyHeldForOneSecond) {
  host.Key('A', true);
  Frame();
  EXPECT_TRUE(input->IsPushed('A'));
  EXPECT_TRUE(input->IsHeld('A'));
  EXPECT_FALSE(input->IsRepeating('A'));
  int repeatingFrames = 0;
  uint32_t held = 0;
  // The push was seen one frame earlier, so held counts the milliseconds since then. Repeating
  // begins at exactly 750: the step to 700 is still quiet, and the steps from 750 to 1000 repeat
  // on every frame.
  while (held < 1000) {
    Frame(50);
    held += 50;
    EXPECT_FALSE(input->IsPushed('A'));
    EXPECT_TRUE(input->IsHeld('A'));
    EXPECT_EQ(input->IsRepeating('A'), held >= 750) << held;
    EXPECT_EQ(input->IsPushedOrRepeating('A'), held >= 750) << held;
    repeatingFrames += input->IsRepeating('A');
  }
  EXPECT_EQ(repeatingFrames, 6);  // 750, 800, ..., 1000
  host.Key('A', false);
  Frame();
  EXPECT_TRUE(input->IsReleased('A'));
  EXPECT_TRUE(input->IsClicked('A'));
  Frame();
  EXPECT_FALSE(input->IsReleased('A'));
}

TEST_F(InputTest, ClickTolerance) {
  struct Case {
    // Offset of the release from the press. Each axis is judged by itself: -15,15 is still a click
    // though the straight distance is about 21, while 16 on one axis alone is not.
    int32_t dx, dy;
    bool clicked;
  } cases[] = {{15, 0, true}, {16, 0, false}, {-15, 15, true}, {0, -16, false}, {0, 0, true}};
  for (const auto& c : cases) {
    host.listener->MouseMove(100, 100);
    host.Press(TMouseButton::Left);
    Frame();
    EXPECT_TRUE(input->IsPushed(kSlotMouseLeft));
    host.listener->MouseMove(100 + c.dx, 100 + c.dy);
    host.Release(TMouseButton::Left);
    Frame();
    EXPECT_TRUE(input->IsReleased(kSlotMouseLeft));
    EXPECT_EQ(input->IsClicked(kSlotMouseLeft), c.clicked) << c.dx << "," << c.dy;
    // One more frame lets the released state pass before the next case presses again.
    Frame();
  }
}

TEST_F(InputTest, ModifiersMustMatchExactly) {
  host.Key(vk::LShift, true);
  host.Key('A', true);
  Frame();
  EXPECT_TRUE(input->IsPushed(vk::Shift));  // a modifier key matches whatever is held
  EXPECT_TRUE(input->IsPushed(vk::LShift));
  // A plain code demands that no modifier is down, so with Shift held only the code that names
  // Shift matches, and adding Ctrl to it fails as well.
  EXPECT_FALSE(input->IsPushed('A'));
  EXPECT_TRUE(input->IsPushed('A' | kCodeShift));
  EXPECT_FALSE(input->IsPushed('A' | kCodeShift | kCodeCtrl));
  EXPECT_FALSE(input->IsHeld('A' | 0x8000));  // the repeat bit is never held
  EXPECT_EQ(input->ShiftState(), kShiftShift);
  host.Key(vk::LControl, true);
  Frame();
  EXPECT_TRUE(input->IsHeld('A' | kCodeShift | kCodeCtrl));
  // The same code that matched a frame ago stops matching once Ctrl joins in, because the held
  // modifiers must equal the named ones.
  EXPECT_FALSE(input->IsHeld('A' | kCodeShift));
  EXPECT_TRUE(input->IsHeld(vk::Control | kCodeCtrl | kCodeShift));
}

TEST_F(InputTest, PressWithShiftKeepsTheOlderPressPoint) {
  // This first press, made without modifiers, is what sets the press point to 10,10.
  host.listener->MouseMove(10, 10);
  host.Press(TMouseButton::Left);
  Frame();
  host.Release(TMouseButton::Left);
  Frame();
  host.Key(vk::LShift, true);
  host.listener->MouseMove(300, 300);
  host.Press(TMouseButton::Left);
  Frame();
  EXPECT_EQ(input->PressX(), 10);  // not moved while a modifier is held
  EXPECT_FALSE(input->IsPushed(kSlotMouseLeft));
  EXPECT_TRUE(input->IsPushed(kSlotMouseLeft | kCodeShift));
  host.Release(TMouseButton::Left);
  Frame();
  EXPECT_FALSE(input->IsClicked(kSlotMouseLeft));
  EXPECT_TRUE(input->IsReleased(kSlotMouseLeft | kCodeShift));
  // The release at 300,300 is 290 away from the kept point on each axis, far beyond the tolerance
  // of 15, so it counts as a release but not as a click, even with the matching modifier.
  EXPECT_FALSE(input->IsClicked(kSlotMouseLeft | kCodeShift));  // compared with (10,10)
}

TEST_F(InputTest, LatchesAndWheel) {
  host.Press(TMouseButton::Left);
  host.Press(TMouseButton::Right);
  Frame();
  EXPECT_TRUE(input->IsHeld(kSlotMouseLeft));
  EXPECT_EQ(input->ShiftState(), kShiftLeft | kShiftRight);
  host.Release(TMouseButton::Right);  // ends the left button's down state too
  Frame();
  EXPECT_FALSE(input->IsHeld(kSlotMouseLeft));
  EXPECT_TRUE(input->IsReleased(kSlotMouseLeft));
  // Puts the host's own left button back up. The input had already dropped it, but the polled
  // state was still down.
  host.Release(TMouseButton::Left);
  // A press and release between two updates is not seen.
  host.Press(TMouseButton::Middle);
  host.Release(TMouseButton::Middle);
  Frame();
  EXPECT_FALSE(input->IsPushed(kSlotMouseMiddle));
  host.listener->MouseWheel(120);
  Frame();
  EXPECT_TRUE(input->IsPushed(kSlotWheelUp));
  EXPECT_FALSE(input->IsHeld(kSlotWheelDown));
  EXPECT_EQ(input->WheelDelta(), 120);
  // A wheel turn lasts for one update: with no new event the slot goes up again and the delta
  // returns to 0.
  Frame();
  EXPECT_FALSE(input->IsHeld(kSlotWheelUp));
  EXPECT_EQ(input->WheelDelta(), 0);
  // The sign alone picks the slot, so even -1 counts as a full turn down.
  host.listener->MouseWheel(-1);
  Frame();
  EXPECT_TRUE(input->IsHeld(kSlotWheelDown));
}

TEST_F(InputTest, SlotsThatAreNeverDown) {
  for (int k = 0; k < 256; ++k) host.keys[k] = true;
  Frame();
  // With every key down, all three modifiers are down too and the code has to name them. 175 is
  // still reported, while 176 below is not.
  EXPECT_TRUE(input->IsHeld(175 | kCodeShift | kCodeCtrl | kCodeAlt));
  // Codes whose slot lies past the 272 slots, and keys the keyboard never reports.
  for (int32_t code : {176, 255, 259, 260, 263, 271, 272, 300, 511, 0x1FF | kCodeShift}) {
    // Naming all the held modifiers matters: without them the exact modifier match would fail by
    // itself, and the checks would pass whatever the slot said.
    int32_t withMods = code | kCodeShift | kCodeCtrl | kCodeAlt;
    EXPECT_FALSE(input->IsHeld(withMods)) << code;
    EXPECT_FALSE(input->IsPushed(withMods)) << code;
    EXPECT_FALSE(input->IsRepeating(withMods)) << code;
    EXPECT_FALSE(input->IsClicked(withMods)) << code;
  }
}

TEST_F(InputTest, ResetBlocksForHalfASecondAndInactiveWindowReadsNoKeys) {
  host.Key('B', true);
  input->Reset();
  // The frames after the reset add up to 100, 400 and then 500 ms. The block still holds at 400
  // and is over at 500, where the key that was down all along shows as a fresh push.
  Frame(100);
  Frame(300);
  EXPECT_FALSE(input->IsHeld('B'));
  EXPECT_FALSE(input->IsPushed('B'));
  Frame(100);
  EXPECT_TRUE(input->IsPushed('B'));
  // No mouse move has been reported, so the position is still the far-off starting value.
  EXPECT_EQ(input->MouseX(), -100000);
  host.active = false;
  Frame();
  EXPECT_FALSE(input->IsHeld('B'));
  host.listener->MouseMove(5, 5);  // ignored while inactive
  EXPECT_EQ(input->MouseX(), -100000);
}

TEST_F(InputTest, CursorHidesAfterIdleTimeAndShowsOnMovement) {
  input->SetCursorHideTime(5000);
  host.listener->MouseMove(50, 50);
  // 49 frames of 100 ms make 4900 ms, just short of the limit; the next frame reaches 5000 and
  // hides the cursor, so the limit itself counts as idle.
  for (int i = 0; i < 49; ++i) Frame(100);
  EXPECT_TRUE(host.cursor);
  Frame(100);
  EXPECT_FALSE(host.cursor);
  // The move event shows the cursor at once, without waiting for an update.
  host.listener->MouseMove(51, 50);
  EXPECT_TRUE(host.cursor);
  EXPECT_EQ(input->IdleTime(), 0);
  Frame(6000);
  EXPECT_FALSE(host.cursor);
  // A hide time of 0 turns hiding off, and a cursor already hidden comes back within the call.
  input->SetCursorHideTime(0);
  EXPECT_TRUE(host.cursor);
  // Never hidden while the window is inactive.
  input->SetCursorHideTime(5000);
  host.active = false;
  Frame(6000);
  EXPECT_TRUE(host.cursor);
}

TEST_F(InputTest, ClockWrapDoesNotStallRepeatOrBlock) {
  // This is 256 ms below 2^31, so the 600 ms frame ends 344 ms beyond it. Comparing raw times
  // across that point would make the block seem not to have run out.
  clock.Set(0x7FFFFF00u);
  input->Reset();
  Frame(600);  // crosses the 31-bit wrap
  host.Key('C', true);
  Frame();
  EXPECT_TRUE(input->IsPushed('C'));
  Frame(800);
  EXPECT_TRUE(input->IsRepeating('C'));
}

namespace {

// Pad whose axes and buttons the test sets by hand. Clearing ok makes polls fail while the values
// can still change underneath.
class TFakePad : public TGamepadDevice {
 public:
  bool ok = true;
  int32_t x = 0, y = 0;
  std::array<bool, 16> b{};
  int32_t dz = 64;
  bool Poll() override { return ok; }
  int32_t AxisX() const override { return x; }
  int32_t AxisY() const override { return y; }
  bool Button(int i) const override { return i >= 0 && i < 16 && b[i]; }
  void SetDeadZone(int32_t p) override { dz = p; }
  int32_t DeadZone() const override { return dz; }
};

// Writes each output call as a line of text, so a test can compare both what was sent and in which
// order.
class TRecordingOutput : public TPadOutput {
 public:
  std::vector<std::string> log;
  void MoveCursor(int32_t dx, int32_t dy) override {
    log.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
  }
  void MouseButton(TMouseButton b, bool down) override {
    log.push_back(std::string(down ? "down " : "up ") + std::to_string(int(b)));
  }
  void MouseWheel(int32_t d) override { log.push_back("wheel " + std::to_string(d)); }
  void Key(int32_t k, bool down) override {
    log.push_back(std::string(down ? "key+ " : "key- ") + std::to_string(k));
  }
};

}  // namespace

TEST(JoyToMouse, KeyActionsSendModifiersInOrder) {
  TFakePad pad;
  TRecordingOutput out;
  // The false leaves the pad thread out, so passes happen only where the test calls them and the
  // log is exact.
  TJoyToMouse joy(&pad, &out, false);
  // The low byte is the key, 0x41 being 65, and the bits above it add modifiers: 0x100 brings in
  // key 17, and 0x700 brings in 17, 18 and 16.
  joy.SetButtonAction(0, 0x141);
  joy.SetButtonAction(1, 0x741);
  joy.Pass(0);
  pad.b[0] = true;
  joy.Pass(15);
  EXPECT_EQ(out.log, (std::vector<std::string>{"key+ 17", "key+ 65"}));
  out.log.clear();
  pad.b[0] = false;
  joy.Pass(30);
  // The modifier goes up before the key, in the same order as the press and not in reverse.
  EXPECT_EQ(out.log, (std::vector<std::string>{"key- 17", "key- 65"}));
  out.log.clear();
  pad.b[1] = true;
  joy.Pass(45);
  EXPECT_EQ(out.log, (std::vector<std::string>{"key+ 17", "key+ 18", "key+ 16", "key+ 65"}));
}

TEST(JoyToMouse, MouseAndWheelActions) {
  TFakePad pad;
  TRecordingOutput out;
  TJoyToMouse joy(&pad, &out, false);
  // -1 to -3 are the mouse buttons 0 to 2, and -6 and -7 turn the wheel by 1 and -1. The last
  // three, -4, 0 and -8, send nothing.
  const int32_t actions[] = {-1, -2, -3, -6, -7, -4, 0, -8};
  for (int i = 0; i < 8; ++i) joy.SetButtonAction(i, actions[i]);
  for (int i = 0; i < 8; ++i) pad.b[i] = true;
  joy.Pass(0);
  EXPECT_EQ(out.log,
            (std::vector<std::string>{"down 0", "down 1", "down 2", "wheel 1", "wheel -1"}));
  out.log.clear();
  for (int i = 0; i < 8; ++i) pad.b[i] = false;
  joy.Pass(15);
  // Only the mouse buttons have something to undo; the wheel actions act on the press alone.
  EXPECT_EQ(out.log, (std::vector<std::string>{"up 0", "up 1", "up 2"}));
}

TEST(JoyToMouse, StickSpeedAndFailedPoll) {
  TFakePad pad;
  TRecordingOutput out;
  TJoyToMouse joy(&pad, &out, false);
  pad.x = 32768;
  pad.y = -32768;
  joy.Pass(0);  // the first pass counts a whole second
  EXPECT_EQ(out.log.back(), "move 400,-400");
  joy.Pass(15);
  // Full deflection is 400 px/s here, and 400 * 15 / 1000 gives 6.
  EXPECT_EQ(out.log.back(), "move 6,-6");
  out.log.clear();
  pad.x = 16384;  // half deflection: 200 px/s, 3 px per 15 ms
  pad.y = 100;    // rounds to 1 px/s: nothing in 15 ms
  joy.Pass(30);
  EXPECT_EQ(out.log, (std::vector<std::string>{"move 3,0"}));
  out.log.clear();
  pad.x = pad.y = 0;
  // The button goes down while polls fail. That pass must neither send the press nor record it as
  // seen, or the next good poll would find no change.
  pad.ok = false;
  joy.SetButtonAction(2, -1);
  pad.b[2] = true;
  joy.Pass(45);
  EXPECT_TRUE(out.log.empty());
  pad.ok = true;
  joy.Pass(60);  // the change is seen at the next good poll
  EXPECT_EQ(out.log, (std::vector<std::string>{"down 0"}));
  out.log.clear();
  joy.Pass(5000);  // a long gap still moves at most a second's worth
  EXPECT_TRUE(out.log.empty());
}

TEST(JoyToMouse, ExtremeSpeedKeepsTheStickDirection) {
  TTempFolder dir("padspeed");
  auto programFolder = OverrideProgramFolder(dir.Path());
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // LoadSettings reads it.
  std::ofstream(dir / "pad.txt") << "Speed=-2147483648\r\n";
  TFakePad pad;
  TRecordingOutput out;
  TJoyToMouse joy(&pad, &out, false);
  ASSERT_TRUE(joy.LoadSettings("pad.txt"));
  pad.x = -32768;  // against a negative speed: as far right as a move can go
  pad.y = 32768;
  joy.Pass(0);
  // The first pass counts a whole second, so the speed applies in full. On x, -2147483648 times -1
  // is 2147483648, one more than 32 bits hold, and is cut to 2147483647; wrapping would send the
  // cursor left. On y the product fits exactly.
  EXPECT_EQ(out.log, (std::vector<std::string>{"move 2147483647,-2147483648"}));
}

TEST(JoyToMouse, SettingsFile) {
  TTempFolder dir("pad");
  std::filesystem::create_directories(dir / "GameData" / "System");
  auto programFolder = OverrideProgramFolder(dir.Path());
  TFakePad pad;
  TRecordingOutput out;
  TJoyToMouse joy(&pad, &out, false);
  EXPECT_FALSE(joy.LoadSettings("GameData\\System\\config_pad.txt"));
  // With no file to read, loading reports failure and the pad keeps the dead zone it started with.
  EXPECT_EQ(joy.ButtonAction(0), 1024);
  EXPECT_EQ(pad.dz, 64);
  std::ofstream(dir / "GameData" / "System" / "config_pad.txt")
      << "button1=-1\r\nBUTTON2=-6\r\nButton3=abc\r\nSpeed=700\r\nother=1\r\n";
  EXPECT_TRUE(joy.LoadSettings("GameData\\System\\config_pad.txt"));
  // Names in the file count from 1 and ignore case, so button1 is index 0 and BUTTON2 is index 1.
  // Text that is no number gives 0, as does a button the file leaves out, and the unknown name
  // does no harm.
  EXPECT_EQ(joy.ButtonAction(0), -1);
  EXPECT_EQ(joy.ButtonAction(1), -6);
  EXPECT_EQ(joy.ButtonAction(2), 0);
  EXPECT_EQ(joy.ButtonAction(15), 0);
  EXPECT_EQ(joy.Speed(), 700);
  // A successful load sets the dead zone as well, to 10 when the file does not mention it.
  EXPECT_EQ(pad.dz, 10);
}

TEST(JoyToMouse, ThreadStartsAndStops) {
  TFakePad pad;
  // With every poll failing there is nothing to send, so the log must stay empty. It is a plain
  // vector, read only after the inner scope has ended the pad thread's owner.
  pad.ok = false;
  TRecordingOutput out;
  { TJoyToMouse joy(&pad, &out); }
  EXPECT_TRUE(out.log.empty());
}

// The pushed and released answers are the last poll's changes, readable after the
// pass that saw them (the main thread asks between passes, never inside one).
TEST(JoyToMouse, PushedAndReleasedAreTheLastPollsChanges) {
  TFakePad pad;
  TRecordingOutput out;
  TJoyToMouse joy(&pad, &out, false);
  joy.Pass(0);
  EXPECT_FALSE(joy.IsButtonPushed(3));
  pad.b[3] = true;
  joy.Pass(15);
  EXPECT_TRUE(joy.IsButtonPushed(3));
  EXPECT_FALSE(joy.IsButtonReleased(3));
  EXPECT_FALSE(joy.IsButtonPushed(2));
  pad.ok = false;  // a failed poll changes nothing
  pad.b[3] = false;
  joy.Pass(30);
  // Still true from the pass before: a failed poll keeps the earlier answer instead of clearing
  // it.
  EXPECT_TRUE(joy.IsButtonPushed(3));
  pad.ok = true;
  joy.Pass(45);
  EXPECT_FALSE(joy.IsButtonPushed(3));
  // The release made during the failed poll shows up at the first good one.
  EXPECT_TRUE(joy.IsButtonReleased(3));
  joy.Pass(60);
  EXPECT_FALSE(joy.IsButtonReleased(3));
  // Indexes outside the 16 buttons answer false.
  for (int i : {-1, 16, 1000}) {
    EXPECT_FALSE(joy.IsButtonPushed(i));
    EXPECT_FALSE(joy.IsButtonReleased(i));
  }
}

namespace {

// A clock that only counts: the pad thread must never use the engine's clock.
class TCountingClock : public TClock {
 public:
  // Atomic because a call would come from the pad thread while the test reads the count.
  std::atomic<int> calls{0};
  uint32_t Milliseconds() override {
    ++calls;
    return 0;
  }
  void Sleep(uint32_t) override { ++calls; }
};

// A pad read from the pad thread while the test watches.
class TThreadedPad : public TGamepadDevice {
 public:
  std::atomic<int> polls{0};
  bool Poll() override {
    ++polls;
    return true;
  }
  // Full deflection to the right, so any pass that counts some elapsed time should give a move
  // other than 0.
  int32_t AxisX() const override { return 32768; }
  int32_t AxisY() const override { return 0; }
  bool Button(int) const override { return false; }
  void SetDeadZone(int32_t) override {}
  int32_t DeadZone() const override { return 0; }
};

class TMoveCounter : public TPadOutput {
 public:
  // The number of moves sent, and how many of them had no horizontal part.
  std::atomic<int> moves{0}, stalled{0};
  void MoveCursor(int32_t dx, int32_t) override {
    ++moves;
    if (dx == 0) ++stalled;
  }
  void MouseButton(TMouseButton, bool) override {}
  void MouseWheel(int32_t) override {}
  void Key(int32_t, bool) override {}
};

}  // namespace

// A stopped engine clock neither stalls nor speeds up the pad thread, and swapping
// the clock while it runs cannot leave it calling a freed one.
TEST(JoyToMouse, ThreadKeepsItsOwnTimeAndStopsOnRequest) {
  TThreadedPad pad;
  TMoveCounter out;
  auto clock = std::make_unique<TCountingClock>();
  auto clockInUse = OverrideClock(clock.get());
  {
    TJoyToMouse joy(&pad, &out);
    // Waits until four polls have been made, giving up after about 5 seconds so that a dead thread
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && pad.polls < 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The override has to end before the clock is freed. The pad thread keeps running through
    // both, which is the point: it must hold no pointer to the clock.
    clockInUse.Restore();
    EXPECT_EQ(clock->calls, 0);
    clock.reset();
    const int seen = pad.polls;
    EXPECT_GE(seen, 4);
    // It waits a poll interval between polls: never a spin.
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - from)
                        .count();
    // The bound uses the time really slept, as a busy machine may oversleep. For 30 ms it allows
    // 30 / 10 + 3 = 6 further polls.
    EXPECT_LE(pad.polls - seen, ms / 10 + 3);
  }
  // Each pass after the first counted its own elapsed time, so the stick moved.
  EXPECT_GE(out.moves, 4);
  EXPECT_EQ(out.stalled, 0);
}

// The interpreter reads the key bindings through the input it is given.
TEST_F(InputTest, KeyBindingsReachTheInterpreterAsActions) {
  const TSystemData before = Settings();
  TSystemData& set = Settings();
  // Empties every binding first, so that only the three set below can produce an action.
  for (int i = 0; i < kKeyBindingCount; ++i) {
    set.KeyCodes[i] = 0;
    set.KeyNames[i].clear();
  }
  set.KeyCodes[0] = kSlotMouseLeft;
  set.KeyNames[0] = "click";
  set.KeyCodes[1] = 'M' | kCodeCtrl;
  set.KeyNames[1] = "menu";
  // The 0x8000 bit binds the key's repeat rather than its push.
  set.KeyCodes[2] = 'S' | 0x8000;
  set.KeyNames[2] = "skipclick";
  {
    // The runner lives in an inner scope so that the interpreter is gone before the settings are
    // put back.
    TScriptRunner r;
    ASSERT_TRUE(r.Script().Initialize(nullptr, input.get()));
    TVekScript& s = r.Script();
    Frame(600);  // past the block that follows the interpreter's reset of the input

    host.listener->MouseMove(100, 100);
    host.Press(TMouseButton::Left);
    Frame();
    EXPECT_EQ(s.PollInputAction(), kActionNone);  // pressed, not yet clicked
    host.Release(TMouseButton::Left);
    Frame();
    EXPECT_EQ(s.PollInputAction(), kActionClick);

    host.Key('M', true);
    Frame();
    EXPECT_EQ(s.PollInputAction(), kActionNone);  // without Ctrl
    host.Key('M', false);
    // A frame with M up is needed here; otherwise the next frame would see the key as still held
    // and not as a new push.
    Frame();
    host.Key(vk::LControl, true);
    host.Key('M', true);
    Frame();
    EXPECT_EQ(s.PollInputAction(), kActionMenu);
    host.Key('M', false);
    host.Key(vk::LControl, false);
    Frame();

    host.Key('S', true);
    Frame();
    EXPECT_EQ(s.PollInputAction(), kActionNone);  // a push is not a repeat
    // 800 ms is past the 750 at which a held key begins to repeat.
    Frame(800);
    EXPECT_EQ(s.PollInputAction(), kActionSkipClick);
    host.Key('S', false);
    Frame();
  }
  Settings() = before;
}

// Scripted input, one event a frame, clicks a script through its click waits.
TEST_F(InputTest, ScriptedInputClicksThroughClickWaits) {
  const TSystemData before = Settings();
  TSystemData& set = Settings();
  set.KeyCodes = {};
  set.KeyNames = {};
  set.KeyCodes[0] = kSlotMouseLeft;
  set.KeyNames[0] = "click";
  set.KeyCodes[1] = vk::Return;
  set.KeyNames[1] = "keyclick";
  {
    TScriptRunner r;
    TVekScript& s = r.Script();
    ASSERT_TRUE(s.Initialize(nullptr, input.get()));
    std::vector<std::string> said;
    // The click wait of the object-less commands, as a stand-in.
    s.SetCommandFamily(kObjNone, [&](int32_t code, const TWordList& w, TVekObjectDataCustom*) {
      if (code == TVekScript::CommandCode("put")) {
        // Word 0 is the command itself, so its first argument is word 1.
        said.push_back(w[1]);
      } else if (code == TVekScript::CommandCode("clk")) {
        s.WaitState = kWaitClick;
        s.WaitCounter = -1;
      } else {
        return false;
      }
      return true;
    });
    // Three lines with a click wait between each pair, so the number of lines said is one more
    // than the number of clicks taken.
    r.AddScript("main.s", "@@TOP\n\\put,1\n\\clk\n\\put,2\n\\clk\n\\put,3\n");
    ASSERT_TRUE(r.Start("main.s"));
    Frame(600);  // past the block that follows the interpreter's reset of the input

    enum TEvent { kNone, kPress, kRelease, kKeyDown, kKeyUp, kMoveFar };
    struct Step {
      TEvent event;
      size_t said;  // lines said after the frame
    } steps[] = {
        {kNone, 1},  {kNone, 1},    {kPress, 1}, {kMoveFar, 1}, {kRelease, 1},  // dragged
        {kPress, 1}, {kRelease, 2}, {kNone, 2},  {kKeyDown, 3}, {kKeyUp, 3},
    };
    int frame = 0;
    for (const Step& st : steps) {
      switch (st.event) {
        case kPress:
          // Brings the pointer back to the same place, since the drag left it at 300.
          host.listener->MouseMove(200, 200);
          host.Press(TMouseButton::Left);
          break;
        case kMoveFar:
          host.listener->MouseMove(300, 200);
          break;
        case kRelease:
          host.Release(TMouseButton::Left);
          break;
        case kKeyDown:
          host.Key(vk::Return, true);
          break;
        case kKeyUp:
          host.Key(vk::Return, false);
          break;
        case kNone:
          break;
      }
      // The input is updated before the script, so the script reacts to an event in the frame that
      // brought it, as the expected counts assume.
      Frame(16);
      s.Update(16, true);
      EXPECT_EQ(said.size(), st.said) << "frame " << frame;
      ++frame;
    }
  }
  Settings() = before;
}
