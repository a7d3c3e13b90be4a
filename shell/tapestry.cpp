// The program from start to end: the start-up sequence, the browser, and
// the two ways out of it.
#include "shell/tapestry.h"

#include <memory>

#include "core/program.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "input/mouse.h"
#include "pc/pc.h"
#include "sauce/sauce.h"
#include "shell/browser_loop.h"
#include "shell/startup.h"

namespace shell {

// How the program ends:
// - The browser loop returns: the normal shutdown, exit code 0.
// - The host asks to close (window closed, end of a script): the device
//   query that noticed throws QuitRequest once, wherever the program was.
//   The program then runs the same shutdown as after the browser and ends
//   with 0. A request during start-up ends the same way.
// - ProgramExit (no mouse driver, Ctrl-Break, a run-time error) ends at
//   once with its code and leaves the screen as it was: after Ctrl-Break
//   the program's font and colours stay, as they did on DOS.
// - Any other exception is a fault of ours. It is not caught here, so it
//   reaches the caller (and, in the real program, ends it with the
//   exception's message) instead of passing for a normal end.
int RunTapestry(pc::Pc& pc) {
  // The program's state is large (the entry table alone is some 55 KB), so
  // it lives on the heap rather than on the caller's stack.
  auto program = std::make_unique<core::Program>(pc);
  try {
    try {
      sauce::ClearSauce(program->Sauce);
      CheckEnvironment(*program);
      input::MouseRowRange(pc, 15, 23);
      input::MouseMoveTo(pc, 25, 18);
      program->Browser.Top = 1;
      program->Browser.Selected = 1;
      filelist::ScanDirectory(*program);
      filelist::DrawBrowser(*program);
      BrowserLoop(*program);
    } catch (const pc::QuitRequest&) {
      // Fall through to the normal shutdown.
    }
    // From here on a close request changes nothing: the program is ending.
    pc.BeginShutdown();
    Shutdown(*program);
    return 0;
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace shell
