// The window host's pieces that need no display: the scancode table, the
// pairing of key presses with the text they type, and the window's own keys.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/sdl_host.h"
#include "pc/keyboard.h"

namespace {

using host::KeyAction;
using pc::KeyCode;
namespace keys = pc::keys;

// Renders a key as its make code in two hex digits, prefixed with "E0 " when extended, so checks
// compare one string and a failure shows the codes.
std::string Describe(KeyCode key) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%02X", key.extended ? "E0 " : "", key.make);
  return text;
}

// SDL's own names for its scancodes are an independent source: a slip in
// our table (a wrong row, a swapped pair) shows up against the keyboard
// model's named keys.
TEST(SdlScancodes, NamedKeysReachTheKeyboardModelsCodes) {
  struct Case {
    const char* sdlName;
    KeyCode expected;
  };
  const Case cases[] = {
      {"Escape", keys::kEsc},        {"Backspace", keys::kBackspace}, {"Tab", keys::kTab},
      {"Return", keys::kEnter},      {"Left Ctrl", keys::kLeftCtrl},  {"Left Shift", keys::kLeftShift},
      {"Right Shift", keys::kRightShift}, {"Left Alt", keys::kLeftAlt}, {"Space", keys::kSpace},
      {"CapsLock", keys::kCapsLock}, {"F1", keys::kF1},  {"F2", keys::kF2},   {"F3", keys::kF3},
      {"F4", keys::kF4},   {"F5", keys::kF5},   {"F6", keys::kF6},   {"F7", keys::kF7},
      {"F8", keys::kF8},   {"F9", keys::kF9},   {"F10", keys::kF10}, {"F11", keys::kF11},
      {"F12", keys::kF12}, {"Numlock", keys::kNumLock}, {"ScrollLock", keys::kScrollLock},
      {"Keypad +", keys::kKeypadPlus}, {"Keypad -", keys::kKeypadMinus}, {"Keypad *", keys::kKeypadStar},
      {"Keypad 7", keys::kKeypad7}, {"Keypad 8", keys::kKeypad8}, {"Keypad 9", keys::kKeypad9},
      {"Keypad 4", keys::kKeypad4}, {"Keypad 5", keys::kKeypad5}, {"Keypad 6", keys::kKeypad6},
      {"Keypad 1", keys::kKeypad1}, {"Keypad 2", keys::kKeypad2}, {"Keypad 3", keys::kKeypad3},
      {"Keypad 0", keys::kKeypad0}, {"Keypad .", keys::kKeypadDot},
      {"Home", keys::kHome}, {"Up", keys::kUp},     {"PageUp", keys::kPgUp},   {"Left", keys::kLeft},
      {"Right", keys::kRight}, {"End", keys::kEnd}, {"Down", keys::kDown},     {"PageDown", keys::kPgDn},
      {"Insert", keys::kIns}, {"Delete", keys::kDel}, {"Keypad Enter", keys::kKeypadEnter},
      {"Keypad /", keys::kKeypadSlash}, {"Right Ctrl", keys::kRightCtrl}, {"Right Alt", keys::kRightAlt},
      // Pause is a key of its own that the keyboard model turns into Pause
      // or Ctrl-Break; it must not become NumLock, whose make code it shares.
      {"Pause", keys::kPause},
  };
  // SDL resolves each name first and gives SDL_SCANCODE_UNKNOWN for one it does not know; that
  // stops the test, since a misspelt name would otherwise check nothing.
  for (const Case& c : cases) {
    const SDL_Scancode scancode = SDL_GetScancodeFromName(c.sdlName);
    ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "SDL has no key named " << c.sdlName;
    KeyCode key;
    ASSERT_TRUE(host::ScancodeToKey(scancode, key)) << c.sdlName << " is not mapped";
    EXPECT_EQ(Describe(key), Describe(c.expected)) << c.sdlName;
  }
}

