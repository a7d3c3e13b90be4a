// Start-up and shutdown on an emulated PC: the start-up lines on screen and
// on the host terminal, the search for the archiver, the end for want of a
// mouse driver, and the exit screen.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/vga_ops.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/startup.h"
#include "tests/dos/test_support.h"

namespace {

using dostest::TempFolder;

std::string Row(pc::Pc& pc, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text += static_cast<char>(pc.Peek(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>((row - 1) * 160 + column * 2)}));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

uint8_t AttrAt(pc::Pc& pc, int column, int row) {
  return pc.Peek(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2 + 1)});
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : machine(&host) {}

  core::Program& Start(std::vector<std::pair<std::string, std::string>> environment = {},
                        const std::string& start = "") {
    pc::DosConfig config;
    config.startDirectory = start.empty() ? tmp.path() : tmp / start;
    config.drives.push_back({'D', tmp.path()});
    config.environment = std::move(environment);
    machine.dos = std::make_unique<pc::Dos>(config);
    program = std::make_unique<core::Program>(machine);
    return *program;
  }
  void Executable(const std::string& relative, mode_t mode = 0755) {
    tmp.Folder(relative.substr(0, relative.rfind('/')));
    tmp.File(relative, "#!/bin/sh\n");
    chmod((tmp / relative).c_str(), mode);
  }

  TempFolder tmp;
  pc::NullHost host;
  pc::Pc machine;
  std::unique_ptr<core::Program> program;
};

TEST_F(StartupTest, LinesWithAMouseDriver) {
  core::Program& p = Start();
  // The user's screen had a blinking yellow-on-blue cell under the cursor.
  machine.Poke(pc::FarPtr{pc::kTextSegment, 1}, 0x9E);
  shell::CheckEnvironment(p);

  EXPECT_EQ(p.StartupAttribute, 0x1E);
  EXPECT_EQ(Row(machine, 1), "\xFE Tapestry version 1.21");
  EXPECT_EQ(Row(machine, 2).substr(0, 3), "  a");
  EXPECT_EQ(Row(machine, 3), "\xFE unzip not found.");
  EXPECT_EQ(Row(machine, 4), "\xFE Mouse detected..loading.");
  EXPECT_EQ(Row(machine, 5), "");
  EXPECT_EQ(AttrAt(machine, 1, 1), 0x1E);
  EXPECT_EQ(AttrAt(machine, 3, 4), 0x1E);
  EXPECT_EQ(machine.console.WhereY(), 5);

  // The same lines reach the terminal, in UTF-8.
  EXPECT_NE(host.terminal.find("\u25A0 Tapestry version 1.21"), std::string::npos);
  EXPECT_NE(host.terminal.find("\u25A0 unzip not found."), std::string::npos);
  EXPECT_NE(host.terminal.find("\u25A0 Mouse detected..loading."), std::string::npos);
  EXPECT_EQ(host.terminal.find("Windows"), std::string::npos);
  EXPECT_FALSE(machine.console.echo);

  display::SavedColors now;
  display::SaveColors(machine, now);
  EXPECT_EQ(p.Colors.Colors, now.Colors);
  EXPECT_GE(machine.Milliseconds(), 500.0);
  EXPECT_EQ(machine.video.mode, 0x03);
}

TEST_F(StartupTest, WithoutAMouseDriverTheProgramEndsAtOnce) {
  core::Program& p = Start();
  machine.InstallMouseDriver(false);
  int code = -1;
  try {
    shell::CheckEnvironment(p);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Row(machine, 3), "\xFE unzip not found.");
  EXPECT_EQ(Row(machine, 4), "!! Mouse not detected..exiting !!");
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(Row(machine, row), "") << row;
  EXPECT_EQ(machine.video.mode, 0x03);
  EXPECT_NE(host.terminal.find("!! Mouse not detected..exiting !!"), std::string::npos);
  EXPECT_EQ(host.terminal.find("Mouse detected..loading"), std::string::npos);
}

