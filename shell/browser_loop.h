// The browser's event loop and its full-screen commands.
#pragma once

namespace core {
struct Program;
}

namespace shell {

void BrowserLoop(core::Program& program);
void ShowHelp(core::Program& program);
void DosShell(core::Program& program);

}  // namespace shell
