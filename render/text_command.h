// The text command: art files to the text viewer's page and its pictures.
#pragma once

#include <string>

#include "render/options.h"

namespace render {

extern const char kTextUsage[];

// --ice, --eight-dot, --grey.
const CommandLine& TextCommandLine();

// Runs the command; returns the exit code.
int RunTextCommand(const Options& options);

}  // namespace render
