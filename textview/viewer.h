// The smooth-scrolling text viewer.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/viewer_action.h"

namespace shell {
struct Program;
}

namespace textview {

shell::ViewerAction RunTextViewer(shell::Program& program, std::string_view name, bool& greyscale, bool& eightDot,
                                  bool& iceColor);

}  // namespace textview
