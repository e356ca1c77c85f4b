#pragma once

#include <cstdint>

namespace ReZev {

/// The library's key codes are the PC keyboard's scan codes (0x01 Escape, 0x1E A, 0xC8 up ...), 256 of them.
constexpr int kKeyCodeCount = 256;

/// The key code of a USB HID keyboard usage; 0 for a key the library has no code for.
[[nodiscard]] int KeyCodeFromUsage(int usage);

}  // namespace ReZev
