// Tapestry in a real terminal: a tmux server of its own per test, a pane
// that runs the program, keys sent as a user's are (send-keys), and the
// screen read back with its colours (capture-pane -e).
//
// Everything waits for what the screen shows, polled with generous bounds,
// never for a fixed time: the tests must pass on a loaded machine.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"

extern char** environ;

namespace testsupport {

struct CommandResult {
  int exitCode = -1;
  std::string out;
};

// Runs a program from an argument vector (found along the PATH) and
// collects its standard output.
inline CommandResult RunCommand(const std::vector<std::string>& argv) {
  int pipeFds[2];
  CommandResult result;
  // Close-on-exec, so that a program that stays behind (the tmux server)
  // does not hold the pipe open and the read below sees its end.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; started && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  if (started) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return result;
}

inline bool TmuxAvailable() { return RunCommand({"tmux", "-V"}).exitCode == 0; }

// One character cell of the pane as tmux holds it.
struct PaneCell {
  char32_t character = U' ';
  bool defaultForeground = true, defaultBackground = true;
  uint32_t foreground = 0, background = 0;  // 0xRRGGBB when not the default
};

// capture-pane -e: text with SGR sequences where the colours change. Rows
// are filled up to `columns` with blanks in the terminal's own colours,
// which tmux leaves out at the end of a row.
inline std::vector<std::vector<PaneCell>> ParseCapture(const std::string& text, size_t columns = 0) {
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell pen;
  std::vector<char32_t> characters;
  pc::DecodeUtf8(text, characters);
  for (size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    if (c == U'\n') {
      rows.emplace_back();
      continue;
    }
    if (c != 0x1B) {
      pen.character = c;
      rows.back().push_back(pen);
      continue;
    }
    // ESC [ params m
    std::string params;
    size_t k = i + 2;
    while (k < characters.size() && characters[k] != U'm') params += static_cast<char>(characters[k++]);
    i = k;
    std::vector<int> n;
    size_t start = 0;
    while (start <= params.size()) {
      const size_t end = params.find_first_of(";:", start);
      const std::string field = params.substr(start, end == std::string::npos ? std::string::npos : end - start);
      n.push_back(field.empty() ? 0 : std::stoi(field));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (size_t j = 0; j < n.size(); ++j) {
      if (n[j] == 0) {
        pen = PaneCell{};
      } else if (n[j] == 39) {
        pen.defaultForeground = true;
      } else if (n[j] == 49) {
        pen.defaultBackground = true;
      } else if ((n[j] == 38 || n[j] == 48) && j + 4 < n.size() && n[j + 1] == 2) {
        const uint32_t rgb = (static_cast<uint32_t>(n[j + 2]) << 16) | (static_cast<uint32_t>(n[j + 3]) << 8) |
                             static_cast<uint32_t>(n[j + 4]);
        if (n[j] == 38) {
          pen.foreground = rgb;
          pen.defaultForeground = false;
        } else {
          pen.background = rgb;
          pen.defaultBackground = false;
        }
        j += 4;
      }
    }
  }
  for (auto& row : rows) {
    if (row.size() < columns) row.resize(columns, PaneCell{});
  }
  return rows;
}

class Tmux {
 public:
  // A server of its own, one pane of `columns` x `rows` running `command`
  // (an argument vector).
  Tmux(int columns, int rows, const std::vector<std::string>& command)
      : socket_("tapestry-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
    std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d",
                                     "-x", std::to_string(columns), "-y", std::to_string(rows)};
    argv.insert(argv.end(), command.begin(), command.end());
    started_ = RunCommand(argv).exitCode == 0;
    // The pane keeps its size whatever clients come and go.
    Run({"set-option", "-g", "window-size", "manual"});
  }
  ~Tmux() { RunCommand({"tmux", "-L", socket_, "kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool Started() const { return started_; }
  CommandResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return RunCommand(args);
  }
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  // The pane's rows, trailing blanks kept (-N).
  std::string Text() const { return Run({"capture-pane", "-p", "-N"}).out; }
  std::string Colours() const { return Run({"capture-pane", "-p", "-e", "-N"}).out; }
  std::string Format(const std::string& format) const { return Run({"display-message", "-p", format}).out; }
  void Resize(int columns, int rows) const {
    Run({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Polls the pane's text until `condition` holds, at most `seconds`.
  bool WaitFor(const std::function<bool(const std::string&)>& condition, double seconds = 20) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (condition(Text())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition(Text());
  }
  bool WaitForText(const std::string& text, double seconds = 20) const {
    return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, seconds);
  }
  // Waits until the screen has not changed for `quietSeconds`.
  std::string Settled(double quietSeconds = 0.5, double seconds = 20) const {
    std::string last = Colours();
    auto quietSince = std::chrono::steady_clock::now();
    const auto end = quietSince + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string now = Colours();
      if (now != last) {
        last = now;
        quietSince = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - quietSince >= std::chrono::duration<double>(quietSeconds)) {
        break;
      }
    }
    return last;
  }

 private:
  static inline int counter_ = 0;
  std::string socket_;
  bool started_ = false;
};

}  // namespace testsupport
