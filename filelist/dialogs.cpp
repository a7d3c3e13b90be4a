#include "filelist/dialogs.h"

#include <cstdint>
#include <string>

#include "core/program.h"
#include "display/screen.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "input/keyboard.h"
#include "pc/dos.h"

namespace filelist {

namespace {

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kEsc = 0x1B;

// The text colour of the small dialogs: light cyan on black.
constexpr uint8_t kDialogColour = 0x0B;

// Options menu attributes (the browser runs with bright backgrounds).
constexpr uint8_t kMenuEdge = 0x19;      // light blue on blue
constexpr uint8_t kMenuHighlight = 0x80; // black on dark grey
constexpr uint8_t kMenuItem = 0x10;      // black on blue
constexpr uint8_t kMenuLeft = 19;
constexpr uint8_t kMenuRight = 30;
constexpr uint8_t kMarkOff = 0xE0;       // hollow circle in the program's font
constexpr uint8_t kMarkOn = 0xE1;        // filled circle

// Only the letters a-z have an upper-case form here, as with the
// run-time support's own conversion; code page 437 letters stay.
uint8_t UpCase(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c; }

// A selection outside the table names no entry; a dialog that acts on the
// selected entry then has nothing to act on.
bool SelectionValid(const core::Program& program) {
  const auto& browser = program.Browser;
  return browser.Selected >= 1 && browser.Selected <= browser.Count && browser.Selected <= core::kMaxEntries;
}

void DrawOptions(core::Program& program, int sel) {
  auto& pc = program.pc;
  const auto& options = program.Options;
  for (uint8_t column = kMenuLeft; column <= kMenuRight; ++column) display::PutAttr(pc, kMenuEdge, column, 25);
  display::PutText(pc, "   Sort     ", kMenuLeft, 21);
  display::PutText(pc, "   SAUCE    ", kMenuLeft, 22);
  display::PutText(pc, "   iCEcolor ", kMenuLeft, 23);
  display::PutText(pc, " font[ x16] ", kMenuLeft, 24);
  for (int item = 1; item <= 4; ++item) {
    const auto row = static_cast<uint8_t>(20 + item);
    const uint8_t attr = item == sel ? kMenuHighlight : kMenuItem;
    for (uint8_t column = kMenuLeft; column <= kMenuRight; ++column) display::PutAttr(pc, attr, column, row);
    switch (item) {
      case 1: display::PutChar(pc, options.Sort ? kMarkOn : kMarkOff, 20, row); break;
      case 2: display::PutChar(pc, options.Sauce ? kMarkOn : kMarkOff, 20, row); break;
      case 3: display::PutChar(pc, options.IceColor ? kMarkOn : kMarkOff, 20, row); break;
      default: display::PutChar(pc, options.EightDot ? '8' : '9', 25, row); break;
    }
  }
}

}  // namespace

void OptionsMenu(core::Program& program) {
  auto& console = program.pc.console;
  auto& options = program.Options;
  int sel = 1;
  DrawOptions(program, sel);
  uint8_t k = 0;
  do {
    k = console.ReadKey();
    if (k == kEnter || k == kSpace) {
      switch (sel) {
        case 1:
          options.Sort = !options.Sort;
          ScanDirectory(program);
          DrawList(program);
          break;
        case 2:
          options.Sauce = !options.Sauce;
          ScanDirectory(program);
          DrawList(program);
          break;
        case 3: options.IceColor = !options.IceColor; break;
        default: options.EightDot = !options.EightDot; break;
      }
      // The list was drawn under the menu: put the menu back on top.
      DrawOptions(program, sel);
    }
    if (k == 0) {
      k = console.ReadKey();
      if (k == input::scan::kUp) --sel;
      if (k == input::scan::kDown) ++sel;
      if (sel == 5) sel = 1;
      if (sel == 0) sel = 4;
    }
    if (k == input::scan::kUp || k == input::scan::kDown) DrawOptions(program, sel);
  } while (k != kEsc);
  console.textAttr = 0;
  DrawBrowser(program);
}

void ConfirmDelete(core::Program& program) {
  // The browser opens this dialog only on an existing file; should the
  // selection name no entry at all, there is nothing to ask about.
  if (!SelectionValid(program)) return;
  auto& pc = program.pc;
  auto& console = pc.console;
  const auto& browser = program.Browser;
  const int s = browser.Selected - browser.Top + 17;
  display::DrawBox(pc, 20, static_cast<uint8_t>(s - 1), 50, static_cast<uint8_t>(s + 1));
  console.GotoXY(22, s);
  console.textAttr = kDialogColour;
  // Copies: the rescan below rewrites the table entry they live in.
  const std::string name(program.Table[browser.Selected].Name());
  const pc::FileIdentity shown = program.Table[browser.Selected].Dir.identity;
  console.WriteLine("Delete \"" + name + "\" (Y/N)");
  if (UpCase(console.ReadKey()) == 'Y') {
    // Only the file the list showed goes: should another program have put
    // a different file under the name while the question waited, nothing is
    // deleted, and the rescan shows the folder as it now is.
    DeleteFile(program, name, &shown);
    ScanDirectory(program);
  }
  DrawBrowser(program);
}

void DeleteFile(core::Program& program, std::string_view name, const pc::FileIdentity* expected) {
  // DOS takes a zero-terminated name: a zero byte ends it there.
  name = name.substr(0, 78);
  name = name.substr(0, name.find('\0'));
  // A file that cannot be deleted simply stays in the list after the rescan.
  (void)program.dos().Delete(name, expected);
}

bool IsNamePattern(std::string_view mask) { return mask.find_first_of(":\\/") == std::string_view::npos; }

void EditFileMask(core::Program& program) {
  auto& pc = program.pc;
  display::SetCursorShape(pc, true);
  display::DrawBox(pc, 34, 15, 47, 17);
  const std::string before = program.FileMask;
  pc.console.GotoXY(35, 16);
  const std::string edited = display::EditLine(pc, kDialogColour, 12, program.FileMask);
  // The mask chooses names in the current directory only. A mask with a
  // folder or a drive in it ("SUB\*.*", "..\*.*", "D:*.*") would list
  // another folder's files while the status line, Enter, Del and the SAUCE
  // editor all work on the current one; such a mask is refused and the old
  // one kept. The way to another folder's files is to go there.
  if (IsNamePattern(edited)) program.FileMask = edited;
  if (program.FileMask != before) ScanDirectory(program);
  DrawBrowser(program);
}

void SelectDrive(core::Program& program) {
  auto& pc = program.pc;
  auto& console = pc.console;
  auto& dos = program.dos();
  display::DrawBox(pc, 28, 15, 51, 17);
  console.GotoXY(30, 16);
  console.textAttr = kDialogColour;
  const uint8_t letters = dos.SelectDrive(dos.CurrentDrive());
  std::string line = "select drive: [A..";
  line += static_cast<char>(0x40 + letters);
  line += ']';
  console.Write(line);
  const auto cur = static_cast<uint8_t>('A' + dos.CurrentDrive());
  const uint8_t k = UpCase(console.ReadKey());
  if (k != kEsc) {
    // DOS ignores a number that names no drive.
    dos.SelectDrive(static_cast<uint8_t>(k - 0x41));
    if (!DriveExists(program, static_cast<char>(k))) dos.SelectDrive(static_cast<uint8_t>(cur - 0x41));
    // Even an unusable choice rereads the list: it is read from whatever
    // drive is current now.
    if (k != cur) ScanDirectory(program);
  }
  DrawBrowser(program);
}

bool DriveExists(core::Program& program, char letter) {
  const auto drive = static_cast<uint8_t>(UpCase(static_cast<uint8_t>(letter)) - 0x40);
  const pc::DiskFree free = program.dos().GetDiskFree(drive);
  if (!free.Valid()) return false;
  // The product of three 16-bit words, taken as a signed 32-bit number.
  const uint32_t product = uint32_t{free.ax} * free.cx * free.dx;
  return static_cast<int32_t>(product) > 0;
}

}  // namespace filelist
