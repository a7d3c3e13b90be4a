// The mini command: art files to the miniature viewer's page and its
// pictures.
#pragma once

#include <string>

#include "render/options.h"

namespace render {

extern const char kMiniUsage[];

// --grey, and --scale N for pictures.
const CommandLine& MiniCommandLine();

// What the command's own options ask for.
struct MiniLook {
  bool grey = false;  // the viewer's grey palette, blends included
  int scale = 1;      // each page pixel drawn scale x scale in a picture
};

// Reads the command's own options; false with a message for a usage error.
bool ParseMiniLook(const Options& options, MiniLook& look, std::string& error);

// Runs the command; returns the exit code.
int RunMiniCommand(const Options& options, const MiniLook& look);

}  // namespace render
