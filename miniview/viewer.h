// The miniature viewer: an art file as a picture of two pixels a character
// cell in VGA mode 13h, scrolled a pixel line at a time.
#pragma once

#include <string_view>

#include "core/viewer_action.h"

namespace core {
struct Program;
}

namespace miniview {

// Shows the file until the user leaves, and returns what they asked for.
// Greyscale is the program's flag: G switches it in place, so the choice
// stays for the following files and for the text viewer. Returns in text
// mode 3 with the BIOS font and palette.
core::ViewerAction RunMiniViewer(core::Program& program, std::string_view name, bool& greyscale);

}  // namespace miniview
