#include "input/keyboard.h"

#include "pc/pc.h"

namespace input {

namespace {
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kRelease = 0x80;
}  // namespace

void KeyHandler(pc::Pc& pc, KeyState& keys) {
  const uint8_t b = pc.In8(kKeyboardData);
  // Every byte of 80h or more counts as a release, the E0h and E1h prefixes
  // too: a grey key then acts exactly like its keypad twin.
  if (b >= kRelease) {
    const uint8_t k = b - kRelease;
    if (keys.KeyDown[k]) --keys.KeysDown;
    keys.KeyDown[k] = false;
  } else {
    if (!keys.KeyDown[b]) ++keys.KeysDown;
    keys.KeyDown[b] = true;
    keys.LastMakeCode = b;
  }
  pc.Out8(kPicCommand, kEndOfInterrupt);
}

void InstallKeyHandler(pc::Pc& pc, KeyState& keys) {
  keys.KeyDown.fill(false);
  keys.KeysDown = 0;
  keys.SavedVector = pc.GetVector(kKeyboardVector);
  if (keys.HandlerAddress.IsNull()) {
    keys.HandlerAddress = pc.RegisterHandler([&pc, &keys] { KeyHandler(pc, keys); });
  }
  pc.SetVector(kKeyboardVector, keys.HandlerAddress);
  keys.Installed = true;
}

void RemoveKeyHandler(pc::Pc& pc, KeyState& keys) {
  pc.SetVector(kKeyboardVector, keys.SavedVector);
  keys.Installed = false;
}

}  // namespace input
