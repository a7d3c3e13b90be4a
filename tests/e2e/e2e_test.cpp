// Whole runs of the real tapestry binary in the headless host, and golden
// frames of the program's three screens.
//
// The golden pictures in tests/e2e/golden/ were made by these tests and
// checked by eye; run with TAPESTRY_UPDATE_GOLDEN=1 to make them anew after
// a deliberate change of the art.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/program.h"
#include "pc/dos.h"
#include "pc/png.h"
#include "pc/raster.h"
#include "shell/startup.h"
#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = TAPESTRY_SOURCE_DIR;
const std::string kBinaryDir = TAPESTRY_BINARY_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A SAUCE record for a fixture file.
std::string Sauce(const std::string& title, const std::string& author) {
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, title.size(), title);
  record.replace(42, author.size(), author);
  record.replace(82, 8, "20261201");
  return record;
}

struct RunResult {
  int exitCode = -1;
  std::string output;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tapestry-e2e-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "art" / "more");
    WriteAll(folder_ / "art" / "alpha.ans", "\x1b[1;33mHello\r\n\x1a" + Sauce("Alpha and the light", "first hand"));
    WriteAll(folder_ / "art" / "beta.ans", "\x1b[44m blue \x1b[0m\r\n\x1a" + Sauce("Beta", "second hand"));
    WriteAll(folder_ / "art" / "plain.txt", "no record here\r\n");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the binary in the art folder (mapped as drive D:, so the status
  // line reads the same on every machine) with a script. Its standard
  // output and error go to a file, or to a pseudo-terminal when asked.
  // `fileSizeLimit` (bytes, 0 for none) is the file size limit the run
  // starts with, as `ulimit -f` sets it.
  RunResult RunScript(const std::string& script, std::vector<std::string> extraEnvironment = {},
                      bool onTerminal = false, rlim_t fileSizeLimit = 0) {
    std::vector<std::string> environment = {
        "TAPESTRY_DRIVES=D=" + (folder_ / "art").string(),
        "TAPESTRY_DATE=2026-12-12",
        "PATH=/usr/bin:/bin",
    };
    // An extra setting replaces the default of the same name.
    for (auto& e : extraEnvironment) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(environment, [&](const std::string& d) { return d.starts_with(name); });
      environment.push_back(e);
    }
    const testsupport::HeadlessRun run = testsupport::RunHeadless(
        kBinaryDir + "/tapestry", (folder_ / "art").string(), folder_.string(), script, environment, onTerminal,
        fileSizeLimit);
    return RunResult{run.exitCode, run.output};
  }

  fs::path folder_;
};

// Compares a picture with its golden copy, or makes the golden copy.
void ExpectGolden(const pc::Frame& frame, const std::string& name) {
  const std::string golden = kSourceDir + "/tests/e2e/golden/" + name + ".png";
  const char* update = std::getenv("TAPESTRY_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(pc::WritePng(golden, frame));
    return;
  }
  pc::Frame expected;
  ASSERT_TRUE(pc::ReadPng(golden, expected)) << "missing " << golden;
  ASSERT_EQ(frame.width, expected.width);
  ASSERT_EQ(frame.height, expected.height);
  size_t differing = 0;
  for (size_t i = 0; i < frame.pixels.size(); ++i) differing += (frame.pixels[i] & 0xFFFFFF) != (expected.pixels[i] & 0xFFFFFF);
  if (differing != 0) {
    const std::string actual = kBinaryDir + "/" + name + ".actual.png";
    pc::WritePng(actual, frame);
    ADD_FAILURE() << differing << " pixels differ from " << golden << "; the frame is in " << actual;
  }
}

