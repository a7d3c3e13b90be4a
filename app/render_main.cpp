// tapestry-render: art files to pictures, the way the viewers show them.
//
//   tapestry-render text [--ice] [--eight-dot] [--grey] [--small] (--raw | --png OUT.png) FILE...
//   tapestry-render text [--ice] [--eight-dot] [--grey] [--small] --each (--png-dir DIR | --raw-dir DIR) FILE...
//   tapestry-render mini ...   (the miniature viewer's picture: app/render_mini.cpp)
//
// Exit codes: 0 done, 1 a file could not be read or written, 2 usage,
// 130 interrupted.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "app/render_mini.h"
#include "render/options.h"
#include "render/text_command.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: tapestry-render text [OPTION...] (--raw | --png OUT.png) FILE...\n"
    "       tapestry-render text [OPTION...] --each (--png-dir DIR | --raw-dir DIR) FILE...\n"
    "  --ice          bright backgrounds instead of blinking (iCE colours)\n"
    "  --eight-dot    8-dot character cells (640 pixels wide instead of 720)\n"
    "  --grey         the greyscale palette of the viewer\n"
    "  --small        compress the PNG as small as possible (slower)\n"
    "  --raw          write the last row (int32, little-endian) and the 64000-byte page to stdout\n"
    "  --png FILE     write the page as the viewer shows it\n"
    "  --each         render every file on its own, as if each were the first one viewed,\n"
    "                 with a worker per core, to DIR/<file name>.png (or .raw)\n"
    "  --png-dir DIR  with --each: the pictures' folder\n"
    "  --raw-dir DIR  with --each: the raw pages' folder\n"
    "Without --each the files are loaded in order through one interpreter state,\n"
    "as if viewed one after another, and the last one is written.\n";

int Usage(const std::string& error) {
  std::fprintf(stderr, "tapestry-render: %s\n%s", error.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "mini") return render::RenderMiniMain(argc, argv);
  if (argc < 2) return Usage("missing command");
  const std::string_view command = argv[1];
  if (command != "text") return Usage("unknown command '" + std::string(command) + "'");
  render::Options options;
  std::string error;
  if (!render::ParseOptions(argc, argv, render::TextFlags(), options, error)) return Usage(error);
  try {
    return render::RunTextCommand(options);
  } catch (const std::exception& e) {
    // Out of memory, or a compressor that failed: nothing more to do.
    std::fprintf(stderr, "tapestry-render: %s\n", e.what());
    return kExitFailure;
  }
}
