// The three pictures as the program shows them: decoded from the embedded
// streams, checked against the places the rest of the program writes into
// or relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/assets.h"
#include "display/crunch.h"
#include "pc/vga.h"

namespace {

// One text cell as two bytes: the character at an even offset of text memory and its attribute at
// the odd offset after it.
struct Cell {
  uint8_t character;
  uint8_t attribute;
};

// The screen after clearing to black blanks and decoding the picture at the
// first cell, as the browser, the help screen and the shutdown do.
class Decoded {
 public:
  // Fills the first 8000h bytes (16384 cells) with 20h/00h pairs before decoding at offset 0, so
  // any cell the stream leaves unpainted reads back as a black blank rather than whatever the
  // adapter held.
  Decoded(const uint8_t* stream, uint16_t length) {
    for (uint32_t i = 0; i < 0x8000; i += 2) {
      vga_.SetTextByte(i, 0x20);
      vga_.SetTextByte(i + 1, 0x00);
    }
    display::DecodeCrunched(vga_, stream, length, 0);
  }
  // Each row is 160 bytes, 80 cells of two bytes. Row 1 column 1 is offset 0; row 25 column 80 is
  // 24*160 + 79*2 = 3998, with its attribute at 3999.
  Cell At(int row, int column) const {  // 1-based, as screen positions are
    const uint32_t at = static_cast<uint32_t>((row - 1) * 160 + (column - 1) * 2);
    return {vga_.TextByte(at), vga_.TextByte(at + 1)};
  }
  // Reads only the character bytes of length cells to the right of (row, column). Attributes are
  // ignored and nothing stops the read at column 80.
  std::string Text(int row, int column, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(At(row, column + i).character);
    return s;
  }

