// The keys of a child program's terminal. A DOS program reads its keys from
// the BIOS keyboard buffer; a child program here is a host program in a
// terminal, so each code the buffer receives while it runs becomes the key
// a terminal would send for it (cursor and function keys with their
// modifiers, Ctrl combinations, typed text).
#pragma once

#include <vterm_keycodes.h>

#include <cstdint>

namespace pc {

// What the terminal is to send for one BIOS key code.
struct TerminalKey {
  enum class Kind : uint8_t {
    kNone,       // nothing: a code no terminal key stands for
    kKey,        // a named key (vterm_keyboard_key)
    kCharacter,  // a Unicode character (vterm_keyboard_unichar); below 20h a control character
  };
  Kind kind = Kind::kNone;
  VTermKey key = VTERM_KEY_NONE;
  uint32_t character = 0;
  VTermModifier modifiers = VTERM_MOD_NONE;
  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// The shift keys held when the key was pressed, as the BIOS keeps them.
struct ShiftKeys {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The terminal key for a word of the BIOS buffer (AH scan code, AL
// character, as the keyboard interrupt stored it). 0000h is Ctrl-Break.
TerminalKey TerminalKeyFor(uint16_t biosCode, ShiftKeys shifts);

}  // namespace pc
