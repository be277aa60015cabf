/*
 * Checks how keyboard, mouse, gamepad and clock input reaches the program, from raw SDL events as
 * well as from the Inject calls. Events are queued first and show in the state returned by
 * MainWindowInput once PumpEvents has run, so the tests push or inject, pump, and then look. The
 * window tests share a fixture that opens a window before and stops the platform after each of
 * them, while the others start and stop what they need themselves. Mouse callbacks are written
 * down as strings, so that their order and values can be compared in one go.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"
#include "platform/Gamepad.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// The log shows buttons by their enum value, so the expected strings also pin Right to 1 and
// Middle to 2. Recorders live on the test's stack, and the tests remove them before returning
// because the platform is stopped only later, in TearDown.
struct TRecorder : TMouseListener {
  std::vector<std::string> log;
  void MouseMove(int32_t x, int32_t y) override {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseWheel(int32_t d) override { log.push_back("wheel " + std::to_string(d)); }
  void MouseDown(TMouseButton b, int32_t, int32_t) override {
    log.push_back("down " + std::to_string(int(b)));
  }
  void MouseUp(TMouseButton b, int32_t, int32_t) override {
    log.push_back("up " + std::to_string(int(b)));
  }
};

// SDL_PushEvent copies the event into its queue, so the local may go away before PumpEvents
// handles it.
void PushKey(SDL_Keycode sym, SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  SDL_PushEvent(&e);
}

// A failed ASSERT in SetUp skips the test body, but TearDown still runs, so StopPlatform also has
// to cope with a window that was not created.
class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateMainWindow("test")); }
  void TearDown() override { StopPlatform(); }
};

}  // namespace

// Keypad digits have codes of their own: keypad 7 gives 0x60 + 7 = 0x67, whereas the 7 of the top
// row gives '7'. The two Enter keys share code 13.
TEST(VirtualKeys, MappingFromSdlKeys) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode sc;
    int32_t vk;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_a, SDL_SCANCODE_Q, 'A'},  // the layout's meaning wins for letters
      {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {SDLK_0, SDL_SCANCODE_0, '0'},
      {SDLK_7, SDL_SCANCODE_7, '7'},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
      {SDLK_TAB, SDL_SCANCODE_TAB, 9},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, 45},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
      {SDLK_F1, SDL_SCANCODE_F1, 0x70},
      {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
      {SDLK_F24, SDL_SCANCODE_F24, 0x87},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0xA0},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0xA3},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0xA4},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.sym, c.sc), c.vk) << c.sym;
  // Scancodes outside SDL's range must do no harm: the letter is still found by its key symbol,
  // and with no symbol either the answer is 0.
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_a, -5), 'A');
  EXPECT_EQ(VirtualKeyFromSdl(0, 100000), 0);
  // The generic Control code stands for two keys, so the way back has to settle on one, the left.
  EXPECT_EQ(SdlScancodeFromVirtualKey('B'), SDL_SCANCODE_B);
  EXPECT_EQ(SdlScancodeFromVirtualKey(vk::Control), SDL_SCANCODE_LCTRL);
}

TEST_F(WindowInput, PushedKeyEventsFeedTheKeyState) {
  auto& in = MainWindowInput();
  EXPECT_TRUE(in.IsActive());  // no window manager: a headless window counts as active
  // These sizes are the limits the cursor tests count on: the last column is 799 and the last row
  // 599.
  EXPECT_EQ(in.ClientWidth(), 800);
  EXPECT_EQ(in.ClientHeight(), 600);
  PushKey(SDLK_a, SDL_SCANCODE_A, true);
  PushKey(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, true);
  PumpEvents();
  EXPECT_TRUE(in.IsKeyDown('A'));
  EXPECT_TRUE(in.IsKeyDown(vk::RShift));
  EXPECT_TRUE(in.IsKeyDown(vk::Shift));  // the generic key follows either side
  EXPECT_FALSE(in.IsKeyDown(vk::Control));
  PushKey(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, false);
  PumpEvents();
  EXPECT_FALSE(in.IsKeyDown(vk::Shift));
  EXPECT_TRUE(in.IsKeyDown('A'));
  // Virtual key codes run from 0 to 255; the neighbours on both sides must answer "not down".
  EXPECT_FALSE(in.IsKeyDown(-1));
  EXPECT_FALSE(in.IsKeyDown(256));
}

TEST_F(WindowInput, InjectedInputReachesStateAndListeners) {
  auto& in = MainWindowInput();
  TRecorder rec;
  in.AddMouseListener(&rec);
  InjectKey(vk::Control, true);
  InjectKey('C', true);
  InjectMouseButton(TMouseButton::Right, true);
  InjectMouseWheel(-1);
  InjectCursorMove(10, 20);
  // Here x = -50 becomes 0 and y = 5000 becomes 599.
  InjectCursorMove(-50, 5000);  // limited to the drawing area
  PumpEvents();
  EXPECT_TRUE(in.IsKeyDown(vk::Control));
  // Injecting the generic key also sets the left one, the counterpart of a pushed right Shift
  // setting the generic Shift.
  EXPECT_TRUE(in.IsKeyDown(vk::LControl));
  EXPECT_TRUE(in.IsKeyDown('C'));
  EXPECT_TRUE(in.IsMouseButtonDown(TMouseButton::Right));
  std::vector<std::string> want = {"down 1", "wheel -1", "move 10,20", "move 0,599"};
  // A warp may add motion events of its own at the same place; keep ours in order.
  std::vector<std::string> got;
  for (const auto& l : rec.log)
    if (got.empty() || got.back() != l) got.push_back(l);
  EXPECT_EQ(got, want);
  InjectKey(vk::Control, false);
  InjectMouseButton(TMouseButton::Right, false);
  PumpEvents();
  EXPECT_FALSE(in.IsKeyDown(vk::Control));
  EXPECT_FALSE(in.IsMouseButtonDown(TMouseButton::Right));
  in.RemoveMouseListener(&rec);
}

// The gamepad thread injects whenever it likes, also while the platform starts and
// stops; what arrives after the last start is applied and nothing breaks before it.
TEST(PlatformInjection, FromAnotherThreadWhileThePlatformStartsAndStops) {
  // Atomic because the pad thread reads it while this thread writes it.
  std::atomic<bool> done{false};
  std::thread pad([&] {
    while (!done) {
      InjectKey('Q', true);
      InjectKey('Q', false);
      InjectCursorMove(1, 1);
    }
  });
  // Twenty rounds let the injections fall before, during and after a start or stop.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(StartPlatform());
    PumpEvents();
    StopPlatform();
  }
  done = true;
  // Once the thread has ended, no stray Q or cursor move can disturb the checks below.
  pad.join();
  EXPECT_FALSE(PlatformStarted());
  InjectKey('Q', true);  // stopped: dropped without touching SDL

  ASSERT_TRUE(CreateMainWindow("test"));
  ReleaseAllInput();
  // Joined at once, so W is surely queued before the pump; what matters is only that another
  // thread sent it.
  std::thread late([] { InjectKey('W', true); });
  late.join();
  PumpEvents();
  EXPECT_TRUE(MainWindowInput().IsKeyDown('W'));
  // The Q was pressed while the platform was stopped and must not turn up after the next start.
  EXPECT_FALSE(MainWindowInput().IsKeyDown('Q'));
  StopPlatform();
}

TEST_F(WindowInput, HugeInjectedMovesStopAtTheEdges) {
  auto& in = MainWindowInput();
  TRecorder rec;
  in.AddMouseListener(&rec);
  InjectCursorMove(10, 20);
  // The extreme values must be limited without overflowing on the way: INT32_MAX ends at 799 and
  // INT32_MIN at 0.
  InjectCursorMove(INT32_MAX, INT32_MIN);
  InjectCursorMove(INT32_MIN, INT32_MAX);
  PumpEvents();
  std::vector<std::string> got;
  for (const auto& l : rec.log)
    if (got.empty() || got.back() != l) got.push_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{"move 10,20", "move 799,0", "move 0,599"}));
  in.RemoveMouseListener(&rec);
}

// One notch of a real wheel arrives as 120 units, whereas InjectMouseWheel hands its number on
// unscaled, as the "wheel -1" above shows.
TEST_F(WindowInput, RealMouseEventsAndWheelUnits) {
  auto& in = MainWindowInput();
  TRecorder rec;
  in.AddMouseListener(&rec);
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  SDL_PushEvent(&e);
  // The y of 1 stays in the reused event, so the flipped direction alone must turn 120 into -120.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_PushEvent(&e);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&b);
  PumpEvents();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"wheel 120", "wheel -120", "down 2"}));
  EXPECT_TRUE(in.IsMouseButtonDown(TMouseButton::Middle));
  // The release shows at once, with no PumpEvents in between.
  ReleaseAllInput();
  EXPECT_FALSE(in.IsMouseButtonDown(TMouseButton::Middle));
  in.RemoveMouseListener(&rec);
}

// The codes skip 3, which Windows gives to Cancel and not to a button. SDL also counts middle
// before right, so its numbers can't be passed through as they are.
TEST_F(WindowInput, MouseButtonsShowInTheKeyStateAsTheirVirtualKeys) {
  auto& in = MainWindowInput();
  struct Case {
    uint8_t sdlButton;
    int32_t vkCode;
  } cases[] = {{SDL_BUTTON_LEFT, 1},
               {SDL_BUTTON_RIGHT, 2},
               {SDL_BUTTON_MIDDLE, 4},
               {SDL_BUTTON_X1, 5},
               {SDL_BUTTON_X2, 6}};
  for (const auto& c : cases) {
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = c.sdlButton;
    SDL_PushEvent(&b);
    PumpEvents();
    EXPECT_TRUE(in.IsKeyDown(c.vkCode)) << c.vkCode;
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    PumpEvents();
    EXPECT_FALSE(in.IsKeyDown(c.vkCode)) << c.vkCode;
  }
  InjectMouseButton(TMouseButton::Right, true);
  PumpEvents();
  EXPECT_TRUE(in.IsKeyDown(2));
  ReleaseAllInput();
  EXPECT_FALSE(in.IsKeyDown(2));
}

// At 10 percent the zone ends at 3276, and the rest is stretched over the full range: 18022 gives
// (18022 - 3276) * 32768 / (32768 - 3276) = 16384. Percentages below 0 count as 0 and those above
// 100 as 100, where nothing gets through.
TEST(Gamepad, DeadZoneStretchesTheRest) {
  struct Case {
    int32_t raw, percent, want;
  } cases[] = {
      {0, 10, 0},           {3276, 10, 0},     {-3276, 10, 0},     {32768, 10, 32768},
      {-32768, 10, -32768}, {32767, 0, 32767}, {18022, 10, 16384}, {5000, 0, 5000},
      {32767, 100, 0},      {32767, 150, 0},   {1000, -5, 1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyDeadZone(c.raw, c.percent), c.want) << c.raw << " " << c.percent;
}

// The machine's own pads come first; tests open only what they attach after them.
TEST(Gamepad, NoPadMeansEveryPollFails) {
  ASSERT_TRUE(StartPlatform());
  // Indices start at 0, so the count itself names a pad that does not exist.
  auto pad = CreateGamepadDevice(SDL_NumJoysticks());
  EXPECT_FALSE(pad->Poll());
  pad->SetDeadZone(250);
  EXPECT_EQ(pad->DeadZone(), 100);
  StopPlatform();
}

TEST(Gamepad, AnAttachedPadPollsUntilItIsPulledOut) {
  ASSERT_TRUE(StartPlatform());
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 16, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  auto pad = CreateGamepadDevice(index);
  pad->SetDeadZone(10);
  // SDL finds a joystick by instance ID only while it is open, so a handle here also proves that
  // CreateGamepadDevice opened it.
  SDL_Joystick* handle = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(handle, nullptr);
  SDL_JoystickSetVirtualAxis(handle, 0, -32768);
  SDL_JoystickSetVirtualAxis(handle, 1, 18022);
  SDL_JoystickSetVirtualButton(handle, 0, 1);
  // SDL applies the virtual values only on an update.
  SDL_JoystickUpdate();
  ASSERT_TRUE(pad->Poll());
  EXPECT_EQ(pad->AxisX(), -32768);
  EXPECT_EQ(pad->AxisY(), 16384);
  EXPECT_TRUE(pad->Button(0));
  EXPECT_FALSE(pad->Button(1));
  // The pad has 16 buttons, 0 to 15; one past the last reads as not pressed.
  EXPECT_FALSE(pad->Button(16));
  SDL_JoystickDetachVirtual(index);
  EXPECT_FALSE(pad->Poll());
  // The device goes before the platform stops, while SDL is still running.
  pad.reset();
  StopPlatform();
}

TEST(Clock, ManualClockWrapsAndSleepAdvances) {
  TManualClock clock(0xFFFFFFF0u);
  auto clockInUse = OverrideClock(&clock);
  // Sleep moves the manual clock instead of waiting: 0xFFFFFFF0 + 0x20 wraps past 32 bits to 0x10.
  Sleep(0x20);
  EXPECT_EQ(TimeGetTime(), 0x10u);
  clockInUse.Restore();
  uint32_t a = TimeGetTime();
  Sleep(2);
  // The unsigned difference stays right even if the real clock wraps between the two readings.
  EXPECT_GE(TimeGetTime() - a, 2u);
}
