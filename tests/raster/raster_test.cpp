// Pictures made from adapter state: each test sets registers and memory
// directly, the way the BIOS and the program leave them, and checks exact
// pixels of the regions that the rule under test decides.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pc/bios_tables.h"
#include "pc/png.h"
#include "pc/raster.h"
#include "pc/rom_font.h"
#include "pc/vga.h"

namespace pc {
namespace {

// Colours of the mode 3 palette, as the DAC shows them.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;
constexpr uint32_t kGrey = 0xAAAAAA;
constexpr uint32_t kBrown = 0xAA5500;
constexpr uint32_t kBrightBlue = 0x5555FF;
constexpr uint32_t kYellow = 0xFFFF55;
constexpr uint32_t kWhite = 0xFFFFFF;

constexpr uint8_t kCursorLines = 0x0D;  // mode 3's cursor: lines 13-14

// Colour n of the mode 3 palette as the DAC shows it, for tests that
// compute expected pixels.
uint32_t DacRgbForTest(int colour) {
  static const int kEntry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const DacColor c = EgaDacColor(kEntry[colour]);
  return (uint32_t{Expand6(c.r)} << 16) | (uint32_t{Expand6(c.g)} << 8) | Expand6(c.b);
}

// An adapter as mode 3 leaves it: the VGA model's power-on registers are
// mode 3's, so only the font, the DAC and a blank page need loading. The
// cursor is switched off so that only tests about it see it.
class TextRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < 256; ++c) {
      for (int line = 0; line < kRomFontHeight; ++line) {
        vga.planes[2][c * 32 + line] = kRomFont8x16[c * 16 + line];
      }
    }
    vga.dac.rgb = DefaultDac(0x03);
    for (uint32_t cell = 0; cell < 0x4000; ++cell) Put(cell, ' ', 0x07);
    vga.crtc.reg[Crtc::kCursorStart] = Crtc::kCursorOff;
  }

  void Put(uint32_t cell, uint8_t code, uint8_t attr) {
    vga.SetTextByte(cell * 2, code);
    vga.SetTextByte(cell * 2 + 1, attr);
  }
  void Put(int row, int col, uint8_t code, uint8_t attr) { Put(static_cast<uint32_t>(row * 80 + col), code, attr); }

  Frame Draw(uint64_t frameNumber = 0) {
    Frame f;
    Rasterise(vga, frameNumber, f);
    return f;
  }

  static uint8_t GlyphRow(uint8_t code, int line) { return kRomFont8x16[code * 16 + line]; }

  // Checks that the cell whose top-left pixel is (x0, y0) shows glyph lines
  // [firstLine, firstLine + lines) of `code` in fg on bg, with the 9th column
  // (when the frame has one) as `ninth` says: copying dot 8 or background.
  static void ExpectGlyph(const Frame& f, int x0, int y0, int dots, uint8_t code, int firstLine, int lines,
                          uint32_t fg, uint32_t bg, bool ninthCopies = false) {
    for (int i = 0; i < lines; ++i) {
      const uint8_t bits = GlyphRow(code, firstLine + i);
      for (int k = 0; k < 8; ++k) {
        const uint32_t want = (bits & (0x80 >> k)) ? fg : bg;
        ASSERT_EQ(f.At(x0 + k, y0 + i), want) << "glyph " << std::hex << int(code) << std::dec << " line "
                                              << firstLine + i << " dot " << k;
      }
      if (dots == 9) {
        const uint32_t want = (ninthCopies && (bits & 1)) ? fg : bg;
        ASSERT_EQ(f.At(x0 + 8, y0 + i), want) << "9th column, line " << firstLine + i;
      }
    }
  }

  Vga vga;
};

TEST_F(TextRaster, CellWidthFollowsTheSequencerDotClock) {
  struct Case {
    bool eightDot;
    int width, dots;
  };
  const Case cases[] = {{false, 720, 9}, {true, 640, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dots);
    vga.seq.clocking = c.eightDot ? Sequencer::kEightDot : 0;
    Put(0, 0, 'A', 0x1E);
    Put(0, 1, '@', 0x1E);
    Put(24, 79, 'Z', 0x07);
    const Frame f = Draw();
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, 400);
    ExpectGlyph(f, 0, 0, c.dots, 'A', 0, 16, kYellow, kBlue);
    ExpectGlyph(f, c.dots, 0, c.dots, '@', 0, 16, kYellow, kBlue);
    ExpectGlyph(f, 79 * c.dots, 24 * 16, c.dots, 'Z', 0, 16, kGrey, kBlack);
  }
}

