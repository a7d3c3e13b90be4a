// What a host asks of the PC's keyboard, in order: the keys that go down
// and up, and characters typed without a key. The window and the terminal
// turn their own events into these.
#pragma once

#include <array>
#include <cstddef>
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

// The keys a host has pressed in the PC and not yet released, so that each
// goes up once, and none stays down when the host loses the keyboard.
class HeldKeys {
 public:
  void Press(pc::KeyCode key) { down_[Index(key)] = true; }
  // Whether the key was down; it is up now.
  bool Release(pc::KeyCode key);
  // Appends a release for every key still down, in key order.
  void ReleaseAll(std::vector<KeyAction>& out);

 private:
  static size_t Index(pc::KeyCode key) { return static_cast<size_t>(key.make & 0x7F) | (key.extended ? 0x80u : 0u); }
  std::array<bool, 256> down_{};
};

// Applies key actions to the PC's keyboard.
void ApplyKeyAction(const KeyAction& action, pc::Keyboard& keyboard);
void ApplyKeyActions(const std::vector<KeyAction>& actions, pc::Keyboard& keyboard);

}  // namespace host
