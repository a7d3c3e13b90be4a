// The display layer on the emulated adapter: cell writes, the dialog frame,
// the line editor, and the VGA operations with what they do to the picture.
#include <gtest/gtest.h>

#include "display/assets.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace {

using display::Address;

// Text memory holds two bytes per cell and 160 bytes per 80-column row, with the character at the
// even offset. Column 80 of row 3, for example, is 2 * 160 + 79 * 2 = 478.
uint8_t CharAt(pc::Pc& machine, int column, int row) { return machine.vga.TextByte((row - 1) * 160 + (column - 1) * 2); }
// The attribute is the odd byte right after the character, so cell (4, 4) is at 3 * 160 + 3 * 2 +
// 1 = 487.
uint8_t AttrAt(pc::Pc& machine, int column, int row) {
  return machine.vga.TextByte((row - 1) * 160 + (column - 1) * 2 + 1);
}

// Each key goes in as a press followed by a release, so the code under test sees whole keystrokes.
// The keys are queued before that code runs, and it takes them from the keyboard in order.
void Type(pc::Pc& machine, const std::vector<pc::KeyCode>& keys) {
  for (pc::KeyCode k : keys) {
    machine.keyboard.Press(k);
    machine.keyboard.Release(k);
  }
}

// Ten characters from column 75 fill columns 75 to 80 with '0' to '5'. The last four, '6' to '9',
// go to columns 1 to 4 of the next row in the current attribute.
TEST(Screen, PutTextRunsOntoTheNextRow) {
  pc::Pc machine;
  machine.console.textAttr = 0x1E;
  display::PutText(machine, "0123456789", 75, 3);
  EXPECT_EQ(CharAt(machine, 80, 3), '5');
  EXPECT_EQ(CharAt(machine, 1, 4), '6');
  EXPECT_EQ(CharAt(machine, 4, 4), '9');
  EXPECT_EQ(AttrAt(machine, 4, 4), 0x1E);
  // Column 5 keeps its blank, so the write stops after exactly the string's length.
  EXPECT_EQ(CharAt(machine, 5, 4), ' ');
}

// Filling the area with 'x' on 0x4F first shows which cells DrawBox repaints, which it only
// recolours and which it leaves alone.
TEST(Screen, DrawBoxCornersAndShadow) {
  pc::Pc machine;
  for (int row = 11; row <= 20; ++row) {
    for (int column = 20; column <= 59; ++column) {
      display::PutChar(machine, 'x', column, row);
      display::PutAttr(machine, 0x4F, column, row);
    }
  }
  // The table gives the box's expected cells. The top edge and left side take attribute 11 and the
  // bottom edge and right side take 1. The interior and the shadow column at 58 keep their 'x' but
  // get attribute 0, and cells outside keep 0x4F.
  display::DrawBox(machine, 21, 12, 57, 19);
  struct Cell {
    int column, row;
    uint8_t ch, attr;
  } cells[] = {
      {21, 12, 220, 11}, {57, 12, 220, 11}, {21, 19, 223, 1}, {57, 19, 223, 1},  // corners
      {21, 15, 219, 11}, {57, 15, 219, 1},                                       // sides
      {30, 12, 220, 11}, {30, 19, 223, 1},                                       // top and bottom
      {30, 15, 'x', 0},                                                          // inside: black, kept
      {58, 13, 'x', 0},  {58, 19, 'x', 0},                                       // shadow
      {58, 12, 'x', 0x4F}, {30, 20, 'x', 0x4F}, {20, 15, 'x', 0x4F},             // untouched
  };
  // Each failure names the cell's column and row.
  for (const Cell& c : cells) {
    EXPECT_EQ(CharAt(machine, c.column, c.row), c.ch) << c.column << "," << c.row;
    EXPECT_EQ(AttrAt(machine, c.column, c.row), c.attr) << c.column << "," << c.row;
  }
}

