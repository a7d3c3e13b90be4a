// A key still down when a viewer hands the keyboard back does nothing more
// until it is released and pressed anew: its typematic repeats never reach
// the BIOS buffer, nor the next viewer's key state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "pc/pc.h"

namespace {

using pc::KeyCode;
namespace keys = pc::keys;

// Lets virtual time pass with the PC taking its interrupts.
void Hold(pc::Pc& machine, double ms) {
  const double until = machine.Milliseconds() + ms;
  while (machine.Milliseconds() < until) machine.Idle();
}

void Settle(pc::Pc& machine) {
  do {
    machine.Idle();
  } while (machine.keyboard.InterruptPending());
}

void Tap(pc::Pc& machine, KeyCode key) {
  machine.keyboard.Press(key);
  machine.keyboard.Release(key);
  Settle(machine);
}

// Everything the BIOS buffer holds, in order.
std::vector<uint16_t> BiosCodes(pc::Pc& machine) {
  std::vector<uint16_t> codes;
  Settle(machine);
  while (!machine.keyboard.BufferEmpty()) codes.push_back(machine.keyboard.PopBuffer());
  return codes;
}

// A viewer's handler sees `held` go down, and hands the keyboard back
// while they are still down.
void HoldThroughHandBack(pc::Pc& machine, input::KeyState& state, const std::vector<KeyCode>& held) {
  input::InstallKeyHandler(machine, state);
  for (KeyCode key : held) machine.keyboard.Press(key);
  Settle(machine);
  input::RemoveKeyHandler(machine, state);
}

TEST(HeldKeys, RepeatsAfterTheHandBackNeverReachTheBios) {
  constexpr KeyCode kA{0x1E};
  struct Case {
    const char* name;
    std::vector<KeyCode> held;
    std::function<void(pc::Pc&)> then;
    std::vector<uint16_t> expected;
  } cases[] = {
      {"Esc held a second, then let go", {keys::kEsc},
       [](pc::Pc& m) {
         Hold(m, 1000);
         m.keyboard.Release(keys::kEsc);
       },
       {}},
      {"Esc let go and pressed anew acts", {keys::kEsc},
       [](pc::Pc& m) {
         Hold(m, 700);
         m.keyboard.Release(keys::kEsc);
         Settle(m);
         Tap(m, keys::kEsc);
       },
       {0x011B}},
      {"Enter held while another key is tapped", {keys::kEnter},
       [&](pc::Pc& m) {
         Hold(m, 700);
         Tap(m, kA);
         m.keyboard.Release(keys::kEnter);
       },
       {0x1E61}},
      // The repeats of a grey key come behind an E0h prefix; the prefix must
      // not stay with the BIOS and spoil the next key.
      {"keypad Enter held while another key is tapped", {keys::kKeypadEnter},
       [&](pc::Pc& m) {
         Hold(m, 700);
         Tap(m, kA);
         m.keyboard.Release(keys::kKeypadEnter);
       },
       {0x1E61}},
      {"grey Down held, let go and pressed anew", {keys::kDown},
       [](pc::Pc& m) {
         Hold(m, 700);
         m.keyboard.Release(keys::kDown);
         Settle(m);
         Tap(m, keys::kDown);
       },
       {0x50E0}},
      {"text typed without a key still arrives", {keys::kEsc},
       [](pc::Pc& m) {
         Hold(m, 700);
         m.keyboard.TypeCharacter(0xE1);
         Hold(m, 300);
         m.keyboard.Release(keys::kEsc);
       },
       {0x00E1}},
      // A modifier held over does nothing either, until pressed anew.
      {"Shift held over does not shift", {keys::kLeftShift},
       [&](pc::Pc& m) {
         Hold(m, 700);
         Tap(m, kA);
         m.keyboard.Release(keys::kLeftShift);
         Settle(m);
         m.keyboard.Press(keys::kLeftShift);
         Tap(m, kA);
         m.keyboard.Release(keys::kLeftShift);
       },
       {0x1E61, 0x1E41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Pc machine;
    input::KeyState state;
    HoldThroughHandBack(machine, state, c.held);
    EXPECT_EQ(machine.GetVector(9), pc::kBiosKeyboardHandler) << "vector 9 goes back at once";
    c.then(machine);
    EXPECT_EQ(BiosCodes(machine), c.expected);
    // Every held key is up again: the intercept hook is gone.
    EXPECT_EQ(state.HeldOverCount, 0);
    EXPECT_EQ(machine.GetVector(0x15), pc::kBiosSystemServices);
  }
}

TEST(HeldKeys, NothingHeldLeavesTheInterceptAlone) {
  pc::Pc machine;
  input::KeyState state;
  HoldThroughHandBack(machine, state, {});
  EXPECT_EQ(machine.GetVector(0x15), pc::kBiosSystemServices);
}

TEST(HeldKeys, AKeyHeldIntoTheNextViewerIsNoPressThere) {
  // Esc leaves one viewer while held; the mouse opens the next one before
  // Esc is let go. Its repeats must not leave that viewer too.
  pc::Pc machine;
  input::KeyState state;
  HoldThroughHandBack(machine, state, {keys::kEsc});
  input::InstallKeyHandler(machine, state);
  state.LastMakeCode = 0;
  Hold(machine, 700);
  EXPECT_EQ(state.KeysDown, 0);
  EXPECT_FALSE(state.KeyDown[1]);
  EXPECT_EQ(state.LastMakeCode, 0);
  machine.keyboard.Release(keys::kEsc);
  Settle(machine);
  machine.keyboard.Press(keys::kEsc);
  Settle(machine);
  EXPECT_EQ(state.KeysDown, 1);
  EXPECT_EQ(state.LastMakeCode, 0x01);
  machine.keyboard.Release(keys::kEsc);
  Settle(machine);
  input::RemoveKeyHandler(machine, state);
  EXPECT_EQ(machine.GetVector(0x15), pc::kBiosSystemServices) << "released inside the viewer: no hook is left";
  EXPECT_TRUE(BiosCodes(machine).empty());
}

}  // namespace
