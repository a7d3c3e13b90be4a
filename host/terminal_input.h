// What a terminal sends: keys (in the legacy encodings and in the kitty
// keyboard protocol with press, repeat and release events), SGR mouse
// reports, bracketed pastes, focus changes, and the answers to the host's
// capability queries. A byte-level decoder names each sequence it knows and
// hands it on as an event; what the events mean to the PC is decided
// elsewhere (terminal_keys.h, terminal_mouse.h).
//
// Bytes of a sequence may arrive split; the decoder keeps an unfinished one
// until the rest comes. A lone ESC is ambiguous: the host calls Flush once
// no byte has come for FlushDelayMs(), and it becomes the Esc key. Nothing
// the terminal sends can make the decoder hold more than a few kilobytes:
// an overlong sequence is dropped, and a paste keeps its first
// kMaxPasteBytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Keys that type no text, named as the kitty protocol's table names them.
enum class TermKey : uint8_t {
  None,  // a key that types text: see KeyEvent::base and KeyEvent::text
  Escape, Enter, Tab, Backspace, Insert, Delete, Left, Right, Up, Down, PageUp, PageDown, Home, End,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  CapsLock, ScrollLock, NumLock, PrintScreen, Pause, Menu,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter,
  LeftShift, LeftCtrl, LeftAlt, LeftSuper, RightShift, RightCtrl, RightAlt, RightSuper,
};

namespace modifier {
constexpr uint8_t kShift = 0x01, kAlt = 0x02, kCtrl = 0x04;
}

struct KeyEvent {
  enum class Action : uint8_t { Press, Repeat, Release };
  TermKey key = TermKey::None;
  // For a text key: the key's unshifted character on the US (PC-101)
  // layout when the terminal says which key it was (0: not said, the text
  // tells), and the character it typed (0: none, as with Ctrl or Alt).
  char32_t base = 0;
  char32_t text = 0;
  uint8_t modifiers = 0;
  Action action = Action::Press;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct MouseEvent {
  enum class Kind : uint8_t { Press, Release, Motion, WheelUp, WheelDown };
  Kind kind = Kind::Motion;
  int button = 0;  // Press and Release: 0 left, 1 middle, 2 right
  int column = 0;  // the cell, counted from 0
  int row = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// An answer to one of the host's queries (terminal_caps.h).
struct TerminalReply {
  enum class Kind : uint8_t {
    DeviceAttributes,  // CSI ? Ps ; ... c: numbers
    KeyboardFlags,     // CSI ? flags u: numbers[0]
    Graphics,          // APC G ... ST: text, what follows the G
    CellSize,          // CSI 6 ; height ; width t: numbers = {height, width}
    TextAreaPixels,    // CSI 4 ; height ; width t
    GraphicsAttribute, // CSI ? Pi ; Ps ; Pv S: numbers
  };
  Kind kind = Kind::DeviceAttributes;
  std::vector<int> numbers;
  std::string text;
  friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

struct InputEvent {
  enum class Kind : uint8_t { Key, Mouse, Paste, FocusIn, FocusOut, Reply };
  Kind kind = Kind::Key;
  KeyEvent key;
  MouseEvent mouse;
  std::string paste;  // UTF-8, as pasted
  TerminalReply reply;
};

class InputDecoder {
 public:
  static constexpr size_t kMaxPasteBytes = 16 * 1024;
  static constexpr size_t kMaxSequenceBytes = 256;
  static constexpr size_t kMaxStringBytes = 4096;  // APC, OSC, DCS answers

  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // Bytes are held: an unfinished sequence, or a paste not yet ended.
  bool Waiting() const { return !pending_.empty() || pasting_; }
  // How long to wait for more before Flush: a sequence's bytes come
  // together, a paste may come in pieces.
  double FlushDelayMs() const { return pasting_ ? kPasteQuietMs : kSequenceQuietMs; }
  // Ends what is held: a lone ESC is the Esc key, ESC and a character is
  // Alt with it, a broken-off sequence is dropped, a paste that never said
  // its end ends.
  void Flush(std::vector<InputEvent>& out);

 private:
  static constexpr double kSequenceQuietMs = 40;
  static constexpr double kPasteQuietMs = 1000;
  enum class Step : uint8_t { Event, Nothing, NeedMore };
  Step Decode(std::string_view in, size_t& used, InputEvent& event);
  Step DecodeCsi(std::string_view in, size_t& used, InputEvent& event);
  void FeedPaste(std::vector<InputEvent>& out);
  // Moves `length` bytes of what is held into the paste (as far as it has room).
  void TakePasted(size_t length);
  void EndPaste(std::vector<InputEvent>& out);

  std::string pending_;
  bool pasting_ = false;
  std::string paste_;
};

}  // namespace host
