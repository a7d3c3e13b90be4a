// The smooth-scrolling text viewer.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/viewer_action.h"

namespace core {
// Only declared, since the viewer takes it by reference.
struct Program;
}

namespace textview {

core::ViewerAction RunTextViewer(core::Program& program, std::string_view name, bool& greyscale, bool& eightDot,
                                  bool& iceColor);

}  // namespace textview
