#include "host/text_cells.h"

#include <algorithm>
#include <array>

#include "pc/raster.h"

namespace host {

namespace {

using pc::AttributeController;
using pc::Crtc;

constexpr uint32_t kTextCellMask = 0x3FFF;  // 16K cells in the 32 KB text window

}  // namespace

void TextModeCells(const pc::Vga& vga, uint64_t frame, const FontCharacters& font, CellGrid& out) {
  const Crtc& crtc = vga.crtc;
  const int columns = std::max(1, crtc.HorizontalDisplay());
  const int scanRepeat = crtc.DoubleScan() ? 2 : 1;
  const int charHeight = crtc.CharHeight();
  const int rowHeight = charHeight * scanRepeat;
  const int rows = std::max(1, crtc.VerticalDisplayEnd() / rowHeight);
  out.Resize(columns, rows);
  out.cursor = CellCursor{};
  out.usesBlink = false;
  if (!pc::DisplayEnabled(vga)) return;  // all blank on black, as the screen is

  const auto colours = pc::TextPalette(vga);
  const bool blinkEnabled = (vga.attr.modeControl & AttributeController::kBlink) != 0;
  const bool blinkOn = pc::BlinkPhaseOn(frame);

  // A cursor that starts below the cell's last line shows nothing.
  const pc::TextCursor cursor = pc::TextCursorOf(vga);
  const bool cursorOn = cursor.shown && cursor.start < charHeight;

  const uint8_t* chars = vga.planes[0].data();
  const uint8_t* attrs = vga.planes[1].data();
  for (int row = 0; row < rows; ++row) {
    // The scan line in the middle of this row of cells, and the text row
    // the CRT controller fetches for it.
    const uint32_t base = pc::TextRowAddressAt(vga, row * rowHeight + rowHeight / 2);
    for (int column = 0; column < columns; ++column) {
      const uint32_t address = (base + static_cast<uint32_t>(column)) & kTextCellMask;
      const uint8_t code = chars[address * 2];
      const uint8_t attr = attrs[address * 2];
      Cell& cell = out.At(row, column);
      cell.character = font.Character(code, attr);
      const pc::CellColours c = pc::CellColoursOf(attr, blinkEnabled, blinkOn);
      cell.foreground = colours[c.foreground];
      cell.background = colours[c.background];
      if (c.blinks) out.usesBlink = true;
      if (cell.foreground == cell.background || cell.character == U'\u00A0') cell.character = U' ';
      if (cell.character == U' ') cell.foreground = cell.background;
      if (cursorOn && address == cursor.cell && !out.cursor.shown) {
        out.cursor = CellCursor{true, row, column, cursor.start < charHeight / 2};
      }
    }
  }
}

}  // namespace host
