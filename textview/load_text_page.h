// Loading an art file from the DOS disk into the text page.
#pragma once

#include <string_view>

#include "textview/text_page.h"

namespace core {
struct Program;
}

namespace textview {

// Selects the CRTC preset-row-scan register (the viewer's scrolling then
// writes only the data port), resets the cursor, foreground and escape flag
// of the program's AnsiState, clears the page and interprets the file, read
// through DOS relative to the current directory, up to its physical end, a
// 1Ah byte or row 400. The final cursor row is left in TextAnsi.LastRow.
//
// A file that cannot be opened leaves the page empty (last row 1) instead of
// ending the program; a read that fails part of the way keeps what was read
// before it. Neither is reported: the viewer simply shows what there is.
void LoadTextPage(core::Program& program, TextPage& page, std::string_view name);

}  // namespace textview
