#include "pc/keyboard.h"

namespace pc {

namespace {

constexpr uint8_t kE0 = 0xE0;
constexpr uint8_t kE1 = 0xE1;
constexpr uint8_t kRelease = 0x80;

// US layout, set-1 make code 00h-39h: unshifted and shifted characters.
// 0 where the key gives no character of its own.
constexpr char kNormal[0x3A + 1] =
    "\0\x1b"
    "1234567890-=\x08\x09"
    "qwertyuiop[]\x0d\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[0x3A + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\x09"
    "QWERTYUIOP{}\x0d\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
// Keypad 47h-53h with NumLock on.
constexpr char kKeypadDigits[] = "789-456+1230.";

uint16_t Regs16(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool FindUsKey(char c, KeyCode& key, bool& shifted) {
  if (c == 0) return false;
  for (uint8_t make = 1; make <= 0x39; ++make) {
    if (kNormal[make] == c || kShifted[make] == c) {
      key = KeyCode{make, false};
      shifted = kNormal[make] != c;
      return true;
    }
  }
  return false;
}

char UsCharacter(uint8_t make, bool shifted) {
  if (make == 0 || make > 0x39) return 0;
  return shifted ? kShifted[make] : kNormal[make];
}

void Keyboard::Queue(uint8_t value, uint8_t typed, bool typedValid) {
  // The controller's own buffer is 16 bytes; a program that never reads the
  // port would overrun it, and the keyboard then drops bytes.
  if (output_.size() >= 16) return;
  output_.push_back(Byte{value, typed, typedValid});
}

void Keyboard::QueueMake(KeyCode key, uint8_t typed, bool typedValid) {
  if (key.extended) Queue(kE0);
  Queue(key.make, typed, typedValid);
}

void Keyboard::Press(KeyCode key, uint8_t typed) {
  if (key == keys::kPause) {
    // Pause and Break send their whole sequence at press time and never repeat.
    if (leftCtrlHeld_ || rightCtrlHeld_) {
      for (uint8_t b : {kE0, uint8_t{0x46}, kE0, uint8_t{0xC6}}) Queue(b);
    } else {
      for (uint8_t b : {kE1, uint8_t{0x1D}, uint8_t{0x45}, kE1, uint8_t{0x9D}, uint8_t{0xC5}}) Queue(b);
    }
    return;
  }
  if (key == keys::kLeftCtrl) leftCtrlHeld_ = true;
  if (key == keys::kRightCtrl) rightCtrlHeld_ = true;
  const bool typedValid = typed != 0;
  QueueMake(key, typed, typedValid);
  repeating_ = true;
  repeatKey_ = key;
  repeatTyped_ = typed;
  repeatTypedValid_ = typedValid;
  repeatTimer_ = 0;
  repeatStarted_ = false;
}

void Keyboard::Release(KeyCode key) {
  if (key == keys::kPause) return;
  if (key == keys::kLeftCtrl) leftCtrlHeld_ = false;
  if (key == keys::kRightCtrl) rightCtrlHeld_ = false;
  if (key.extended) Queue(kE0);
  Queue(static_cast<uint8_t>(key.make | kRelease));
  if (repeating_ && repeatKey_ == key) repeating_ = false;
}

void Keyboard::TypeCharacter(uint8_t ch) {
  // Queued with the key bytes so that it arrives in the order it was typed.
  if (output_.size() >= 16) return;
  output_.push_back(Byte{0, ch, true, true});
}

void Keyboard::Tick(double milliseconds) {
  if (!repeating_) return;
  repeatTimer_ += milliseconds;
  const double threshold = repeatStarted_ ? kTypematicPeriodMs : kTypematicDelayMs;
  if (repeatTimer_ >= threshold) {
    repeatTimer_ -= threshold;
    repeatStarted_ = true;
    QueueMake(repeatKey_, repeatTyped_, repeatTypedValid_);  // only the make code repeats
  }
}

bool Keyboard::LatchNextByte() {
  if (output_.empty()) return false;
  latched_ = output_.front();
  output_.pop_front();
  if (!latched_.character) dataPort_ = latched_.value;
  return true;
}

void Keyboard::Store(uint16_t code) {
  const unsigned next = (tail_ + 1) % buffer_.size();
  if (next == head_) return;  // buffer full: the BIOS beeps and drops the key
  buffer_[tail_] = code;
  tail_ = next;
}

uint16_t Keyboard::PopBuffer() {
  const uint16_t code = buffer_[head_];
  head_ = (head_ + 1) % buffer_.size();
  return code;
}

bool Keyboard::TranslateForFunction00(uint16_t& code) {
  uint8_t ah = static_cast<uint8_t>(code >> 8);
  uint8_t al = static_cast<uint8_t>(code & 0xFF);
  if (ah == kE0) {
    // Keypad Enter and keypad slash are stored as E00Dh / E02Fh.
    ah = al == 0x0D || al == 0x0A ? 0x1C : 0x35;
  } else if (al == kE0 && ah != 0) {
    al = 0;  // grey cursor keys look like their keypad twins
  } else if (al == 0xF0 && ah != 0) {
    return false;  // enhanced-only entries are skipped
  }
  if (ah > 0x84 && al == 0) return false;  // F11, F12 and other enhanced codes
  code = Regs16(ah, al);
  return true;
}

uint16_t Keyboard::BiosCodeFor(uint8_t make, bool extended, uint8_t typed, bool typedValid) const {
  const bool shift = shiftLeft || shiftRight;
  // Function keys.
  if (!extended && make >= keys::kF1.make && make <= keys::kF10.make) {
    const uint8_t n = static_cast<uint8_t>(make - keys::kF1.make);
    if (alt) return Regs16(static_cast<uint8_t>(bioscode::kAltF1 + n), 0);
    if (ctrl) return Regs16(static_cast<uint8_t>(bioscode::kCtrlF1 + n), 0);
    if (shift) return Regs16(static_cast<uint8_t>(bioscode::kShiftF1 + n), 0);
    return Regs16(make, 0);
  }
  if (!extended && (make == keys::kF11.make || make == keys::kF12.make)) {
    const uint8_t base = alt     ? bioscode::kAltF11
                         : ctrl  ? bioscode::kCtrlF11
                         : shift ? bioscode::kShiftF11
                                 : bioscode::kF11;
    return Regs16(static_cast<uint8_t>(base + make - keys::kF11.make), 0);
  }
  if (extended) {
    if (make == 0x1C) return Regs16(kE0, ctrl ? 0x0A : 0x0D);  // keypad Enter
    if (make == 0x35) return Regs16(kE0, '/');                 // keypad slash
    if (make >= 0x47 && make <= 0x53) {                        // grey cursor block
      if (alt) return Regs16(static_cast<uint8_t>(make + bioscode::kAltCursorOffset), 0);
      return Regs16(make, kE0);
    }
    return 0;
  }
  if (alt) {
    // The digit row's make codes are 02h-0Dh.
    if (make >= 0x02 && make <= 0x0D) return Regs16(static_cast<uint8_t>(bioscode::kAltDigitFirst + make - 0x02), 0);
    if (make == keys::kEnter.make) return Regs16(bioscode::kAltEnter, 0);
    return Regs16(make, 0);
  }
  if (make >= 0x47 && make <= 0x53) {  // keypad
    if (make == 0x4A || make == 0x4E) return Regs16(make, static_cast<uint8_t>(make == 0x4A ? '-' : '+'));
    if (numLock != shift) return Regs16(make, static_cast<uint8_t>(typedValid ? typed : kKeypadDigits[make - 0x47]));
    return Regs16(make, 0);
  }
  if (make > 0x39) return 0;
  const char normal = kNormal[make];
  if (ctrl) {
    if (IsLetter(normal)) return Regs16(make, static_cast<uint8_t>(normal - 'a' + 1));
    if (make == 0x1C) return Regs16(make, 0x0A);
    if (make == 0x0E) return Regs16(make, 0x7F);
    if (make == 0x01) return Regs16(make, 0x1B);
    return 0;
  }
  if (typedValid) return Regs16(make, typed);
  char c = shift ? kShifted[make] : normal;
  if (capsLock && IsLetter(normal)) c = shift ? normal : static_cast<char>(normal - 'a' + 'A');
  if (c == 0) return 0;
  return Regs16(make, static_cast<uint8_t>(c));
}

void Keyboard::BiosInterrupt9() {
  if (latched_.character) {
    Store(latched_.typed);
    return;
  }
  const uint8_t b = latched_.value;
  if (skipPauseBytes_ > 0) {  // the rest of a Pause sequence
    --skipPauseBytes_;
    return;
  }
  if (b == kE0) {
    prefixE0_ = true;
    return;
  }
  if (b == kE1) {
    skipPauseBytes_ = 2;
    return;
  }
  const bool extended = prefixE0_;
  prefixE0_ = false;
  const bool release = (b & kRelease) != 0;
  const uint8_t make = b & 0x7F;

  switch (make) {
    case 0x2A:  // left shift; E0 2A is a fake shift the BIOS ignores
      if (!extended) shiftLeft = !release;
      return;
    case 0x36:  // right shift
      if (!extended) shiftRight = !release;
      return;
    case 0x1D:  // Ctrl, either side
      ctrl = !release;
      return;
    case 0x38:  // Alt, either side
      alt = !release;
      return;
    case 0x3A:  // CapsLock
      if (!release) capsLock = !capsLock;
      return;
    case 0x45:  // NumLock
      if (!release && !extended) numLock = !numLock;
      return;
    case 0x46:  // ScrollLock, or Break when E0-prefixed with Ctrl held
      if (!release && extended && ctrl) {
        // Ctrl-Break: empty the buffer, raise the break flag, store 0000h.
        head_ = tail_ = 0;
        breakFlag = true;
        Store(0x0000);
      }
      return;
    default:
      break;
  }
  if (release) return;
  const uint16_t code = BiosCodeFor(make, extended, latched_.typed, latched_.typedValid);
  if (code != 0) Store(code);
}

}  // namespace pc
