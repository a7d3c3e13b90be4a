#include "host/key_actions.h"

namespace host {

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
