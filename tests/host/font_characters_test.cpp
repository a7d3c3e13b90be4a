// The screen's characters through the font the adapter holds: code page 437
// for the ROM font, the source's stand-ins for the program's glyphs.
#include <gtest/gtest.h>

#include <cstring>

#include "display/assets.h"
#include "display/vga_ops.h"
#include "host/font_characters.h"
#include "pc/pc.h"

namespace {

void Put(pc::Pc& machine, int column, uint8_t code, uint8_t attribute = 0x07) {
  machine.vga.SetTextByte(static_cast<uint32_t>(column) * 2, code);
  machine.vga.SetTextByte(static_cast<uint32_t>(column) * 2 + 1, attribute);
}

TEST(FontCharacters, FollowTheFontInPlaneTwo) {
  pc::Pc machine;
  host::FontCharacters font;
  font.Update(machine.vga);
  // After a mode set plane 2 holds the ROM font: code page 437 throughout.
  EXPECT_EQ(font.Character(0x8C, 0x07), U'\u00EE');
  EXPECT_EQ(font.Character(0xE0, 0x07), U'\u03B1');
  EXPECT_EQ(font.Character(0x04, 0x07), U'\u2666');

  display::LoadFont(machine, display::kProgramFont);
  font.Update(machine.vga);
  EXPECT_EQ(font.Character(0x8C, 0x07), U'A');
  EXPECT_EQ(font.Character(0xA5, 0x07), U'Z');
  EXPECT_EQ(font.Character(0xE0, 0x07), U'\u25CB');
  EXPECT_EQ(font.Character(0x04, 0x07), U' ');
  EXPECT_EQ(font.Character('a', 0x07), U'a') << "redrawn in the program's style, the same letter";

  // A glyph that is no longer the program's is its code page 437 character
  // again; the others keep their stand-ins.
  machine.vga.planes[2][0x8C * 32 + 5] ^= 0x10;
  font.Update(machine.vga);
  EXPECT_EQ(font.Character(0x8C, 0x07), U'\u00EE');
  EXPECT_EQ(font.Character(0x8D, 0x07), U'B');

  // A mode set loads the ROM font over it.
  machine.video.SetMode(0x03);
  font.Update(machine.vga);
  EXPECT_EQ(font.Character(0x8D, 0x07), U'\u00EC');
}

// With two character maps, attribute bit 3 picks the font of each cell.
TEST(FontCharacters, TwoCharacterMaps) {
  pc::Pc machine;
  display::LoadFont(machine, display::kProgramFont);  // map 0, at 0000h
  machine.video.SetMode(0x03);
  std::memcpy(machine.vga.planes[2].data() + 0x4000, display::kProgramFont.data(), display::kProgramFont.size());
  machine.vga.seq.charMap = 0x04;  // map A (bit 3 set) = font 1 at 4000h, map B = font 0
  host::FontCharacters font;
  font.Update(machine.vga);
  EXPECT_EQ(font.Character(0x8C, 0x08), U'A');
  EXPECT_EQ(font.Character(0x8C, 0x07), U'\u00EE');
}

TEST(FontCharacters, TextMemoryRowsAsUtf8) {
  pc::Pc machine;
  display::LoadFont(machine, display::kProgramFont);
  const uint8_t heading[] = {0x9F, 0x90, 0xA3, 0x9F, 0x20, 0x98, 0x9A, 0x8F, 0x90};  // TEXT MODE
  for (size_t i = 0; i < sizeof heading; ++i) Put(machine, static_cast<int>(i), heading[i]);
  Put(machine, 10, 0xB0);
  Put(machine, 11, 0x00);
  const auto rows = host::TextMemoryRows(machine.vga);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 14), "TEXT MODE \u2591 ") << "the null code is a blank";
}

}  // namespace
