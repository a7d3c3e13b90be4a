// The pixel page: character classes, shade blends in the DAC and their
// caches, the loader's steps and limits, and the state one file hands to
// the next.
//
// Every case loads through LoadPixelPageFromMemory, the path the viewer
// takes, into a DAC image that starts as mode 13h leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "miniview/pixel_page.h"
#include "pc/bios_tables.h"

namespace display {
// How gtest prints a colour that differs.
void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "(" << int{c.Red} << ", " << int{c.Green} << ", " << int{c.Blue} << ")";
}
}  // namespace display

namespace miniview {
namespace {

#define ESC "\033"

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// One miniature state carried through any number of loads, as the program
// keeps it; the DAC is set back to mode 13h's defaults before each load, as
// the viewer's mode set does.
struct Mini {
  AnsiState state;
  std::unique_ptr<PixelPage> page = std::make_unique<PixelPage>();
  ShadeTables shades;
  display::DacImage dac = pc::DefaultDac(0x13);
  size_t interpreted = 0;

  Mini& Load(const std::string& text) {
    dac = pc::DefaultDac(0x13);
    DacImageShadeDac target(dac);
    interpreted = LoadPixelPageFromMemory(state, *page, shades, target, Bytes(text));
    return *this;
  }
  uint8_t Upper(int row, int column) const { return page->Bytes[row * kRowBytes + column - 1]; }
  uint8_t Lower(int row, int column) const { return page->Bytes[row * kRowBytes + kLineWidth + column - 1]; }
  display::Rgb Dac(int entry) const { return {dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]}; }
  bool PageIsZero() const {
    return std::all_of(page->Bytes.begin(), page->Bytes.end(), [](uint8_t b) { return b == 0; });
  }
};

// ---------------------------------------------------------------------------
// Which pixel of a cell shows the ink.

TEST(PixelPage, CharacterClassesChooseUpperAndLowerPixel) {
  constexpr uint8_t kInk = 4;    // red (ANSI 31)
  constexpr uint8_t kPaper = 1;  // blue (ANSI 44)
  struct Case {
    const char* name;
    std::string cell;
    uint8_t upper, lower;
  } cases[] = {
      {"a: ink at the bottom", "a", kPaper, kInk},
      {"b, with an ascender: solid", "b", kInk, kInk},
      {"upper half block", "\xDF", kInk, kPaper},
      {"lower half block", "\xDC", kPaper, kInk},
      {"space", " ", kPaper, kPaper},
      {"FFh", "\xFF", kPaper, kPaper},
      {"NUL: solid", std::string(1, '\0'), kInk, kInk},
      {"double quote: ink at the top", "\"", kInk, kPaper},
      {"box corner that ends above: ink at the top", "\xD9", kInk, kPaper},
      {"bold brightens the ink only", ESC "[1m" "a", kPaper, kInk + 8},
      {"blink changes nothing", ESC "[5m" "a", kPaper, kInk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mini mini;
    mini.Load(ESC "[31;44m" + c.cell);
    EXPECT_EQ(mini.Upper(1, 1), c.upper);
    EXPECT_EQ(mini.Lower(1, 1), c.lower);
    EXPECT_EQ(mini.state.Column, 2);
  }
}

// ---------------------------------------------------------------------------
// Shade blends.

TEST(PixelPage, ShadeBlendsDivideBeforeMultiplying) {
  struct Case {
    const char* name;
    std::string colours;
    uint8_t shade;
    display::Rgb blend;
  } cases[] = {
      {"light grey on black, light", ESC "[0m", 0xB0, {10, 10, 10}},
      {"light grey on black, medium", ESC "[0m", 0xB1, {21, 21, 21}},
      {"light grey on black, dark", ESC "[0m", 0xB2, {30, 30, 30}},
      {"bold white on blue, light", ESC "[1;37;44m", 0xB0, {15, 15, 45}},
      {"bold white on blue, medium", ESC "[1;37;44m", 0xB1, {31, 31, 52}},
      {"bold white on blue, dark", ESC "[1;37;44m", 0xB2, {45, 45, 55}},
      {"right half block is a medium shade", ESC "[1;37;44m", 0xDE, {31, 31, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mini mini;
    mini.Load(c.colours + std::string(1, static_cast<char>(c.shade)));
    EXPECT_EQ(mini.Upper(1, 1), 16);
    EXPECT_EQ(mini.Lower(1, 1), 16);
    EXPECT_EQ(mini.Dac(16), c.blend);
    // Entry 17 still holds its default: one blend was programmed.
    EXPECT_EQ(mini.Dac(17), (display::Rgb{5, 5, 5}));
  }
}

TEST(PixelPage, EachKindAndColourPairTakesOneEntry) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> entries;  // the upper pixel of columns 1, 2, ...
    uint8_t lastEntry;             // the last DAC entry taken
  } cases[] = {
      {"two light shades share an entry", "\xB0\xB0", {16, 16}, 16},
      {"medium shade and both half blocks share one", "\xB1\xDD\xDE", {16, 16, 16}, 16},
      {"light and dark shade take two", "\xB0\xB2\xB0", {16, 17, 16}, 17},
      {"bold makes another colour pair", ESC "[37;44m\xB1" ESC "[1m\xB1", {16, 17}, 17},
      {"another background makes another pair", "\xB1" ESC "[41m\xB1" ESC "[40m\xB1", {16, 17, 16}, 17},
      {"no shade, no entry", "ab \xDB", {0, 7, 0, 7}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mini mini;
    mini.Load(c.text);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(mini.Upper(1, static_cast<int>(i) + 1), c.entries[i]) << "column " << i + 1;
    }
    EXPECT_EQ(mini.shades.NextShadeEntry, c.lastEntry);
  }
}

// 240 distinct blends fill entries 16-255; the 241st finds none and is drawn
// with entry 0, and so is every later cell of that kind and colour pair,
// while the blends already taken keep their entries. The next file starts
// again at entry 16.
TEST(PixelPage, PaletteRunsOutAfter240BlendsAndTheNextFileStartsAfresh) {
  std::string art;
  // All 128 pairs of effective foreground and background for two kinds,
  // 256 blends, the light ones first: "ESC[<bold>;3<fg>;4<bg>m" and a shade.
  for (uint8_t shade : {0xB0, 0xB2}) {
    for (int pair = 0; pair < 128; ++pair) {
      art += ESC "[" + std::to_string(pair & 8 ? 1 : 0) + ";3" + std::to_string(pair & 7) + ";4" +
             std::to_string(pair >> 4) + "m" + std::string(1, static_cast<char>(shade));
    }
  }
  art += ESC "[0m\xB2\xB0";  // the dark shade of pair 7 (the 136th) and the light one of pair 7 again
  Mini mini;
  mini.Load(art);
  const auto entryOf = [&](int cell) { return mini.Upper(1 + cell / 80, 1 + cell % 80); };
  for (int cell = 0; cell < 240; ++cell) ASSERT_EQ(entryOf(cell), 16 + cell) << "blend " << cell + 1;
  for (int cell = 240; cell < 256; ++cell) EXPECT_EQ(entryOf(cell), 0) << "blend " << cell + 1;
  EXPECT_EQ(entryOf(256), 16 + 128 + 7);  // taken before the palette ran out
  EXPECT_EQ(entryOf(257), 16 + 7);
  EXPECT_EQ(mini.shades.NextShadeEntry, 0);
  // Entry 255 holds the 240th blend; entry 0 was never programmed.
  EXPECT_EQ(mini.Dac(0), (display::Rgb{0, 0, 0}));
  EXPECT_NE(mini.Dac(255), (display::Rgb{0, 0, 0}));

  mini.Load(ESC "[0m\xB1");
  EXPECT_EQ(mini.Upper(1, 1), 16);
  EXPECT_EQ(mini.Dac(16), (display::Rgb{21, 21, 21}));
}

// ---------------------------------------------------------------------------
// Erasing.

TEST(PixelPage, EraseDisplayClearsPixelsButKeepsTheBlends) {
  Mini mini;
  mini.Load("\xB1" ESC "[2J\xB1");
  EXPECT_EQ(mini.Upper(1, 1), 0) << "cleared";
  EXPECT_EQ(mini.Upper(1, 2), 16) << "the same blend reuses its entry";
  EXPECT_EQ(mini.shades.NextShadeEntry, 16);
  EXPECT_EQ(mini.Dac(16), (display::Rgb{21, 21, 21}));
}

TEST(PixelPage, EraseToEndOfLineStoresBackgroundPairsAndPutsTheCursorBack) {
  const std::string filled = ESC "[1;1H" + std::string(80, 'X') + std::string(80, 'X');  // rows 1 and 2
  struct Case {
    const char* name;
    std::string erase;
    int firstErased;  // 81: nothing erased
    int column;       // where the cursor is afterwards
  } cases[] = {
      {"from column 1: the whole row", ESC "[1;1H" ESC "[42m" ESC "[K", 1, 1},
      {"from column 41", ESC "[1;41H" ESC "[42m" ESC "[K", 41, 41},
      {"at column 80: that cell only", ESC "[1;80H" ESC "[42m" ESC "[K", 80, 80},
      {"beyond column 80: nothing", ESC "[1;90H" ESC "[42m" ESC "[K", 81, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mini mini;
    mini.Load(filled + c.erase);
    for (int column = 1; column <= 80; ++column) {
      const uint8_t expected = column >= c.firstErased ? 2 : 7;
      ASSERT_EQ(mini.Upper(1, column), expected) << "column " << column;
      ASSERT_EQ(mini.Lower(1, column), expected) << "column " << column;
      ASSERT_EQ(mini.Upper(2, column), 7) << "the next row stays, column " << column;
    }
    EXPECT_EQ(mini.state.Row, 1);
    EXPECT_EQ(mini.state.Column, c.column);
  }
}

// ---------------------------------------------------------------------------
// The loader.

TEST(PixelPage, LastRowAndMaximumScrollPosition) {
  std::string hundredLines;
  for (int i = 0; i < 100; ++i) hundredLines += "line\r\n";
  struct Case {
    const char* name;
    std::string text;
    int lastRow;
    int maxScroll;
  } cases[] = {
      {"empty file", "", 1, -198},
      {"1Ah first", "\x1A" "after the end", 1, -198},
      {"100 lines, each ending in CR LF", hundredLines, 101, 2},
      {"450 lines stop at row 400", std::string(450, '\n') + "X", 400, 600},
      {"ESC[50B on row 390", std::string(389, '\n') + ESC "[50B" "X", 440, 680},
      {"no line ends: cells wrap until row 400", std::string(40000, 'x'), 400, 600},
      {"an endless sequence prints nothing", ESC "[" + std::string(100000, '9') + ";" + std::string(5000, '7'), 1,
       -198},
      {"ESC[99999999999B: a number past 2^31 - 1 counts as 0", ESC "[99999999999B", 1, -198},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mini mini;
    mini.Load(c.text);
    EXPECT_EQ(mini.state.LastRow, c.lastRow);
    EXPECT_EQ(MaxScrollPosition(mini.state.LastRow), c.maxScroll);
  }
  Mini empty;
  EXPECT_TRUE(empty.Load("\x1A" "XXXX").PageIsZero());
}

// A source that never ends, like a file that keeps growing while it is
// read: the load still ends at row 400. It holds no CR, so the line-end
// rule reads ahead (at most its look-ahead) before the first row is drawn.
TEST(PixelPage, AnEndlessFileStopsAtRow400) {
  struct Endless : ByteReader {
    int reads = 0;
    size_t delivered = 0;
    size_t Read(std::span<uint8_t> buffer) override {
      ++reads;
      std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(reads % 2 ? 0xB1 : 'x'));
      delivered += buffer.size();
      return buffer.size();
    }
  } endless;
  Mini mini;
  DacImageShadeDac dac(mini.dac);
  const size_t interpreted = LoadPixelPageFromBytes(mini.state, *mini.page, mini.shades, dac, endless);
  EXPECT_EQ(mini.state.LastRow, 400);
  EXPECT_EQ(interpreted, 399u * 80u);
  EXPECT_LT(endless.delivered, ansi::kLineEndLookAhead + 64u * 1024);
}

TEST(PixelPage, TheLastCellIsThePagesLastByteAndLoadingStopsAfterIt) {
  Mini mini;
  // Row 399, column 80: its lower pixel is byte 63999. The wrap after it
  // reaches row 400, and nothing after that is read.
  mini.Load(std::string(398, '\n') + ESC "[79C" "XYZ");
  EXPECT_EQ(mini.page->Bytes[63999], 7);
  EXPECT_EQ(mini.page->Bytes[63999 - 80], 7);
  EXPECT_EQ(mini.state.LastRow, 400);
  EXPECT_EQ(mini.interpreted, 398 + 5 + 1u);  // the line feeds, ESC[79C and X
}

// A column past 80 (possible after H, f or u) lands on following lines; on
// the last row each pixel is tested on its own, and a blend is taken even
// for a cell whose pixels both fall outside the page. The sanitizer build
// catches any write beyond the page.
TEST(PixelPage, CellsPastColumn80OnTheLastRowsStayInsideThePage) {
  Mini mini;
  // LF keeps the column (the CR in front keeps the file from being read
  // with Unix line ends), so a column set on row 1 reaches row 399.
  mini.Load("\r" ESC "[1;81H" + std::string(398, '\n') + "X");
  EXPECT_EQ(mini.page->Bytes[399 * kRowBytes + 80], 7) << "upper pixel: line 799, x = 1";
  EXPECT_EQ(mini.state.LastRow, 400);

  mini.Load("\r" ESC "[1;255H" + std::string(398, '\n') + "\xB0" "X");
  EXPECT_TRUE(mini.PageIsZero());
  EXPECT_EQ(mini.shades.NextShadeEntry, 16) << "the blend was taken all the same";
  EXPECT_EQ(mini.state.LastRow, 400);
}

// Art saved with LF alone gives the pixel page, state and blends of its
// CR LF twin, whole in memory or read in chunks of any size (the rule is
// decided before the first chunk is interpreted).
TEST(PixelPage, UnixLineEndsGiveThePageOfTheCrLfTwin) {
  const std::string crlf = ESC "[1;33mtop \xB1\xB0\r\n  indented" ESC "[5C\xDC\r\n\r\n" ESC "[44mlast \xB2\r\n";
  std::string lf = crlf;
  std::erase(lf, '\r');
  Mini twin;
  twin.Load(crlf);
  ASSERT_EQ(twin.state.LastRow, 5);
  ASSERT_EQ(twin.Upper(2, 2), 0) << "the second line starts with two spaces";
  ASSERT_EQ(twin.Upper(2, 3), 14) << "and its i at column 3";

  // Hands out the file a few bytes at a time.
  struct Dribble : ByteReader {
    std::span<const uint8_t> rest;
    size_t step;
    size_t Read(std::span<uint8_t> buffer) override {
      const size_t n = std::min({step, buffer.size(), rest.size()});
      std::copy_n(rest.begin(), n, buffer.begin());
      rest = rest.subspan(n);
      return n;
    }
  };
  for (size_t step : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(step == 0 ? std::string("whole, in memory") : "read " + std::to_string(step) + " bytes at a time");
    Mini unix;
    if (step == 0) {
      unix.Load(lf);
    } else {
      DacImageShadeDac target(unix.dac);
      Dribble reader;
      reader.rest = Bytes(lf);
      reader.step = step;
      LoadPixelPageFromBytes(unix.state, *unix.page, unix.shades, target, reader);
    }
    EXPECT_TRUE(unix.page->Bytes == twin.page->Bytes);
    EXPECT_EQ(unix.dac, twin.dac);
    EXPECT_EQ(unix.state.LastRow, twin.state.LastRow);
    EXPECT_EQ(unix.state.Column, twin.state.Column);
  }
}

TEST(PixelPage, BackgroundBoldAndSavedCursorCarryIntoTheNextFile) {
  Mini mini;
  mini.Load("first" ESC "[2;30H" ESC "[s" ESC "[1;33;44m");
  mini.Load(" X" ESC "[u" "Y");
  EXPECT_EQ(mini.Upper(1, 1), 1) << "the blue background carried over";
  EXPECT_EQ(mini.Upper(1, 2), 15) << "bold carried over; the foreground starts at 7 again";
  EXPECT_EQ(mini.Upper(2, 30), 15) << "the position saved in the first file";
  EXPECT_EQ(mini.Upper(1, 3), 0) << "the page starts empty";
}

}  // namespace
}  // namespace miniview
