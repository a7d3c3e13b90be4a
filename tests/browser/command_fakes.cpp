// Stand-ins for the commands the browser starts, so that the tests see
// exactly which command ran, for which selection, and nothing else: the
// real dialogs, the SAUCE editor and the viewing cycle have tests of their
// own. Each dialog ends as the real ones do, by redrawing the browser.
//
// Being defined here, these take the place of the program library's own
// definitions in this test program; the library's dialog, editor and
// opening objects are then not linked in.
#include "browser_support.h"
#include "filelist/browser_screen.h"
#include "filelist/dialogs.h"
#include "sauce/editor.h"
#include "shell/browser_loop.h"
#include "shell/open_entry.h"

namespace browsertest {
CommandLog& Commands() {
  static CommandLog log;
  return log;
}
}  // namespace browsertest

using browsertest::Commands;

namespace shell {
void OpenEntry(core::Program& program) { Commands().opened.push_back(program.Browser.Selected); }
void DosShell(core::Program& program) {
  ++Commands().shells;
  filelist::DrawBrowser(program);
}
}  // namespace shell

namespace sauce {
void EditSauce(core::Program& program) {
  Commands().edited.push_back(program.Browser.Selected);
  filelist::DrawBrowser(program);
}
}  // namespace sauce

namespace filelist {
void ConfirmDelete(core::Program& program) {
  Commands().deleted.push_back(program.Browser.Selected);
  DrawBrowser(program);
}
void OptionsMenu(core::Program& program) {
  ++Commands().optionsMenus;
  DrawBrowser(program);
}
void EditFileMask(core::Program& program) {
  ++Commands().fileMasks;
  if (Commands().onFileMask) Commands().onFileMask(program);
  DrawBrowser(program);
}
void SelectDrive(core::Program& program) {
  ++Commands().driveSelections;
  DrawBrowser(program);
}
}  // namespace filelist