// In every case the keys are queued before EditLine runs. Enter returns the edited text and Esc
// returns the initial text unchanged. The maximum limits how many characters can be typed, and
// Backspace still works at that limit.
TEST(Screen, EditLine) {
  const pc::KeyCode a{0x1E}, b{0x30};
  struct Case {
    const char* name;
    std::string initial;
    uint8_t maximum;
    std::vector<pc::KeyCode> keys;
    std::string expected;
  } cases[] = {
      {"Esc gives the initial text with its zero bytes", std::string("ab\0\0\0", 5), 10,
       {pc::keys::kBackspace, pc::keys::kEsc}, std::string("ab\0\0\0", 5)},
      {"Enter gives the text without trailing zero bytes", std::string("ab\0\0\0", 5), 10, {pc::keys::kEnter}, "ab"},
      {"trailing blanks stay", "ab  ", 10, {pc::keys::kEnter}, "ab  "},
      {"the maximum stops typing but not Backspace", "", 2, {a, a, a, pc::keys::kBackspace, b, pc::keys::kEnter}, "ab"},
      {"Backspace on nothing", "", 5, {pc::keys::kBackspace, b, pc::keys::kEnter}, "b"},
      {"arrows and function keys change nothing", "a", 5,
       {pc::keys::kLeft, pc::keys::kF1, pc::keys::kDel, b, pc::keys::kEnter}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Pc machine;
    // A known attribute and a known cursor position let the checks below show that the field and
    // the console are handed back in the caller's state.
    machine.console.textAttr = 0x07;
    machine.console.GotoXY(10, 5);
    Type(machine, c.keys);
    // 0x8B is the field attribute used while editing. After the call, cell (10, 5) shows the
    // caller's 0x07 again and the cursor sits at column 1 of row 6.
    EXPECT_EQ(display::EditLine(machine, 0x8B, c.maximum, c.initial), c.expected);
    // Afterwards the field is in the caller's colour and the cursor below it.
    EXPECT_EQ(AttrAt(machine, 10, 5), 0x07);
    EXPECT_EQ(machine.console.textAttr, 0x07);
    EXPECT_EQ(machine.console.WhereY(), 6);
    EXPECT_EQ(machine.console.WhereX(), 1);
  }
}

// A count of 7 fills page[0] to page[6] only. A count of 3 copies 'a', 0x1F and 'b', and the
// second cell keeps its default attribute.
TEST(Screen, MoveAndFillCountExactly) {
  pc::Pc machine;
  uint8_t page[16] = {};
  display::FillBytes(machine, Address::Of(page), 7, 0xAA);
  EXPECT_EQ(page[6], 0xAA);
  EXPECT_EQ(page[7], 0);
  const uint8_t source[4] = {'a', 0x1F, 'b', 0x2E};
  display::MoveBytes(machine, Address::Of(source), Address::At(pc::kTextSegment, 0), 3);
  EXPECT_EQ(CharAt(machine, 1, 1), 'a');
  EXPECT_EQ(AttrAt(machine, 1, 1), 0x1F);
  EXPECT_EQ(CharAt(machine, 2, 1), 'b');
  EXPECT_EQ(AttrAt(machine, 2, 1), 0x07) << "the fourth byte must not be copied";
}

TEST(Screen, CursorShape) {
  pc::Pc machine;
  display::SetCursorShape(machine, false);
  EXPECT_TRUE(machine.vga.crtc.reg[0x0A] > 0x0F) << "hidden: a start line the cell never reaches";
  display::SetCursorShape(machine, true);
  EXPECT_EQ(machine.vga.crtc.reg[0x0A], 0x0D);
  EXPECT_EQ(machine.vga.crtc.reg[0x0B], 0x0E);
}

// A colour number goes through the palette table before it reaches the DAC, so colour 6 ends up in
// DAC entry 20 and colour 8 in DAC entry 56.
TEST(VgaOps, ColoursGoThroughThePaletteTable) {
  pc::Pc machine;
  display::SetColor(machine, 6, 1, 2, 3);
  display::SetColor(machine, 8, 4, 5, 6);
  EXPECT_EQ(display::GetDac(machine, 20), (display::Rgb{1, 2, 3}));
  EXPECT_EQ(display::GetDac(machine, 56), (display::Rgb{4, 5, 6}));
}

// GreyColors works from the saved set, not the live colours, so the change to colour 11 after
// saving does not matter. The expected greys are 49 for (63, 63, 21) and 21 for (42, 21, 0).
// RestoreColors then brings back all 16 saved colours exactly.
TEST(VgaOps, GreyAndRestoreRoundTripExactly) {
  pc::Pc machine;
  display::SetColor(machine, 3, 63, 63, 21);
  display::SetColor(machine, 4, 42, 21, 0);
  display::SavedColors saved;
  display::SaveColors(machine, saved);
  display::SetColor(machine, 11, 18, 41, 53);  // the browser changes a colour afterwards
  display::GreyColors(machine, saved);
  EXPECT_EQ(display::GetColor(machine, 3), (display::Rgb{49, 49, 49}));
  EXPECT_EQ(display::GetColor(machine, 4), (display::Rgb{21, 21, 21}));
  display::RestoreColors(machine, saved);
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(display::GetColor(machine, colour), saved.Colors[colour]) << int(colour);
  }
}

