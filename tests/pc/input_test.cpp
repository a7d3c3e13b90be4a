// Keyboard controller, BIOS keyboard, interrupt vector 9 and the mouse driver.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"

namespace {

using pc::KeyCode;
using pc::Regs;
namespace keys = pc::keys;

uint16_t ReadBiosKey(pc::Pc& machine) {
  Regs r;
  r.ax = 0x0000;
  machine.Int16(r);
  return r.ax;
}

bool KeyWaiting(pc::Pc& machine, uint16_t* code = nullptr) {
  Regs r;
  r.ax = 0x0100;
  machine.Int16(r);
  if (code != nullptr) *code = r.ax;
  return !r.zero;
}

// Lets every waiting keyboard byte reach its handler.
void Settle(pc::Pc& machine) {
  do {
    machine.Idle();
  } while (machine.keyboard.InterruptPending());
}

void Tap(pc::Pc& machine, std::vector<KeyCode> held, KeyCode key) {
  for (KeyCode k : held) machine.keyboard.Press(k);
  machine.keyboard.Press(key);
  machine.keyboard.Release(key);
  for (auto it = held.rbegin(); it != held.rend(); ++it) machine.keyboard.Release(*it);
}

TEST(BiosKeyboard, CodesOfFunction00) {
  struct Case {
    std::vector<KeyCode> held;
    KeyCode key;
    uint16_t expected;
  } cases[] = {
      {{}, keys::kEnter, 0x1C0D},
      {{}, keys::kKeypadEnter, 0x1C0D},
      {{}, keys::kEsc, 0x011B},
      {{}, keys::kBackspace, 0x0E08},
      {{}, keys::kSpace, 0x3920},
      {{}, KeyCode{0x0C}, 0x0C2D},                 // main "-"
      {{}, keys::kKeypadMinus, 0x4A2D},
      {{}, keys::kUp, 0x4800},                     // grey keys look like the keypad's
      {{}, keys::kKeypad8, 0x4800},
      {{}, keys::kPgDn, 0x5100},
      {{}, keys::kDel, 0x5300},
      {{}, keys::kF1, 0x3B00},
      {{}, keys::kF3, 0x3D00},
      {{keys::kLeftAlt}, KeyCode{0x12}, 0x1200},   // Alt-E
      {{keys::kLeftAlt}, KeyCode{0x2D}, 0x2D00},   // Alt-X
      {{}, KeyCode{0x1E}, 0x1E61},                 // a
      {{keys::kLeftShift}, KeyCode{0x1E}, 0x1E41}, // A
      {{keys::kLeftShift}, KeyCode{0x34}, 0x343E}, // >
      {{keys::kLeftCtrl}, KeyCode{0x1E}, 0x1E01},  // Ctrl-A
  };
  for (const Case& c : cases) {
    pc::Pc machine;
    Tap(machine, c.held, c.key);
    EXPECT_EQ(ReadBiosKey(machine), c.expected) << std::hex << int(c.key.make);
    EXPECT_FALSE(KeyWaiting(machine));
  }
}

TEST(BiosKeyboard, HostTextAndEnhancedOnlyKeys) {
  pc::Pc machine;
  machine.keyboard.Press(KeyCode{0x1A}, 0x84);  // a key that types ä on the host's layout
  machine.keyboard.Release(KeyCode{0x1A});
  machine.keyboard.TypeCharacter(0xE1);         // ß with no key of its own
  machine.keyboard.Press(keys::kF11);           // function 00h does not know F11
  machine.keyboard.Release(keys::kF11);
  EXPECT_EQ(ReadBiosKey(machine), 0x1A84);
  EXPECT_EQ(ReadBiosKey(machine), 0x00E1);
  EXPECT_FALSE(KeyWaiting(machine));
}

TEST(BiosKeyboard, CtrlBreakEmptiesTheBufferAndLeavesZero) {
  pc::Pc machine;
  Tap(machine, {}, KeyCode{0x1E});
  Tap(machine, {keys::kLeftCtrl}, keys::kPause);
  uint16_t code = 0xFFFF;
  ASSERT_TRUE(KeyWaiting(machine, &code));
  EXPECT_EQ(code, 0x0000);
  EXPECT_TRUE(machine.keyboard.breakFlag);
  // Pause without Ctrl stores nothing.
  pc::Pc other;
  Tap(other, {}, keys::kPause);
  EXPECT_FALSE(KeyWaiting(other));
  EXPECT_FALSE(other.keyboard.breakFlag);
}

TEST(BiosKeyboard, ConsoleEndsWithCaretCOnCtrlBreak) {
  pc::Pc machine;
  Tap(machine, {keys::kLeftCtrl}, keys::kPause);
  try {
    machine.console.ReadKey();
    FAIL() << "Ctrl-Break must end the program";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 255);
  }
  EXPECT_EQ(machine.vga.TextByte(0), '^');
  EXPECT_EQ(machine.vga.TextByte(2), 'C');
  EXPECT_EQ(machine.console.WhereY(), 2);
}

TEST(BiosKeyboard, ExtendedKeysComeAsZeroThenScanCode) {
  pc::Pc machine;
  Tap(machine, {}, keys::kDown);
  EXPECT_TRUE(machine.console.KeyPressed());
  EXPECT_EQ(machine.console.ReadKey(), 0);
  EXPECT_TRUE(machine.console.KeyPressed()) << "the scan code is still pending";
  EXPECT_EQ(machine.console.ReadKey(), 0x50);
  EXPECT_FALSE(machine.console.KeyPressed());
}