TEST_F(EndToEnd, BrowserAndHelpScreensMatchTheirGoldenFrames) {
  const std::string browser = (folder_ / "browser.png").string();
  const std::string help = (folder_ / "help.png").string();
  const RunResult run = RunScript("wait 60\nsnap " + browser + "\nkey F1\nwait 40\nsnap " + help + "\nkey Esc\nwait 40\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  pc::Frame frame;
  ASSERT_TRUE(pc::ReadPng(browser, frame));
  ExpectGolden(frame, "browser");
  ASSERT_TRUE(pc::ReadPng(help, frame));
  ExpectGolden(frame, "help");
}

TEST_F(EndToEnd, ExitScreenMatchesItsGoldenFrame) {
  pc::Pc machine;
  core::Program program(machine);
  shell::Shutdown(program);
  EXPECT_EQ(machine.console.WhereY(), 9);
  EXPECT_EQ(machine.console.WhereX(), 1);
  pc::Frame frame;
  // Frame 0: the visible phase of the cursor, which stands on row 9.
  pc::Rasterise(machine.vga, 0, frame);
  ExpectGolden(frame, "exit");
}

TEST_F(EndToEnd, StartUpLinesAndTheExitScreenReachTheTerminal) {
  const RunResult run = RunScript("wait 60\nquit\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\xE2\x96\xA0 Tapestry version 1.21"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Mouse detected..loading."), std::string::npos);
  EXPECT_NE(run.output.find("v1.21"), std::string::npos) << "the exit screen stays above the prompt";
}

TEST_F(EndToEnd, ColourSequencesOnlyOnATerminalWithoutNoColor) {
  struct Case {
    const char* name;
    bool onTerminal;
    std::vector<std::string> environment;
    bool colour;
  } cases[] = {
      {"through a pipe", false, {}, false},
      {"on a terminal", true, {}, true},
      {"on a terminal with NO_COLOR", true, {"NO_COLOR=1"}, false},
      {"on a terminal with NO_COLOR empty", true, {"NO_COLOR="}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunScript("wait 60\nquit\n", c.environment, c.onTerminal);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The start-up lines are plain text in any case: their attribute is the
    // plain light grey on black, which a terminal shows in its own colours.
    const size_t banner = run.output.find("\xE2\x96\xA0 Tapestry version 1.21");
    ASSERT_NE(banner, std::string::npos) << run.output;
    const size_t exitScreen = run.output.find("Mouse detected..loading.");
    ASSERT_NE(exitScreen, std::string::npos);
    EXPECT_EQ(run.output.substr(0, exitScreen).find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("v1.21"), std::string::npos);
    EXPECT_EQ(run.output.find('\x1b') != std::string::npos, c.colour) << run.output;
  }
}

TEST_F(EndToEnd, NoMouseDriverEndsAtOnce) {
  const RunResult run = RunScript("wait 60\nsnap " + (folder_ / "never.png").string() + "\n", {"TAPESTRY_MOUSE=none"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("!! Mouse not detected..exiting !!"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("v1.21 "), std::string::npos) << "no exit screen";
  EXPECT_FALSE(fs::exists(folder_ / "never.png")) << "the run ended before the script";
}

TEST_F(EndToEnd, CtrlBreakEndsWithCaretC) {
  const RunResult run = RunScript("wait 60\nkey Ctrl-Break\nwait 10\n");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.output.find("^C"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("v1.21 "), std::string::npos) << "no exit screen after Ctrl-Break";
}

TEST_F(EndToEnd, ScriptErrorsNameTheLine) {
  const RunResult run = RunScript("wait 1\nkey Hyper\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("script line 2"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Tapestry version"), std::string::npos) << "the program never started";
}

TEST_F(EndToEnd, SettingsThatDoNotParseStopItBeforeItStarts) {
  struct Case {
    std::string setting;
    std::string named;
  } cases[] = {
      {"TAPESTRY_DATE=2026-02-30", "TAPESTRY_DATE"},
      {"TAPESTRY_DATE=12/12/2026", "TAPESTRY_DATE"},
      {"TAPESTRY_DATE=1979-12-31", "TAPESTRY_DATE"},
      {"TAPESTRY_DRIVES=D:/media/art", "TAPESTRY_DRIVES"},
      {"TAPESTRY_DRIVES=E=art", "TAPESTRY_DRIVES"},
      {"TAPESTRY_DRIVES=C=/tmp", "TAPESTRY_DRIVES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string never = (folder_ / "never.txt").string();
    const RunResult run = RunScript("wait 60\ntext " + never + "\n", {c.setting});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("tapestry: " + c.named + ": "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Tapestry version"), std::string::npos) << "the program never started";
    EXPECT_FALSE(fs::exists(never));
  }
  // Empty counts as not set.
  const RunResult run = RunScript("wait 60\nquit\n", {"TAPESTRY_DATE=", "TAPESTRY_DRIVES="});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(EndToEnd, ViewingAFileAndComingBack) {
  const std::string viewed = (folder_ / "viewed.txt").string();
  const std::string back = (folder_ / "back.txt").string();
  const RunResult run = RunScript("wait 60\nkey Enter\nwait 10\ntext " + viewed + "\nkey Esc\nwait 30\ntext " + back + "\nkey Esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(viewed).substr(0, 5), "Hello");
  const std::string list = ReadAll(back);
  EXPECT_NE(list.find("alpha.ans"), std::string::npos);
  EXPECT_NE(list.find("Alpha and the light"), std::string::npos);
}

TEST_F(EndToEnd, AKeyHeldPastTheViewerDoesNothingInTheBrowser) {
  // A file longer than the screen, listed first: Esc and Enter leave its
  // viewer at once, while still held. The key is then held 60 frames more,
  // long past the keyboard's repeat delay; the browser must show all along
  // and go on running.
  std::string rows;
  for (int r = 1; r <= 60; ++r) rows += "line " + std::to_string(r) + "\r\n";
  WriteAll(folder_ / "art" / "aaa-long.ans", rows);
  for (const char* key : {"Esc", "Enter"}) {
    SCOPED_TRACE(key);
    std::string script = "wait 60\nkey Enter\nwait 20\ndown " + std::string(key) + "\n";
    std::vector<std::string> looks;
    for (int frame = 3; frame <= 60; frame += 3) {
      looks.push_back((folder_ / ("held" + std::to_string(frame) + ".txt")).string());
      script += "wait 3\ntext " + looks.back() + "\n";
    }
    const std::string after = (folder_ / "after.txt").string();
    script += "up " + std::string(key) + "\nwait 10\nkey Down\nwait 10\ntext " + after + "\nquit\n";
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    looks.push_back(after);
    for (const std::string& look : looks) {
      SCOPED_TRACE(look);
      ASSERT_TRUE(fs::exists(look)) << "the program ended while the key was held";
      const std::string screen = ReadAll(look);
      EXPECT_NE(screen.find("alpha.ans"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("line 1"), std::string::npos) << "the viewer opened again";
      fs::remove(look);
    }
    EXPECT_NE(run.output.find("v1.21"), std::string::npos) << "the exit screen after quit";
  }
}

// The status line's view-mode label, as the browser's display alphabet
// spells it, found among the characters of a text memory dump.
bool ShowsLabel(const std::string& screen, const std::string& label) {
  std::string characters;
  for (size_t i = 0; i < screen.size(); i += 2) characters += screen[i];
  return characters.find(label) != std::string::npos;
}
const std::string kTextLabel = "\x9F\x90\xA3\x9F";
const std::string kMiniLabel = "\x98\x94\x99\x94";

// F3 switches a shown file from the text viewer to the miniature and back;
// G twice in the miniature gives back the exact DAC of the load, blends
// included; Enter leaves only once it is let go; the browser's label
// follows the view mode the cycle ended in.
TEST_F(EndToEnd, MiniatureViewerFromTheTextViewerAndBack) {
  WriteAll(folder_ / "art" / "alpha.ans", "\x1b[1;33mHello \xB0\xB1\xB2\x1b[44m\xB1\r\n");
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  const auto at = [&](const char* name) { return (out / name).string(); };
  const std::string script =
      "wait 60\nkey Enter\nwait 10\ntext " + at("text1") +
      "\nkey F3\nwait 10\nsnap " + at("mini1.png") + "\ndac " + at("dac1") +
      "\nkey g\nwait 5\ndac " + at("dac2") + "\nkey g\nwait 5\ndac " + at("dac3") +
      "\ndown Enter\nwait 20\nsnap " + at("held.png") + "\nup Enter\nwait 20\nscreen " + at("browser1") +
      "\nkey Enter\nwait 10\nsnap " + at("mini2.png") + "\nkey F3\nwait 10\ntext " + at("text2") +
      "\nkey Esc\nwait 20\nscreen " + at("browser2") + "\nquit\n";
  const RunResult run = RunScript(script);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  EXPECT_EQ(ReadAll(out / "text1").substr(0, 5), "Hello");
  pc::Frame mini;
  ASSERT_TRUE(pc::ReadPng(at("mini1.png"), mini));
  ASSERT_EQ(mini.width, 320);
  ASSERT_EQ(mini.height, 200);
  // Last row 2: page lines 0 to 4 centred on screen rows 98 to 102, row 1
  // on screen rows 100 and 101. H is solid bold yellow, e has its ink below.
  EXPECT_EQ(mini.At(120, 100), 0xFFFF55u);
  EXPECT_EQ(mini.At(120, 101), 0xFFFF55u);
  EXPECT_EQ(mini.At(121, 100), 0x000000u);
  EXPECT_EQ(mini.At(121, 101), 0xFFFF55u);
  EXPECT_EQ(mini.At(119, 100), 0x000000u) << "left of the picture";

  const std::string loaded = ReadAll(out / "dac1");
  const std::string grey = ReadAll(out / "dac2");
  ASSERT_EQ(loaded.size(), 768u);
  EXPECT_EQ(ReadAll(out / "dac3"), loaded);
  // Four blends: light, medium and dark bold yellow on black, medium on blue.
  EXPECT_EQ(loaded.substr(3 * 16, 3), std::string("\x0F\x0F\x05", 3));  // (0 + 63/4, 63/4, 21/4)
  EXPECT_NE(loaded.substr(3 * 19, 3), std::string("\x0E\x0E\x0E", 3)) << "entry 19, a blend, not its default";
  ASSERT_EQ(grey.size(), 768u);
  for (int entry = 0; entry < 256; ++entry) {
    const auto c = [&](int i) { return static_cast<uint8_t>(loaded[3 * entry + i]); };
    const auto level = static_cast<char>((c(0) + c(1) + c(2)) / 3);
    EXPECT_EQ(grey.substr(3 * entry, 3), std::string(3, level)) << "entry " << entry;
  }

  pc::Frame held;
  ASSERT_TRUE(pc::ReadPng(at("held.png"), held));
  EXPECT_EQ(held.width, 320) << "the miniature stays while Enter is held";
  EXPECT_TRUE(ShowsLabel(ReadAll(out / "browser1"), kMiniLabel));
  ASSERT_TRUE(pc::ReadPng(at("mini2.png"), mini));
  EXPECT_EQ(mini.width, 320) << "Enter opens the miniature now";
  EXPECT_EQ(ReadAll(out / "text2").substr(0, 5), "Hello");
  EXPECT_TRUE(ShowsLabel(ReadAll(out / "browser2"), kTextLabel));
}

// The file size limit reached while the SAUCE editor appends a record:
// the program neither dies of the signal nor leaves part of a record, and
// goes on to a normal end.
TEST_F(EndToEnd, FileSizeLimitDuringTheSauceEditorKeepsTheFileAndTheProgram) {
  const std::string art(6000, '\xB1');
  WriteAll(folder_ / "art" / "a.ans", art);  // sorts first: the selected entry
  const std::string list = (folder_ / "list.txt").string();
  const RunResult run = RunScript("wait 60\nkey Alt-E\ntype who\nkey Enter\nkey Enter\nkey Enter\nwait 10\ntext " + list +
                                      "\nkey Esc\n",
                                  {}, false, 6100);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(folder_ / "art" / "a.ans"), art);
  EXPECT_NE(ReadAll(list).find("a.ans"), std::string::npos) << "the browser is back";
  for (const auto& entry : fs::directory_iterator(folder_ / "art")) {
    EXPECT_NE(entry.path().filename().string().rfind(".tapestry-", 0), 0u) << "no copy left behind";
  }
}

}  // namespace
