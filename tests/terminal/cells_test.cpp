// The adapter's screen as terminal cells: text modes through the CRT
// controller's addressing, the current font and the DAC; mode 13h as half
// blocks.
#include <gtest/gtest.h>

#include "display/assets.h"
#include "display/vga_ops.h"
#include "host/half_blocks.h"
#include "host/text_cells.h"
#include "pc/pc.h"

namespace {

using host::Cell;
using host::CellGrid;

constexpr uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kLightGrey = 0xAAAAAA, kYellow = 0xFFFF55,
                   kBrightBlue = 0x5555FF, kWhite = 0xFFFFFF;

void Put(pc::Pc& machine, uint32_t cell, uint8_t code, uint8_t attribute) {
  machine.vga.SetTextByte(cell * 2, code);
  machine.vga.SetTextByte(cell * 2 + 1, attribute);
}

CellGrid Cells(const pc::Pc& machine, uint64_t frame = 0) {
  host::FontCharacters font;
  font.Update(machine.vga);
  CellGrid grid;
  host::TextModeCells(machine.vga, frame, font, grid);
  return grid;
}

TEST(TextModeCells, CharactersAndColours) {
  pc::Pc machine;  // mode 3 after the BIOS's mode set
  Put(machine, 0, 'H', 0x1E);        // yellow on blue
  Put(machine, 1, 0xB0, 0x07);       // light shade: code page 437
  Put(machine, 2, 'x', 0x11);        // the same colour both ways: a blank
  Put(machine, 3, 0xFF, 0x70);       // the no-break space
  Put(machine, 80 * 24 + 79, 'Z', 0x0F);
  machine.vga.dac.rgb[1 * 3 + 2] = 0x20;  // DAC 1, blue, reprogrammed
  const CellGrid grid = Cells(machine);
  ASSERT_EQ(grid.columns, 80);
  ASSERT_EQ(grid.rows, 25);
  EXPECT_EQ(grid.At(0, 0), (Cell{U'H', kYellow, 0x000082}));
  EXPECT_EQ(grid.At(0, 1), (Cell{U'\u2591', kLightGrey, kBlack}));
  EXPECT_EQ(grid.At(0, 2), (Cell{U' ', 0x000082, 0x000082}));
  EXPECT_EQ(grid.At(0, 3), (Cell{U' ', kLightGrey, kLightGrey}));
  EXPECT_EQ(grid.At(24, 79), (Cell{U'Z', kWhite, kBlack}));

  // Through the program's font, its display alphabet reads as letters.
  Put(machine, 5, 0x8C, 0x07);
  EXPECT_EQ(Cells(machine).At(0, 5).character, U'\u00EE');
  display::LoadFont(machine, display::kProgramFont);
  EXPECT_EQ(Cells(machine).At(0, 5).character, U'A');
}

// Bit 7 blinks in the adapter's 16 frames on, 16 off; with blinking off it
// gives bright backgrounds instead (iCE colours).
TEST(TextModeCells, BlinkAndBrightBackgrounds) {
  pc::Pc machine;
  Put(machine, 0, 'B', 0x9E);  // blinking yellow on blue
  const CellGrid on = Cells(machine, 0);
  const CellGrid off = Cells(machine, 16);
  EXPECT_TRUE(on.usesBlink);
  EXPECT_EQ(on.At(0, 0), (Cell{U'B', kYellow, kBlue}));
  EXPECT_EQ(off.At(0, 0), (Cell{U' ', kBlue, kBlue}));
  EXPECT_EQ(Cells(machine, 32).At(0, 0), on.At(0, 0));

  machine.vga.attr.modeControl &= static_cast<uint8_t>(~pc::AttributeController::kBlink);
  const CellGrid ice = Cells(machine, 16);
  EXPECT_FALSE(ice.usesBlink);
  EXPECT_EQ(ice.At(0, 0), (Cell{U'B', kYellow, kBrightBlue}));
}

// The text viewer's smooth scroll shows as the nearest whole row; the
// start address moves the picture by rows; a split screen shows the top of
// memory below the line compare.
TEST(TextModeCells, ScrollingAndAddressing) {
  pc::Pc machine;
  for (uint32_t row = 0; row < 30; ++row) Put(machine, row * 80, static_cast<uint8_t>('a' + row), 0x07);
  struct Case {
    int preset;
    uint16_t start;
    char top;
  } cases[] = {{0, 0, 'a'}, {7, 0, 'a'}, {8, 0, 'b'}, {15, 0, 'b'}, {0, 160, 'c'}, {9, 160, 'd'}};
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.preset) + " start " + std::to_string(c.start));
    machine.vga.crtc.reg[pc::Crtc::kPresetRowScan] = static_cast<uint8_t>(c.preset);
    machine.vga.crtc.reg[pc::Crtc::kStartAddressHigh] = static_cast<uint8_t>(c.start >> 8);
    machine.vga.crtc.reg[pc::Crtc::kStartAddressLow] = static_cast<uint8_t>(c.start & 0xFF);
    const CellGrid grid = Cells(machine);
    EXPECT_EQ(grid.At(0, 0).character, char32_t(c.top));
    EXPECT_EQ(grid.At(24, 0).character, char32_t(c.top + 24));
  }
  // Line compare at scan line 191, the last of row 11: from row 12 on the
  // screen shows memory from its start.
  machine.vga.crtc.reg[pc::Crtc::kPresetRowScan] = 0;
  machine.vga.crtc.reg[0x18] = 191;
  machine.vga.crtc.reg[pc::Crtc::kOverflow] &= static_cast<uint8_t>(~0x10);
  machine.vga.crtc.reg[pc::Crtc::kMaxScanLine] &= static_cast<uint8_t>(~0x40);
  const CellGrid split = Cells(machine);
  EXPECT_EQ(split.At(11, 0).character, U'n');
  EXPECT_EQ(split.At(12, 0).character, U'a');
  EXPECT_EQ(split.At(13, 0).character, U'b');
}