// The typewriter block against the keyboard model's US table: the key SDL
// names by a character must be the key the PC's BIOS types it with.
TEST(SdlScancodes, TypewriterKeysMatchTheUsLayout) {
  // Every character here is typed without Shift on a US keyboard, one per typewriter key.
  for (const char c : std::string("1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./")) {
    // SDL names letter keys by their upper-case letter and other keys by the character itself, so
    // only a to z are converted; the array holds that character and its terminator.
    const char name[2] = {static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c), '\0'};
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "SDL has no key named " << name;
    KeyCode expected;
    bool shifted = false;
    // FindUsKey gives the keyboard model's key for the character; whether it needs Shift comes
    // back too but is not checked here.
    ASSERT_TRUE(pc::FindUsKey(c, expected, shifted)) << c;
    KeyCode key;
    ASSERT_TRUE(host::ScancodeToKey(scancode, key)) << name << " is not mapped";
    EXPECT_EQ(Describe(key), Describe(expected)) << "the key of '" << c << "'";
  }
}

// Two host keys giving one PC key would make a release of one look like the
// release of the other. Only the two keys beside Enter on international
// keyboards share the backslash key's code, as they do on a real PC.
TEST(SdlScancodes, NoTwoKeysShareACodeButTheBackslashPair) {
  // Maps each key's description to the first scancode that produced it, visiting every scancode
  // SDL defines in ascending order.
  std::map<std::string, int> owner;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    KeyCode key;
    // Unmapped scancodes are skipped, so only keys that reach the PC take part.
    if (!host::ScancodeToKey(scancode, key)) continue;
    const auto [it, fresh] = owner.emplace(Describe(key), scancode);
    if (fresh) continue;
    // A repeat is accepted only as NONUSHASH arriving after BACKSLASH, which the ascending loop
    // guarantees because SDL numbers BACKSLASH below NONUSHASH.
    const bool backslashPair = (it->second == SDL_SCANCODE_BACKSLASH && scancode == SDL_SCANCODE_NONUSHASH);
    EXPECT_TRUE(backslashPair) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)) << " and "
                               << SDL_GetScancodeName(static_cast<SDL_Scancode>(it->second)) << " both give "
                               << it->first;
  }
}

TEST(SdlScancodes, KeysOutsideThePcKeyboard) {
  // The extra key beside left Shift and the one beside Enter map to plain make codes, the left GUI
  // and menu keys to extended ones, and Print Screen, a media key and out-of-range values stay
  // unmapped.
  struct Case {
    int scancode;
    bool mapped;
    KeyCode expected;
  };
  // -1 and SDL_NUM_SCANCODES probe both ends of the table's range; the expected key of an unmapped
  // case is never compared.
  const Case cases[] = {
      {SDL_SCANCODE_NONUSBACKSLASH, true, KeyCode{0x56}},
      {SDL_SCANCODE_NONUSHASH, true, KeyCode{0x2B}},
      {SDL_SCANCODE_LGUI, true, KeyCode{0x5B, true}},
      {SDL_SCANCODE_APPLICATION, true, KeyCode{0x5D, true}},
      {SDL_SCANCODE_PRINTSCREEN, false, {}},
      {SDL_SCANCODE_UNKNOWN, false, {}},
      {SDL_SCANCODE_AUDIONEXT, false, {}},
      {-1, false, {}},
      {SDL_NUM_SCANCODES, false, {}},
  };
  for (const Case& c : cases) {
    KeyCode key;
    EXPECT_EQ(host::ScancodeToKey(c.scancode, key), c.mapped) << c.scancode;
    if (c.mapped) {
      EXPECT_EQ(Describe(key), Describe(c.expected)) << c.scancode;
    }
  }
}

// ---- pairing keys with text ----

KeyAction Press(KeyCode key, uint8_t typed = 0) { return {KeyAction::Kind::Press, key, typed}; }
KeyAction Release(KeyCode key) { return {KeyAction::Kind::Release, key, 0}; }
// Type carries only a character: text sent with no PC key press attached.
KeyAction Type(uint8_t ch) { return {KeyAction::Kind::Type, {}, ch}; }

