// The keyboard: the controller that turns key presses into scan code set 1
// bytes at port 60h (with typematic repeat of a held key), and the BIOS
// side behind the default interrupt 9 handler: shift states, the 16-word
// type-ahead buffer read by INT 16h functions 00h and 01h, and Ctrl-Break.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace pc {

// A physical key, named by its set-1 make code and whether the keyboard
// sends it behind an E0h prefix (the grey keys).
struct KeyCode {
  uint8_t make = 0;
  bool extended = false;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

namespace keys {
constexpr KeyCode kEsc{0x01}, kBackspace{0x0E}, kTab{0x0F}, kEnter{0x1C}, kLeftCtrl{0x1D},
    kLeftShift{0x2A}, kRightShift{0x36}, kLeftAlt{0x38}, kSpace{0x39}, kCapsLock{0x3A},
    kF1{0x3B}, kF2{0x3C}, kF3{0x3D}, kF4{0x3E}, kF5{0x3F}, kF6{0x40}, kF7{0x41}, kF8{0x42},
    kF9{0x43}, kF10{0x44}, kNumLock{0x45}, kScrollLock{0x46}, kF11{0x57}, kF12{0x58},
    kKeypadPlus{0x4E}, kKeypadMinus{0x4A}, kKeypadStar{0x37},
    kKeypad7{0x47}, kKeypad8{0x48}, kKeypad9{0x49}, kKeypad4{0x4B}, kKeypad5{0x4C},
    kKeypad6{0x4D}, kKeypad1{0x4F}, kKeypad2{0x50}, kKeypad3{0x51}, kKeypad0{0x52},
    kKeypadDot{0x53},
    kHome{0x47, true}, kUp{0x48, true}, kPgUp{0x49, true}, kLeft{0x4B, true},
    kRight{0x4D, true}, kEnd{0x4F, true}, kDown{0x50, true}, kPgDn{0x51, true},
    kIns{0x52, true}, kDel{0x53, true}, kKeypadEnter{0x1C, true}, kKeypadSlash{0x35, true},
    kRightCtrl{0x1D, true}, kRightAlt{0x38, true},
    // Pause/Break has no make code of its own: it sends E1 1D 45 E1 9D C5,
    // or E0 46 E0 C6 (Break) while Ctrl is held, at press time only.
    kPause{0x45, true};
}  // namespace keys

// The BIOS's extended codes (AH, with AL 0) of the chords that have no
// character: the keyboard makes them from make codes, a child's terminal
// turns them back into keys.
namespace bioscode {
// F1-F10 with Shift, Ctrl or Alt: the base plus 0-9.
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;
// F11 and F12, plain or with a shift key: the base plus 0 or 1.
constexpr uint8_t kF11 = 0x85, kShiftF11 = 0x87, kCtrlF11 = 0x89, kAltF11 = 0x8B;
// Alt with the digit row's 1 ... 0 - = (make codes 02h-0Dh).
constexpr uint8_t kAltDigitFirst = 0x78, kAltDigitLast = 0x83;
constexpr uint8_t kAltEnter = 0xA6;
// Alt with a grey cursor key: its make code plus this.
constexpr uint8_t kAltCursorOffset = 0x50;
}  // namespace bioscode

// The key of the US layout that types a character, and whether Shift is
// needed for it. False for characters that no key types.
bool FindUsKey(char c, KeyCode& key, bool& shifted);
// The character a key of the US layout types (make codes 01h-39h), shifted
// or not; 0 for keys that type none.
char UsCharacter(uint8_t make, bool shifted);

// Typematic rate after a keyboard reset: 500 ms delay, 10.9 characters a second.
constexpr double kTypematicDelayMs = 500.0;
constexpr double kTypematicPeriodMs = 1000.0 / 10.9;

class Keyboard {
 public:
  // ---- host side ----
  // A key went down. `typed` is the code page 437 character the key produces
  // on the host's layout (0 when it produces none, or to let the BIOS's US
  // table decide); it becomes AL of the BIOS code.
  void Press(KeyCode key, uint8_t typed = 0);
  void Release(KeyCode key);
  // A character with no key of its own (a CP437 character typed on another
  // layout): buffered as AH = 0, AL = the character, like Alt+keypad entry.
  void TypeCharacter(uint8_t ch);
  // Advance the typematic timer by one frame.
  void Tick(double milliseconds);
  // A held key is repeating (or about to): time matters to the keyboard.
  bool Repeating() const { return repeating_; }

  // ---- the controller ----
  bool InterruptPending() const { return !output_.empty(); }
  // Moves the next byte to the data port, as the controller does before it
  // raises IRQ 1. Returns false when nothing is waiting.
  bool LatchNextByte();
  uint8_t DataPort() const { return dataPort_; }
  // The latched entry is a character typed without a key (TypeCharacter):
  // it goes to the BIOS buffer, never to the data port's reader.
  bool LatchedIsCharacter() const { return latched_.character; }

  // ---- the BIOS interrupt 9 handler ----
  // Reads the latched byte and updates shift states and the buffer.
  void BiosInterrupt9();
  // The keyboard intercept consumed the latched byte: a pending E0h prefix
  // belonged to it and must not attach to the next key.
  void ForgetPrefix() { prefixE0_ = false; }

  // ---- INT 16h ----
  bool BufferEmpty() const { return head_ == tail_; }
  uint16_t PeekBuffer() const { return buffer_[head_]; }
  uint16_t PopBuffer();
  // Function 00h/01h's view of a buffered word: grey keys give AL = 0, and
  // words only the enhanced functions know are dropped (returns false).
  static bool TranslateForFunction00(uint16_t& code);

  // Set by Ctrl-Break (the BIOS break flag at 40:71h bit 7); the console
  // support acts on it at its next key read.
  bool breakFlag = false;

  // Shift states as the BIOS keeps them (40:17h).
  bool shiftLeft = false, shiftRight = false, ctrl = false, alt = false;
  bool capsLock = false, numLock = false;

 private:
  struct Byte {
    uint8_t value;
    uint8_t typed;      // the character attached to a make code by the host
    bool typedValid;
    bool character = false;  // not a keyboard byte: a character for the BIOS buffer
  };
  void Queue(uint8_t value, uint8_t typed = 0, bool typedValid = false);
  void QueueMake(KeyCode key, uint8_t typed, bool typedValid);
  void Store(uint16_t code);
  uint16_t BiosCodeFor(uint8_t make, bool extended, uint8_t typed, bool typedValid) const;

  std::deque<Byte> output_;
  uint8_t dataPort_ = 0;
  Byte latched_{0, 0, false};

  // The keyboard's own view of the Ctrl keys, which decides what Pause sends.
  bool leftCtrlHeld_ = false, rightCtrlHeld_ = false;

  // typematic: only the most recently pressed key repeats
  bool repeating_ = false;
  KeyCode repeatKey_{};
  uint8_t repeatTyped_ = 0;
  bool repeatTypedValid_ = false;
  double repeatTimer_ = 0;
  bool repeatStarted_ = false;

  // interrupt 9 decoding state
  bool prefixE0_ = false;
  int skipPauseBytes_ = 0;

  // 16-word circular buffer, 15 usable entries as in the BIOS data area
  std::array<uint16_t, 16> buffer_{};
  unsigned head_ = 0, tail_ = 0;
};

}  // namespace pc
