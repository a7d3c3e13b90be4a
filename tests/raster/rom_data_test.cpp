// The ROM font and the BIOS mode tables: data that other parts of the PC
// load at every mode set, so a wrong byte here shows up everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/bios_tables.h"
#include "pc/rom_font.h"
#include "pc/vga.h"

namespace pc {
namespace {

std::array<uint8_t, 16> Glyph(int code) {
  std::array<uint8_t, 16> g{};
  for (int r = 0; r < 16; ++r) g[r] = kRomFont8x16[code * 16 + r];
  return g;
}

TEST(RomFont, EmbeddedArrayMatchesTheDataFile) {
  std::ifstream in(std::string(TAPESTRY_SOURCE_DIR) + "/assets/rom/vga8x16.bin", std::ios::binary);
  ASSERT_TRUE(in) << "assets/rom/vga8x16.bin is missing";
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), kRomFont8x16.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), kRomFont8x16.begin()))
      << "pc/rom_font.cpp was not regenerated after the data file changed";
}

// The four glyphs where the console font we started from differs from what
// the BIOS leaves after mode 3, and two of the 9-dot alternates that the
// console font already had, checked against the ROM's own rows.
TEST(RomFont, GlyphsAsTheBiosLeavesThemAfterMode3) {
  struct Case {
    int code;
    std::array<uint8_t, 16> rows;
  };
  const Case cases[] = {
      {0x2D, {0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x30, {0, 0, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C, 0, 0, 0, 0}},
      {0x40, {0, 0, 0, 0x7C, 0xC6, 0xC6, 0xDE, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0, 0, 0, 0}},
      {0xF4, {0, 0, 0x0E, 0x1B, 0x1B, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {0x4D, {0, 0, 0xC3, 0xE7, 0xFF, 0xFF, 0xDB, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0, 0, 0, 0}},
      {0x41, {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {0xC4, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Glyph(c.code), c.rows) << "glyph " << std::hex << c.code;
  }
}

TEST(BiosTables, Mode3TableIsWhatTheAdapterModelStartsIn) {
  // The VGA model powers up as if mode 3 had been set; the two must not drift apart.
  const Vga vga;
  const ModeTable& t = Mode3Table();
  EXPECT_EQ(t.misc, vga.misc.value);
  EXPECT_EQ(t.crtc, vga.crtc.reg);
  EXPECT_EQ(t.seq[1], vga.seq.clocking);
  EXPECT_EQ(t.seq[2], vga.seq.mapMask);
  EXPECT_EQ(t.seq[4], vga.seq.memoryMode);
  EXPECT_EQ(t.gc[5], vga.gc.mode);
  EXPECT_EQ(t.gc[6], vga.gc.misc);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.attr[i], vga.attr.palette[i]) << "palette " << i;
  EXPECT_EQ(t.attr[0x10], vga.attr.modeControl);
  EXPECT_EQ(t.attr[0x13], vga.attr.panning);
}

TEST(BiosTables, ModeTablesGiveTheExpectedGeometry) {
  // Load each table into a fresh adapter and read the geometry back through
  // the adapter's own decoding of the registers.
  struct Case {
    const ModeTable* table;
    int displayedLines, charHeight, columns;
    bool eightDot, graphics;
  };
  const Case cases[] = {
      {&Mode3Table(), 400, 16, 80, false, false},
      {&Mode13Table(), 400, 2, 80, true, true},
  };
  for (const Case& c : cases) {
    Vga vga;
    vga.crtc.reg = c.table->crtc;
    vga.seq.clocking = c.table->seq[1];
    vga.attr.modeControl = c.table->attr[0x10];
    EXPECT_EQ(vga.crtc.VerticalDisplayEnd(), c.displayedLines);
    EXPECT_EQ(vga.crtc.VerticalTotal(), 449);
    EXPECT_EQ(vga.crtc.CharHeight(), c.charHeight);
    EXPECT_EQ(vga.crtc.HorizontalDisplay(), c.columns);
    EXPECT_EQ(vga.EightDot(), c.eightDot);
    EXPECT_EQ(vga.GraphicsMode(), c.graphics);
  }
  EXPECT_EQ(FindModeTable(0x03), &Mode3Table());
  EXPECT_EQ(FindModeTable(0x13), &Mode13Table());
  EXPECT_EQ(FindModeTable(0x12), nullptr);
}

TEST(BiosTables, EgaDacEntries) {
  struct Case {
    int index;
    DacColor color;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 42, 0}},   {7, {42, 42, 42}},
      {20, {42, 21, 0}},  {56, {21, 21, 21}}, {57, {21, 21, 63}}, {60, {63, 21, 21}},
      {62, {63, 63, 21}}, {63, {63, 63, 63}}, {0x08, {0, 0, 21}}, {0x0C, {42, 0, 21}},
      {0x24, {63, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(EgaDacColor(c.index), c.color) << "entry " << c.index;

  const auto dac = DefaultDac(0x03);
  EXPECT_EQ(dac[20 * 3], 42);
  EXPECT_EQ(dac[20 * 3 + 1], 21);
  EXPECT_EQ(dac[20 * 3 + 2], 0);
  for (int i = 64 * 3; i < 768; ++i) ASSERT_EQ(dac[i], 0) << "mode 3 leaves entries 64-255 black";
}

TEST(BiosTables, Mode13DefaultPalette) {
  // The first 16 entries repeat the text colours.
  const int textEntry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(VgaDefaultDacColor(i), EgaDacColor(textEntry[i])) << i;

  const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(VgaDefaultDacColor(16 + i), (DacColor{grey[i], grey[i], grey[i]})) << 16 + i;

  struct Case {
    int index;
    DacColor color;
  };
  const Case hues[] = {
      {32, {0, 0, 63}},    {33, {16, 0, 63}},   {36, {63, 0, 63}},   {37, {63, 0, 47}},
      {40, {63, 0, 0}},    {43, {63, 47, 0}},   {44, {63, 63, 0}},   {45, {47, 63, 0}},
      {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}},
      {80, {45, 45, 63}},  {104, {0, 0, 28}},   {128, {14, 14, 28}}, {152, {20, 20, 28}},
      {176, {0, 0, 16}},   {200, {8, 8, 16}},   {224, {11, 11, 16}}, {247, {11, 12, 16}},
      {248, {0, 0, 0}},    {255, {0, 0, 0}},
  };
  for (const Case& c : hues) EXPECT_EQ(VgaDefaultDacColor(c.index), c.color) << "entry " << c.index;

  const auto dac = DefaultDac(0x13);
  for (int i = 0; i < 256; ++i) {
    const DacColor c = VgaDefaultDacColor(i);
    ASSERT_EQ((DacColor{dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]}), c) << "entry " << i;
  }
}

}  // namespace
}  // namespace pc
