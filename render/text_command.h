// The text command: art files to pictures of the text viewer's page.
#pragma once

#include <set>
#include <string>

#include "render/options.h"

namespace render {

// --ice, --eight-dot, --grey.
const std::set<std::string>& TextFlags();

// Runs the command; returns the exit code.
int RunTextCommand(const Options& options);

}  // namespace render
