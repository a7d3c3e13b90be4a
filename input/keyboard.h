// The viewers' raw keyboard: a handler on interrupt vector 9 that keeps
// which keys are down by scan code, how many, and the latest press. While
// it is installed no key reaches the BIOS buffer.
#pragma once

#include <array>
#include <cstdint>

#include "pc/types.h"

namespace pc {
class Pc;
}

namespace input {

namespace scan {
constexpr uint8_t kEsc = 0x01, kI = 0x17, kEnter = 0x1C, kG = 0x22, kF3 = 0x3D, kHome = 0x47, kUp = 0x48,
                  kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kKeypadPlus = 0x4E, kEnd = 0x4F, kDown = 0x50,
                  kPgDn = 0x51;
}  // namespace scan

struct KeyState {
  std::array<bool, 128> KeyDown{};
  uint8_t KeysDown = 0;
  uint8_t LastMakeCode = 0;
  // The previous owner of vector 9 while ours is installed.
  pc::FarPtr SavedVector{};
  // Where the PC keeps our handler's code, registered at the first install.
  pc::FarPtr HandlerAddress{};
  bool Installed = false;
};

// One keyboard interrupt: reads port 60h, updates the state, sends EOI.
void KeyHandler(pc::Pc& pc, KeyState& keys);
void InstallKeyHandler(pc::Pc& pc, KeyState& keys);
void RemoveKeyHandler(pc::Pc& pc, KeyState& keys);

// Hands vector 9 back if a viewer is left by an exception (the host asked
// the program to close while a file was shown), so the shutdown that
// follows reads the keyboard through the BIOS again.
struct KeyHandlerGuard {
  pc::Pc& pc;
  KeyState& keys;
  ~KeyHandlerGuard() {
    if (keys.Installed) RemoveKeyHandler(pc, keys);
  }
};

}  // namespace input
