// Start-up and shutdown.
#pragma once

#include <cstdint>

namespace pc {
class Pc;
}

namespace core {
struct Program;
}

namespace shell {

// Writes the start-up lines, finds the archiver, ends the program when no
// mouse driver is present, resets the mouse, saves the colours, pauses.
void CheckEnvironment(core::Program& program);
// 0 no Windows, 1 standard mode, 2 enhanced mode.
uint8_t DetectWindows(pc::Pc& pc);
// Mode 3, the exit screen above the prompt, the cursor on row 9.
void Shutdown(core::Program& program);

}  // namespace shell