TEST(TextModeCells, CursorAndBlankScreen) {
  pc::Pc machine;
  machine.vga.crtc.reg[pc::Crtc::kCursorLocationHigh] = 0;
  machine.vga.crtc.reg[pc::Crtc::kCursorLocationLow] = 83;  // row 1, column 3
  CellGrid grid = Cells(machine);
  EXPECT_EQ(grid.cursor, (host::CellCursor{true, 1, 3, false})) << "mode 3's underline";
  machine.vga.crtc.reg[pc::Crtc::kCursorStart] = 0x00;
  EXPECT_TRUE(Cells(machine).cursor.block);
  machine.vga.crtc.reg[pc::Crtc::kCursorStart] = 0x20;
  EXPECT_FALSE(Cells(machine).cursor.shown) << "switched off";
  machine.vga.crtc.reg[pc::Crtc::kCursorStart] = 0x06;
  machine.vga.crtc.reg[pc::Crtc::kCursorLocationLow] = 0xD0;
  machine.vga.crtc.reg[pc::Crtc::kCursorLocationHigh] = 0x07;  // cell 2000, below the screen
  EXPECT_FALSE(Cells(machine).cursor.shown);

  Put(machine, 0, 'X', 0x1F);
  machine.vga.seq.clocking |= pc::Sequencer::kScreenOff;
  grid = Cells(machine);
  EXPECT_EQ(grid.At(0, 0), (Cell{U' ', kBlack, kBlack})) << "the screen switched off is black";
}

pc::Frame Mode13Frame() {
  pc::Frame frame;
  frame.width = 320;
  frame.height = 200;
  frame.pixels.assign(320 * 200, 0);
  // The picture strip, x 120-199: a colour per 4 x 4 block.
  for (int y = 0; y < 200; ++y) {
    for (int x = 120; x < 200; ++x) {
      frame.pixels[static_cast<size_t>(y) * 320 + x] = static_cast<uint32_t>(((x - 120) / 4) << 16 | (y / 4) << 8 | 0x40);
    }
  }
  frame.pixels[0] = 0xFFFFFF;  // outside the strip: never shown
  return frame;
}

TEST(HalfBlockCells, OnePixelAColumnTwoARowWhenTheTerminalIsTallEnough) {
  CellGrid grid;
  host::HalfBlockCells(Mode13Frame(), 120, 110, grid);
  ASSERT_EQ(grid.columns, 80);
  ASSERT_EQ(grid.rows, 100);
  EXPECT_EQ(grid.At(0, 0), (Cell{U'\u2580', 0x000040, 0x000040}));
  EXPECT_EQ(grid.At(1, 5), (Cell{U'\u2580', 0x010040, 0x010040}));
  EXPECT_EQ(grid.At(99, 79), (Cell{U'\u2580', 0x133140, 0x133140}));
}

// A smaller terminal shows the whole strip, scaled the same both ways, each
// cell half the average of the pixels it covers.
TEST(HalfBlockCells, ScaledDownToFitTheTerminal) {
  struct Case {
    int maxColumns, maxRows, columns, rows;
  } cases[] = {{80, 25, 20, 25}, {80, 50, 40, 50}, {30, 100, 30, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxColumns) + "x" + std::to_string(c.maxRows));
    CellGrid grid;
    host::HalfBlockCells(Mode13Frame(), c.maxColumns, c.maxRows, grid);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
  }
  CellGrid quarter;
  host::HalfBlockCells(Mode13Frame(), 80, 25, quarter);
  // Each cell half covers one 4 x 4 block exactly.
  EXPECT_EQ(quarter.At(0, 0), (Cell{U'\u2580', 0x000040, 0x000140}));
  EXPECT_EQ(quarter.At(24, 19), (Cell{U'\u2580', 0x133040, 0x133140}));
}

}  // namespace