TEST_F(TextRaster, NinthColumnContinuesOnlyLineGraphicsCodes) {
  struct Case {
    uint8_t code;
    bool lineGraphics;  // attribute mode control bit 2
    bool copies;
  };
  const Case cases[] = {
      {0xC4, true, true},    // horizontal line: joins its neighbour
      {0xC4, false, false},  // line graphics disabled: a gap
      {0xDB, true, true},    // full block, end of the range
      {0xC0, true, true},    // start of the range
      {0xDF, true, true},    // end of the range
      {0x4D, true, false},   // 'M' has dot 8 set but is not a line graphics code
      {0xB2, true, false},   // shade: just below the range
      {0xE0, true, false},   // just above the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
    vga.attr.modeControl = c.lineGraphics ? 0x0C : 0x08;
    Put(3, 10, c.code, 0x1E);
    ExpectGlyph(Draw(), 90, 48, 9, c.code, 0, 16, kYellow, kBlue, c.copies);
  }
}

TEST_F(TextRaster, BlinkShowsForegroundForSixteenFramesThenBackground) {
  Put(1, 1, 'B', 0x9E);  // blinking yellow on blue
  Put(1, 2, 'B', 0x1E);  // same colours, not blinking
  struct Case {
    uint64_t frame;
    bool on;
  };
  const Case cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {48, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Frame f = Draw(c.frame);
    EXPECT_TRUE(f.usesBlink);
    ExpectGlyph(f, 9, 16, 9, 'B', 0, 16, c.on ? kYellow : kBlue, kBlue);
    ExpectGlyph(f, 18, 16, 9, 'B', 0, 16, kYellow, kBlue);
  }
}

TEST_F(TextRaster, BlinkDisabledGivesBrightBackgrounds) {
  vga.attr.modeControl &= static_cast<uint8_t>(~AttributeController::kBlink);
  Put(0, 0, 'C', 0x9E);  // bright blue background, yellow text
  Put(0, 1, 'C', 0xE1);  // yellow background, blue text
  for (uint64_t frame : {0u, 16u}) {
    const Frame f = Draw(frame);
    EXPECT_FALSE(f.usesBlink) << "nothing on screen blinks";
    ExpectGlyph(f, 0, 0, 9, 'C', 0, 16, kYellow, kBrightBlue);
    ExpectGlyph(f, 9, 0, 9, 'C', 0, 16, kBlue, kYellow);
  }
}

TEST_F(TextRaster, PresetRowScanShiftsRowsUpAndShowsRow26AtTheBottom) {
  Put(0, 0, 'A', 0x1E);
  Put(1, 0, 'B', 0x1E);
  Put(25, 0, 0xDB, 0x06);  // the row just past the 25 in view: offset 4000
  for (int p : {0, 1, 5, 15}) {
    SCOPED_TRACE(p);
    vga.crtc.reg[Crtc::kPresetRowScan] = static_cast<uint8_t>(p);
    const Frame f = Draw();
    ASSERT_EQ(f.height, 400);
    ExpectGlyph(f, 0, 0, 9, 'A', p, 16 - p, kYellow, kBlue);
    ExpectGlyph(f, 0, 16 - p, 9, 'B', 0, 16, kYellow, kBlue);
    // The last p scan lines are the first p lines of row 26.
    for (int y = 400 - p; y < 400; ++y) ASSERT_EQ(f.At(0, y), kBrown) << "scan line " << y;
    EXPECT_NE(f.At(0, 399 - p), kBrown) << "row 25 still ends above row 26";
  }
}

