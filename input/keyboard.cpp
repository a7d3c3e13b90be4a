#include "input/keyboard.h"

#include "input/mouse.h"
#include "pc/pc.h"

namespace input {

namespace {
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kSystemServicesVector = 0x15;
constexpr uint8_t kKeyboardIntercept = 0x4F;
constexpr uint8_t kRelease = 0x80;
constexpr uint8_t kPrefixE0 = 0xE0;
// Pause sends E1 1D 45 E1 9D C5: each E1h is followed by two bytes that
// look like Ctrl and NumLock but are neither.
constexpr uint8_t kPrefixE1 = 0xE1;
constexpr uint8_t kPauseBytesAfterE1 = 2;

// A held over key went up: from now on it is an ordinary key again.
void EndHeldOver(KeyState& keys, uint8_t k) {
  if (!keys.HeldOver[k]) return;
  keys.HeldOver[k] = false;
  --keys.HeldOverCount;
}

void Unhook(pc::Pc& pc, KeyState& keys) {
  // Only while the vector is still ours: a hook installed after ours would
  // otherwise be cut out. Ours then stays in and passes everything on.
  if (!keys.InterceptHooked || !(pc.GetVector(kSystemServicesVector) == keys.InterceptAddress)) return;
  pc.SetVector(kSystemServicesVector, keys.SavedIntercept);
  keys.InterceptHooked = false;
}

void Hook(pc::Pc& pc, KeyState& keys) {
  if (keys.InterceptHooked) return;
  if (keys.InterceptAddress.IsNull()) {
    keys.InterceptAddress = pc.RegisterHandler([&pc, &keys](pc::Regs& r) { KeyboardIntercept(pc, keys, r); });
  }
  keys.SavedIntercept = pc.GetVector(kSystemServicesVector);
  keys.PauseBytesLeft = 0;
  pc.SetVector(kSystemServicesVector, keys.InterceptAddress);
  keys.InterceptHooked = true;
}
}  // namespace

void KeyHandler(pc::Pc& pc, KeyState& keys) {
  const uint8_t b = pc.In8(kKeyboardData);
  // Every byte of 80h or more counts as a release, the E0h and E1h prefixes
  // too: a grey key then acts exactly like its keypad twin.
  if (b >= kRelease) {
    const uint8_t k = b - kRelease;
    EndHeldOver(keys, k);
    if (keys.KeyDown[k]) --keys.KeysDown;
    keys.KeyDown[k] = false;
  } else if (keys.HeldOver[b]) {
    // The repeat of a key held since a viewer handed the keyboard back
    // (this viewer was opened with the mouse while it was held): not a press.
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
  // Entry 0 is no key: a byte 00h is the keyboard's overrun code, and no
  // release would ever end it.
  for (uint8_t k = 1; k < keys.KeyDown.size(); ++k) {
    if (keys.KeyDown[k] && !keys.HeldOver[k]) {
      keys.HeldOver[k] = true;
      ++keys.HeldOverCount;
    }
  }
  if (keys.HeldOverCount > 0) {
    Hook(pc, keys);
  } else {
    Unhook(pc, keys);  // the last held over key went up while the viewer ran
  }
}

void KeyboardIntercept(pc::Pc& pc, KeyState& keys, pc::Regs& r) {
  if (r.ah() == kKeyboardIntercept) {
    const uint8_t b = r.al();
    if (keys.PauseBytesLeft > 0) {
      --keys.PauseBytesLeft;
    } else if (b == kPrefixE1) {
      keys.PauseBytesLeft = kPauseBytesAfterE1;
    } else if (b == kPrefixE0) {
      // The prefix of a grey key. If the code behind it is consumed, the
      // BIOS forgets the prefix with it.
    } else if (b < kRelease) {
      if (keys.HeldOver[b]) {
        r.carry = false;  // consumed: the BIOS never sees this repeat
        return;
      }
    } else {
      // The release itself goes on to the BIOS, which keeps no state for
      // ordinary keys and must hear of a modifier going up.
      EndHeldOver(keys, static_cast<uint8_t>(b - kRelease));
      if (keys.HeldOverCount == 0) Unhook(pc, keys);
    }
  }
  pc.CallHandler(keys.SavedIntercept, r);
}

void WaitUntilKeysReleased(pc::Pc& pc, const KeyState& keys) {
  while (keys.KeysDown > 0) pc.Idle();
}

bool KeyPhaseGoesOn(const KeyState& keys) {
  return keys.KeysDown > 0 && !keys.KeyDown[scan::kEsc] && keys.LastMakeCode != scan::kEnter;
}

bool AsksToLeave(pc::Pc& pc, const KeyState& keys) {
  return keys.KeyDown[scan::kEsc] || MouseRight(pc) || keys.LastMakeCode == scan::kEnter;
}

}  // namespace input
