// The compiled program font: the glyph roles the rest of the program relies
// on, read back from the 8192 bytes the build produced.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "display/assets.h"
#include "host/font_characters.h"
#include "pc/cp437.h"
#include "tools/fontc/font_source.h"

namespace {

using Glyph = std::array<uint8_t, 16>;

Glyph GlyphOf(int code) {
  Glyph g{};
  for (int row = 0; row < 16; ++row) g[row] = display::kProgramFont[code * 32 + row];
  return g;
}

bool Lit(const Glyph& g, int row, int column) { return (g[row] & (0x80 >> column)) != 0; }

int PixelCount(const Glyph& g) {
  int n = 0;
  for (uint8_t row : g) n += __builtin_popcount(row);
  return n;
}

TEST(ProgramFont, RowsSixteenToThirtyOneAreZero) {
  for (int code = 0; code < 256; ++code) {
    for (int i = 16; i < 32; ++i) {
      ASSERT_EQ(display::kProgramFont[code * 32 + i], 0) << "glyph " << std::hex << code << " byte " << i;
    }
  }
}

TEST(ProgramFont, BlankGlyphs) {
  std::vector<int> blank = {0x00, 0x04, 0x20, 0xA6, 0xAD, 0xAE, 0xAF, 0xBB, 0xBC, 0xBD, 0xBE, 0xC6, 0xC8, 0xC9,
                            0xCD, 0xCE, 0xCF, 0xD8, 0xFF};
  for (int code = 0xE7; code <= 0xEF; ++code) blank.push_back(code);
  ASSERT_EQ(blank.size(), 28u);
  for (int code : blank) EXPECT_EQ(PixelCount(GlyphOf(code)), 0) << "glyph " << std::hex << code << " must be blank";
}

// The art and the miniature view's blending count on these exact shapes.
TEST(ProgramFont, ShadesAndBlocksKeepTheirShapes) {
  struct Shape {
    int code;
    uint8_t evenRow, oddRow;  // rows 0, 2, 4 ... and 1, 3, 5 ...
    int firstRow, lastRow;    // rows outside are empty
  };
  const Shape shapes[] = {
      {0xB0, 0x11, 0x44, 0, 15}, {0xB1, 0x55, 0xAA, 0, 15}, {0xB2, 0xDD, 0x77, 0, 15},
      {0xDB, 0xFF, 0xFF, 0, 15}, {0xDC, 0xFF, 0xFF, 7, 15}, {0xDF, 0xFF, 0xFF, 0, 6},
      {0xDD, 0xF0, 0xF0, 0, 15}, {0xDE, 0x0F, 0x0F, 0, 15}, {0xFE, 0x7C, 0x7C, 4, 10},
  };
  for (const Shape& s : shapes) {
    const Glyph g = GlyphOf(s.code);
    for (int row = 0; row < 16; ++row) {
      const uint8_t want = row < s.firstRow || row > s.lastRow ? 0 : (row % 2 == 0 ? s.evenRow : s.oddRow);
      EXPECT_EQ(g[row], want) << "glyph " << std::hex << s.code << " row " << std::dec << row;
    }
  }
}

// Every glyph that shows text must be a shape of its own: no two printable
// characters, display-alphabet letters or moved letters look the same, and
// none is blank.
TEST(ProgramFont, TextGlyphsAreDistinctAndVisible) {
  std::vector<int> codes;
  for (int code = 0x21; code <= 0x7E; ++code) codes.push_back(code);
  for (int code = 0x8A; code <= 0xA5; ++code) codes.push_back(code);
  codes.insert(codes.end(), {0xA7, 0xD5, 0xD6, 0xE0, 0xE1, 0x10, 0x11, 0x18, 0x19});
  std::set<Glyph> seen;
  for (int code : codes) {
    const Glyph g = GlyphOf(code);
    EXPECT_GT(PixelCount(g), 0) << "glyph " << std::hex << code << " is blank";
    EXPECT_TRUE(seen.insert(g).second) << "glyph " << std::hex << code << " repeats another glyph";
  }
}

// The display alphabet is a headline style of its own, not the plain
// capitals again.
TEST(ProgramFont, DisplayAlphabetDiffersFromPlainCapitals) {
  for (int letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_NE(GlyphOf(letter), GlyphOf(letter + 0x4B)) << char(letter);
  }
}

// A7h is what a backslash becomes on the status line: it must lean like a
// path separator, from top left to bottom right.
TEST(ProgramFont, DisplayBackslashLeansLeftToRight) {
  const Glyph g = GlyphOf(0xA7);
  int top = 0, bottom = 15;
  while (g[top] == 0) ++top;
  while (g[bottom] == 0) --bottom;
  EXPECT_TRUE(Lit(g, top, 0)) << "the top row starts at the left edge";
  EXPECT_FALSE(Lit(g, top, 7));
  EXPECT_TRUE(Lit(g, bottom, 7)) << "the bottom row ends at the right edge";
  EXPECT_FALSE(Lit(g, bottom, 0));
}

// The arrows and option circles point and fill the right way round.
TEST(ProgramFont, ArrowsAndCircles) {
  auto columnsWeight = [](const Glyph& g, int from, int to) {
    int n = 0;
    for (int row = 0; row < 16; ++row)
      for (int c = from; c <= to; ++c) n += Lit(g, row, c);
    return n;
  };
  // A triangle pointing right is broad on its left side.
  EXPECT_GT(columnsWeight(GlyphOf(0x10), 0, 3), columnsWeight(GlyphOf(0x10), 4, 7));
  EXPECT_GT(columnsWeight(GlyphOf(0x11), 4, 7), columnsWeight(GlyphOf(0x11), 0, 3));
  // An arrow's widest row is its head: above the middle of the arrow for
  // up, below it for down.
  auto headBelowMiddle = [](const Glyph& g) {
    int best = 0, top = 0, bottom = 15;
    for (int row = 1; row < 16; ++row)
      if (__builtin_popcount(g[row]) > __builtin_popcount(g[best])) best = row;
    while (g[top] == 0) ++top;
    while (g[bottom] == 0) --bottom;
    return 2 * best - (top + bottom);  // > 0 below the middle, < 0 above
  };
  EXPECT_LT(headBelowMiddle(GlyphOf(0x18)), 0);
  EXPECT_GT(headBelowMiddle(GlyphOf(0x19)), 0);
  // The option that is on shows more ink than the one that is off.
  EXPECT_GT(PixelCount(GlyphOf(0xE1)), PixelCount(GlyphOf(0xE0)));
}

// Letters, digits and punctuation are drawn for this program: none may be a
// copy of the adapter's own glyph.
TEST(ProgramFont, OrdinaryCharactersAreNotTheRomShapes) {
  std::ifstream in(std::string(TAPESTRY_SOURCE_DIR) + "/assets/rom/vga8x16.bin", std::ios::binary);
  if (!in) GTEST_SKIP() << "the ROM font is not in this tree";
  const std::vector<uint8_t> rom(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(rom.size(), 4096u);
  for (int code = 0x21; code <= 0x7E; ++code) {
    Glyph romGlyph{};
    for (int row = 0; row < 16; ++row) romGlyph[row] = rom[code * 16 + row];
    EXPECT_NE(GlyphOf(code), romGlyph) << "glyph " << char(code) << " is the ROM's";
  }
}

// A source of every glyph, blank but for row 3 of 41h.
std::string CompleteSource() {
  std::string complete;
  for (int code = 0; code < 256; ++code) {
    char header[16];
    std::snprintf(header, sizeof header, "@%02X\n", code);
    complete += header;
    for (int row = 0; row < 16; ++row) complete += code == 0x41 && row == 3 ? "#......#\n" : "........\n";
  }
  return complete;
}

// The glyph-grid compiler refuses sources it cannot read unambiguously.
TEST(FontSource, RejectsBrokenSources) {
  const std::string complete = CompleteSource();
  const auto font = tapestry_tools::CompileFont(complete);
  EXPECT_EQ(font[0x41 * 32 + 3], 0x81);

  auto replaceFirst = [&](const std::string& from, const std::string& to) {
    std::string s = complete;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string broken[] = {
      replaceFirst("@41\n", "@20\n"),             // 41h missing, 20h twice
      replaceFirst("#......#", "#.....#"),        // a short row
      replaceFirst("#......#", "#......x"),       // a stray character
      replaceFirst("@41\n", "41\n"),              // a header without '@'
      complete.substr(0, complete.size() - 9),    // the last glyph cut short
  };
  for (const std::string& source : broken) {
    EXPECT_THROW(tapestry_tools::CompileFont(source), std::runtime_error);
  }
}

// A glyph header may name the Unicode character the glyph stands for; one
// a terminal could not print as a character (a control, a surrogate, past
// the last code point) or written ambiguously is refused.
TEST(FontSource, StandIns) {
  const std::string complete = CompleteSource();
  auto withHeader = [&](const std::string& header) {
    std::string s = complete;
    s.replace(s.find("@8C\n"), 4, header + "\n");
    return s;
  };
  struct Case {
    const char* header;
    char32_t standIn;  // 0: refused
  } cases[] = {
      {"@8C U+0041 display alphabet A", U'A'},
      {"@8C U+25CB", U'\u25CB'},
      {"@8C  U+1F600 six digits after two blanks", U'\U0001F600'},
      {"@8C note without one", 0xFFFFFFFF},
      {"@8C U+41", 0},          // too few digits
      {"@8C U+0041x", 0},       // run on into the note
      {"@8C U+001B", 0},        // a control character
      {"@8C U+0085", 0},        // a C1 control
      {"@8C U+D800", 0},        // a surrogate
      {"@8C U+110000", 0},      // past the last code point
      {"@8C U+0000041", 0},     // seven digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    if (c.standIn == 0) {
      EXPECT_THROW(tapestry_tools::CompileFontSource(withHeader(c.header)), std::runtime_error);
      continue;
    }
    const auto compiled = tapestry_tools::CompileFontSource(withHeader(c.header));
    EXPECT_EQ(compiled.standIns[0x8C], c.standIn == 0xFFFFFFFF ? 0 : c.standIn);
    EXPECT_EQ(compiled.standIns[0x8D], 0u);
  }
}

// What the program's glyphs stand for, as the build compiled them: the
// display alphabet reads as letters, every blank glyph as a blank, and no
// glyph is given a stand-in it does not need.
TEST(ProgramFont, StandInsReadAsTheirRoles) {
  std::array<char32_t, 256> shown = pc::kCp437ToUnicode;
  std::set<int> named;
  for (const host::StandInGlyph& glyph : host::kProgramFontStandIns) {
    EXPECT_TRUE(named.insert(glyph.code).second) << "glyph " << std::hex << int(glyph.code) << " twice";
    EXPECT_EQ(glyph.rows, GlyphOf(glyph.code)) << "glyph " << std::hex << int(glyph.code) << " rows";
    shown[glyph.code] = glyph.character;
  }
  for (int letter = 0; letter < 26; ++letter) EXPECT_EQ(shown[0x8C + letter], char32_t(U'A' + letter));
  EXPECT_EQ(shown[0x8A], U':');
  EXPECT_EQ(shown[0x8B], U'.');
  EXPECT_EQ(shown[0xA7], U'\\');
  EXPECT_EQ(shown[0xD5], U'\u00E8') << "the e with grave moved from 8Ah";
  EXPECT_EQ(shown[0xD6], U'\u00EF') << "the i with diaeresis moved from 8Bh";
  EXPECT_EQ(shown[0xE0], U'\u25CB');
  EXPECT_EQ(shown[0xE1], U'\u25CF');
  for (int code = 0; code < 256; ++code) {
    const bool blankGlyph = PixelCount(GlyphOf(code)) == 0;
    const bool blankCharacter = shown[code] == U' ' || shown[code] == U'\u00A0';
    EXPECT_EQ(blankGlyph, blankCharacter) << "glyph " << std::hex << code;
  }
}

}  // namespace
