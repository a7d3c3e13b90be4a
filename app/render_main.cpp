// tapestry-render: art files to pictures, the way the viewers show them.
//
//   tapestry-render text [--ice] [--eight-dot] [--grey] [--small] (--raw | --png OUT.png) FILE...
//   tapestry-render mini [--grey] [--scale N] [--small] (--raw | --png OUT.png) FILE...
//   tapestry-render COMMAND [OPTION...] --each (--png-dir DIR | --raw-dir DIR) FILE...
//
// Exit codes: 0 done, 1 a file could not be read or written, 2 usage,
// 130 interrupted.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "render/command.h"
#include "render/mini_command.h"
#include "render/options.h"
#include "render/text_command.h"

namespace {

int Usage(const std::string& error, const char* usage) {
  std::fprintf(stderr, "tapestry-render: %s\n%s%s", error.c_str(), usage, render::kEachUsage);
  return render::kExitUsage;
}

int Run(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::exception& e) {
    // Out of memory, or a compressor that failed: nothing more to do.
    std::fprintf(stderr, "tapestry-render: %s\n", e.what());
    return render::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 2 ? argv[1] : "";
  render::Options options;
  std::string error;
  if (command == "mini") {
    render::MiniLook look;
    if (!render::ParseOptions(argc, argv, render::MiniCommandLine(), options, error) ||
        !render::ParseMiniLook(options, look, error)) {
      return Usage(error, render::kMiniUsage);
    }
    return Run([&] { return render::RunMiniCommand(options, look); });
  }
  if (command != "text") {
    return Usage(argc < 2 ? "missing command" : "unknown command '" + std::string(command) + "'",
                 render::kTextUsage);
  }
  if (!render::ParseOptions(argc, argv, render::TextCommandLine(), options, error)) {
    return Usage(error, render::kTextUsage);
  }
  return Run([&] { return render::RunTextCommand(options); });
}
