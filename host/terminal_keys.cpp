/*
 * Turns decoded terminal keys into PC keyboard actions. StrokeFor maps one KeyEvent to a PcStroke:
 * the PC key, the modifiers to press around it, and the code page 437 character it types.
 * TerminalKeyboard::Key turns strokes into Press, Release and Type actions. When the terminal
 * reports releases, keys go down and up as it says, tracked in down_; otherwise the one held_
 * stroke is let go by a different key, by Expire once its deadline passes, or by ReleaseAll.
 * PasteActions sends each pasted character it keeps through the same StrokeFor as a complete
 * press-and-release group.
 */
#include "host/terminal_keys.h"

#include <algorithm>

#include "pc/cp437.h"

namespace host {

namespace {

using pc::KeyCode;
namespace keys = pc::keys;

// The PC key of each named terminal key; make 0 where the PC has none.
KeyCode NamedKeyCode(TermKey key) {
  // Every enumerator has a case, so the return after the switch is reached only for a value
  // outside the enum.
  switch (key) {
    case TermKey::Escape: return keys::kEsc;
    case TermKey::Enter: return keys::kEnter;
    case TermKey::Tab: return keys::kTab;
    case TermKey::Backspace: return keys::kBackspace;
    case TermKey::Insert: return keys::kIns;
    case TermKey::Delete: return keys::kDel;
    case TermKey::Left: return keys::kLeft;
    case TermKey::Right: return keys::kRight;
    case TermKey::Up: return keys::kUp;
    case TermKey::Down: return keys::kDown;
    case TermKey::PageUp: return keys::kPgUp;
    case TermKey::PageDown: return keys::kPgDn;
    case TermKey::Home: return keys::kHome;
    case TermKey::End: return keys::kEnd;
    case TermKey::F1: return keys::kF1;
    case TermKey::F2: return keys::kF2;
    case TermKey::F3: return keys::kF3;
    case TermKey::F4: return keys::kF4;
    case TermKey::F5: return keys::kF5;
    case TermKey::F6: return keys::kF6;
    case TermKey::F7: return keys::kF7;
    case TermKey::F8: return keys::kF8;
    case TermKey::F9: return keys::kF9;
    case TermKey::F10: return keys::kF10;
    case TermKey::F11: return keys::kF11;
    case TermKey::F12: return keys::kF12;
    case TermKey::CapsLock: return keys::kCapsLock;
    case TermKey::ScrollLock: return keys::kScrollLock;
    case TermKey::NumLock: return keys::kNumLock;
    case TermKey::Pause: return keys::kPause;
    case TermKey::Menu: return KeyCode{0x5D, true};
    case TermKey::Keypad0: return keys::kKeypad0;
    case TermKey::Keypad1: return keys::kKeypad1;
    case TermKey::Keypad2: return keys::kKeypad2;
    case TermKey::Keypad3: return keys::kKeypad3;
    case TermKey::Keypad4: return keys::kKeypad4;
    case TermKey::Keypad5: return keys::kKeypad5;
    case TermKey::Keypad6: return keys::kKeypad6;
    case TermKey::Keypad7: return keys::kKeypad7;
    case TermKey::Keypad8: return keys::kKeypad8;
    case TermKey::Keypad9: return keys::kKeypad9;
    case TermKey::KeypadDecimal: return keys::kKeypadDot;
    case TermKey::KeypadDivide: return keys::kKeypadSlash;
    case TermKey::KeypadMultiply: return keys::kKeypadStar;
    case TermKey::KeypadSubtract: return keys::kKeypadMinus;
    case TermKey::KeypadAdd: return keys::kKeypadPlus;
    case TermKey::KeypadEnter: return keys::kKeypadEnter;
    case TermKey::LeftShift: return keys::kLeftShift;
    case TermKey::LeftCtrl: return keys::kLeftCtrl;
    case TermKey::LeftAlt: return keys::kLeftAlt;
    case TermKey::LeftSuper: return KeyCode{0x5B, true};
    case TermKey::RightShift: return keys::kRightShift;
    case TermKey::RightCtrl: return keys::kRightCtrl;
    case TermKey::RightAlt: return keys::kRightAlt;
    case TermKey::RightSuper: return KeyCode{0x5C, true};
    // PrintScreen shares None's empty KeyCode, whose make of 0 makes StrokeFor return nothing for
    // it.
    case TermKey::PrintScreen:  // the program never reads it, as in the window
    case TermKey::None:
      return KeyCode{};
  }
  return KeyCode{};
}

// 0 means no character: a zero code point, and any UnicodeToCp437 result not above 0, both give
// it, so callers test the byte against 0.
uint8_t Cp437(char32_t c) {
  const int code = c == 0 ? -1 : pc::UnicodeToCp437(c);
  return code > 0 ? static_cast<uint8_t>(code) : 0;
}

// A stroke's keys going down, the modifiers first, and going up again in
// the opposite order.
void AppendPress(const PcStroke& stroke, std::vector<KeyAction>& out) {
  // Modifier presses carry typed 0, so only the main key's press types a character.
  for (const KeyCode& m : stroke.modifiers) out.push_back({KeyAction::Kind::Press, m, 0});
  out.push_back({KeyAction::Kind::Press, stroke.key, stroke.typed});
}

void AppendRelease(const PcStroke& stroke, std::vector<KeyAction>& out) {
  // For modifiers Ctrl then Shift the breaks come key, Shift, Ctrl.
  out.push_back({KeyAction::Kind::Release, stroke.key, 0});
  for (auto m = stroke.modifiers.rbegin(); m != stroke.modifiers.rend(); ++m) {
    out.push_back({KeyAction::Kind::Release, *m, 0});
  }
}

}  // namespace

// Shift+A from a legacy terminal comes as text 'A' with base 0; if FindUsKey reports the A key as
// shifted, Shift is added and 'A' is typed.
std::optional<PcStroke> StrokeFor(const KeyEvent& event, bool modifierKeys) {
  PcStroke stroke;
  const bool ctrl = (event.modifiers & modifier::kCtrl) != 0;
  const bool alt = (event.modifiers & modifier::kAlt) != 0;
  bool shift = (event.modifiers & modifier::kShift) != 0;
  if (event.key != TermKey::None) {
    stroke.key = NamedKeyCode(event.key);
    // A named key the PC lacks yields nothing at all.
    if (stroke.key.make == 0) return std::nullopt;
  } else {
    // A text key: by the key the terminal named, else by the character it
    // typed, as the US layout types it.
    const char32_t physical = event.base != 0 ? event.base : event.text;
    bool shifted = false;
    // Non-ASCII characters, and characters with no US key, can only be typed without a key.
    if (physical == 0 || physical >= 0x80 || !pc::FindUsKey(static_cast<char>(physical), stroke.key, shifted)) {
      const uint8_t character = Cp437(event.text != 0 ? event.text : event.base);
      // With Ctrl or Alt such a character has nothing to type, so the stroke is dropped.
      if (character == 0 || ctrl || alt) return std::nullopt;
      stroke.typedOnly = true;
      stroke.typed = character;
      return stroke;
    }
    // When the terminal named the key, its own Shift flag stands; only a lookup by character adds
    // the Shift the US layout needs.
    if (event.base == 0) shift = shift || shifted;
    // Ctrl-C is Ctrl-Break.
    if (ctrl && !alt && physical == U'c') stroke.key = keys::kPause;
    // What the key typed on the user's layout, where the PC's table cannot
    // know it; with Ctrl or Alt the PC's table decides.
    if (!ctrl && !alt) stroke.typed = Cp437(event.text);
  }
  // Ctrl, Alt and Shift go down in that order and up in the reverse. They are left out when the
  // terminal reports the modifier keys themselves.
  if (modifierKeys) {
    if (ctrl) stroke.modifiers.push_back(keys::kLeftCtrl);
    if (alt) stroke.modifiers.push_back(keys::kLeftAlt);
    if (shift) stroke.modifiers.push_back(keys::kLeftShift);
  }
  return stroke;
}

TerminalCommand TerminalKeyCommand(const KeyEvent& key) {
  // Only a press or repeat of F12 counts, with no modifier other than Shift: Shift+F12 is
  // Screenshot and plain F12 is TogglePixels.
  if (key.key != TermKey::F12 || key.action == KeyEvent::Action::Release) return TerminalCommand::None;
  const uint8_t others = key.modifiers & static_cast<uint8_t>(~modifier::kShift);
  if (others != 0) return TerminalCommand::None;
  return (key.modifiers & modifier::kShift) != 0 ? TerminalCommand::Screenshot : TerminalCommand::TogglePixels;
}

void TerminalKeyboard::Key(const KeyEvent& event, double nowMs, std::vector<KeyAction>& out) {
  // A Repeat or Release action shows the terminal reports events, so it is handled as reported
  // even if SetReportsReleases was never called.
  const bool reported = reportsReleases_ || event.action != KeyEvent::Action::Press;
  const auto stroke = StrokeFor(event, !reported);
  if (!stroke) return;
  if (stroke->typedOnly) {
    // A typed-only character types on press and on each repeat; its release produces nothing.
    if (event.action != KeyEvent::Action::Release) out.push_back({KeyAction::Kind::Type, {}, stroke->typed});
    return;
  }
  const KeyCode key = stroke->key;
  if (reported) {
    // The terminal says when keys go down and up.
    if (event.action == KeyEvent::Action::Release) {
      // The break is sent only when down_ agrees the key was down.
      if (down_.Release(key)) out.push_back({KeyAction::Kind::Release, key, 0});
      return;
    }
    // A press, or a repeat: the keyboard's typematic sends the make again.
    out.push_back({KeyAction::Kind::Press, key, stroke->typed});
    down_.Press(key);
    return;
  }

  // The whole stroke must match the held one, modifiers and typed character included. The same key
  // with other modifiers starts a new press.
  if (held_ && held_->stroke == *stroke) {
    const double gap = nowMs - held_->lastMs;
    if (!held_->repeating && !held_->again) {
      // The desktop starts repeating a key only after a delay, so the same
      // key again this soon is the key pressed again (a double press), and
      // it goes up and down. Should more come as quickly, it was the
      // repeat after all, and they keep it down.
      out.push_back({KeyAction::Kind::Release, key, 0});
      out.push_back({KeyAction::Kind::Press, key, stroke->typed});
      held_->again = true;
      held_->lastMs = nowMs;
      // A gap of 30 ms gives clamp(60, 60, 250) = 60, and max(90, 60) = 90, so the key stays down
      // 90 ms. A gap of 150 ms gives 250.
      held_->deadlineMs = nowMs + std::max(kTapHoldMs, std::clamp(2 * gap, kMinRepeatHoldMs, kMaxRepeatHoldMs));
      return;
    }
    held_->repeating = true;
    // Only gaps between 0 and 250 ms teach the interval, averaged with weight 3/4 on the old
    // value: a learned 40 ms and a gap of 32 give 38.
    if (gap > 0 && gap < kMaxRepeatHoldMs) {
      repeatIntervalMs_ = repeatIntervalMs_ == 0 ? gap : 0.75 * repeatIntervalMs_ + 0.25 * gap;
    }
    out.push_back({KeyAction::Kind::Press, key, stroke->typed});
    const double interval = repeatIntervalMs_ == 0 ? gap : repeatIntervalMs_;
    held_->lastMs = nowMs;
    // A learned 38 ms holds the key 76 ms past this repeat; the hold always lies between 60 and
    // 250 ms.
    held_->deadlineMs = nowMs + std::clamp(2 * interval, kMinRepeatHoldMs, kMaxRepeatHoldMs);
    return;
  }
  // A new key lets the held one go before it goes down, with a first hold of kTapHoldMs.
  ReleaseHeld(out);
  AppendPress(*stroke, out);
  held_ = Held{*stroke, nowMs, nowMs + kTapHoldMs, false, false};
}

void TerminalKeyboard::ReleaseHeld(std::vector<KeyAction>& out) {
  if (!held_) return;
  AppendRelease(held_->stroke, out);
  held_.reset();
}

void TerminalKeyboard::Expire(double nowMs, std::vector<KeyAction>& out) {
  // The host is to call this at or after NextExpiry; earlier calls do nothing.
  if (held_ && nowMs >= held_->deadlineMs) ReleaseHeld(out);
}

std::optional<double> TerminalKeyboard::NextExpiry() const {
  if (!held_) return std::nullopt;
  return held_->deadlineMs;
}

// Both the time-held stroke and the keys the terminal reported down are let go.
void TerminalKeyboard::ReleaseAll(std::vector<KeyAction>& out) {
  ReleaseHeld(out);
  down_.ReleaseAll(out);
}

void PasteActions(std::string_view utf8, std::vector<std::vector<KeyAction>>& out) {
  std::vector<char32_t> text;
  pc::DecodeUtf8(utf8, text);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The CR of a CR LF pair is skipped, so the pair gives one Enter; a lone CR or LF each give
    // Enter.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;  // CR LF is one line end
    KeyEvent key;
    if (c == U'\r' || c == U'\n') {
      key.key = TermKey::Enter;
    } else if (c == U'\t') {
      key.key = TermKey::Tab;
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      continue;
    } else {
      key.text = c;
    }
    // modifierKeys is true, so any Shift the US layout needs is pressed and released around the
    // key.
    const auto stroke = StrokeFor(key, true);
    if (!stroke) continue;
    std::vector<KeyAction> actions;
    if (stroke->typedOnly) {
      actions.push_back({KeyAction::Kind::Type, {}, stroke->typed});
    } else {
      AppendPress(*stroke, actions);
      AppendRelease(*stroke, actions);
    }
    out.push_back(std::move(actions));
  }
}

}  // namespace host
