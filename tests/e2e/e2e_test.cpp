// Whole runs of the real tapestry binary in the headless host, and golden
// frames of the program's three screens.
//
// The golden pictures in tests/e2e/golden/ were made by these tests and
// checked by eye; run with TAPESTRY_UPDATE_GOLDEN=1 to make them anew after
// a deliberate change of the art.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
  // `fileSizeLimit` (bytes, 0 for none) is the file size limit the run
  // starts with, as `ulimit -f` sets it.
  RunResult RunScript(const std::string& script, std::vector<std::string> extraEnvironment = {},
                      rlim_t fileSizeLimit = 0) {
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
    // The child inherits the limit; this process has it only while spawning.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (fileSizeLimit != 0) {
      rlimit limited = saved;
      limited.rlim_cur = fileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data());
    setrlimit(RLIMIT_FSIZE, &saved);
    if (spawned == 0) {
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

// The file size limit reached while the SAUCE editor appends a record:
// the program neither dies of the signal nor leaves part of a record, and
// goes on to a normal end.
TEST_F(EndToEnd, FileSizeLimitDuringTheSauceEditorKeepsTheFileAndTheProgram) {
  const std::string art(6000, '\xB1');
  WriteAll(folder_ / "art" / "a.ans", art);  // sorts first: the selected entry
  const std::string list = (folder_ / "list.txt").string();
  const RunResult run = RunScript("wait 60\nkey Alt-E\ntype who\nkey Enter\nkey Enter\nkey Enter\nwait 10\ntext " + list +
                                      "\nkey Esc\n",
                                  {}, 6100);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(folder_ / "art" / "a.ans"), art);
  EXPECT_NE(ReadAll(list).find("a.ans"), std::string::npos) << "the browser is back";
  for (const auto& entry : fs::directory_iterator(folder_ / "art")) {
    EXPECT_NE(entry.path().filename().string().rfind(".tapestry-", 0), 0u) << "no copy left behind";
  }
}

}  // namespace
