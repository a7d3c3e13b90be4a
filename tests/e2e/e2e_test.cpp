// Whole runs of the real tapestry binary in the headless host, and golden
// frames of the program's three screens.
//
// The golden pictures in tests/e2e/golden/ were made by these tests and
// checked by eye; run with TAPESTRY_UPDATE_GOLDEN=1 to make them anew after
// a deliberate change of the art.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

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
  // line reads the same on every machine) with a script.
  RunResult RunScript(const std::string& script, std::vector<std::string> extraEnvironment = {}) {
    const fs::path scriptPath = folder_ / "run.script";
    const fs::path outputPath = folder_ / "run.out";
    WriteAll(scriptPath, script);
    std::vector<std::string> environment = {
        "TAPESTRY_HOST=headless",
        "TAPESTRY_SCRIPT=" + scriptPath.string(),
        "TAPESTRY_DRIVES=D=" + (folder_ / "art").string(),
        "TAPESTRY_DATE=2026-12-12",
        "PATH=/usr/bin:/bin",
    };
    for (auto& e : extraEnvironment) environment.push_back(e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = kBinaryDir + "/tapestry";
    char* argv[] = {binary.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, (folder_ / "art").c_str());
    pid_t pid = 0;
    RunResult run;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ReadAll(outputPath);
    return run;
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

}  // namespace