TEST(KeyboardController, SetOneBytesAndTypematicRepeat) {
  pc::Pc machine;
  std::vector<uint8_t> seen;
  const pc::FarPtr handler = machine.RegisterHandler([&] {
    seen.push_back(machine.In8(0x60));
    machine.Out8(0x20, 0x20);
  });
  machine.SetVector(9, handler);
  machine.keyboard.Press(keys::kDown);
  machine.keyboard.Release(keys::kDown);
  machine.keyboard.Press(keys::kDown);
  machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x50})) << "a prefix comes with its code, the next key later";
  machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));
  Settle(machine);
  // Held: the first repeat comes after 500 ms, then about every 92 ms.
  seen.clear();
  while (machine.Milliseconds() < 490) machine.Idle();
  EXPECT_TRUE(seen.empty());
  while (machine.Milliseconds() < 700) machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50}));
  seen.clear();
  machine.keyboard.Release(keys::kDown);
  Settle(machine);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0xD0}));
  // With the program's handler installed nothing reaches the BIOS buffer.
  Regs r;
  r.ax = 0x0100;
  machine.Int16(r);
  EXPECT_TRUE(r.zero);
  // Restoring the BIOS handler restores the buffer.
  machine.SetVector(9, pc::kBiosKeyboardHandler);
  Tap(machine, {}, keys::kEsc);
  EXPECT_EQ(ReadBiosKey(machine), 0x011B);
}

TEST(KeyboardController, OnlyTheLastPressedKeyRepeats) {
  pc::Pc machine;
  std::vector<uint8_t> seen;
  machine.SetVector(9, machine.RegisterHandler([&] { seen.push_back(machine.In8(0x60)); }));
  machine.keyboard.Press(keys::kUp);
  machine.keyboard.Press(keys::kLeftShift);
  while (machine.Milliseconds() < 600) machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0x2A, 0x2A, 0x2A}));
}

TEST(Mouse, PresenceReadAndRanges) {
  pc::Pc machine;
  EXPECT_EQ(machine.CodeByte(machine.GetVector(0x33)), 0xEB);
  machine.InstallMouseDriver(false);
  EXPECT_TRUE(machine.GetVector(0x33).IsNull());
  machine.InstallMouseDriver(true);

  Regs r;
  r.ax = 0x0000;
  machine.Int33(r);
  EXPECT_EQ(r.ax, 0xFFFF);
  // Range 15-23 in cells, pointer to row 18.
  r = {};
  r.ax = 0x0008;
  r.cx = 15 * 8;
  r.dx = 23 * 8;
  machine.Int33(r);
  r = {};
  r.ax = 0x0004;
  r.cx = 25 * 8;
  r.dx = 18 * 8;
  machine.Int33(r);
  // 16 mickeys down is one row; 8 more are half a row.
  machine.mouse.Move(0, 24);
  r = {};
  r.ax = 0x0003;
  machine.Int33(r);
  EXPECT_EQ(r.dx / 8, 19);
  EXPECT_EQ(r.dx % 8, 0) << "text-mode positions come in whole cells";
  // Far beyond the range stops at its end.
  machine.mouse.Move(0, 1000);
  r = {};
  r.ax = 0x0003;
  machine.Int33(r);
  EXPECT_EQ(r.dx / 8, 23);
  // A position outside the range lands on its nearest end.
  r = {};
  r.ax = 0x0004;
  r.dx = 2 * 8;
  machine.Int33(r);
  EXPECT_EQ(machine.mouse.y / 8, 15);
  // The motion counter is read and cleared.
  r = {};
  r.ax = 0x000B;
  machine.Int33(r);
  EXPECT_EQ(static_cast<int16_t>(r.dx), 1024);
  r = {};
  r.ax = 0x000B;
  machine.Int33(r);
  EXPECT_EQ(r.dx, 0);
  // Buttons.
  machine.mouse.SetButton(1, true);
  r = {};
  r.ax = 0x0003;
  machine.Int33(r);
  EXPECT_EQ(r.bx, 2);
}

TEST(Mouse, ModeSetResetsTheRange) {
  pc::Pc machine;
  Regs r;
  r.ax = 0x0008;
  r.cx = 15 * 8;
  r.dx = 23 * 8;
  machine.Int33(r);
  r = {};
  r.ax = 0x0003;
  machine.Int10(r);
  EXPECT_EQ(machine.mouse.minY, 0);
  EXPECT_EQ(machine.mouse.maxY, 199);
}

TEST(Console, WritesWrapScrollAndEcho) {
  pc::NullHost terminal;
  pc::Pc machine(&terminal);
  auto& console = machine.console;
  console.textAttr = 0x1E;
  console.echo = true;
  console.GotoXY(79, 25);
  console.Write("ab");
  // The second character wrapped to a new line at the bottom: the screen scrolled.
  EXPECT_EQ(machine.vga.TextByte(24 * 160 - 4), 'a');
  EXPECT_EQ(machine.vga.TextByte(24 * 160 - 2), 'b');
  EXPECT_EQ(machine.vga.TextByte(24 * 160 - 1), 0x1E);
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 25);
  console.Write("\xFE ok\r\n");
  EXPECT_NE(terminal.terminal.find("\xE2\x96\xA0 ok"), std::string::npos) << terminal.terminal;
  // The hardware cursor follows.
  EXPECT_EQ(machine.vga.crtc.CursorLocation(), 24 * 80);
}

}  // namespace
