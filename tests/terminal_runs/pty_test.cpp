// The terminal host on a bare pseudo-terminal that answers none of its
// questions, then hangs up; and without a terminal at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

const std::string kBinaryDir = TAPESTRY_BINARY_DIR;
using Clock = std::chrono::steady_clock;

// Tapestry on a pseudo-terminal of its own (its controlling terminal, in a
// session of its own), with the far side in the test's hands.
class Pty {
 public:
  Pty(const std::string& folder, std::vector<std::string> environment) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) return;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, master_);
    posix_spawn_file_actions_addclose(&actions, slave_);
    // Opened after the new session begins: it becomes the controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = kBinaryDir + "/tapestry";
    char* argv[] = {program.data(), nullptr};
    started_ = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(slave_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (started_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Started() const { return started_; }
  const std::string& Output() const { return output_; }
  void Write(const std::string& bytes) { [[maybe_unused]] auto n = write(master_, bytes.data(), bytes.size()); }
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // Reads what Tapestry writes until it contains `text`, at most `seconds`.
  bool ReadUntil(const std::string& text, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (output_.find(text) == std::string::npos && Clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[8192];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;  // closed: Tapestry has ended
      output_.append(buffer, static_cast<size_t>(n));
    }
    return output_.find(text) != std::string::npos;
  }
  void ReadToEnd(double seconds) { ReadUntil(std::string(1, '\0') + "never", seconds); }

  // Waits for Tapestry's end, at most `seconds`: its wait status, or -1.
  int Wait(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      if (master_ >= 0) ReadUntil(std::string(1, '\0'), 0.05);
      else usleep(20000);
    }
    return -1;
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = 0;
  bool started_ = false, reaped_ = false;
  std::string output_;
};

std::vector<std::string> Environment(const testsupport::TempFolder& scratch) {
  // No TAPESTRY_HOST and no display: the terminal is the host by default.
  return {"PATH=/usr/bin:/bin", "HOME=" + scratch.path(), "TAPESTRY_DATE=2026-12-12", "SHELL=/bin/sh"};
}

// A terminal that answers no query: Tapestry asks once, goes on in plain
// cells without waiting, takes its keys, and leaves the terminal as it was.
TEST(TerminalHostOnAPty, ATerminalThatAnswersNothing) {
  testsupport::TempFolder scratch;
  scratch.File("alpha.ans", "hello\r\n");
  Pty pty(scratch.path(), Environment(scratch));
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.ReadUntil("FILENAME", 20)) << pty.Output();
  const std::string& out = pty.Output();
  EXPECT_EQ(out.find("\x1b[?1049h"), 0u) << "the alternate screen first";
  EXPECT_NE(out.find("\x1b[c"), std::string::npos) << "the device attributes were asked for";
  EXPECT_NE(out.find("\x1b[38;5;"), std::string::npos) << "256 colours without COLORTERM";
  pty.Write("\x1b");
  ASSERT_TRUE(pty.ReadUntil("\x1b[?1049l", 20)) << "Esc ends it";
  pty.ReadToEnd(5);
  const int status = pty.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string after = pty.Output().substr(pty.Output().rfind("\x1b[?1049l"));
  EXPECT_NE(after.find("Tapestry version"), std::string::npos) << "the start-up lines, on the normal screen";
  EXPECT_NE(after.find(std::string("v") + TAPESTRY_TEST_VERSION), std::string::npos) << "and the exit screen";
  for (const char* reset : {"\x1b[?1006l", "\x1b[?1003l", "\x1b[?2004l", "\x1b[?25h", "\x1b[?7h"}) {
    EXPECT_NE(pty.Output().find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
}

// A terminal that answers as one with the kitty keyboard and graphics
// protocols does: the keyboard's flags are pushed (and popped at the end),
// keys come as press and release events, and pixel mode sends the frame
// as an image, removed again at the end.
TEST(TerminalHostOnAPty, ATerminalWithTheKittyProtocols) {
  testsupport::TempFolder scratch;
  scratch.File("alpha.ans", "hello\r\n");
  std::vector<std::string> environment = Environment(scratch);
  environment.push_back("TAPESTRY_TERMINAL=pixels");
  Pty pty(scratch.path(), environment);
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.ReadUntil("\x1b[c", 20));
  pty.Write("\x1b[?0u\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;22c");
  ASSERT_TRUE(pty.ReadUntil("\x1b[>31u\x1b[?u", 20)) << "the keyboard's flags pushed";
  pty.Write("\x1b[?31u");
  ASSERT_TRUE(pty.ReadUntil("\x1b_Ga=T,f=24,o=z", 20)) << "the frame as an image";
  // Esc pressed and let go, as events.
  pty.Write("\x1b[27u");
  pty.Write("\x1b[27;1:3u");
  ASSERT_TRUE(pty.ReadUntil("\x1b[?1049l", 20)) << "Esc ends it";
  pty.ReadToEnd(5);
  const int status = pty.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& out = pty.Output();
  const size_t leave = out.rfind("\x1b[?1049l");
  EXPECT_LT(out.rfind("\x1b_Ga=d"), leave) << "the image removed before the screen is left";
  EXPECT_LT(out.rfind("\x1b[<u"), leave) << "the flags popped on the screen they were pushed on";
}

// The terminal goes away in the middle: Tapestry ends by itself, promptly.
TEST(TerminalHostOnAPty, AHangUpInTheMiddle) {
  testsupport::TempFolder scratch;
  scratch.File("alpha.ans", "hello\r\n");
  Pty pty(scratch.path(), Environment(scratch));
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.ReadUntil("FILENAME", 20)) << pty.Output();
  pty.HangUp();
  const int status = pty.Wait(20);
  ASSERT_NE(status, -1) << "still running after its terminal hung up";
  EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGHUP : WEXITSTATUS(status) == 0) << status;
}

// Without a terminal: one clear line and exit code 1, whether the terminal
// was asked for or there was no display for a window either.
TEST(TerminalHostOnAPty, NoTerminal) {
  testsupport::TempFolder scratch;
  struct Case {
    std::vector<std::string> environment;
    const char* says;
    int exitCode;
  } cases[] = {
      {{"TAPESTRY_HOST=terminal"}, "needs a terminal on standard input and output", 1},
      {{}, "cannot open a window", 1},
      {{"TAPESTRY_HOST=console"}, "TAPESTRY_HOST is window, terminal or headless", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + scratch.path()};
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = scratch / "out", err = scratch / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = kBinaryDir + "/tapestry";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(scratch.Read("out"), "") << "nothing started";
    EXPECT_NE(scratch.Read("err").find(c.says), std::string::npos) << scratch.Read("err");
  }
}

}  // namespace