// Writes a whole action list as one string, so a mismatch shows both sequences in full; a press
// with no character prints it as 00.
std::string Describe(const std::vector<KeyAction>& actions) {
  std::string out;
  for (const KeyAction& a : actions) {
    char text[32];
    switch (a.kind) {
      case KeyAction::Kind::Press:
        std::snprintf(text, sizeof text, "press %s '%02X'; ", Describe(a.key).c_str(), a.character);
        break;
      case KeyAction::Kind::Release:
        std::snprintf(text, sizeof text, "release %s; ", Describe(a.key).c_str());
        break;
      case KeyAction::Kind::Type:
        std::snprintf(text, sizeof text, "type %02X; ", a.character);
        break;
    }
    out += text;
  }
  return out;
}

// One batch of host events as SDL delivers them, and what the PC's keyboard
// must be told.
struct Event {
  // Each kind drives one KeyInput call in the loop below: Text passes true and TextWithAlt false
  // as Text's second argument, Repeat and Unmapped carry no key, and FocusLost calls ReleaseAll.
  enum Kind { Down, Repeat, Unmapped, Up, Text, TextWithAlt, EndOfBatch, FocusLost } kind;
  KeyCode key{};
  // The host's UTF-8 text, left null for events that carry none.
  const char* text = nullptr;
};

TEST(SdlKeyInput, KeysArePairedWithTheTextTheyType) {
  const KeyCode kA{0x1E}, kB{0x30}, kE{0x12}, k6{0x07};
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<KeyAction> expected;
  };
  const Case cases[] = {
      {"a key and its text become one press with the character",
       {{Event::Down, kA}, {Event::Text, {}, "a"}, {Event::EndOfBatch}},
       {Press(kA, 'a')}},
      {"the layout's character wins over the US table (an AZERTY key)",
       {{Event::Down, kA}, {Event::Text, {}, "q"}, {Event::EndOfBatch}},
       {Press(kA, 'q')}},
      {"non-ASCII text is typed in code page 437",
       {{Event::Down, kE}, {Event::Text, {}, "\xC3\xA9"}, {Event::EndOfBatch}},
       {Press(kE, 0x82)}},
      {"a key without text goes out when the batch ends",
       {{Event::Down, keys::kDown}, {Event::EndOfBatch}},
       {Press(keys::kDown)}},
      {"a second key shows the first typed nothing",
       {{Event::Down, keys::kLeftShift}, {Event::Down, kB}, {Event::Text, {}, "B"}, {Event::EndOfBatch}},
       {Press(keys::kLeftShift), Press(kB, 'B')}},
      {"a press and its release in one batch stay in order",
       {{Event::Down, kA}, {Event::Up, kA}, {Event::EndOfBatch}},
       {Press(kA), Release(kA)}},
      {"text while Alt or Ctrl is held is left to the PC's tables",
       {{Event::Down, keys::kLeftAlt}, {Event::Down, kA}, {Event::TextWithAlt, {}, "a"}, {Event::EndOfBatch}},
       {Press(keys::kLeftAlt), Press(kA)}},
      {"the host's auto-repeat and its text are dropped",
       {{Event::Down, kA}, {Event::Text, {}, "a"}, {Event::Repeat}, {Event::Text, {}, "a"},
        {Event::Repeat}, {Event::Text, {}, "a"}, {Event::Up, kA}},
       {Press(kA, 'a'), Release(kA)}},
      {"text with no key before it (an input method) is typed on its own",
       {{Event::Text, {}, "\xC3\xBC"}, {Event::EndOfBatch}},
       {Type(0x81)}},
      {"text from a key the PC lacks is typed on its own",
       {{Event::Unmapped}, {Event::Text, {}, "\xC2\xA5"}, {Event::EndOfBatch}},
       {Type(0x9D)}},
      {"a dead key's accent that did not combine follows the key's own press",
       {{Event::Down, k6}, {Event::Text, {}, "^a"}, {Event::EndOfBatch}},
       {Press(k6, '^'), Type('a')}},
      {"a character code page 437 lacks leaves the key to the US table",
       {{Event::Down, kE}, {Event::Text, {}, "\xE2\x82\xAC"}, {Event::EndOfBatch}},
       {Press(kE)}},
      {"broken UTF-8 does not swallow the characters after it",
       {{Event::Text, {}, "\xE2\x82" "a"}, {Event::EndOfBatch}},
       {Type('a')}},
      {"a release of a key pressed before the window had focus is not sent",
       {{Event::Up, kA}, {Event::EndOfBatch}},
       {}},
      {"losing focus releases every key still down, and only those",
       {{Event::Down, keys::kLeftAlt}, {Event::Down, kA}, {Event::Down, keys::kRight},
        {Event::Up, kA}, {Event::FocusLost}, {Event::Up, keys::kLeftAlt}},
       {Press(keys::kLeftAlt), Press(kA), Press(keys::kRight), Release(kA), Release(keys::kLeftAlt),
        Release(keys::kRight)}},
  };
  for (const Case& c : cases) {
    // A new KeyInput for each case, so no key held in one case carries into the next.
    host::KeyInput input;
    for (const Event& e : c.events) {
      switch (e.kind) {
        case Event::Down: input.KeyDown(e.key); break;
        case Event::Repeat: input.KeyRepeat(); break;
        case Event::Unmapped: input.UnmappedKeyDown(); break;
        case Event::Up: input.KeyUp(e.key); break;
        case Event::Text: input.Text(e.text, true); break;
        case Event::TextWithAlt: input.Text(e.text, false); break;
        case Event::EndOfBatch: input.EndOfBatch(); break;
        case Event::FocusLost: input.ReleaseAll(); break;
      }
    }
    // One more EndOfBatch flushes presses still waiting for text in cases that lack their own; the
    // cases that already end in EndOfBatch show that a second one adds no action.
    input.EndOfBatch();
    EXPECT_EQ(Describe(input.TakeActions()), Describe(c.expected)) << c.what;
  }
}

