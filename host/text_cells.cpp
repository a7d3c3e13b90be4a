#include "host/text_cells.h"

#include <algorithm>
#include <array>

#include "pc/raster.h"

namespace host {

namespace {

using pc::AttributeController;
using pc::Crtc;

constexpr uint32_t kTextCellMask = 0x3FFF;  // 16K cells in the 32 KB text window
constexpr uint8_t kAttrBlinkBit = 0x80;
constexpr uint8_t kLineCompareLow = 0x18;   // CRTC 18h
constexpr uint8_t kOverflowLineCompare = 0x10;
constexpr uint8_t kMaxScanLineCompare = 0x40;

bool DisplayEnabled(const pc::Vga& vga) {
  return (vga.attr.index & AttributeController::kPaletteSource) != 0 &&
         (vga.seq.clocking & pc::Sequencer::kScreenOff) == 0;
}

int LineCompare(const Crtc& crtc) {
  return crtc.reg[kLineCompareLow] | ((crtc.reg[Crtc::kOverflow] & kOverflowLineCompare) << 4) |
         ((crtc.reg[Crtc::kMaxScanLine] & kMaxScanLineCompare) << 3);
}

uint32_t DacRgb(const pc::Vga& vga, uint8_t index) {
  const size_t i = static_cast<size_t>(index & vga.dac.pelMask) * 3;
  return (uint32_t{pc::Expand6(vga.dac.rgb[i])} << 16) | (uint32_t{pc::Expand6(vga.dac.rgb[i + 1])} << 8) |
         pc::Expand6(vga.dac.rgb[i + 2]);
}

}  // namespace

std::array<uint32_t, 16> AttributeColours(const pc::Vga& vga) {
  const AttributeController& ac = vga.attr;
  std::array<uint32_t, 16> colours{};
  for (int c = 0; c < 16; ++c) {
    const uint8_t palette = ac.palette[static_cast<size_t>(c & ac.planeEnable & 0x0F)] & 0x3F;
    uint8_t index;
    if ((ac.modeControl & AttributeController::kP54Select) != 0) {
      index = static_cast<uint8_t>((palette & 0x0F) | ((ac.colorSelect & 0x0F) << 4));
    } else {
      index = static_cast<uint8_t>(palette | ((ac.colorSelect & 0x0C) << 4));
    }
    colours[static_cast<size_t>(c)] = DacRgb(vga, index);
  }
  return colours;
}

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
  if (!DisplayEnabled(vga)) return;  // all blank on black, as the screen is

  const auto colours = AttributeColours(vga);
  const bool blinkEnabled = (vga.attr.modeControl & AttributeController::kBlink) != 0;
  const bool blinkOn = pc::BlinkPhaseOn(frame);
  const uint32_t start = static_cast<uint32_t>(crtc.StartAddress());
  // In the word mode of the text modes a row advances the cell address by
  // twice the offset register.
  const uint32_t rowStride = 2u * crtc.reg[Crtc::kOffset];
  const int lineCompare = LineCompare(crtc);
  const int preset = crtc.PresetRowScan();

  const uint8_t cursorStartReg = crtc.reg[Crtc::kCursorStart];
  const int cursorStart = cursorStartReg & 0x1F;
  const int cursorEnd = crtc.reg[Crtc::kCursorEnd] & 0x1F;
  const bool cursorOn = (cursorStartReg & Crtc::kCursorOff) == 0 && cursorStart <= cursorEnd && cursorStart < charHeight;
  const uint32_t cursorCell = static_cast<uint32_t>(crtc.CursorLocation()) & kTextCellMask;

  const uint8_t* chars = vga.planes[0].data();
  const uint8_t* attrs = vga.planes[1].data();
  for (int row = 0; row < rows; ++row) {
    // The scan line in the middle of this row of cells, and the text row
    // the CRT controller fetches for it.
    const int y = row * rowHeight + rowHeight / 2;
    uint32_t base;
    if (y > lineCompare) {
      const int v = (y - lineCompare - 1) / scanRepeat;
      base = static_cast<uint32_t>(v / charHeight) * rowStride;
    } else {
      const int v = y / scanRepeat + preset;
      base = start + static_cast<uint32_t>(v / charHeight) * rowStride;
    }
    for (int column = 0; column < columns; ++column) {
      const uint32_t address = (base + static_cast<uint32_t>(column)) & kTextCellMask;
      const uint8_t code = chars[address * 2];
      const uint8_t attr = attrs[address * 2];
      Cell& cell = out.At(row, column);
      cell.character = font.Character(code, attr);
      cell.foreground = colours[attr & 0x0F];
      if (blinkEnabled) {
        cell.background = colours[(attr >> 4) & 0x07];
        if ((attr & kAttrBlinkBit) != 0) {
          out.usesBlink = true;
          if (!blinkOn) cell.foreground = cell.background;
        }
      } else {
        cell.background = colours[attr >> 4];
      }
      if (cell.foreground == cell.background || cell.character == U'\u00A0') cell.character = U' ';
      if (cell.character == U' ') cell.foreground = cell.background;
      if (cursorOn && address == cursorCell && !out.cursor.shown) {
        out.cursor = CellCursor{true, row, column, cursorStart < charHeight / 2};
      }
    }
  }
}

}  // namespace host
