// The viewers' raw keyboard: a handler on interrupt vector 9 that keeps
// which keys are down by scan code, how many, and the latest press. While
// it is installed no key reaches the BIOS buffer.
//
// A key that is still down when a viewer hands the keyboard back does
// nothing more until it is released and pressed anew. Without this rule the
// keyboard's typematic repeats of a held key reach the BIOS once the viewer
// is gone: Esc held a little too long after leaving a viewer would end the
// whole program, Enter would open the file again. Such keys are "held over":
// while the BIOS owns the keyboard, a hook on the BIOS's keyboard intercept
// (INT 15h, function 4Fh) consumes their repeats; while a viewer owns it,
// KeyHandler ignores them. Their release ends the rule for each of them,
// and the hook unhooks itself once none is left.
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

  // Keys that were down when a viewer last handed the keyboard back and
  // have not been released since, and how many there are.
  std::array<bool, 128> HeldOver{};
  uint8_t HeldOverCount = 0;
  // The keyboard intercept hook that consumes their repeats while the BIOS
  // owns the keyboard: its code, the vector it chains to, whether it is in.
  pc::FarPtr InterceptAddress{};
  pc::FarPtr SavedIntercept{};
  bool InterceptHooked = false;
  // Bytes of a Pause key's sequence still to come, which are passed on
  // whatever they look like.
  uint8_t PauseBytesLeft = 0;
};

// One keyboard interrupt: reads port 60h, updates the state, sends EOI.
void KeyHandler(pc::Pc& pc, KeyState& keys);
void InstallKeyHandler(pc::Pc& pc, KeyState& keys);
// Hands vector 9 back; keys still down become held over (see above).
void RemoveKeyHandler(pc::Pc& pc, KeyState& keys);
// The hook on INT 15h: for function 4Fh, consumes the make codes of held
// over keys and notes their releases; everything else goes to the
// previous owner of the vector.
void KeyboardIntercept(pc::Pc& pc, KeyState& keys, pc::Regs& r);

// A viewer's own keyboard handler for as long as it lives: installed when
// made, handed back when the viewer's block ends, and also when the viewer
// is left by an exception (the host asked the program to close while a
// file was shown), so the shutdown that follows reads the keyboard through
// the BIOS again.
class KeyHandlerGuard {
 public:
  KeyHandlerGuard(pc::Pc& pc, KeyState& keys) : pc_(pc), keys_(keys) { InstallKeyHandler(pc_, keys_); }
  ~KeyHandlerGuard() {
    if (keys_.Installed) RemoveKeyHandler(pc_, keys_);
  }
  KeyHandlerGuard(const KeyHandlerGuard&) = delete;
  KeyHandlerGuard& operator=(const KeyHandlerGuard&) = delete;

 private:
  pc::Pc& pc_;
  KeyState& keys_;
};

// What both viewers ask of the keys their handler keeps. The handler
// changes KeyState only while the PC is asked something, as a real
// interrupt arrives only between instructions; every busy wait on it
// therefore calls the PC in its body.

// Lets the PC run until no key is down.
void WaitUntilKeysReleased(pc::Pc& pc, const KeyState& keys);
// A key phase goes on while keys are held, unless Esc is one of them or
// Enter was the last pressed.
bool KeyPhaseGoesOn(const KeyState& keys);
// The keys and the button that close a viewer: Esc held, Enter the last
// key pressed, or the right button.
bool AsksToLeave(pc::Pc& pc, const KeyState& keys);

}  // namespace input
