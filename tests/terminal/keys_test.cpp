// Terminal keys to the PC's make and break codes, with releases reported by
// the terminal or inferred from the end of its repeats.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal_keys.h"

namespace {

using host::KeyAction;
using host::KeyEvent;
using host::TermKey;
using pc::KeyCode;
namespace keys = pc::keys;
namespace mod = host::modifier;

KeyEvent Named(TermKey key, uint8_t modifiers = 0, KeyEvent::Action action = KeyEvent::Action::Press) {
  KeyEvent e;
  e.key = key;
  e.modifiers = modifiers;
  e.action = action;
  return e;
}
KeyEvent Typed(char32_t text, uint8_t modifiers = 0) {
  KeyEvent e;
  e.text = text;
  e.modifiers = modifiers;
  return e;
}
KeyEvent Based(char32_t base, uint8_t modifiers = 0, KeyEvent::Action action = KeyEvent::Action::Press,
               char32_t text = 0) {
  KeyEvent e;
  e.base = base;
  e.text = text;
  e.modifiers = modifiers;
  e.action = action;
  return e;
}

std::string Describe(const std::vector<KeyAction>& actions) {
  std::string s;
  char buffer[32];
  for (const KeyAction& a : actions) {
    switch (a.kind) {
      case KeyAction::Kind::Press:
        std::snprintf(buffer, sizeof buffer, "+%s%02X", a.key.extended ? "E0 " : "", a.key.make);
        s += buffer;
        if (a.character != 0) s += "'" + std::string(1, static_cast<char>(a.character)) + "'";
        break;
      case KeyAction::Kind::Release:
        std::snprintf(buffer, sizeof buffer, "-%s%02X", a.key.extended ? "E0 " : "", a.key.make);
        s += buffer;
        break;
      case KeyAction::Kind::Type:
        std::snprintf(buffer, sizeof buffer, "#%02X", a.character);
        s += buffer;
        break;
    }
    s += " ";
  }
  return s;
}

TEST(TerminalKeys, Strokes) {
  struct Case {
    KeyEvent key;
    std::optional<host::PcStroke> stroke;
  } cases[] = {
      {Typed('a'), host::PcStroke{{}, KeyCode{0x1E}, 'a', false}},
      {Typed('A'), host::PcStroke{{keys::kLeftShift}, KeyCode{0x1E}, 'A', false}},
      {Typed('!'), host::PcStroke{{keys::kLeftShift}, KeyCode{0x02}, '!', false}},
      {Typed('x', mod::kAlt), host::PcStroke{{keys::kLeftAlt}, KeyCode{0x2D}, 0, false}},
      {Based('s', mod::kCtrl), host::PcStroke{{keys::kLeftCtrl}, KeyCode{0x1F}, 0, false}},
      {Based('c', mod::kCtrl), host::PcStroke{{keys::kLeftCtrl}, keys::kPause, 0, false}},
      {Typed(U'\u00E9'), host::PcStroke{{}, KeyCode{}, 0x82, true}},
      {Typed(U'\u20AC'), std::nullopt},  // the euro sign: not in code page 437
      {Named(TermKey::Down, mod::kCtrl), host::PcStroke{{keys::kLeftCtrl}, keys::kDown, 0, false}},
      {Named(TermKey::Tab, mod::kShift), host::PcStroke{{keys::kLeftShift}, keys::kTab, 0, false}},
      {Named(TermKey::KeypadAdd), host::PcStroke{{}, keys::kKeypadPlus, 0, false}},
      {Named(TermKey::PrintScreen), std::nullopt},
      // A text key named by its physical key (the kitty protocol's base
      // layout key): the typed text rides along.
      {Based('2', mod::kShift, KeyEvent::Action::Press, '"'), host::PcStroke{{keys::kLeftShift}, KeyCode{0x03}, '"', false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.key.key)) + " " + std::to_string(c.key.text) + " " +
                 std::to_string(c.key.base));
    EXPECT_EQ(host::StrokeFor(c.key, true), c.stroke);
  }
  // With the modifier keys reported on their own, none are added.
  EXPECT_EQ(host::StrokeFor(Typed('A'), false)->modifiers, std::vector<KeyCode>{});
}

TEST(TerminalKeys, HostCommands) {
  EXPECT_EQ(host::TerminalKeyCommand(Named(TermKey::F12)), host::TerminalCommand::TogglePixels);
  EXPECT_EQ(host::TerminalKeyCommand(Named(TermKey::F12, mod::kShift)), host::TerminalCommand::Screenshot);
  EXPECT_EQ(host::TerminalKeyCommand(Named(TermKey::F12, mod::kCtrl)), host::TerminalCommand::None);
  EXPECT_EQ(host::TerminalKeyCommand(Named(TermKey::F12, 0, KeyEvent::Action::Release)), host::TerminalCommand::None);
  EXPECT_EQ(host::TerminalKeyCommand(Named(TermKey::F11)), host::TerminalCommand::None);
}

