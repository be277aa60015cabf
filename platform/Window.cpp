/*
 * Runs SDL, the main window and the input state that the rest of the program asks about. Real SDL
 * events and injected ones take the same path: PumpEvents drains the queue into HandleEvent, which
 * updates the shared state behind P() and then calls the mouse listeners. Injections may come from
 * another thread, so they are posted as a registered SDL user event and take effect when the queue
 * is read. StartPlatform comes before any of this; CreateMainWindow calls it itself, and
 * StopPlatform takes everything down in reverse.
 */
#include "platform/Window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Sjis.h"
#include "platform/VirtualKeys.h"
#include "platform/WindowSdl.h"

namespace vek {
namespace {

// The kind of an injection, carried in the user event's code field. Its two numbers travel in
// data1 and data2.
enum TInjected : int32_t { kMove = 1, kButton = 2, kWheel = 3, kKey = 4 };

struct TPlatform {
  // Injection reads these from the gamepad thread while start-up and shut-down write them.
  std::atomic<bool> started{false};
  // 0 means that no event type was registered, and injections are then dropped.
  std::atomic<uint32_t> userEvent{0};
  // Held by an injection while it pushes and by shut-down before SDL goes, so no
  // push is still in flight when SDL quits.
  std::mutex injectLock;
  std::string title = "Tarn";
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool active = false;
  bool closeRequested = false;
  // Indexed by virtual-key code, 1 while down. Mouse buttons have their entries here too, besides
  // the array below.
  std::array<uint8_t, 256> keys{};
  std::array<bool, 3> buttons{};
  // Last known cursor position in client coordinates. Injected moves add to it and injected clicks
  // happen at it.
  int32_t mouseX = 0, mouseY = 0;
  // Borrowed pointers: nothing here deletes them, so a listener has to be removed before it is
  // destroyed.
  std::vector<TMouseListener*> listeners;
  // Newest last.
  std::vector<std::pair<const void*, std::function<void(SDL_Renderer*)>>> backdrops;
  bool overdrawn = false;
};

// Built on first use, so other static objects may reach it during their own start-up.
TPlatform& P() {
  static TPlatform p;
  return p;
}

// SDL has no current driver before its video part is up, and the answer is then false. Ask after
// SDL_Init.
bool HeadlessDriver() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0);
}

void SetKey(int32_t vkCode, bool down) {
  auto& p = P();
  // Also drops 0, the value VirtualKeyFromSdl returns for a key without a code.
  if (vkCode <= 0 || vkCode > 255) return;
  p.keys[static_cast<size_t>(vkCode)] = down ? 1 : 0;
  // The generic Shift, Ctrl and Alt follow their left and right keys.
  auto pair = [&](int32_t generic, int32_t left, int32_t right) {
    // The generic state is worked out from the two sides, so a press of generic Shift (0x10) is
    // booked on left Shift (0xA0) or it would vanish at once. With both sides held, releasing the
    // left one leaves 0x10 set.
    if (vkCode == generic) {
      p.keys[static_cast<size_t>(left)] = down ? 1 : 0;
    }
    p.keys[static_cast<size_t>(generic)] =
        (p.keys[static_cast<size_t>(left)] || p.keys[static_cast<size_t>(right)]) ? 1 : 0;
  };
  pair(vk::Shift, vk::LShift, vk::RShift);
  pair(vk::Control, vk::LControl, vk::RControl);
  pair(vk::Menu, vk::LMenu, vk::RMenu);
}

// The side buttons return false and leave out untouched. They reach no listener, though
// SetButtonKey still records them.
bool ButtonOf(uint8_t sdlButton, TMouseButton& out) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      out = TMouseButton::Left;
      return true;
    case SDL_BUTTON_RIGHT:
      out = TMouseButton::Right;
      return true;
    case SDL_BUTTON_MIDDLE:
      out = TMouseButton::Middle;
      return true;
    default:
      return false;
  }
}

// Windows keeps the mouse buttons in the key state too, as virtual keys 1, 2, 4, 5, 6.
void SetButtonKey(uint8_t sdlButton, bool down) {
  int32_t code = 0;
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      code = 1;
      break;
    case SDL_BUTTON_RIGHT:
      code = 2;
      break;
    case SDL_BUTTON_MIDDLE:
      code = 4;
      break;
    case SDL_BUTTON_X1:
      code = 5;
      break;
    case SDL_BUTTON_X2:
      code = 6;
      break;
    default:
      return;
  }
  P().keys[static_cast<size_t>(code)] = down ? 1 : 0;
}

