// What a host asks of the PC's keyboard, in order: the keys that go down
// and up, and characters typed without a key. The window and the terminal
// turn their own events into these.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/keyboard.h"

namespace host {

struct KeyAction {
  enum class Kind : uint8_t { Press, Release, Type };
  Kind kind = Kind::Press;
  pc::KeyCode key{};
  uint8_t character = 0;  // Press: the typed CP437 character (0: none); Type: the character
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// Applies key actions to the PC's keyboard.
void ApplyKeyAction(const KeyAction& action, pc::Keyboard& keyboard);
void ApplyKeyActions(const std::vector<KeyAction>& actions, pc::Keyboard& keyboard);

}  // namespace host
