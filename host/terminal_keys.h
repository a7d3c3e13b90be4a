// Terminal keys to the PC's keyboard: set-1 make and break codes.
//
// A terminal that speaks the kitty keyboard protocol with event types says
// when a key goes down, repeats and comes up, modifier keys included; each
// becomes the PC key's make code (a repeat is the keyboard's typematic
// make again) or its break code.
//
// Elsewhere a terminal sends a key only as it is pressed and again as the
// desktop repeats it, with the modifiers folded into the sequence, and
// never says it was let go. A key then goes down with its modifiers and
// counts as released when its repeats stop arriving: a single press stays
// down kTapHoldMs (about what a finger takes), a repeating key until a
// little more than its repeat interval (learned from the repeats) has
// passed without another. Holding Down in a viewer therefore scrolls, and
// letting go stops it within a few frames. Only the desktop's last key
// repeats, so a new key lets the held one go. The same key twice at once
// is two presses (the desktop repeats only after a delay of a fifth of a
// second or more); a third as quick shows it was the repeat.
//
// Ctrl-C is the PC's Ctrl-Break: a terminal has no Break key, and Ctrl-C is
// what its users press to stop a program. The program ends on it in the
// browser (with ^C and exit code 255), and a child program gets it as ^C.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/key_actions.h"
#include "host/terminal_input.h"

namespace host {

// The PC keys for one terminal key: modifiers pressed first, the key, and
// the code page 437 character it types (0: the PC's own table decides, as
// it must with Ctrl or Alt). A character the PC has no key for is typed
// without one (`typedOnly`).
struct PcStroke {
  std::vector<pc::KeyCode> modifiers;
  pc::KeyCode key{};
  uint8_t typed = 0;
  bool typedOnly = false;
  friend bool operator==(const PcStroke&, const PcStroke&) = default;
};
// Nothing for keys the PC's keyboard lacks (PrintScreen, F13, a character
// code page 437 cannot show). With `modifierKeys` false the modifiers are
// left out: the terminal reports the modifier keys themselves.
std::optional<PcStroke> StrokeFor(const KeyEvent& key, bool modifierKeys);

// The terminal host's own keys, which never reach the PC.
enum class TerminalCommand : uint8_t { None, TogglePixels, Screenshot };
TerminalCommand TerminalKeyCommand(const KeyEvent& key);

class TerminalKeyboard {
 public:
  static constexpr double kTapHoldMs = 90;
  static constexpr double kMinRepeatHoldMs = 60;
  static constexpr double kMaxRepeatHoldMs = 250;

  // The terminal reports releases (the kitty protocol with event types and
  // all keys as escape codes): keys go up when it says so.
  void SetReportsReleases(bool reports) { reportsReleases_ = reports; }

  // A key from the terminal at `nowMs`: appends what the PC's keyboard is to do.
  void Key(const KeyEvent& key, double nowMs, std::vector<KeyAction>& out);
  // Releases a key whose repeats stopped arriving.
  void Expire(double nowMs, std::vector<KeyAction>& out);
  // When Expire has something to do; none while nothing is held by time.
  std::optional<double> NextExpiry() const;
  // Everything the PC believes down goes up (the terminal lost the focus).
  void ReleaseAll(std::vector<KeyAction>& out);

 private:
  struct Held {
    PcStroke stroke;
    double lastMs = 0;
    double deadlineMs = 0;
    bool again = false;      // came a second time at once: pressed again
    bool repeating = false;  // came a third time at once: the desktop's repeat
  };
  void ReleaseHeld(std::vector<KeyAction>& out);

  bool reportsReleases_ = false;
  std::optional<Held> held_;
  double repeatIntervalMs_ = 0;  // 0: not yet seen
  HeldKeys down_;                // keys the PC has down, with releases reported
};

// A paste as keys: printable characters by their US keys, line ends as
// Enter, tabs as Tab, other characters code page 437 has typed without a
// key. Control characters and escape sequences in the text are dropped, so
// a paste is only ever text.
void PasteActions(std::string_view utf8, std::vector<std::vector<KeyAction>>& out);

}  // namespace host