 private:
  pc::Vga vga_;
};

// Low nibble of the attribute; for 38h the foreground is 8.
int Foreground(Cell c) { return c.attribute & 0x0F; }
// For 38h the background is 3; for 9Fh it is 9, so a test that allows only backgrounds 0 and 1
// also rules out bit 7.
int Background(Cell c) { return c.attribute >> 4; }  // with bit 7: bright backgrounds
// A blank is either a space or a NUL, since both show nothing.
bool Blank(Cell c) { return c.character == 0x20 || c.character == 0x00; }
// 8Ah to A7h holds the display alphabet and its punctuation, up to the status-line backslash at
// A7h. A space is accepted so headings may contain gaps between words.
bool DisplayGlyph(Cell c) { return (c.character >= 0x8A && c.character <= 0xA7) || c.character == 0x20; }
// The three shade glyphs B0h, B1h and B2h, from light to dark.
bool Shade(Cell c) { return c.character >= 0xB0 && c.character <= 0xB2; }

Decoded Browser() { return Decoded(display::kBrowserScreen, display::kBrowserScreenLength); }

// Rows 17-23 in three column spans, where the list is written. Only the character and background
// are checked; the foreground is left free.
TEST(BrowserScreen, ListAreaIsPaintedBlackBlanks) {
  const Decoded screen = Browser();
  for (int row = 17; row <= 23; ++row) {
    for (auto [first, last] : {std::pair{7, 18}, {25, 54}, {57, 76}}) {
      for (int column = first; column <= last; ++column) {
        const Cell c = screen.At(row, column);
        EXPECT_EQ(c.character, 0x20) << "row " << row << " column " << column;
        EXPECT_EQ(Background(c), 0) << "row " << row << " column " << column;
      }
    }
  }
}

// A separator needs a blue (foreground 1) shade on at least 4 of the 7 list rows, not on every
// row.
TEST(BrowserScreen, ColumnSeparatorsAreBlueShades) {
  const Decoded screen = Browser();
  for (int column : {5, 23, 55, 77}) {
    int shaded = 0;
    for (int row = 17; row <= 23; ++row) {
      const Cell c = screen.At(row, column);
      if (Shade(c) && Foreground(c) == 1) ++shaded;
    }
    EXPECT_GE(shaded, 4) << "column " << column << " separates the list on most rows";
  }
}

// Each heading is given as its row, its first column and its width. Every cell must be a display
// glyph, only non-spaces must be colour 9, and both end cells must be non-spaces.
TEST(BrowserScreen, ColumnHeadingsAreDisplayAlphabetInColour9) {
  const Decoded screen = Browser();
  struct Heading {
    int row, column, length;
  };
  for (const Heading& h : {Heading{14, 8, 8}, Heading{15, 30, 11}, Heading{14, 60, 6}}) {
    for (int i = 0; i < h.length; ++i) {
      const Cell c = screen.At(h.row, h.column + i);
      EXPECT_TRUE(DisplayGlyph(c)) << "row " << h.row << " column " << h.column + i;
      if (c.character != 0x20) {
        EXPECT_EQ(Foreground(c), 9) << "row " << h.row << " column " << h.column + i;
      }
    }
    EXPECT_NE(screen.At(h.row, h.column).character, 0x20) << "a heading starts at its first column";
    EXPECT_NE(screen.At(h.row, h.column + h.length - 1).character, 0x20) << "a heading fills its width";
  }
}

TEST(BrowserScreen, StatusLineKeyHintsAndFreeArea) {
  const Decoded screen = Browser();
  // Three hints: a two-glyph key in colour 11, a blank, a label in colour 9.
  std::vector<int> labels;
  // Scans columns 11-43 for key/label pairs. It skips blanks, checks the two key cells, then takes
  // blanks and colour-9 cells as the label.
  int column = 11;
  while (column <= 43) {
    if (Blank(screen.At(25, column))) {
      ++column;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Foreground(screen.At(25, column + i)), 11) << "key glyph at column " << column + i;
    }
    column += 2;
    while (column <= 43 && Blank(screen.At(25, column))) ++column;
    // lastGlyph tracks the rightmost non-blank cell of the label, so trailing blanks do not count
    // towards its width.
    int length = 0, lastGlyph = column;
    while (column <= 43 && (Blank(screen.At(25, column)) || Foreground(screen.At(25, column)) == 9)) {
      const Cell c = screen.At(25, column);
      EXPECT_TRUE(DisplayGlyph(c)) << "label glyph at column " << column;
      if (!Blank(c)) lastGlyph = column;
      ++column;
      ++length;
    }
    // column - length is where the label began. The width runs from there to the last glyph; the
    // three labels must measure 4, 7 and 9.
    labels.push_back(lastGlyph - (column - length) + 1);
    // Resuming just after the last glyph rescans the trailing blanks as the gap before the next
    // key.
    column = lastGlyph + 1;
  }
  EXPECT_EQ(labels, (std::vector<int>{4, 7, 9}));
  // The view-mode label and the current directory go to columns 44-73.
  for (int c = 44; c <= 73; ++c) {
    EXPECT_TRUE(Blank(screen.At(25, c))) << "column " << c;
    EXPECT_EQ(Background(screen.At(25, c)), 0) << "column " << c;
  }
  // These four cells frame the free area from both sides, so they must not be blank.
  for (int c : {7, 8, 74, 75}) EXPECT_FALSE(Blank(screen.At(25, c))) << "decoration at column " << c;
}

// Rows 1-13 hold the logo. Blank cells may carry any foreground, but the background of every cell
// is still checked.
TEST(BrowserScreen, LogoUsesTheBrowserColours) {
  const Decoded screen = Browser();
  for (int row = 1; row <= 13; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell c = screen.At(row, column);
      EXPECT_TRUE(Background(c) == 0 || Background(c) == 1) << "row " << row << " column " << column;
      if (!Blank(c)) {
        const int fg = Foreground(c);
        EXPECT_TRUE(fg == 1 || fg == 9 || fg == 11 || fg == 15) << "row " << row << " column " << column;
      }
    }
  }
}

