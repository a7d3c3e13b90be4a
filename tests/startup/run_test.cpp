// The whole program in-process, from start-up to its end: without a mouse
// driver, closed by the host, and broken off with Ctrl-Break.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/assets.h"
#include "display/crunch.h"
#include "host/headless.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/tapestry.h"
#include "tests/dos/test_support.h"

namespace {

using dostest::TempFolder;

// Reads a 1-based row from text memory, where each row takes 160 bytes and each cell is a
// character byte followed by its attribute, then trims trailing spaces; row 4, column 0 starts at
// offset 480. An all-blank row gives npos + 1 = 0, so the result is "".
std::string TextRow(pc::Pc& pc, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text += static_cast<char>(pc.Peek(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>((row - 1) * 160 + column * 2)}));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Whether rows 1-8 hold exactly the exit screen.
bool ShowsExitScreen(pc::Pc& pc) {
  // A fresh machine decodes the exit screen as the reference. The loop compares 8 * 160 = 1280
  // bytes, so attributes must match as well as characters.
  pc::Pc reference;
  display::DecodeCrunched(reference.vga, display::kExitScreen, display::kExitScreenLength, 0);
  for (uint16_t offset = 0; offset < 8 * 160; ++offset) {
    if (pc.Peek(pc::FarPtr{pc::kTextSegment, offset}) != reference.Peek(pc::FarPtr{pc::kTextSegment, offset})) {
      return false;
    }
  }
  return true;
}

class RunTest : public ::testing::Test {
 protected:
  void UseDos(pc::Pc& machine) {
    tmp.File("art.ans", "\x1b[1;33mart\x1a");
    pc::DosConfig config;
    config.startDirectory = tmp.path();
    // Drive D maps to the same temporary folder as the start directory.
    config.drives.push_back({'D', tmp.path()});
    // A fixed date keeps the run independent of the host clock.
    config.date = pc::DosDate{2026, 1, 2, 5};
    machine.dos = std::make_unique<pc::Dos>(config);
  }
  TempFolder tmp;
};

TEST_F(RunTest, WithoutAMouseDriverNothingIsDrawn) {
  pc::NullHost host;
  pc::Pc machine(&host);
  UseDos(machine);
  // With the driver off, RunTapestry stops after the start-up lines and still returns 0.
  machine.InstallMouseDriver(false);
  EXPECT_EQ(shell::RunTapestry(machine), 0);
  EXPECT_EQ(TextRow(machine, 1), "\xFE Tapestry version 1.21");
  EXPECT_EQ(TextRow(machine, 3), "\xFE unzip not found.");
  EXPECT_EQ(TextRow(machine, 4), "!! Mouse not detected..exiting !!");
  // Streaming the row number names the failing row; rows 5 to 25 must stay blank.
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(TextRow(machine, row), "") << row;
  EXPECT_EQ(machine.video.mode, 0x03);
  EXPECT_NE(host.terminal.find("!! Mouse not detected..exiting !!"), std::string::npos);
}

TEST_F(RunTest, ClosedByTheHostEndsWithTheExitScreen) {
  std::string error;
  auto script = host::ParseScript("wait 70\nquit\n", error);
  ASSERT_TRUE(script) << error;
  host::HeadlessHost host(std::move(*script));
  pc::Pc machine(&host);
  UseDos(machine);
  EXPECT_EQ(shell::RunTapestry(machine), 0);
  EXPECT_EQ(machine.video.mode, 0x03);
  EXPECT_TRUE(ShowsExitScreen(machine));
  // The cursor is left at column 1 of row 9, just below the eight exit-screen rows.
  EXPECT_EQ(machine.console.WhereY(), 9);
  EXPECT_EQ(machine.console.WhereX(), 1);
}

TEST_F(RunTest, CloseRequestDuringStartUpStillShutsDown) {
  pc::NullHost host;
  pc::Pc machine(&host);
  UseDos(machine);
  // The quit request is already pending before the run begins, yet shutdown still draws the exit
  // screen.
  machine.RequestQuit();
  EXPECT_EQ(shell::RunTapestry(machine), 0);
  EXPECT_TRUE(ShowsExitScreen(machine));
}

TEST_F(RunTest, CtrlBreakEndsWith255AndNoExitScreen) {
  std::string error;
  auto script = host::ParseScript("wait 70\nkey Ctrl-Break\nwait 10\nquit\n", error);
  ASSERT_TRUE(script) << error;
  host::HeadlessHost host(std::move(*script));
  pc::Pc machine(&host);
  UseDos(machine);
  // A Ctrl-Break ends the run with code 255 and leaves the exit screen undrawn.
  EXPECT_EQ(shell::RunTapestry(machine), 255);
  EXPECT_FALSE(ShowsExitScreen(machine));
}

}  // namespace
