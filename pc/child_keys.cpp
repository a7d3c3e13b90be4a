#include "pc/child_keys.h"

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace pc {

namespace {

using namespace bioscode;

// BIOS scan codes (AH) of the keys that need more than their character:
// their make codes.
constexpr uint8_t kEscScan = keys::kEsc.make;
constexpr uint8_t kBackspaceScan = keys::kBackspace.make;
constexpr uint8_t kTabScan = keys::kTab.make;
constexpr uint8_t kEnterScan = keys::kEnter.make;
constexpr uint8_t kGreyPrefix = 0xE0;  // AH of keypad Enter and keypad slash; AL of grey cursor keys
constexpr uint8_t kF1 = keys::kF1.make, kF10 = keys::kF10.make;
constexpr uint8_t kLastTypingKey = keys::kSpace.make;

constexpr uint8_t kCr = 0x0D, kLf = 0x0A, kBs = 0x08, kTab = 0x09, kEsc = 0x1B, kDel = 0x7F;
constexpr uint8_t kCtrlC = 0x03;

TerminalKey Key(VTermKey key, int modifiers = VTERM_MOD_NONE) {
  return TerminalKey{TerminalKey::Kind::kKey, key, 0, static_cast<VTermModifier>(modifiers)};
}
TerminalKey Character(uint32_t character, int modifiers = VTERM_MOD_NONE) {
  return TerminalKey{TerminalKey::Kind::kCharacter, VTERM_KEY_NONE, character, static_cast<VTermModifier>(modifiers)};
}

int Modifiers(ShiftKeys shifts) {
  return (shifts.shift ? VTERM_MOD_SHIFT : 0) | (shifts.ctrl ? VTERM_MOD_CTRL : 0) | (shifts.alt ? VTERM_MOD_ALT : 0);
}

// The cursor block by make code (keypad 47h-53h, the grey keys share them).
VTermKey CursorKey(uint8_t make) {
  switch (make) {
    case 0x47: return VTERM_KEY_HOME;
    case 0x48: return VTERM_KEY_UP;
    case 0x49: return VTERM_KEY_PAGEUP;
    case 0x4B: return VTERM_KEY_LEFT;
    case 0x4D: return VTERM_KEY_RIGHT;
    case 0x4F: return VTERM_KEY_END;
    case 0x50: return VTERM_KEY_DOWN;
    case 0x51: return VTERM_KEY_PAGEDOWN;
    case 0x52: return VTERM_KEY_INS;
    case 0x53: return VTERM_KEY_DEL;
    default: return VTERM_KEY_NONE;
  }
}

TerminalKey Function(int n, int modifiers) {
  return Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), modifiers);
}