TEST_F(StartupTest, ArchiverSearchAlongThePath) {
  tmp.Folder("bin1/unzip");                  // a folder of that name
  Executable("bin2/unzip", 0644);            // not executable
  Executable("bin3/unzip");
  Executable("bin4/unzip");
  Executable("here/unzip");                  // in the current folder only
  const std::string bin3 = tmp / "bin3/unzip";
  const std::string bin4 = tmp / "bin4/unzip";
  struct Case {
    const char* path;  // nullptr: PATH unset
    std::string found;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"D:\\BIN1", ""},
      {"D:\\BIN1;D:\\BIN2;D:\\BIN3;D:\\BIN4", bin3},
      {"D:\\BIN4;D:\\BIN3", bin4},
      {";;D:\\NOSUCH;D:\\BIN3;", bin3},
      {"D:\\BIN3\\", bin3},
      // Relative entries would search the folder being browsed: never.
      {".;HERE;D:HERE;..\\HERE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path == nullptr ? "(unset)" : c.path);
    host.terminal.clear();
    std::vector<std::pair<std::string, std::string>> environment;
    if (c.path != nullptr) environment.emplace_back("PATH", c.path);
    core::Program& p = Start(environment, "here");
    shell::CheckEnvironment(p);
    EXPECT_EQ(p.Browser.ArchiverPath, c.found);
    const std::string line = c.found.empty() ? "\u25A0 unzip not found." : "\u25A0 " + c.found + " found.";
    EXPECT_NE(host.terminal.find(line), std::string::npos) << host.terminal;
  }
}

TEST_F(StartupTest, NoWindowsOnThisPlatform) { EXPECT_EQ(shell::DetectWindows(machine), 0); }

TEST_F(StartupTest, ShutdownLeavesTheExitScreenAboveThePrompt) {
  core::Program& p = Start();
  p.StartupAttribute = 0x1E;
  machine.console.textAttr = 0x4F;
  machine.console.ClrScr();
  machine.console.Write("left over");
  display::SetVideoMode(machine, 0x13);
  host.terminal.clear();

  shell::Shutdown(p);

  EXPECT_EQ(machine.video.mode, 0x03);
  EXPECT_EQ(machine.console.WhereX(), 1);
  EXPECT_EQ(machine.console.WhereY(), 9);
  EXPECT_EQ(machine.console.textAttr, 0x1E);

  pc::Pc referencePc;
  display::DecodeCrunched(referencePc.vga, display::kExitScreen, display::kExitScreenLength, 0);
  for (uint16_t offset = 0; offset < 25 * 160; ++offset) {
    ASSERT_EQ(machine.Peek(pc::FarPtr{pc::kTextSegment, offset}), referencePc.Peek(pc::FarPtr{pc::kTextSegment, offset}))
        << "offset " << offset;
  }
  // Eight rows on the terminal, in colour, with the colours reset at the
  // end of every row.
  EXPECT_EQ(std::count(host.terminal.begin(), host.terminal.end(), '\n'), 8);
  EXPECT_NE(host.terminal.find("\x1b["), std::string::npos);
  EXPECT_EQ(host.terminal.substr(host.terminal.size() - 5), "\x1b[0m\n");
}

TEST(StartupTerminal, ColourOnlyWhereTheTerminalWantsIt) {
  // A host whose terminal takes no colour (a pipe, a log, NO_COLOR) gets
  // plain text from start to end. One that does gets the exit screen in
  // colour, and the start-up lines in its own default colours when they are
  // in the plain light grey on black, so that a light terminal shows no
  // black boxes.
  struct Case {
    const char* name;
    bool colour;
    uint8_t underCursor;
    std::string startupPrefix;  // what comes before the banner on the terminal
  } cases[] = {
      {"plain terminal, plain attribute", false, 0x07, ""},
      {"plain terminal, coloured attribute", false, 0x1E, ""},
      {"colour terminal, plain attribute", true, 0x07, ""},
      {"colour terminal, coloured attribute", true, 0x1E, "\x1b[0;93;44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    pc::NullHost host;
    host.colour = c.colour;
    pc::Pc machine(&host);
    pc::DosConfig config;
    config.startDirectory = tmp.path();
    machine.dos = std::make_unique<pc::Dos>(config);
    core::Program program(machine);
    machine.Poke(pc::FarPtr{pc::kTextSegment, 1}, c.underCursor);
    shell::CheckEnvironment(program);
    const std::string startup = host.terminal;
    host.terminal.clear();
    shell::Shutdown(program);
    const std::string exitScreen = host.terminal;

    EXPECT_EQ(startup.substr(0, startup.find("\u25A0 Tapestry")), c.startupPrefix) << startup;
    EXPECT_EQ(startup.find("\x1b[0;37;40m"), std::string::npos) << "plain text as light grey on black";
    if (c.colour) {
      EXPECT_NE(exitScreen.find("\x1b[0;"), std::string::npos) << "the exit screen keeps its colours";
    } else {
      EXPECT_EQ((startup + exitScreen).find('\x1b'), std::string::npos) << startup << exitScreen;
    }
    EXPECT_NE(exitScreen.find("v1.21"), std::string::npos);
  }
}

}  // namespace