// The command summary, text and colours, exactly.
TEST(HelpScreen, CommandSummary) {
  const Decoded screen(display::kHelpScreen, display::kHelpScreenLength);
  // 18h/19h and 10h/11h are the arrow glyphs, written as escapes.
  const std::string up_down = "\x18/\x19", right_left = "\x10/\x11";
  struct Item {
    int row, column;
    std::string text;
    uint8_t attribute;
  };
  const Item items[] = {
      {12, 1, " Main Menu commands:", 0x38},
      {13, 1, "jump to file", 0x03}, {13, 23, "[a-z]", 0x08}, {13, 44, "jump to directory", 0x03}, {13, 66, "[A-Z]", 0x08},
      {14, 1, "change drive", 0x03}, {14, 23, "Alt-D", 0x08}, {14, 44, "edit SAUCE", 0x03}, {14, 66, "Alt-E", 0x08},
      {15, 1, "change file mask", 0x03}, {15, 23, "Alt-M", 0x08}, {15, 44, "DOS shell", 0x03}, {15, 66, "Alt-S", 0x08},
      {16, 1, "delete file", 0x03}, {16, 23, "Del", 0x08}, {16, 44, "toggle viewmode", 0x03}, {16, 66, "F3", 0x08},
      {17, 1, "exit", 0x03}, {17, 23, "esc, Alt-X", 0x08},
      {19, 1, " Viewing commands:", 0x38},
      {20, 1, "slow scroll", 0x03}, {20, 23, up_down, 0x08}, {20, 44, "view next/previous file", 0x03}, {20, 73, right_left, 0x08},
      {21, 1, "fast scroll", 0x03}, {21, 23, "PgUp/PgDn", 0x08}, {21, 44, "toggle greyscale", 0x03}, {21, 73, "G", 0x08},
      {22, 1, "jump to top/bottom", 0x03}, {22, 23, "Home/End", 0x08}, {22, 44, "toggle viewmode", 0x03}, {22, 73, "F3", 0x08},
      {23, 1, "exit", 0x03}, {23, 23, "Esc", 0x08},
  };
  // Every cell of rows 11-23 outside these texts is blank; the bars are 38h
  // across the whole row.
  std::vector<std::vector<bool>> covered(24, std::vector<bool>(81, false));
  // Only non-space characters of an item must carry its attribute. Spaces inside an item are still
  // marked covered, so their attribute is unchecked.
  for (const Item& item : items) {
    EXPECT_EQ(screen.Text(item.row, item.column, static_cast<int>(item.text.size())), item.text)
        << "row " << item.row << " column " << item.column;
    for (size_t i = 0; i < item.text.size(); ++i) {
      const int column = item.column + static_cast<int>(i);
      if (item.text[i] != ' ') {
        EXPECT_EQ(screen.At(item.row, column).attribute, item.attribute) << "row " << item.row << " column " << column;
      }
      covered[item.row][column] = true;
    }
  }
  for (int row = 11; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell c = screen.At(row, column);
      // The bars must be 38h on all 80 columns, covered or not.
      if (row == 12 || row == 19) {
        EXPECT_EQ(c.attribute, 0x38) << "bar at row " << row << " column " << column;
      }
      // Any cell no item claims must be a space or a NUL.
      if (!covered[row][column]) {
        EXPECT_TRUE(Blank(c)) << "row " << row << " column " << column;
      }
    }
  }
}

// The exit screen is shown in standard text mode, where attribute bit 7
// blinks: it stays in rows 1-8, uses the blues and the magenta, and names
// the version and the year.
TEST(ExitScreen, ColoursAndText) {
  const Decoded screen(display::kExitScreen, display::kExitScreenLength);
  std::string all;
  for (int row = 1; row <= 8; ++row) {
    all += screen.Text(row, 1, 80);
    for (int column = 1; column <= 80; ++column) {
      const Cell c = screen.At(row, column);
      // The check looks at bit 7 on every cell, blank ones included.
      EXPECT_EQ(c.attribute & 0x80, 0) << "row " << row << " column " << column << " would blink";
      const int bg = Background(c);
      EXPECT_TRUE(bg == 0 || bg == 1 || bg == 5) << "row " << row << " column " << column;
      if (!Blank(c)) {
        const int fg = Foreground(c);
        EXPECT_TRUE(fg == 1 || fg == 5 || fg == 9) << "row " << row << " column " << column;
      }
    }
  }
  // The eight rows are joined without separators, so a match could span the end of one row and the
  // start of the next.
  EXPECT_NE(all.find("1.21"), std::string::npos);
  EXPECT_NE(all.find("2026"), std::string::npos);
  for (int row = 9; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell c = screen.At(row, column);
      // Rows 9-25 must still hold exactly the 20h/00h the constructor wrote, so the stream painted
      // nothing there.
      EXPECT_TRUE(c.character == 0x20 && c.attribute == 0) << "row " << row << " is below the exit screen";
    }
  }
}

}  // namespace