// Without reported releases: a single press is a tap; a held key's repeats
// keep it down (the typematic make each time) until they stop; a new key
// lets the held one go.
TEST(TerminalKeys, ReleasesInferredFromRepeats) {
  host::TerminalKeyboard keyboard;
  std::vector<KeyAction> out;
  const auto at = [&](double ms) {
    out.clear();
    keyboard.Expire(ms, out);
    return Describe(out);
  };
  const auto key = [&](const KeyEvent& e, double ms) {
    out.clear();
    keyboard.Expire(ms, out);
    keyboard.Key(e, ms, out);
    return Describe(out);
  };
  EXPECT_EQ(key(Named(TermKey::Down), 0), "+E0 50 ");
  EXPECT_EQ(at(80), "");
  EXPECT_EQ(at(host::TerminalKeyboard::kTapHoldMs), "-E0 50 ");
  EXPECT_FALSE(keyboard.NextExpiry());
  // Held: the desktop's repeats start after its delay, 30 ms apart. The
  // first looks like a new press, the second like a second press; from the
  // third on they are the repeats, and the key stays down.
  EXPECT_EQ(key(Named(TermKey::Down), 500), "+E0 50 ");
  EXPECT_EQ(key(Named(TermKey::Down), 530), "-E0 50 +E0 50 ");
  double t = 530;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(key(Named(TermKey::Down), t += 30), "+E0 50 ") << "repeat " << i;
  ASSERT_TRUE(keyboard.NextExpiry());
  EXPECT_LE(*keyboard.NextExpiry() - t, 70) << "let go, it stops within a few frames";
  EXPECT_EQ(at(t + 55), "");
  EXPECT_EQ(at(t + 70), "-E0 50 ");
  // A key with modifiers goes down after them and up before them; the next
  // key lets it go at once.
  EXPECT_EQ(key(Typed('X', mod::kAlt), 2000), "+38 +2A +2D ");
  EXPECT_EQ(key(Named(TermKey::Enter), 2010), "-2D -2A -38 +1C ");
  // The same key twice in quick succession is pressed twice: up and down
  // again, a fresh press for a program that ignores a held key's repeats.
  EXPECT_EQ(key(Typed('a'), 3000), "-1C +1E'a' ");
  EXPECT_EQ(key(Typed('a'), 3040), "-1E +1E'a' ");
  out.clear();
  keyboard.ReleaseAll(out);
  EXPECT_EQ(Describe(out), "-1E ");
}

TEST(TerminalKeys, ReleasesReportedByTheTerminal) {
  host::TerminalKeyboard keyboard;
  keyboard.SetReportsReleases(true);
  std::vector<KeyAction> out;
  const auto key = [&](const KeyEvent& e) {
    out.clear();
    keyboard.Key(e, 0, out);
    return Describe(out);
  };
  EXPECT_EQ(key(Named(TermKey::LeftShift)), "+2A ");
  EXPECT_EQ(key(Based('a', mod::kShift, KeyEvent::Action::Press, 'A')), "+1E'A' ");
  EXPECT_EQ(key(Based('a', mod::kShift, KeyEvent::Action::Repeat, 'A')), "+1E'A' ");
  EXPECT_EQ(key(Based('a', mod::kShift, KeyEvent::Action::Release)), "-1E ");
  EXPECT_EQ(key(Named(TermKey::LeftShift, mod::kShift, KeyEvent::Action::Release)), "-2A ");
  EXPECT_EQ(key(Named(TermKey::Down, 0, KeyEvent::Action::Release)), "") << "never pressed here";
  EXPECT_FALSE(keyboard.NextExpiry()) << "nothing waits on time";
  EXPECT_EQ(key(Named(TermKey::Up)), "+E0 48 ");
  out.clear();
  keyboard.ReleaseAll(out);
  EXPECT_EQ(Describe(out), "-E0 48 ");
}

TEST(TerminalKeys, PastedText) {
  std::vector<std::vector<KeyAction>> groups;
  host::PasteActions("aB\r\n\x1b[2J\xc3\xa9\t\x07z", groups);
  std::string all;
  for (const auto& g : groups) all += Describe(g) + "| ";
  EXPECT_EQ(all,
            "+1E'a' -1E | +2A +30'B' -30 -2A | +1C -1C | +1A'[' -1A | +03'2' -03 | +2A +24'J' -24 -2A | #82 | +0F -0F | "
            "+2C'z' -2C | ")
      << "ESC and BEL dropped; the rest of the sequence is only text";
}

}  // namespace
