// Windows virtual-key codes, the numbers that settings files and scripts bind keys
// with, and their mapping from SDL's keys.
#pragma once
#include <cstdint>

namespace vek {

namespace vk {
inline constexpr int32_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                         Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20,
                         Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                         Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E,
                         Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D,
                         Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, F24 = 0x87, NumLock = 0x90,
                         Scroll = 0x91, LShift = 0xA0, RShift = 0xA1, LControl = 0xA2,
                         RControl = 0xA3, LMenu = 0xA4, RMenu = 0xA5;
}  // namespace vk

// The virtual key of an SDL key: letters and digits by the key's meaning (so the
// layout counts), everything else by its position. 0 when it has none.
int32_t VirtualKeyFromSdl(int32_t sdlKeycode, int32_t sdlScancode);

// The SDL scancode that produces a virtual key (for synthetic key events); 0 when none.
int32_t SdlScancodeFromVirtualKey(int32_t virtualKey);

}  // namespace vek