TEST_F(TextRaster, ShortCellsShowMoreRowsFromFurtherIntoThePage) {
  vga.crtc.reg[Crtc::kMaxScanLine] = 0x01;  // two-line cells: 200 rows
  Put(25, 0, 0xDB, 0x0E);   // offset 4000
  Put(100, 79, 0xDB, 0x0C);  // offset 16158
  Put(199, 0, 0xDB, 0x09);  // offset 31840, the last row
  const Frame f = Draw();
  ASSERT_EQ(f.height, 400);
  struct Case {
    int x, y;
    uint32_t colour;
  };
  const Case cases[] = {
      {0, 50, kYellow},       {0, 51, kYellow},       {0, 52, kBlack},
      {79 * 9, 200, 0xFF5555}, {79 * 9 + 8, 201, 0xFF5555},
      {0, 398, kBrightBlue},  {8, 399, kBrightBlue},
  };
  for (const Case& c : cases) EXPECT_EQ(f.At(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(TextRaster, FetchWrapsAtTheEndOfThe32KbWindow) {
  // A start address 16 cells before the end of the window: the first row
  // shows its last 16 cells, then continues from cell 0.
  vga.crtc.reg[Crtc::kStartAddressHigh] = 0x3F;
  vga.crtc.reg[Crtc::kStartAddressLow] = 0xF0;
  Put(0x3FF0, 'E', 0x1E);
  Put(0, 'W', 0x1E);
  const Frame f = Draw();
  ExpectGlyph(f, 0, 0, 9, 'E', 0, 16, kYellow, kBlue);
  ExpectGlyph(f, 16 * 9, 0, 9, 'W', 0, 16, kYellow, kBlue);
}

TEST_F(TextRaster, LineCompareRestartsTheScreenAtAddressZero) {
  // A split screen: the top part starts at row 10 of the page, and after
  // scan line 99 the CRTC starts again from address 0, row scan 0, with no
  // preset row scan.
  vga.crtc.reg[Crtc::kStartAddressHigh] = 800 >> 8;
  vga.crtc.reg[Crtc::kStartAddressLow] = 800 & 0xFF;
  vga.crtc.reg[Crtc::kPresetRowScan] = 3;
  vga.crtc.reg[0x18] = 99;
  vga.crtc.reg[Crtc::kOverflow] &= static_cast<uint8_t>(~0x10);
  vga.crtc.reg[Crtc::kMaxScanLine] &= static_cast<uint8_t>(~0x40);
  Put(10, 0, 'T', 0x1E);
  Put(0, 0, 'B', 0x1E);
  const Frame f = Draw();
  ExpectGlyph(f, 0, 0, 9, 'T', 3, 13, kYellow, kBlue);
  EXPECT_EQ(f.At(0, 99), kBlack) << "scan line 99 is still the top part (row 16, blank)";
  ExpectGlyph(f, 0, 100, 9, 'B', 0, 16, kYellow, kBlue);
}

TEST_F(TextRaster, CursorCoversItsScanLinesInTheCellForeground) {
  const int row = 2, col = 3;
  Put(row, col, 'x', 0x1E);
  vga.crtc.reg[Crtc::kCursorLocationHigh] = 0;
  vga.crtc.reg[Crtc::kCursorLocationLow] = static_cast<uint8_t>(row * 80 + col);
  struct Case {
    uint8_t start, end;
    uint64_t frame;
    int first, last;  // lines drawn solid, or first > last for none
  };
  const Case cases[] = {
      {kCursorLines, 0x0E, 0, 13, 14},
      {kCursorLines, 0x0E, 16, 1, 0},            // the hidden half of the blink
      {0x00, 0x0F, 33, 0, 15},                  // a full block, in the shown half again
      {0x0E, 0x0D, 0, 1, 0},                    // start after end: nothing
      {kCursorLines | Crtc::kCursorOff, 0x0E, 0, 1, 0},
      {0x1E, 0x00, 0, 1, 0},                    // what INT 10h makes of CX=2607h
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.start) << "-" << int(c.end) << " frame " << c.frame);
    vga.crtc.reg[Crtc::kCursorStart] = c.start;
    vga.crtc.reg[Crtc::kCursorEnd] = c.end;
    const Frame f = Draw(c.frame);
    EXPECT_EQ(f.usesBlink, FrameUsesBlink(vga));
    for (int line = 0; line < 16; ++line) {
      const bool solid = line >= c.first && line <= c.last;
      const uint8_t bits = GlyphRow('x', line);
      for (int k = 0; k < 9; ++k) {
        const bool lit = solid || (k < 8 && (bits & (0x80 >> k)));
        ASSERT_EQ(f.At(col * 9 + k, row * 16 + line), lit ? kYellow : kBlue) << "line " << line << " dot " << k;
      }
    }
  }
}

TEST_F(TextRaster, UnderlineOnlyForBlueForegroundOnBlack) {
  Put(0, 0, ' ', 0x01);
  Put(0, 1, ' ', 0x09);  // bright blue: bit 3 is outside the rule's mask
  Put(0, 2, ' ', 0x11);  // blue on blue background: not underlined
  Put(0, 3, ' ', 0x07);
  // Mode 3 puts the underline on line 31 of a 16-line cell: never seen.
  Frame f = Draw();
  for (int col = 0; col < 4; ++col) EXPECT_EQ(f.At(col * 9, 15), col == 2 ? kBlue : kBlack) << col;

  vga.crtc.reg[Crtc::kUnderline] = 0x0F;
  f = Draw();
  const uint32_t expected[4] = {kBlue, kBrightBlue, kBlue, kBlack};
  for (int col = 0; col < 4; ++col) {
    for (int k = 0; k < 9; ++k) EXPECT_EQ(f.At(col * 9 + k, 15), expected[col]) << col << "," << k;
    EXPECT_EQ(f.At(col * 9, 14), col == 2 ? kBlue : kBlack) << "only the underline line";
  }
}

TEST_F(TextRaster, HorizontalPanningShiftsThePictureLeft) {
  for (int col = 0; col < 81; ++col) Put(5, col, static_cast<uint8_t>('A' + col % 26), static_cast<uint8_t>(col % 15 + 1));
  struct Case {
    bool eightDot;
    uint8_t pan;
    int shift;
  };
  const Case cases[] = {
      {false, 8, 0}, {false, 0, 1}, {false, 3, 4}, {false, 7, 8},
      {true, 0, 0},  {true, 1, 1},  {true, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.eightDot ? "8-dot" : "9-dot") << " pan " << int(c.pan));
    vga.seq.clocking = c.eightDot ? Sequencer::kEightDot : 0;
    vga.attr.panning = c.eightDot ? 0 : 8;
    const Frame base = Draw();
    vga.attr.panning = c.pan;
    const Frame shifted = Draw();
    ASSERT_EQ(shifted.width, base.width);
    // Compare scan lines of row 5 with a picture one cell wider: the cells
    // beyond the right edge come from the next cell in memory (column 80).
    const int dots = c.eightDot ? 8 : 9;
    for (int y = 80; y < 96; ++y) {
      for (int x = 0; x < base.width; ++x) {
        const int source = x + c.shift;
        uint32_t want;
        if (source < base.width) {
          want = base.At(source, y);
        } else {
          const uint8_t bits = GlyphRow('A' + 80 % 26, y - 80);
          const int k = source - base.width;
          want = (k < 8 && (bits & (0x80 >> k))) ? DacRgbForTest(80 % 15 + 1) : kBlack;
        }
        ASSERT_EQ(shifted.At(x, y), want) << x << "," << y << " (" << dots << " dots)";
      }
    }
  }
}

