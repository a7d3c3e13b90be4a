#include "filelist/browser_screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/program.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "input/mouse.h"

namespace filelist {

namespace {

// The browser's four own colours, as 6-bit red, green and blue. They are
// set in this order; colours 8 and 9 keep what the adapter holds.
struct BrowserColour {
  uint8_t colour, red, green, blue;
};
constexpr std::array<BrowserColour, 4> kBrowserColours = {{
    {1, 0, 15, 33},
    {7, 38, 38, 42},
    {11, 18, 41, 53},
    {15, 41, 44, 51},
}};

// The view-mode labels of the status line, four display-alphabet glyphs
// each: "TEXT" for the text view and "MINI" for the miniature view, the
// same headline letters the key hints beside them use.
constexpr std::array<char, 4> kTextViewLabel = {'\x9F', '\x90', '\xA3', '\x9F'};  // TEXT
constexpr std::array<char, 4> kMiniViewLabel = {'\x98', '\x94', '\x99', '\x94'};  // MINI

// Where the list and the status line go on the screen.
constexpr int kFirstListRow = 17;
constexpr int kListRows = 7;
constexpr int kNameColumn = 7;
constexpr size_t kNameWidth = 12;
constexpr int kTitleColumn = 25;
constexpr size_t kTitleWidth = 30;
constexpr int kAuthorColumn = 57;
constexpr uint8_t kStatusRow = 25;
constexpr uint8_t kLabelColumn = 44;
constexpr uint8_t kDirectoryColumn = 50;

constexpr uint8_t kSelectedAttribute = 7;
constexpr uint8_t kOtherAttribute = 8;
constexpr uint8_t kLabelAttribute = 9;
constexpr uint8_t kCurrentDirAttribute = 11;

// The frame line under the list (row 24): its bar runs over columns 5-77.
constexpr uint8_t kFrameRow = 24;
constexpr size_t kFrameBarFirst = 5;
constexpr size_t kFrameBarWidth = 73;
constexpr uint8_t kReportAttribute = 11;

// The scroll zone above the list and the pointer row of the list's last row.
constexpr uint16_t kPointerAboveList = 15;
constexpr uint16_t kPointerBelowList = 23;
constexpr uint16_t kPointerColumn = 11;

// Writes bytes at the console's cursor in its current attribute, every
// byte as its glyph. Names, titles and authors come from other people's
// files; a byte 7, 8, 10 or 13 in them must show as a character and never
// move the cursor (a line feed in a title would otherwise scroll the whole
// browser screen up a row), so the control-interpreting Write is not used.
void WriteGlyphs(pc::Console& console, std::string_view bytes) {
  for (char c : bytes) console.WriteGlyph(static_cast<uint8_t>(c));
}

// A list the scan had to cut (the table holds 320 entries) says so on the
// frame line right under it, with how many entries it leaves out and the
// key of the file mask, the way to reach them, so that nobody takes a cut
// folder for a whole one. The picture's bar comes back with the next
// DrawBrowser after a scan that left nothing out.
void DrawCutReport(core::Program& program) {
  const uint32_t leftOut = program.Browser.LeftOut;
  if (leftOut == 0) return;
  const std::string text = " " + std::to_string(leftOut) + " MORE NOT LISTED - ALT-M ";
  const size_t column = kFrameBarFirst + (kFrameBarWidth - std::min(text.size(), kFrameBarWidth)) / 2;
  program.pc.console.textAttr = kReportAttribute;
  display::PutText(program.pc, ToDisplayAlphabet(text), static_cast<uint8_t>(column), kFrameRow);
}

}  // namespace

std::string ToDisplayAlphabet(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    const auto b = static_cast<uint8_t>(c);
    if ((b >= 0x41 && b <= 0x5C) || b == 0x8A || b == 0x8B) {
      c = static_cast<char>(b + 0x4B);
    } else if (b == ':') {
      c = '\x8A';
    } else if (b == '.') {
      c = '\x8B';
    }
  }
  return result;
}

void DrawStatus(core::Program& program) {
  pc::Pc& pc = program.pc;
  const auto& label = program.Options.ViewMode == core::kTextView ? kTextViewLabel : kMiniViewLabel;
  pc.console.textAttr = kLabelAttribute;
  display::PutText(pc, std::string_view(label.data(), label.size()), kLabelColumn, kStatusRow);
  pc.console.textAttr = kCurrentDirAttribute;
  display::PutText(pc, ToDisplayAlphabet(program.Browser.CurrentDir), kDirectoryColumn, kStatusRow);
}

void DrawList(core::Program& program) {
  pc::Console& console = program.pc.console;
  const core::BrowserState& browser = program.Browser;
  const int top = browser.Top;
  const int last = std::min(top + kListRows - 1, static_cast<int>(browser.Count));
  // Only entries that exist are drawn: there is no entry 0 (the list can
  // start there after an empty directory), and nothing past the table.
  const int first = std::max(top, 1);
  for (int i = first; i <= last && i <= core::kMaxEntries; ++i) {
    const core::Entry& entry = program.Table[i];
    const int row = i - top + kFirstListRow;
    console.textAttr = i == browser.Selected ? kSelectedAttribute : kOtherAttribute;

    std::string_view name = entry.Name();
    console.GotoXY(kNameColumn, row);
    WriteGlyphs(console, name);
    for (size_t k = name.size(); k < kNameWidth; ++k) console.WriteGlyph(' ');

    console.GotoXY(kTitleColumn, row);
    WriteGlyphs(console, entry.Sauce.Title().substr(0, kTitleWidth));

    console.GotoXY(kAuthorColumn, row);
    WriteGlyphs(console, entry.Sauce.Author());
  }
}

void DrawBrowser(core::Program& program) {
  pc::Pc& pc = program.pc;
  display::SetBlink(pc, false);
  for (const BrowserColour& c : kBrowserColours) display::SetColor(pc, c.colour, c.red, c.green, c.blue);
  display::LoadFont(pc, display::kProgramFont);
  display::SetCursorShape(pc, false);
  display::WaitRetrace(pc);
  // The picture leaves a few cells at the right end of some rows alone;
  // they keep these blanks in the current attribute.
  pc.console.ClrScr();
  display::DecodeCrunched(pc.vga, display::kBrowserScreen, display::kBrowserScreenLength, 0);
  DrawStatus(program);
  DrawCutReport(program);
  DrawList(program);

  const core::BrowserState& browser = program.Browser;
  if (browser.Count >= kListRows) {
    input::MouseRowRange(pc, kPointerAboveList, kPointerBelowList);
  } else {
    input::MouseRowRange(pc, kPointerAboveList, static_cast<uint16_t>(kPointerAboveList + browser.Count));
  }
  // A row outside the range leaves the pointer on the range's nearest end.
  input::MouseMoveTo(pc, kPointerColumn, static_cast<uint16_t>(browser.Selected - browser.Top + 16));
}

}  // namespace filelist