// With blinking on, bit 7 of 0xC0 means blink and the background is 4. With SetBlink(false), bit 7
// joins the background bits and gives background 12.
TEST(VgaOps, BlinkOffShowsBrightBackgrounds) {
  pc::Pc machine;
  display::PutChar(machine, ' ', 1, 1);
  display::PutAttr(machine, 0xC0, 1, 1);  // bit 7 with background 4
  pc::Frame frame;
  pc::Rasterise(machine.vga, 0, frame);
  EXPECT_EQ(frame.pixels[0], 0xAA0000u) << "blinking: background 4 is red";
  display::SetBlink(machine, false);
  pc::Rasterise(machine.vga, 0, frame);
  EXPECT_EQ(frame.pixels[0], 0xFF5555u) << "no blinking: background 12 is bright red";
}

// With eight-dot cells the frame is 80 * 8 = 640 pixels wide and 25 * 16 = 400 lines high. The
// checks also show that the refresh rate stays within 0.01 Hz, that attribute index bit 0x20 stays
// set and that panning is 0.
TEST(VgaOps, EightDotCellsMakeA640PixelFrame) {
  pc::Pc machine;
  const double before = machine.vga.RefreshHz();
  display::SetEightDot(machine);
  pc::Frame frame;
  pc::Rasterise(machine.vga, 0, frame);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 400);
  EXPECT_NEAR(machine.vga.RefreshHz(), before, 0.01) << "the clock changes with the cell width";
  EXPECT_TRUE(machine.vga.attr.index & 0x20) << "the display stays on";
  EXPECT_EQ(machine.vga.attr.panning, 0);
}

// Glyphs sit in plane 2 at 32 bytes each, and the first 16 bytes of every glyph are compared.
// After loading, byte 0 of plane 2 is unchanged by a cell write, so text addressing is back.
TEST(VgaOps, LoadFontPutsTheProgramsGlyphsOnScreen) {
  pc::Pc machine;
  display::LoadFont(machine, display::kProgramFont);
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < 16; ++line) {
      ASSERT_EQ(machine.vga.planes[2][c * 32 + line], display::kProgramFont[c * 32 + line]) << c;
    }
  }
  // Text addressing is back: a cell write lands in planes 0 and 1 only.
  display::PutChar(machine, 0xDB, 1, 1);
  display::PutAttr(machine, 0x0F, 1, 1);
  EXPECT_EQ(CharAt(machine, 1, 1), 0xDB);
  EXPECT_EQ(machine.vga.planes[2][0], display::kProgramFont[0]);
  pc::Frame frame;
  pc::Rasterise(machine.vga, 0, frame);
  EXPECT_EQ(frame.pixels[0], 0xFFFFFFu) << "the full block of the program's font";
}

// Index 20 * 3 is the first component of DAC entry 20, and it starts as 42. SetAllDac waits for
// exactly one retrace, so the frame counter goes up by one before the whole table is replaced.
TEST(VgaOps, WholeDacTransfersAndTheRetraceWait) {
  pc::Pc machine;
  display::DacImage image;
  display::GetAllDac(machine, image);
  EXPECT_EQ(image[20 * 3], 42);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 64);
  const uint64_t frame = machine.Frame();
  display::SetAllDac(machine, image);
  EXPECT_EQ(machine.Frame(), frame + 1) << "the burst waits for a retrace";
  EXPECT_EQ(machine.vga.dac.rgb, image);
}

// Going back to mode 0x03 clears the screen: cell (1, 1) is a blank with attribute 0x07.
TEST(VgaOps, VideoModes) {
  pc::Pc machine;
  display::SetVideoMode(machine, 0x13);
  EXPECT_TRUE(machine.vga.GraphicsMode());
  display::SetVideoMode(machine, 0x03);
  EXPECT_FALSE(machine.vga.GraphicsMode());
  EXPECT_EQ(CharAt(machine, 1, 1), ' ');
  EXPECT_EQ(AttrAt(machine, 1, 1), 0x07);
}

}  // namespace