TEST_F(TextRaster, ScreenOffShowsBlack) {
  Put(0, 0, 0xDB, 0x0F);
  struct Case {
    uint8_t index, clocking;
    bool visible;
  };
  const Case cases[] = {
      {0x20, 0x00, true},
      {0x00, 0x00, false},  // palette address source clear: the CPU owns the palette
      {0x30, 0x00, true},   // other index bits do not matter
      {0x20, Sequencer::kScreenOff, false},
  };
  for (const Case& c : cases) {
    vga.attr.index = c.index;
    vga.seq.clocking = c.clocking;
    const Frame f = Draw();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    EXPECT_EQ(f.At(0, 0), c.visible ? kWhite : kBlack) << std::hex << int(c.index) << " " << int(c.clocking);
  }
}

TEST_F(TextRaster, ColourPathThroughPaletteColourSelectAndPelMask) {
  Put(0, 0, 0xDB, 0x06);  // colour 6, brown through palette register 6 = 14h
  struct Case {
    uint8_t palette6, modeControl, colorSelect, pelMask;
    uint32_t colour;
  };
  const Case cases[] = {
      {0x14, 0x0C, 0x00, 0xFF, kBrown},
      {0x3F, 0x0C, 0x00, 0xFF, kWhite},        // palette register repointed
      {0x14, 0x0C, 0x04, 0xFF, kBlack},        // colour select bits 2-3 -> DAC 54h (zero in mode 3)
      {0x14, 0x8C, 0x03, 0xFF, kWhite},        // P54S: bits 4-5 from colour select -> DAC 34h
      {0x14, 0x0C, 0x00, 0x0F, 0xAA0000},      // pel mask: DAC 14h & 0Fh = 4, red
  };
  for (const Case& c : cases) {
    vga.attr.palette[6] = c.palette6;
    vga.attr.modeControl = c.modeControl;
    vga.attr.colorSelect = c.colorSelect;
    vga.dac.pelMask = c.pelMask;
    vga.dac.rgb[0x34 * 3] = vga.dac.rgb[0x34 * 3 + 1] = vga.dac.rgb[0x34 * 3 + 2] = 63;
    EXPECT_EQ(Draw().At(0, 0), c.colour) << std::hex << int(c.palette6) << " " << int(c.modeControl) << " "
                                        << int(c.colorSelect) << " " << int(c.pelMask);
  }
}