// Id 0 means the event names no window and counts as the main one. Without a main window the
// answer is false.
bool IsMainWindowEvent(uint32_t windowId) {
  auto& p = P();
  return p.window && (windowId == 0 || windowId == SDL_GetWindowID(p.window));
}

template <typename F>
void Dispatch(F call) {
  auto copy = P().listeners;  // a listener may remove itself
  for (auto* l : copy) call(*l);
}

void Push(int32_t code, int32_t a, int32_t b) {
  auto& p = P();
  std::lock_guard guard(p.injectLock);
  // Checked under the lock that StopPlatform takes to clear the flag: a push either finishes
  // before shut-down goes on or sees false here.
  if (!p.started) return;
  const uint32_t type = p.userEvent;
  if (type == 0) return;
  SDL_Event e{};
  e.type = type;
  e.user.code = code;
  // The number itself is stored in the pointer, so there is nothing to allocate or free. Going
  // through intptr_t brings negative moves back intact.
  e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(a));
  e.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(b));
  SDL_PushEvent(&e);
}

int32_t ClientW() {
  int w = 0, h = 0;
  if (P().window) SDL_GetWindowSize(P().window, &w, &h);
  return w;
}
int32_t ClientH() {
  int w = 0, h = 0;
  if (P().window) SDL_GetWindowSize(P().window, &w, &h);
  return h;
}

// With dispatch false, key and button states, focus and close requests are still tracked, but no
// listener is called and real mouse motion is ignored.
void HandleEvent(const SDL_Event& e, bool dispatch) {
  auto& p = P();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      SetKey(VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      SetButtonKey(e.button.button, down);
      TMouseButton b;
      if (!ButtonOf(e.button.button, b)) return;
      // Recorded before the window test, so a button released over another window does not stay
      // down in the state.
      p.buttons[static_cast<size_t>(b)] = down;
      if (!dispatch || !IsMainWindowEvent(e.button.windowID)) return;
      p.mouseX = e.button.x;
      p.mouseY = e.button.y;
      Dispatch([&](TMouseListener& l) {
        down ? l.MouseDown(b, e.button.x, e.button.y) : l.MouseUp(b, e.button.x, e.button.y);
      });
      return;
    }
    case SDL_MOUSEMOTION:
      if (!dispatch || !IsMainWindowEvent(e.motion.windowID)) return;
      p.mouseX = e.motion.x;
      p.mouseY = e.motion.y;
      Dispatch([&](TMouseListener& l) { l.MouseMove(e.motion.x, e.motion.y); });
      return;
    case SDL_MOUSEWHEEL: {
      if (!dispatch || !IsMainWindowEvent(e.wheel.windowID) || e.wheel.y == 0) return;
      int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      // Windows counts 120 per wheel notch: two notches down, y = -2, become -240. A flipped wheel
      // has its sign turned back first.
      Dispatch([&](TMouseListener& l) { l.MouseWheel(y * 120); });
      return;
    }
    case SDL_WINDOWEVENT:
      if (!IsMainWindowEvent(e.window.windowID)) return;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) p.active = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        p.active = false;
        // Key releases go to another window once focus is gone, so held keys would otherwise seem
        // pressed until used again.
        ReleaseAllInput();
      }
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) p.closeRequested = true;
      return;
    case SDL_QUIT:
      p.closeRequested = true;
      return;
    default:
      break;
  }
  // The type is assigned at run time and can't be a case label above.
  if (const uint32_t type = p.userEvent; type != 0 && e.type == type) {
    auto a = static_cast<int32_t>(reinterpret_cast<intptr_t>(e.user.data1));
    auto b = static_cast<int32_t>(reinterpret_cast<intptr_t>(e.user.data2));
    switch (e.user.code) {
      case kMove: {
        // Wide sums: a pad speed from the settings file can make any move.
        auto x = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{p.mouseX} + a, 0, std::max(0, ClientW() - 1)));
        auto y = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{p.mouseY} + b, 0, std::max(0, ClientH() - 1)));
        // Stored at once, so several injected moves in one pump add up. In a 640 wide window, 630
        // + 50 is held at 639; without a window the range shrinks to 0.
        p.mouseX = x;
        p.mouseY = y;
        if (p.window) SDL_WarpMouseInWindow(p.window, x, y);
        if (dispatch) Dispatch([&](TMouseListener& l) { l.MouseMove(x, y); });
        break;
      }
      case kButton: {
        // The number indexes two arrays of three, so anything else is dropped before use.
        if (a < 0 || a > 2) break;
        auto btn = static_cast<TMouseButton>(a);
        p.buttons[static_cast<size_t>(a)] = b != 0;
        static constexpr uint8_t kSdlButtons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT,
                                                   SDL_BUTTON_MIDDLE};
        SetButtonKey(kSdlButtons[a], b != 0);
        if (!dispatch) break;
        Dispatch([&](TMouseListener& l) {
          b ? l.MouseDown(btn, p.mouseX, p.mouseY) : l.MouseUp(btn, p.mouseX, p.mouseY);
        });
        break;
      }
      case kWheel:
        // Passed on unscaled, so an injected delta is already in the unit of 120 per notch.
        if (dispatch && a != 0) Dispatch([&](TMouseListener& l) { l.MouseWheel(a); });
        break;
      case kKey:
        SetKey(a, b != 0);
        break;
      default:
        break;
    }
  }
}

