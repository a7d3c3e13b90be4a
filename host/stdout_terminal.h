// Standard output, where the start-up lines and the exit screen go so that
// they stay above the shell prompt: written through at once, and with
// colour sequences only where they belong.
#pragma once

#include <string_view>

namespace host {

// Colour only when standard output is a terminal and NO_COLOR is not set
// (set to an empty value counts as not set, as the NO_COLOR convention
// says). Piped or logged output is plain text.
bool StdoutWantsColour();
void WriteStdout(std::string_view utf8);

}  // namespace host