TEST_F(TextRaster, BlinkDependenceMatchesWhatIsOnScreen) {
  struct Case {
    const char* what;
    int cell;          // where a blinking attribute goes, or -1
    bool blinkEnabled;
    bool expected;
  };
  const Case cases[] = {
      {"nothing blinks", -1, true, false},
      {"a blinking cell in view", 1999, true, true},
      {"blink bit used as background intensity", 1999, false, false},
      {"a blinking cell below the screen", 2000, true, false},
  };
  for (const Case& c : cases) {
    vga = Vga();
    SetUp();
    if (c.cell >= 0) Put(static_cast<uint32_t>(c.cell), 'X', 0x87);
    if (!c.blinkEnabled) vga.attr.modeControl &= static_cast<uint8_t>(~AttributeController::kBlink);
    EXPECT_EQ(FrameUsesBlink(vga), c.expected) << c.what;
    EXPECT_EQ(Draw().usesBlink, c.expected) << c.what;
  }
}

class Mode13Raster : public ::testing::Test {
 protected:
  void SetUp() override {
    const ModeTable& t = Mode13Table();
    vga.misc.value = t.misc;
    vga.seq.clocking = t.seq[1];
    vga.seq.mapMask = t.seq[2];
    vga.seq.memoryMode = t.seq[4];
    vga.crtc.reg = t.crtc;
    vga.gc.mode = t.gc[5];
    vga.gc.misc = t.gc[6];
    for (int i = 0; i < 16; ++i) vga.attr.palette[i] = t.attr[i];
    vga.attr.modeControl = t.attr[0x10];
    vga.attr.panning = t.attr[0x13];
    vga.dac.rgb = DefaultDac(0x13);
  }
  void Pixel(int x, int y, uint8_t value) {
    const uint32_t a = static_cast<uint32_t>(y * 320 + x);
    vga.planes[a & 3][a & ~3u] = value;
  }
  Vga vga;
};

TEST_F(Mode13Raster, EachByteLooksUpTheDac) {
  Pixel(0, 0, 20);      // grey ramp step 4: 14 -> 38h
  Pixel(1, 0, 40);      // pure red of the first hue block
  Pixel(2, 0, 6);       // text brown
  Pixel(319, 199, 37);  // magenta with blue falling: (63, 0, 47)
  Pixel(160, 100, 255);
  Frame f;
  Rasterise(vga, 0, f);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_FALSE(f.usesBlink);
  EXPECT_EQ(f.At(0, 0), 0x383838u);
  EXPECT_EQ(f.At(1, 0), 0xFF0000u);
  EXPECT_EQ(f.At(2, 0), kBrown);
  EXPECT_EQ(f.At(3, 0), kBlack);
  EXPECT_EQ(f.At(319, 199), 0xFF00BEu);
  EXPECT_EQ(f.At(160, 100), kBlack);

  vga.dac.pelMask = 0x0F;  // 40 & 0Fh = 8: dark grey
  Rasterise(vga, 0, f);
  EXPECT_EQ(f.At(1, 0), 0x555555u);

  // The CRTC counts doublewords in this mode: a start address of 80 is
  // 320 bytes, one line down.
  vga.dac.pelMask = 0xFF;
  vga.crtc.reg[Crtc::kStartAddressLow] = 80;
  Pixel(7, 1, 6);
  Rasterise(vga, 0, f);
  EXPECT_EQ(f.At(7, 0), kBrown);
  EXPECT_EQ(f.At(319, 198), 0xFF00BEu);
  vga.crtc.reg[Crtc::kStartAddressLow] = 0;

  vga.attr.index = 0;  // palette handed to the CPU: the screen goes black
  Rasterise(vga, 0, f);
  EXPECT_EQ(f.At(0, 0), kBlack);
  EXPECT_EQ(f.width, 320);
}