// Holds no state of its own; every call reads or changes the shared platform state. The one
// instance comes from MainWindowInput.
class TMainWindowInput : public TInputHost {
 public:
  bool IsActive() const override { return P().window && P().active; }
  int32_t ClientWidth() const override { return ClientW(); }
  int32_t ClientHeight() const override { return ClientH(); }
  bool CursorVisible() const override {
    return !P().started || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  }
  void SetCursorVisible(bool visible) override {
    if (P().started) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }
  void AddMouseListener(TMouseListener* l) override { P().listeners.push_back(l); }
  // Removes every entry of this pointer, so a listener added twice is gone after one call.
  void RemoveMouseListener(TMouseListener* l) override {
    auto& v = P().listeners;
    v.erase(std::remove(v.begin(), v.end(), l), v.end());
  }
  bool IsKeyDown(int32_t virtualKey) const override {
    return virtualKey >= 0 && virtualKey < 256 && P().keys[static_cast<size_t>(virtualKey)] != 0;
  }
  bool IsMouseButtonDown(TMouseButton b) const override {
    return P().buttons[static_cast<size_t>(b)];
  }
};

}  // namespace

// Repeated calls return true without starting SDL again. After a failure the started flag stays
// false, so a later call tries afresh.
bool StartPlatform() {
  auto& p = P();
  if (p.started) return true;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "vekandora: SDL could not start: %s\n", SDL_GetError());
    return false;
  }
  // Headless there is no GPU: keep SDL from loading one to draw the window's pixels.
  if (HeadlessDriver()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a gamepad subsystem the game still runs; only the pad is missing. The pad
  // is read while the window is in the background too, as the gamepad thread expects.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // SDL returns the largest 32-bit number when no event types are left. That is stored as 0: the
  // platform still starts, but without injection.
  uint32_t type = SDL_RegisterEvents(1);
  std::lock_guard guard(p.injectLock);
  p.userEvent = type == static_cast<uint32_t>(-1) ? 0 : type;
  p.started = true;
  return true;
}

void StopPlatform() {
  auto& p = P();
  if (!p.started) return;
  {
    std::lock_guard guard(p.injectLock);
    p.started = false;
    p.userEvent = 0;
  }
  // The lock is released by now and new injections are refused. The window and renderer have to go
  // while SDL is still running.
  DestroyMainWindow();
  SDL_Quit();
}

bool PlatformStarted() {
  return P().started;
}

const std::string& ApplicationTitle() {
  return P().title;
}
void SetApplicationTitle(std::string_view sjisTitle) {
  P().title = std::string(sjisTitle);
}

