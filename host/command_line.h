// The host's command line. The program inside reads none: the command line
// only says where Tapestry starts, as if it had been started there, and
// answers --help and --version.
//
//   tapestry [FOLDER]    start in FOLDER (a file's path: the file's folder)
//   tapestry --help      usage, keys, host keys, environment; exit 0
//   tapestry --version   the version; exit 0
// Any other argument that starts with '-' is refused with the usage on
// standard error and exit code 2 ("--" ends the options, for a folder whose
// name starts with '-'); a FOLDER that cannot be entered is one line on
// standard error and exit code 1, before any window opens.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct CommandLine {
  enum class Action : uint8_t { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::optional<std::string> folder;  // Run: where to start; none: where we are
  std::string problem;                // Refuse: what was wrong, one line
};

// Reads the arguments after the program's name. Touches no file.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// Makes the folder the command line named the current directory: the
// folder itself, or a file's folder. False, with `error` set to one line
// for the user, when it does not exist, is a link to nothing, or cannot be
// entered or read; the current directory is then unchanged.
bool EnterStartFolder(const std::string& path, std::string& error);

std::string UsageText();
std::string HelpText();
std::string VersionText();

// The whole command line: prints what it must on `out` and `err`, changes
// into the starting folder, and returns the exit code when the process is
// to end here, or nothing when Tapestry is to run.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace host
