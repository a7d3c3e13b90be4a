/*
 * Keeps the table of keys a host holds down, and hands key actions to the PC's keyboard one by
 * one, in the order given.
 */
#include "host/key_actions.h"

namespace host {

bool HeldKeys::Release(pc::KeyCode key) {
  // The flag is cleared even if it was already clear, so a second release of the same key returns
  // false.
  bool& down = down_[Index(key)];
  const bool was = down;
  down = false;
  return was;
}

void HeldKeys::ReleaseAll(std::vector<KeyAction>& out) {
  for (size_t i = 0; i < down_.size(); ++i) {
    if (!down_[i]) continue;
    down_[i] = false;
    // The index splits back into its key: the low 7 bits are the make code and bit 0x80 the
    // extended flag, so index 0xC8 gives make 0x48, extended.
    out.push_back({KeyAction::Kind::Release, pc::KeyCode{static_cast<uint8_t>(i & 0x7F), (i & 0x80) != 0}, 0});
  }
}

void ApplyKeyAction(const KeyAction& action, pc::Keyboard& keyboard) {
  switch (action.kind) {
    case KeyAction::Kind::Press:
      keyboard.Press(action.key, action.character);
      break;
    case KeyAction::Kind::Release:
      keyboard.Release(action.key);
      break;
    case KeyAction::Kind::Type:
      keyboard.TypeCharacter(action.character);
      break;
  }
}

void ApplyKeyActions(const std::vector<KeyAction>& actions, pc::Keyboard& keyboard) {
  for (const KeyAction& action : actions) ApplyKeyAction(action, keyboard);
}

}  // namespace host