// An extended code (AL = 0): function keys, the cursor block, Alt chords.
TerminalKey ExtendedKey(uint8_t scan, ShiftKeys shifts) {
  if (scan >= kF1 && scan <= kF10) return Function(scan - kF1 + 1, VTERM_MOD_NONE);
  if (scan >= kShiftF1 && scan < kShiftF1 + 10) return Function(scan - kShiftF1 + 1, VTERM_MOD_SHIFT);
  if (scan >= kCtrlF1 && scan < kCtrlF1 + 10) return Function(scan - kCtrlF1 + 1, VTERM_MOD_CTRL);
  if (scan >= kAltF1 && scan < kAltF1 + 10) return Function(scan - kAltF1 + 1, VTERM_MOD_ALT);
  if (scan >= kF11 && scan < kF11 + 2) return Function(scan - kF11 + 11, VTERM_MOD_NONE);
  if (scan >= kShiftF11 && scan < kShiftF11 + 2) return Function(scan - kShiftF11 + 11, VTERM_MOD_SHIFT);
  if (scan >= kCtrlF11 && scan < kCtrlF11 + 2) return Function(scan - kCtrlF11 + 11, VTERM_MOD_CTRL);
  if (scan >= kAltF11 && scan < kAltF11 + 2) return Function(scan - kAltF11 + 11, VTERM_MOD_ALT);
  // The keypad's cursor keys with NumLock off; the shift keys held say the rest.
  if (VTermKey key = CursorKey(scan); key != VTERM_KEY_NONE) return Key(key, Modifiers(shifts));
  if (VTermKey key = CursorKey(static_cast<uint8_t>(scan - kAltCursorOffset)); key != VTERM_KEY_NONE) {
    return Key(key, Modifiers(shifts) | VTERM_MOD_ALT);
  }
  if (scan >= kAltDigitFirst && scan <= kAltDigitLast) {
    // The digit row's make codes are 02h-0Dh.
    return Character(static_cast<uint8_t>(UsCharacter(static_cast<uint8_t>(scan - kAltDigitFirst + 2), false)),
                     VTERM_MOD_ALT);
  }
  switch (scan) {
    case kAltEnter: return Key(VTERM_KEY_ENTER, VTERM_MOD_ALT);
    case kEscScan: return Key(VTERM_KEY_ESCAPE, VTERM_MOD_ALT);
    case kBackspaceScan: return Key(VTERM_KEY_BACKSPACE, VTERM_MOD_ALT);
    // 0F00h is Shift-Tab on an AT BIOS, Alt-Tab on ours.
    case kTabScan: return Key(VTERM_KEY_TAB, shifts.alt ? VTERM_MOD_ALT : VTERM_MOD_SHIFT);
    default: break;
  }
  // Alt with a letter or a sign: the character of the US key, with Alt.
  if (scan <= kLastTypingKey) {
    const char c = UsCharacter(scan, shifts.shift);
    if (c >= ' ') return Character(static_cast<uint8_t>(c), VTERM_MOD_ALT);
  }
  return {};
}

}  // namespace

TerminalKey TerminalKeyFor(uint16_t biosCode, ShiftKeys shifts) {
  // Ctrl-Break interrupts the child, as ^C does on a terminal.
  if (biosCode == 0x0000) return Character(kCtrlC);
  const uint8_t scan = static_cast<uint8_t>(biosCode >> 8);
  const uint8_t ch = static_cast<uint8_t>(biosCode & 0xFF);
  if (scan == kGreyPrefix) {  // keypad Enter and keypad slash
    // Keypad Enter sends CR like the main Enter key, as a terminal's does
    // while the keypad is in its normal mode.
    if (ch == kCr) return Key(VTERM_KEY_ENTER);
    return Character(ch);
  }
  if (ch == kGreyPrefix && scan != 0) {  // the grey cursor keys
    const VTermKey key = CursorKey(scan);
    return key != VTERM_KEY_NONE ? Key(key, Modifiers(shifts)) : TerminalKey{};
  }
  if (ch == 0) return ExtendedKey(scan, shifts);
  // Keys a terminal sends differently from their DOS character. A terminal
  // sends DEL for Backspace, which is what the host's line editing expects.
  if (scan == kEscScan && ch == kEsc) return Key(VTERM_KEY_ESCAPE);
  if (scan == kEnterScan && ch == kCr) return Key(VTERM_KEY_ENTER);
  if (scan == kBackspaceScan && ch == kBs) return Key(VTERM_KEY_BACKSPACE);
  if (scan == kBackspaceScan && ch == kDel) return Character(kBs);  // Ctrl-Backspace
  if (scan == kTabScan && ch == kTab) return Key(VTERM_KEY_TAB, shifts.shift ? VTERM_MOD_SHIFT : VTERM_MOD_NONE);
  if (scan == kEnterScan && ch == kLf) return Character(kLf);  // Ctrl-Enter
  // Ctrl with a letter gives its control character, which goes as it is.
  if (ch < 0x20) return Character(ch);
  return Character(kCp437ToUnicode[ch]);
}

}  // namespace pc