TEST(Png, WritesAndReadsBackAFrame) {
  Frame f;
  f.width = 5;
  f.height = 3;
  f.pixels = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203,
              0xFEFDFC, 0x808080, 0x7F7F7F, 0x00AAAA, 0xAA5500, 0x5555FF, 0xFFFF55};
  const std::string path = ::testing::TempDir() + "/raster_png_roundtrip.png";
  ASSERT_TRUE(WritePng(path, f));
  Frame back;
  ASSERT_TRUE(ReadPng(path, back));
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, f.pixels);
  std::remove(path.c_str());
}

TEST(Png, RefusesWhatItCannotDo) {
  const std::string dir = ::testing::TempDir();
  Frame empty;
  EXPECT_FALSE(WritePng(dir + "/raster_png_empty.png", empty));
  Frame one;
  one.width = one.height = 1;
  one.pixels = {0};
  EXPECT_FALSE(WritePng(dir + "/no/such/folder/x.png", one));

  const std::string notPng = dir + "/raster_png_not.png";
  std::FILE* file = std::fopen(notPng.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("this is not a picture", file);
  std::fclose(file);
  Frame out;
  EXPECT_FALSE(ReadPng(notPng, out));
  EXPECT_FALSE(ReadPng(dir + "/raster_png_missing.png", out));
  std::remove(notPng.c_str());
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The packed colour numbers of RasteriseTextLines, looked up in TextPalette,
// are the frame's pixels, whatever the adapter's state: both cell widths,
// blinking cells in both phases, iCE colours, the cursor, the underline
// attribute, panning, short cells, a band in the middle of the picture.
TEST_F(TextRaster, ColourNumbersGiveTheFramesPixels) {
  uint32_t seed = 99;
  for (uint32_t cell = 0; cell < 0x4000; ++cell) {
    seed = seed * 1103515245u + 12345u;
    Put(cell, static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24));
  }
  Put(3, 5, 'U', 0x01);  // the underline attribute
  struct Case {
    const char* name;
    bool eightDot = false;
    bool ice = false;
    bool cursor = false;
    uint8_t panning = 8;
    uint8_t maxScanLine = 0x0F;
    uint64_t frame = 0;
    int first = 0;
    int count = 400;
  };
  const Case cases[] = {
      {"nine dots"},
      {"eight dots", true, false, false, 0},
      {"blink phase off", false, false, false, 8, 0x0F, 16},
      {"iCE colours", false, true},
      {"cursor", false, false, true},
      {"panned by three", false, false, false, 2},
      {"panned eight-dot", true, false, false, 5},
      {"short cells", false, false, false, 8, 0x01},
      {"a band in the middle", false, false, false, 8, 0x0F, 0, 37, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vga.seq.clocking = c.eightDot ? Sequencer::kEightDot : 0;
    vga.attr.modeControl = c.ice ? (vga.attr.modeControl & ~AttributeController::kBlink)
                                 : (vga.attr.modeControl | AttributeController::kBlink);
    vga.crtc.reg[Crtc::kCursorStart] = c.cursor ? kCursorLines : Crtc::kCursorOff;
    vga.crtc.reg[Crtc::kCursorLocationLow] = 85;
    vga.attr.panning = c.panning;
    vga.crtc.reg[Crtc::kMaxScanLine] = c.maxScanLine;
    const Frame f = Draw(c.frame);
    const std::array<uint32_t, 16> palette = TextPalette(vga);
    const size_t stride = (static_cast<size_t>(f.width) + 1) / 2 + 3;  // room to spare past each line
    std::vector<uint8_t> packed(stride * static_cast<size_t>(c.count), 0xEE);
    ASSERT_TRUE(RasteriseTextLines(vga, c.frame, c.first, c.count, packed.data(), stride));
    for (int y = 0; y < c.count; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const uint8_t byte = packed[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 2];
        const int number = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
        ASSERT_EQ(palette[number], f.At(x, c.first + y)) << "pixel " << x << ", " << c.first + y;
      }
      EXPECT_EQ(packed[static_cast<size_t>(y) * stride + stride - 1], 0xEE) << "written past the line";
    }
  }
  EXPECT_FALSE(RasteriseTextLines(vga, 0, 390, 20, nullptr, 0)) << "lines past the picture";
}

}  // namespace
}  // namespace pc
