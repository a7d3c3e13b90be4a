// Tapestry's entry: reads the host's command line, builds the PC, picks the
// host, runs the program. The program itself reads no command line: the
// host's says only where it starts (see host/command_line.h). The
// environment selects the host:
//   TAPESTRY_HOST=window     a window (SDL)
//   TAPESTRY_HOST=terminal   the terminal Tapestry runs in
//   TAPESTRY_HOST=headless   scripted, virtual time (TAPESTRY_SCRIPT=FILE)
//   unset                    a window where there is a display; without
//                            one (no DISPLAY or WAYLAND_DISPLAY, or a
//                            window that cannot open) the terminal, when
//                            standard input and output are one
//   TAPESTRY_MOUSE=none      no mouse driver
//   TAPESTRY_DRIVES, TAPESTRY_DATE   see the DOS layer
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/command_line.h"
#include "host/headless.h"
#include "pc/printable.h"
#include "host/sdl_host.h"
#include "host/terminal_host.h"
#include "host/terminal_session.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/tapestry.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether a display is named for a window to open on.
bool DisplayNamed() {
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty() ||
         !Environment("SDL_VIDEODRIVER").empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else, so --help needs no display and a bad folder is
  // reported before a window opens; the PC is built in the folder chosen.
  if (const auto code = host::HandleCommandLine(argc, argv, std::cout, std::cerr)) return *code;

  // Settings that do not parse stop Tapestry before it starts, as a bad
  // script line does: running on with another date or without a drive than
  // the one asked for would go unnoticed.
  std::vector<std::string> problems;
  pc::DosConfig dosConfig = pc::DosConfigFromProcess(&problems);
  if (!problems.empty()) {
    for (const std::string& problem : problems) std::cerr << "tapestry: " << problem << "\n";
    return 2;
  }

  std::unique_ptr<pc::Host> host;
  host::HeadlessHost* headless = nullptr;
  host::TerminalHost* terminal = nullptr;
  const std::string hostName = Environment("TAPESTRY_HOST");
  if (!hostName.empty() && hostName != "headless" && hostName != "terminal" && hostName != "window") {
    std::cerr << "tapestry: TAPESTRY_HOST is window, terminal or headless, not '" << pc::Printable(hostName)
              << "'\n";
    return 2;
  }
  const auto openTerminal = [&]() -> bool {
    std::string error;
    auto owned = host::TerminalHost::Create(error);
    if (!owned) {
      std::cerr << error << "\n";
      return false;
    }
    terminal = owned.get();
    host = std::move(owned);
    return true;
  };
  if (hostName == "headless") {
    std::string scriptText;
    const std::string scriptPath = Environment("TAPESTRY_SCRIPT");
    if (!scriptPath.empty()) {
      std::ifstream in(scriptPath, std::ios::binary);
      if (!in) {
        std::cerr << "tapestry: cannot read the script " << scriptPath << "\n";
        return 2;
      }
      std::ostringstream text;
      text << in.rdbuf();
      scriptText = text.str();
    }
    std::string error;
    auto script = host::ParseScript(scriptText, error);
    if (!script) {
      std::cerr << "tapestry: " << error << "\n";
      return 2;
    }
    auto owned = std::make_unique<host::HeadlessHost>(std::move(*script));
    headless = owned.get();
    host = std::move(owned);
  } else if (hostName == "terminal") {
    if (!openTerminal()) return 1;
  } else if (hostName.empty() && !DisplayNamed() && host::StandardStreamsAreTerminals()) {
    if (!openTerminal()) return 1;
  } else {
    std::string error;
    host = host::SdlHost::Create(error);
    if (!host) {
      // No window after all: the terminal, when there is one to show it in.
      if (hostName.empty() && host::StandardStreamsAreTerminals()) {
        if (!openTerminal()) return 1;
      } else {
        std::cerr << error << "\n";
        return 1;
      }
    }
  }

  pc::Pc pc(host.get());
  pc.InstallMouseDriver(Environment("TAPESTRY_MOUSE") != "none");
  pc.dos = std::make_unique<pc::Dos>(std::move(dosConfig));
  const int code = shell::RunTapestry(pc);
  if (headless != nullptr && headless->failed && code == 0) return 3;
  if (terminal != nullptr) {
    terminal->Finish();
    // Closed by a signal: the program ended as on a closed window, and the
    // process now ends as the signal ends a process, so whoever sent it
    // sees that it did.
    if (const int signal = terminal->QuitSignal(); signal != 0) {
      std::signal(signal, SIG_DFL);
      std::raise(signal);
    }
  }
  return code;
}
