// Opening the selected entry: entering a directory, or showing files in the
// viewing cycle, where the viewers step from file to file.
#include "shell/open_entry.h"

#include <array>
#include <string>

#include "core/program.h"
#include "core/viewer_action.h"
#include "display/vga_ops.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "miniview/viewer.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "textview/viewer.h"

namespace shell {

namespace {

// Enters a directory and shows it from its first entry.
void EnterDirectory(core::Program& program, const std::string& name) {
  // A directory that cannot be entered (removed or renamed since the scan)
  // would end the program with a run-time error under the default checking.
  // The browser stays as it was instead: its list still shows the entry, and
  // the user can rescan or go elsewhere.
  if (program.dos().ChangeDirectory(name) != pc::DosError::kNone) return;
  filelist::ScanDirectory(program);
  program.Browser.Selected = 1;
  program.Browser.Top = 1;
  filelist::DrawBrowser(program);
  filelist::DrawList(program);
}

// Shows entry Selected and, as the viewers ask, the entries before or after
// it or the same entry in the other view mode, until a viewer is left.
void ViewingCycle(core::Program& program) {
  core::BrowserState& browser = program.Browser;
  core::ViewOptions& options = program.Options;
  display::SetVideoMode(program.pc, 3);
  program.pc.console.textAttr = program.StartupAttribute;
  core::ViewerAction action = core::ViewerAction::None;
  do {
    // An entry that is not viewable runs no viewer: the action keeps its
    // value, so the cycle passes over it in the direction it was moving.
    if (IsViewable(program, browser.Selected)) {
      const std::string name(program.Table[browser.Selected].Name());
      if (options.ViewMode == core::kTextView) {
        action = textview::RunTextViewer(program, name, options.Greyscale, options.EightDot, options.IceColor);
      } else {
        action = miniview::RunMiniViewer(program, name, options.Greyscale);
      }
    }
    switch (action) {
      case core::ViewerAction::Next:
        if (browser.Selected < static_cast<int>(browser.Count)) {
          ++browser.Selected;
        } else {
          action = core::ViewerAction::None;
        }
        break;
      case core::ViewerAction::Previous:
        if (browser.Selected > 1) {
          --browser.Selected;
        } else {
          action = core::ViewerAction::None;
        }
        break;
      case core::ViewerAction::ToggleMode:
        options.ViewMode = options.ViewMode == core::kTextView ? core::kMiniatureView : core::kTextView;
        break;
      case core::ViewerAction::None:
        break;
    }
  } while (action != core::ViewerAction::None);
  // Only a cycle that ended far below the list's window moves it; one that
  // ended a little below or above leaves it to the browser's next pass.
  if (browser.Selected > browser.Top + 11) browser.Top = static_cast<uint16_t>(browser.Selected);
  filelist::DrawBrowser(program);
}

}  // namespace

std::string FileExtension(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1, 3));
}

bool IsViewable(const core::Program& program, int entry) {
  const core::Entry& e = program.Table[entry];
  if (e.Dir.attribute == core::kDirectoryAttribute) return false;
  static constexpr std::array<std::string_view, 7> kNotViewable = {"exe", "com", "gif", "jpg", "pcx", "bmp", "zip"};
  const std::string extension = FileExtension(e.Name());
  for (std::string_view other : kNotViewable) {
    if (extension == other) return false;
  }
  return true;
}

void OpenEntry(core::Program& program) {
  const core::BrowserState& browser = program.Browser;
  // An empty list, or a selection the list does not have, opens nothing.
  if (browser.Selected < 1 || browser.Selected > static_cast<int>(browser.Count)) return;
  const core::Entry& entry = program.Table[browser.Selected];
  const std::string name(entry.Name());
  if (entry.Dir.attribute == core::kDirectoryAttribute) {
    EnterDirectory(program, name);
    return;
  }
  const std::string extension = FileExtension(name);
  if (extension == "zip") {
    // Archives are listed by the outside archiver, which the program does
    // not run yet; like an archive without the archiver found, nothing
    // happens at all.
    return;
  }
  if ((extension == "exe" || extension == "com") && filelist::LowerCaseName(name) != "tapestry.exe") {
    // Running the user's programs comes later; until then nothing happens.
    return;
  }
  // Everything else, the program's own file too, goes to the viewers.
  ViewingCycle(program);
}

}  // namespace shell
