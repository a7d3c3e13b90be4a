// The browser's event loop and its full-screen commands.
#pragma once

namespace shell {

struct Program;

void BrowserLoop(Program& program);
void ShowHelp(Program& program);
void DosShell(Program& program);

}  // namespace shell
