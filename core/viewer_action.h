// What a viewer tells the viewing cycle when it returns.
#pragma once

#include <cstdint>

#include "input/keyboard.h"

namespace core {

enum class ViewerAction : uint8_t { None = 0, Previous = 1, Next = 2, ToggleMode = 3 };

// The keys that move both viewers on: Left and Right to the file before
// and after, keypad + and F3 to the other viewer; None for any other key.
constexpr ViewerAction NavigationAction(uint8_t scanCode) {
  switch (scanCode) {
    case input::scan::kLeft: return ViewerAction::Previous;
    case input::scan::kRight: return ViewerAction::Next;
    case input::scan::kKeypadPlus:
    case input::scan::kF3: return ViewerAction::ToggleMode;
    default: return ViewerAction::None;
  }
}

}  // namespace core