// The whole path into the PC's BIOS: a typed character reaches INT 16h as
// AL with the key's scan code as AH, and the PC's keyboard repeats the held
// key itself.
TEST(SdlKeyInput, TypedCharacterReachesTheBios) {
  pc::Pc machine;
  host::KeyInput input;
  input.KeyDown(KeyCode{0x10});  // the key of 'q' on a US keyboard
  input.Text("a", true);         // typed 'a' on an AZERTY layout
  input.EndOfBatch();
  // ApplyKeyActions hands the collected actions to the machine's keyboard model, from which the
  // BIOS call below must find the key waiting.
  host::ApplyKeyActions(input.TakeActions(), machine.keyboard);
  pc::Regs r;
  // AH is 1, the INT 16h call that reports a waiting keystroke without removing it, clearing the
  // zero flag when one is there.
  r.ax = 0x0100;
  machine.Int16(r);
  ASSERT_FALSE(r.zero) << "the key did not reach the BIOS buffer";
  // AH 0x10 is the make code of the key pressed and AL 0x61 is 'a', the character the host typed,
  // not the US table's 'q' for that key.
  EXPECT_EQ(r.ax, 0x1061);
}

// ---- the window's own keys ----

TEST(SdlHostKeys, WindowKeysAreTakenFromThePc) {
  using host::HostCommand;
  struct Case {
    SDL_Scancode scancode;
    uint16_t modifiers;
    HostCommand expected;
  };
  // F11 toggles full screen with or without Shift; Return does so only with either Alt, not alone,
  // with Ctrl or as keypad Enter; F12 toggles scaling, and Shift-F12 or Print Screen takes a
  // screenshot; the other keys listed give None.
  const Case cases[] = {
      {SDL_SCANCODE_F11, KMOD_NONE, HostCommand::ToggleFullscreen},
      {SDL_SCANCODE_F11, KMOD_LSHIFT, HostCommand::ToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT, HostCommand::ToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_RALT, HostCommand::ToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_NONE, HostCommand::None},  // Enter opens the selected entry
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, HostCommand::None},
      {SDL_SCANCODE_KP_ENTER, KMOD_LALT, HostCommand::None},
      {SDL_SCANCODE_F12, KMOD_NONE, HostCommand::ToggleScaling},
      {SDL_SCANCODE_F12, KMOD_RSHIFT, HostCommand::Screenshot},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, HostCommand::Screenshot},
      {SDL_SCANCODE_F10, KMOD_NONE, HostCommand::None},
      {SDL_SCANCODE_F3, KMOD_NONE, HostCommand::None},
      {SDL_SCANCODE_X, KMOD_LALT, HostCommand::None},  // Alt-X leaves Tapestry
  };
  for (const Case& c : cases) {
    // HostKeyCommand takes a scancode and SDL's modifier mask; a result other than None marks a
    // key the window handles itself instead of the PC.
    EXPECT_EQ(host::HostKeyCommand(c.scancode, c.modifiers), c.expected)
        << SDL_GetScancodeName(c.scancode) << " with modifiers " << c.modifiers;
  }
}

