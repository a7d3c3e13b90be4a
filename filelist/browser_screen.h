// The browser on screen: its set-up, the seven list rows, the status line.
#pragma once

#include <string>
#include <string_view>

namespace core {
struct Program;
}

namespace filelist {

void DrawBrowser(core::Program& program);
void DrawList(core::Program& program);
void DrawStatus(core::Program& program);
// Plain text to the glyph codes of the program's display alphabet.
std::string ToDisplayAlphabet(std::string_view text);

}  // namespace filelist
