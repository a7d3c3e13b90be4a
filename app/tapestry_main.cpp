// Tapestry's entry: reads the host's command line, builds the PC, picks the
// host, runs the program. The program itself reads no command line: the
// host's says only where it starts (see host/command_line.h). The
// environment selects the host:
//   TAPESTRY_HOST=headless   scripted, virtual time (TAPESTRY_SCRIPT=FILE)
//   TAPESTRY_MOUSE=none      no mouse driver
//   TAPESTRY_DRIVES, TAPESTRY_DATE   see the DOS layer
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
#include "host/sdl_host.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/tapestry.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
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
  if (Environment("TAPESTRY_HOST") == "headless") {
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
  } else {
    std::string error;
    host = host::SdlHost::Create(error);
    if (!host) {
      std::cerr << error << "\n";
      return 1;
    }
  }

  pc::Pc pc(host.get());
  pc.InstallMouseDriver(Environment("TAPESTRY_MOUSE") != "none");
  pc.dos = std::make_unique<pc::Dos>(std::move(dosConfig));
  const int code = shell::RunTapestry(pc);
  if (headless != nullptr && headless->failed && code == 0) return 3;
  return code;
}
