/*
 * Translates between SDL keys and Windows virtual-key codes in both directions. One table indexed
 * by scancode, built on first use, serves both: it is read directly for SDL to Windows and
 * searched for the way back. Letters and digits are first judged by keycode, so the two directions
 * need not be exact inverses on a keyboard layout that moves letters.
 */
#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <array>

namespace vek {
namespace {

// One fixed key position and its code. The letter, digit and function keys are left out of the
// list because PositionTable fills them in by runs.
struct TPair {
  SDL_Scancode scancode;
  int32_t vk;
};

// Both Enter keys share one code here, so a reverse search has two candidates. Shift, Ctrl and Alt
// appear with their left and right codes; the generic ones have no position of their own.
constexpr TPair kByPosition[] = {
    {SDL_SCANCODE_BACKSPACE, vk::Back},
    {SDL_SCANCODE_TAB, vk::Tab},
    {SDL_SCANCODE_RETURN, vk::Return},
    {SDL_SCANCODE_KP_ENTER, vk::Return},
    {SDL_SCANCODE_PAUSE, vk::Pause},
    {SDL_SCANCODE_CAPSLOCK, vk::Capital},
    {SDL_SCANCODE_ESCAPE, vk::Escape},
    {SDL_SCANCODE_SPACE, vk::Space},
    {SDL_SCANCODE_PAGEUP, vk::Prior},
    {SDL_SCANCODE_PAGEDOWN, vk::Next},
    {SDL_SCANCODE_END, vk::End},
    {SDL_SCANCODE_HOME, vk::Home},
    {SDL_SCANCODE_LEFT, vk::Left},
    {SDL_SCANCODE_UP, vk::Up},
    {SDL_SCANCODE_RIGHT, vk::Right},
    {SDL_SCANCODE_DOWN, vk::Down},
    {SDL_SCANCODE_PRINTSCREEN, vk::Snapshot},
    {SDL_SCANCODE_INSERT, vk::Insert},
    {SDL_SCANCODE_DELETE, vk::Delete},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_KP_0, vk::Numpad0},
    {SDL_SCANCODE_KP_1, vk::Numpad0 + 1},
    {SDL_SCANCODE_KP_2, vk::Numpad0 + 2},
    {SDL_SCANCODE_KP_3, vk::Numpad0 + 3},
    {SDL_SCANCODE_KP_4, vk::Numpad0 + 4},
    {SDL_SCANCODE_KP_5, vk::Numpad0 + 5},
    {SDL_SCANCODE_KP_6, vk::Numpad0 + 6},
    {SDL_SCANCODE_KP_7, vk::Numpad0 + 7},
    {SDL_SCANCODE_KP_8, vk::Numpad0 + 8},
    {SDL_SCANCODE_KP_9, vk::Numpad0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply},
    {SDL_SCANCODE_KP_PLUS, vk::Add},
    {SDL_SCANCODE_KP_MINUS, vk::Subtract},
    {SDL_SCANCODE_KP_PERIOD, vk::Decimal},
    {SDL_SCANCODE_KP_DIVIDE, vk::Divide},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, vk::Scroll},
    {SDL_SCANCODE_LSHIFT, vk::LShift},
    {SDL_SCANCODE_RSHIFT, vk::RShift},
    {SDL_SCANCODE_LCTRL, vk::LControl},
    {SDL_SCANCODE_RCTRL, vk::RControl},
    {SDL_SCANCODE_LALT, vk::LMenu},
    {SDL_SCANCODE_RALT, vk::RMenu},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
};

// A local static, so the table is built once even if threads race to the first call. Slots that
// nothing fills stay 0, which means "no virtual key".
const std::array<int32_t, SDL_NUM_SCANCODES>& PositionTable() {
  static const auto table = [] {
    std::array<int32_t, SDL_NUM_SCANCODES> t{};
    for (const auto& p : kByPosition) t[p.scancode] = p.vk;
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = 'A' + i;
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = '1' + i;
    // SDL orders the digit row 1 to 9 and then 0, so 0 can't be part of the loop above.
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = vk::F1 + i;
    // SDL's F13 to F24 do not follow directly on F12, unlike the Windows codes, hence a second
    // run. It starts at 0x70 + 12 = 0x7C and ends at 0x87, which is vk::F24.
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = vk::F1 + 12 + i;
    return t;
  }();
  return table;
}

}  // namespace

int32_t VirtualKeyFromSdl(int32_t sdlKeycode, int32_t sdlScancode) {
  // SDL keycodes for letters are lower case while virtual keys use the capitals. On a German
  // layout the key at the US Y position reports SDLK_z and gives 'Z'.
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
    // Digits by meaning, except on the keypad, whose keys are their own codes.
    int32_t byPos = (sdlScancode >= 0 && sdlScancode < SDL_NUM_SCANCODES)
                        ? PositionTable()[static_cast<size_t>(sdlScancode)]
                        : 0;
    // SDLK_5 from the keypad's 5 gives 0x65, while the same keycode from another key gives 0x35.
    if (byPos >= vk::Numpad0 && byPos <= vk::Numpad0 + 9) return byPos;
    return '0' + (sdlKeycode - SDLK_0);
  }
  // The scancode indexes the table, so values outside it must be turned away first.
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return PositionTable()[static_cast<size_t>(sdlScancode)];
}

int32_t SdlScancodeFromVirtualKey(int32_t virtualKey) {
  // The generic modifiers are missing from the table and would find nothing; the left key stands
  // in for them.
  if (virtualKey == vk::Shift) return SDL_SCANCODE_LSHIFT;
  if (virtualKey == vk::Control) return SDL_SCANCODE_LCTRL;
  if (virtualKey == vk::Menu) return SDL_SCANCODE_LALT;
  const auto& t = PositionTable();
  // The lowest scancode wins, so vk::Return gives the main Enter key, not the keypad's. Letters
  // come back at their US positions, whatever the active layout.
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == virtualKey && virtualKey != 0) return static_cast<int32_t>(i);
  return 0;
}

}  // namespace vek
