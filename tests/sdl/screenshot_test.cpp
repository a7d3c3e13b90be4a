// Screenshots: where they go, what they are called, and that a failure
// leaves nothing behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/screenshot.h"
#include "pc/png.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Lists the plain file names in the folder, sorted so that checks against an expected list do not
// depend on the order the directory iterator yields them.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A frame whose PNG does not compress to nothing.
pc::Frame NoisyFrame(int width, int height) {
  pc::Frame frame;
  frame.width = width;
  frame.height = height;
  // Each pixel takes 24 bits of a running multiply-and-add state, so neighbouring pixels differ
  // and the PNG stays far above the 4096-byte limit the full-disk test sets; the state restarts on
  // each call, so equal sizes give equal frames.
  uint32_t state = 12345;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1103515245u + 12345u;
    frame.pixels.push_back(state >> 8 & 0xFFFFFF);
  }
  return frame;
}

// tm_year counts from 1900 and tm_mon from zero, which is why the month in the expected file names
// is one above the value set here.
std::tm When() {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 13;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  return when;
}

TEST(Screenshot, PicturesFolderFollowsTheDesktopsSettings) {
  TempFolder config;
  config.Folder("with");
  config.File("with/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  config.Folder("absolute");
  config.File("absolute/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pictures\"\n");
  config.Folder("disabled");
  config.File("disabled/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/\"\n");
  const std::string with = config / "with";
  const std::string absolute = config / "absolute";
  const std::string disabled = config / "disabled";
  const std::string none = config / "none";
  struct Case {
    const char* environment;
    const char* configHome;
    const char* home;
    std::string expected;
  };
  // Precedence runs down the cases: an absolute path in the environment wins, a relative or empty
  // one is ignored, then XDG_PICTURES_DIR from user-dirs.dirs under the config folder with $HOME
  // expanded, then Pictures under home, and with nothing known an empty string.
  const Case cases[] = {
      {"/data/shots", nullptr, "/home/u", "/data/shots"},
      {"relative/shots", none.c_str(), "/home/u", "/home/u/Pictures"},  // not absolute: ignored
      {"", none.c_str(), "/home/u", "/home/u/Pictures"},
      {nullptr, with.c_str(), "/home/u", "/home/u/Bilder"},
      {nullptr, absolute.c_str(), "/home/u", "/srv/pictures"},
      {nullptr, disabled.c_str(), "/home/u", "/home/u/Pictures"},  // "$HOME/" means none wanted
      {nullptr, none.c_str(), "/home/u", "/home/u/Pictures"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::PicturesFolder(c.environment, c.configHome, c.home), c.expected)
        << (c.environment ? c.environment : "(unset)") << " / " << (c.configHome ? c.configHome : "(unset)");
  }
}

TEST(Screenshot, SavedFrameIsTheAdaptersPictureUnderADatedName) {
  TempFolder scratch;
  const std::string folder = scratch / "new/Pictures";  // created, parents too
  const pc::Frame frame = NoisyFrame(720, 400);
  const host::ScreenshotResult first = host::SaveScreenshot(frame, folder, When());
  ASSERT_TRUE(first.saved) << first.error;
  EXPECT_EQ(first.path, folder + "/tapestry-2026-12-13-09-05-07.png");
  pc::Frame back;
  ASSERT_TRUE(pc::ReadPng(first.path, back));
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 400);
  // Comparing with == instead of EXPECT_EQ keeps a mismatch from printing all 720 × 400 = 288000
  // pixels.
  EXPECT_TRUE(back.pixels == frame.pixels) << "the picture is not the frame pixel for pixel";

  // More in the same second get names of their own; none is written over.
  const host::ScreenshotResult second = host::SaveScreenshot(NoisyFrame(320, 200), folder, When());
  const host::ScreenshotResult third = host::SaveScreenshot(NoisyFrame(640, 400), folder, When());
  ASSERT_TRUE(second.saved && third.saved);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"tapestry-2026-12-13-09-05-07-2.png",
                                                     "tapestry-2026-12-13-09-05-07-3.png",
                                                     "tapestry-2026-12-13-09-05-07.png"}))
      << "a temporary file was left behind, or a picture was lost";
  // Reading the first path again after two more saves in the same second shows they took suffixed
  // names: its width is still 720, not 320 or 640.
  ASSERT_TRUE(pc::ReadPng(first.path, back));
  EXPECT_EQ(back.width, 720) << "the first picture was written over";
}

TEST(Screenshot, AFolderThatCannotBeMadeFailsWithAReason) {
  TempFolder scratch;
  scratch.File("file");
  // A regular file stands where a folder is needed, so making file/Pictures fails; the scratch
  // folder must then still hold only that file.
  const host::ScreenshotResult result = host::SaveScreenshot(NoisyFrame(720, 400), scratch / "file/Pictures", When());
  EXPECT_FALSE(result.saved);
  EXPECT_NE(result.error.find("cannot create"), std::string::npos) << result.error;
  EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"file"});
  EXPECT_FALSE(host::SaveScreenshot(NoisyFrame(720, 400), "", When()).saved);
}

// A full disk, as a file size limit: the write fails part way, and neither
// the picture nor its temporary file is left in the folder.
TEST(Screenshot, AFullDiskLeavesNoPartOfThePicture) {
  TempFolder scratch;
  const std::string folder = scratch / "Pictures";
  fs::create_directories(folder);
  // The file size limit is set in a forked child so it cannot reach the test runner; the parent
  // only reads the child's exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child, so SaveScreenshot sees the failure.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const host::ScreenshotResult result = host::SaveScreenshot(NoisyFrame(720, 400), folder, When());
    // _exit skips the atexit handlers and stdio buffers inherited from the test process; status 0
    // means the failure was reported with "cannot write".
    _exit(result.saved ? 1 : result.error.find("cannot write") == std::string::npos ? 2 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as saved; 2: no reason given";
  // The streamed message is evaluated only when the check fails, that is when the folder is not
  // empty, so front() always has an element.
  EXPECT_TRUE(Names(folder).empty()) << Names(folder).front();
}

}  // namespace