// ReleaseChord returns true from KeyUp on the release that ends a hold of Ctrl and Alt with no
// other key pressed in between, whichever of the two goes up first.
TEST(SdlHostKeys, CtrlAltAloneReleasesThePointer) {
  struct Step {
    bool down;
    SDL_Scancode key;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool released;  // whether the last release completes the chord
  };
  const Case cases[] = {
      {"Ctrl then Alt", {{true, SDL_SCANCODE_LCTRL}, {true, SDL_SCANCODE_LALT}, {false, SDL_SCANCODE_LALT}}, true},
      {"Alt then Ctrl, Ctrl first up",
       {{true, SDL_SCANCODE_LALT}, {true, SDL_SCANCODE_RCTRL}, {false, SDL_SCANCODE_RCTRL}},
       true},
      {"Ctrl-Alt-Del",
       {{true, SDL_SCANCODE_LCTRL}, {true, SDL_SCANCODE_LALT}, {true, SDL_SCANCODE_DELETE},
        {false, SDL_SCANCODE_DELETE}, {false, SDL_SCANCODE_LALT}},
       false},
      {"Alt-X", {{true, SDL_SCANCODE_LALT}, {true, SDL_SCANCODE_X}, {false, SDL_SCANCODE_X}, {false, SDL_SCANCODE_LALT}},
       false},
      {"Ctrl alone", {{true, SDL_SCANCODE_LCTRL}, {false, SDL_SCANCODE_LCTRL}}, false},
      {"a key before, then the chord",
       {{true, SDL_SCANCODE_LCTRL}, {true, SDL_SCANCODE_C}, {false, SDL_SCANCODE_C}, {false, SDL_SCANCODE_LCTRL},
        {true, SDL_SCANCODE_LCTRL}, {true, SDL_SCANCODE_LALT}, {false, SDL_SCANCODE_LCTRL}},
       true},
  };
  // The last case shows that an earlier Ctrl-C does not spoil a later chord once every key was let
  // go.
  for (const Case& c : cases) {
    host::ReleaseChord chord;
    bool released = false;
    // Only the last step's result counts; any release before it must return false, so the chord
    // cannot fire while a longer combination is still being typed.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.down) {
        chord.KeyDown(step.key);
      } else {
        const bool fired = chord.KeyUp(step.key);
        if (i + 1 < c.steps.size()) {
          EXPECT_FALSE(fired) << c.what << ": fired early at step " << i;
        } else {
          released = fired;
        }
      }
    }
    EXPECT_EQ(released, c.released) << c.what;
  }
  // After the chord fired, letting go of the second key does not fire again.
  host::ReleaseChord chord;
  chord.KeyDown(SDL_SCANCODE_LCTRL);
  chord.KeyDown(SDL_SCANCODE_LALT);
  EXPECT_TRUE(chord.KeyUp(SDL_SCANCODE_LALT));
  EXPECT_FALSE(chord.KeyUp(SDL_SCANCODE_LCTRL));
}

}  // namespace
