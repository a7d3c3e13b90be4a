// Runs the real tapestry binary in the headless host: a script, a folder to
// start in, and exactly the environment given, with its output and exit
// code collected.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct HeadlessRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// `scratch` is a folder for the script and the output file. The run gets
// TAPESTRY_HOST and TAPESTRY_SCRIPT besides `environment`, and nothing of
// the test's own environment. Its standard output and error go to a file,
// or to a pseudo-terminal when `onTerminal` is set. `fileSizeLimit` (bytes,
// 0 for none) is the file size limit the run starts with, as `ulimit -f`
// sets it.
inline HeadlessRun RunHeadless(const std::string& binary, const std::string& startFolder,
                               const std::string& scratch, const std::string& script,
                               std::vector<std::string> environment, bool onTerminal = false,
                               rlim_t fileSizeLimit = 0) {
  const std::string scriptPath = scratch + "/run.script";
  const std::string outputPath = scratch + "/run.out";
  std::ofstream(scriptPath, std::ios::binary) << script;
  environment.push_back("TAPESTRY_HOST=headless");
  environment.push_back("TAPESTRY_SCRIPT=" + scriptPath);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = binary;
  char* argv[] = {program.data(), nullptr};

  int master = -1, slave = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (onTerminal && openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    onTerminal = false;
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawn_file_actions_addchdir_np(&actions, startFolder.c_str());
  pid_t pid = 0;
  HeadlessRun run;
  // The child inherits the limit; this process has it only while spawning.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (fileSizeLimit != 0) {
    rlimit limited = saved;
    limited.rlim_cur = fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  setrlimit(RLIMIT_FSIZE, &saved);
  posix_spawn_file_actions_destroy(&actions);
  if (onTerminal) {
    // Read while it runs, so that it never waits on a full terminal; the
    // read fails once the child's end of the terminal is closed.
    close(slave);
    char buffer[4096];
    for (ssize_t n; started && (n = read(master, buffer, sizeof buffer)) > 0;) {
      run.output.append(buffer, static_cast<size_t>(n));
    }
    close(master);
  }
  if (started) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (!onTerminal) {
    std::ifstream in(outputPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
  }
  return run;
}

}  // namespace testsupport
