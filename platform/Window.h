// The program's one window and its input: SDL start-up, the 800x600 window, the
// event pump, the key and button state fed from events (injected events count the
// same as real ones), mouse listeners, and the application title.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// Video, events and game controllers. Headless runs use SDL's offscreen or dummy
// video driver with the same code. False when SDL cannot start.
bool StartPlatform();
void StopPlatform();
bool PlatformStarted();

// The application title ("%%%app" in dialog texts), Shift-JIS.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string_view sjisTitle);

// The main window: 800x600 drawing area by default, not resizable, centred.
bool CreateMainWindow(std::string_view sjisCaption, int32_t width = 800, int32_t height = 600);
void DestroyMainWindow();
bool HasMainWindow();
void SetMainWindowCaption(std::string_view sjisCaption);
void SetMainWindowClientSize(int32_t width, int32_t height);  // and centres it again
void ShowMainWindow();

enum class TMouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

// Gets the main window's mouse events in drawing-area pixels; wheel deltas are in
// units of 120 per notch, positive away from the player.
class TMouseListener {
 public:
  virtual ~TMouseListener() = default;
  virtual void MouseMove(int32_t x, int32_t y) = 0;
  virtual void MouseWheel(int32_t delta) = 0;
  virtual void MouseDown(TMouseButton button, int32_t x, int32_t y) = 0;
  virtual void MouseUp(TMouseButton button, int32_t x, int32_t y) = 0;
};

// The window as keyboard and mouse input sees it. The platform's instance wraps the
// main window; tests give their own.
class TInputHost {
 public:
  virtual ~TInputHost() = default;
  virtual bool IsActive() const = 0;
  virtual int32_t ClientWidth() const = 0;
  virtual int32_t ClientHeight() const = 0;
  virtual bool CursorVisible() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void AddMouseListener(TMouseListener* listener) = 0;
  virtual void RemoveMouseListener(TMouseListener* listener) = 0;
  virtual bool IsKeyDown(int32_t virtualKey) const = 0;  // 0..255
  virtual bool IsMouseButtonDown(TMouseButton button) const = 0;
};
TInputHost& MainWindowInput();

// Handles every pending event: key and button state, mouse listeners, focus,
// injected input. Main thread only.
void PumpEvents();
// True once after the player asked to close the main window.
bool TakeCloseRequest();

// Input the gamepad thread sends; safe from any thread, applied by the next pump.
void InjectCursorMove(int32_t dx, int32_t dy);  // limited to the drawing area
void InjectMouseButton(TMouseButton button, bool down);
void InjectMouseWheel(int32_t delta);
void InjectKey(int32_t virtualKey, bool down);

// Forgets every held key and button (a lost focus does the same).
void ReleaseAllInput();

}  // namespace vek