// If a window exists, the call succeeds and ignores its arguments. A missing renderer does not
// make it fail, so MainSdlRenderer can be null beside a valid window.
bool CreateMainWindow(std::string_view sjisCaption, int32_t width, int32_t height) {
  auto& p = P();
  if (p.window) return true;
  if (!StartPlatform()) return false;
  p.window = SDL_CreateWindow(SjisToUtf8(sjisCaption).c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
  if (!p.window) {
    std::fprintf(stderr, "vekandora: no window: %s\n", SDL_GetError());
    return false;
  }
  p.renderer = CreateWindowRenderer(p.window);
  // Without a window manager nothing hands out focus: a headless window counts as active.
  p.active = HeadlessDriver() || (SDL_GetWindowFlags(p.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  p.mouseX = p.mouseY = 0;
  return true;
}

// The renderer goes before the window it draws to. Clearing both pointers makes a second call do
// nothing and lets CreateMainWindow build a new window; listeners and backdrops stay registered.
void DestroyMainWindow() {
  auto& p = P();
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  if (p.window) SDL_DestroyWindow(p.window);
  p.renderer = nullptr;
  p.window = nullptr;
  p.active = false;
}

bool HasMainWindow() {
  return P().window != nullptr;
}

void SetMainWindowCaption(std::string_view sjisCaption) {
  if (P().window) SDL_SetWindowTitle(P().window, SjisToUtf8(sjisCaption).c_str());
}

void SetMainWindowClientSize(int32_t width, int32_t height) {
  if (!P().window) return;
  SDL_SetWindowSize(P().window, width, height);
  // Centres again, because a resize alone would leave the window off centre.
  SDL_SetWindowPosition(P().window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void ShowMainWindow() {
  if (!P().window) return;
  SDL_ShowWindow(P().window);
  SDL_RaiseWindow(P().window);
}

TInputHost& MainWindowInput() {
  static TMainWindowInput host;
  return host;
}

void PumpEvents() {
  if (!P().started) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, true);
}

// Reading clears the flag. A window close and SDL_QUIT set the same flag, so both together count
// as one request until it is taken.
bool TakeCloseRequest() {
  bool r = P().closeRequested;
  P().closeRequested = false;
  return r;
}

// Like the other injections it returns before anything has changed; the state follows when the
// event passes through HandleEvent.
void InjectCursorMove(int32_t dx, int32_t dy) {
  Push(kMove, dx, dy);
}
void InjectMouseButton(TMouseButton button, bool down) {
  Push(kButton, static_cast<int32_t>(button), down ? 1 : 0);
}
void InjectMouseWheel(int32_t delta) {
  Push(kWheel, delta, 0);
}
void InjectKey(int32_t virtualKey, bool down) {
  Push(kKey, virtualKey, down ? 1 : 0);
}

// Clears the state without telling listeners, so they get no MouseUp for a button that was held.
void ReleaseAllInput() {
  P().keys.fill(0);
  P().buttons.fill(false);
}

SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
  // Headless there is no GPU to ask; the software renderer draws the same pixels.
  SDL_Renderer* r =
      HeadlessDriver() ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  // Also the fallback when no accelerated renderer can be made. The result is null if this fails
  // too.
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

SDL_Window* MainSdlWindow() {
  return P().window;
}
SDL_Renderer* MainSdlRenderer() {
  return P().renderer;
}
bool HeadlessVideoDriver() {
  return HeadlessDriver();
}

// For a loop that takes events from SDL itself: those events never reach PumpEvents, and the key
// and button state would go stale without this call.
void TrackInputEvent(const SDL_Event& event) {
  HandleEvent(event, false);
}

// Removing the old entry first keeps one painter per owner and puts the new one on top. An empty
// painter just removes it.
void SetModalBackdrop(const void* owner, std::function<void(SDL_Renderer*)> painter) {
  ClearModalBackdrop(owner);
  if (painter) P().backdrops.emplace_back(owner, std::move(painter));
}

// The owner is compared as an address and never read. With A below B, clearing B makes A's painter
// current again; clearing A leaves B in place.
void ClearModalBackdrop(const void* owner) {
  auto& b = P().backdrops;
  b.erase(std::remove_if(b.begin(), b.end(), [owner](const auto& e) { return e.first == owner; }),
          b.end());
}

void PaintModalBackdrop(SDL_Renderer* renderer) {
  // Set on either path, since both draw over what was there; TakeMainWindowOverdrawn reports it
  // once.
  P().overdrawn = true;
  if (!P().backdrops.empty()) {
    // The newest painter alone draws. The ones below it wait until it is cleared.
    P().backdrops.back().second(renderer);
    return;
  }
  SDL_SetRenderDrawColor(renderer, 32, 32, 40, 255);
  SDL_RenderClear(renderer);
}

bool TakeMainWindowOverdrawn() {
  bool r = P().overdrawn;
  P().overdrawn = false;
  return r;
}

}  // namespace vek
