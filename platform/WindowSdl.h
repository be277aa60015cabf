// The SDL side of the main window, for the other platform pieces (display, forms).
#pragma once
#include <SDL.h>

#include <functional>

namespace vek {

SDL_Window* MainSdlWindow();      // null before CreateMainWindow
SDL_Renderer* MainSdlRenderer();  // null before CreateMainWindow

// A renderer for a window: accelerated when there is a display, else software.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);

// SDL's offscreen or dummy video driver: no window system, so nothing else takes focus.
bool HeadlessVideoDriver();

// Feeds one event into the key and button state (the form loop's events too).
void TrackInputEvent(const SDL_Event& event);

// What a modal form draws behind itself in the main window: a display sets it to
// repaint its last frame. Each owner's painter stays until that owner clears it, and
// the newest one still set paints, so displays made and destroyed in any order never
// take away another's. None set: a plain dark background.
void SetModalBackdrop(const void* owner, std::function<void(SDL_Renderer*)> painter);
void ClearModalBackdrop(const void* owner);
void PaintModalBackdrop(SDL_Renderer* renderer);
// True once after a form drew over the main window: the display then shows its whole
// frame again, even when nothing in it changed.
bool TakeMainWindowOverdrawn();

}  // namespace vek
