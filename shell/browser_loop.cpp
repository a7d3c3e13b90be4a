#include "shell/browser_loop.h"

#include <algorithm>
#include <string_view>

#include "core/program.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "filelist/browser_screen.h"
#include "filelist/dialogs.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "pc/vga.h"
#include "sauce/editor.h"
#include "shell/open_entry.h"

namespace shell {

namespace {

// Pointer rows (counted from 0): the scroll zone above the list, the list's
// first and last rows, and the scroll zone below it.
constexpr uint16_t kZoneAbove = 15;
constexpr uint16_t kFirstListPointerRow = 16;
constexpr uint16_t kLastListPointerRow = 22;
constexpr uint16_t kZoneBelow = 23;
// Columns the pointer is put back on: the scroll zones use column 4, a
// selection moved by the keyboard column 11.
constexpr uint16_t kZoneReturnColumn = 4;
constexpr uint16_t kSelectionColumn = 11;

constexpr int kListRows = 7;
constexpr int kPageStep = 6;             // PgUp and PgDn move six entries, not seven
constexpr uint32_t kClickPauseMs = 200;  // after an entry opened by the left button

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kAltX = 45;  // also the character "-": both end the browser

// Scan codes of the browser's extended keys; the cursor keys are the
// keyboard's own (input/keyboard.h).
namespace keycode {
constexpr uint8_t kAltE = 18, kAltS = 31, kAltD = 32, kAltM = 50, kF1 = 59, kF2 = 60, kF3 = 61, kDel = 83;
using namespace input::scan;
}  // namespace keycode

// The program's own executable, which the browser never offers to delete.
constexpr std::string_view kOwnExecutable = "tapestry.exe";

// The help screen's animation works on the CRTC's maximum scan line
// register: characters from 16 scan lines down to 2 and back.
constexpr uint16_t kHelpFillStart = 4000;  // the first byte behind the 25-row screen
constexpr uint8_t kTallest = 15;
constexpr uint8_t kFlattest = 1;

bool SelectionExists(const core::Program& program) {
  const auto& browser = program.Browser;
  return browser.Selected >= 1 && browser.Selected <= browser.Count;
}

void MovePointerToSelection(core::Program& program) {
  const auto& browser = program.Browser;
  // 16-bit arithmetic as the driver takes it: a row outside the pointer's
  // range (even a "negative" one) leaves the pointer on the nearest end.
  input::MouseMoveTo(program.pc, kSelectionColumn,
                     static_cast<uint16_t>(browser.Selected - browser.Top + kFirstListPointerRow));
}

// The first entry after the selected one whose name begins with `key`,
// wrapping round from the last entry to the first and trying the selected
// entry last. Each entry is looked at once at most, so the search ends
// even when the selection lies outside the list (then it starts at entry
// 1) or the list is empty (then nothing is selected anew).
void JumpToLetter(core::Program& program, uint8_t key) {
  auto& browser = program.Browser;
  const int count = browser.Count;
  if (count < 1) return;
  const int selected = browser.Selected;
  const int start = selected >= 1 && selected <= count ? selected : count;  // entry 1 comes first
  for (int step = 1; step <= count; ++step) {
    const int i = (start - 1 + step) % count + 1;
    const std::string_view name = program.Table[i].Name();
    if (!name.empty() && static_cast<uint8_t>(name.front()) == key) {
      browser.Selected = static_cast<int16_t>(i);
      return;
    }
  }
}

// The command of an extended key, by its scan code. Keys the browser does
// not know do nothing; Alt-X does nothing here either, as the end of the
// pass sees its code and leaves.
void RunExtendedCommand(core::Program& program, uint8_t scanCode) {
  auto& browser = program.Browser;
  switch (scanCode) {
    case keycode::kAltE:
      // The editor writes into the selected file: never for a selection
      // that names no entry.
      if (SelectionExists(program)) sauce::EditSauce(program);
      break;
    case keycode::kAltS:
      DosShell(program);
      break;
    case keycode::kAltD:
      filelist::SelectDrive(program);
      break;
    case keycode::kAltM:
      filelist::EditFileMask(program);
      break;
    case keycode::kF1:
      ShowHelp(program);
      break;
    case keycode::kF2:
      filelist::OptionsMenu(program);
      break;
    case keycode::kF3:
      program.Options.ViewMode = program.Options.ViewMode == core::kTextView ? core::kMiniatureView : core::kTextView;
      filelist::DrawStatus(program);
      break;
    case keycode::kHome:
      browser.Selected = 1;
      break;
    case keycode::kUp:
      browser.Selected = static_cast<int16_t>(browser.Selected - 1);
      break;
    case keycode::kPgUp:
      browser.Selected = static_cast<int16_t>(browser.Selected - kPageStep);
      break;
    case keycode::kEnd:
      browser.Selected = static_cast<int16_t>(browser.Count);
      break;
    case keycode::kDown:
      browser.Selected = static_cast<int16_t>(browser.Selected + 1);
      break;
    case keycode::kPgDn:
      browser.Selected = static_cast<int16_t>(browser.Selected + kPageStep);
      break;
    case keycode::kDel:
      if (SelectionExists(program)) {
        const core::Entry& entry = program.Table[browser.Selected];
        if (!entry.IsDirectory() && entry.Name() != kOwnExecutable) filelist::ConfirmDelete(program);
      }
      break;
    default:
      break;
  }
}

// Writes the maximum scan line register once a frame, from `from` to `to`
// in steps of one, each value at the start of a vertical retrace so that
// every frame shows one step of the animation.
void AnimateCharacterHeight(pc::Pc& pc, uint8_t from, uint8_t to) {
  const int step = from <= to ? 1 : -1;
  for (int v = from;; v += step) {
    display::WaitRetrace(pc);
    pc.Out8(pc::vgaport::kCrtcData, static_cast<uint8_t>(v));  // upper bits become 0
    if (v == to) break;
  }
}

void SelectMaxScanLine(pc::Pc& pc) { pc.Out8(pc::vgaport::kCrtcIndex, pc::Crtc::kMaxScanLine); }

}  // namespace

void ShowHelp(core::Program& program) {
  pc::Pc& pc = program.pc;
  pc.console.textAttr = 0;
  // While the characters are short the adapter shows more than 25 rows,
  // and those rows come from the memory behind the first screen.
  display::FillBytes(pc, display::Address::At(pc::kTextSegment, kHelpFillStart),
                     static_cast<uint16_t>(display::crunch::kTextWindowSize - kHelpFillStart), 0);
  SelectMaxScanLine(pc);
  AnimateCharacterHeight(pc, kTallest, kFlattest);
  pc.console.ClrScr();
  display::SetColor(pc, 11, 21, 63, 63);  // a lighter cyan while the help is shown
  display::DecodeCrunched(pc.vga, display::kHelpScreen, display::kHelpScreenLength, 0);
  SelectMaxScanLine(pc);
  AnimateCharacterHeight(pc, kFlattest, kTallest);
  // Any key leaves. An extended key's scan code stays waiting and is read
  // by the browser's next pass as an ordinary key.
  pc.console.ReadKey();
  AnimateCharacterHeight(pc, kTallest, kFlattest);  // the register is still selected
  filelist::DrawBrowser(program);
  SelectMaxScanLine(pc);
  AnimateCharacterHeight(pc, kFlattest, kTallest);
}

void BrowserLoop(core::Program& program) {
  pc::Pc& pc = program.pc;
  auto& browser = program.Browser;
  for (;;) {
    int16_t prev = browser.Selected;
    const uint16_t topBefore = browser.Top;

    // The rows just above and below the list scroll it by one entry a pass
    // and put the pointer back on the list; the pointer row is read anew
    // for every test, as each test can move it.
    if (input::MouseRow(pc) == kZoneAbove && browser.Top > 1) --browser.Top;
    if (input::MouseRow(pc) == kZoneAbove) input::MouseMoveTo(pc, kZoneReturnColumn, kFirstListPointerRow);
    if (input::MouseRow(pc) == kZoneBelow && browser.Top + kListRows - 1 < browser.Count) ++browser.Top;
    if (input::MouseRow(pc) == kZoneBelow) input::MouseMoveTo(pc, kZoneReturnColumn, kLastListPointerRow);

    // The entry under the pointer is the selection (it can lie outside the
    // list: see SelectionExists).
    browser.Selected = static_cast<int16_t>(input::MouseRow(pc) + browser.Top - kFirstListPointerRow);
    if (browser.Selected != prev) filelist::DrawList(program);

    const bool left = input::MouseLeft(pc);
    if (left) {
      // A click below the last entry, or in an empty directory, opens nothing.
      if (SelectionExists(program)) OpenEntry(program);
      pc.Pause(kClickPauseMs);
    }

    const bool right = input::MouseRight(pc);
    if (!pc.console.KeyPressed() && !right) {
      // The browser used to poll without pause; here a pass that found
      // nothing to do gives up its time slice, so an idle browser costs
      // close to no processor time and input is answered at the next frame.
      if (!left && browser.Selected == prev && browser.Top == topBefore) pc.Idle();
      continue;
    }
    browser.LastKey = right ? kEsc : pc.console.ReadKey();

    prev = browser.Selected;
    if (browser.LastKey != 0) {
      JumpToLetter(program, browser.LastKey);
    } else {
      browser.LastKey = pc.console.ReadKey();
      RunExtendedCommand(program, browser.LastKey);
      if (browser.Selected < 1) browser.Selected = 1;
      if (browser.Selected > browser.Count) browser.Selected = static_cast<int16_t>(browser.Count);
    }

    // Keep the selection in view. The list never starts before entry 1:
    // in an empty directory the selection is 0, and a list starting at the
    // missing entry 0 would stay shifted by a row once entries come back.
    if (browser.Selected < browser.Top) browser.Top = static_cast<uint16_t>(std::max<int>(browser.Selected, 1));
    if (browser.Selected > browser.Top + kListRows - 1) {
      browser.Top = static_cast<uint16_t>(browser.Selected - (kListRows - 1));
    }
    if (browser.Selected != prev) filelist::DrawList(program);
    MovePointerToSelection(program);

    if (browser.LastKey == kEnter && SelectionExists(program)) OpenEntry(program);
    if (browser.LastKey == kEsc || browser.LastKey == kAltX) return;
  }
}

}  // namespace shell
