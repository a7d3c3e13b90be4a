// The bytes that bring a terminal from what it shows to a new grid of
// cells, checked by feeding them to a terminal emulator and reading its
// screen back.
#include <gtest/gtest.h>

#include <random>

#include "host/terminal_output.h"
#include "tests/terminal/virtual_terminal.h"

namespace {

using host::Cell;
using host::CellGrid;

// A grid of varied characters and colours, different for each seed.
CellGrid Pattern(int columns, int rows, uint32_t seed) {
  static constexpr char32_t kCharacters[] = {U'A', U'z', U'\u2591', U'\u2592', U'\u2588', U'\u2580', U'\u263A', U'.'};
  static constexpr uint32_t kColours[] = {0x000000, 0xAA0000, 0x00AA00, 0x5555FF, 0xFFFF55, 0xAAAAAA, 0x123456};
  CellGrid grid;
  grid.Resize(columns, rows);
  std::mt19937 random(seed);
  for (Cell& cell : grid.cells) {
    cell.character = kCharacters[random() % std::size(kCharacters)];
    cell.foreground = kColours[random() % std::size(kColours)];
    cell.background = kColours[random() % std::size(kColours)];
  }
  return grid;
}

// The grid's rows moved up (shift > 0) or down, the rows that come into
// view new.
CellGrid Scrolled(const CellGrid& grid, int shift, uint32_t seed) {
  CellGrid fresh = Pattern(grid.columns, grid.rows, seed);
  CellGrid out = grid;
  for (int r = 0; r < grid.rows; ++r) {
    const int from = r + shift;
    for (int c = 0; c < grid.columns; ++c) {
      out.At(r, c) = from >= 0 && from < grid.rows ? grid.At(from, c) : fresh.At(r, c);
    }
  }
  return out;
}

void ExpectShows(const testsupport::VirtualTerminal& term, const CellGrid& grid, int top, int left) {
  for (int r = 0; r < term.Rows(); ++r) {
    for (int c = 0; c < term.Columns(); ++c) {
      const auto shown = term.At(r, c);
      const bool inside = r >= top && r < top + grid.rows && c >= left && c < left + grid.columns;
      if (!inside) {
        ASSERT_EQ(shown.character, U' ') << "outside the picture at " << r << "," << c;
        ASSERT_TRUE(shown.defaultBackground) << "outside the picture at " << r << "," << c;
        continue;
      }
      const Cell& want = grid.At(r - top, c - left);
      ASSERT_EQ(shown.character, want.character) << "at " << r << "," << c;
      ASSERT_EQ(shown.background, want.background) << "at " << r << "," << c;
      if (want.character != U' ') {
        ASSERT_EQ(shown.foreground, want.foreground) << "at " << r << "," << c;
      }
    }
  }
  if (grid.cursor.shown) {
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.CursorRow(), top + grid.cursor.row);
    EXPECT_EQ(term.CursorColumn(), left + grid.cursor.column);
  } else {
    EXPECT_FALSE(term.CursorVisible());
  }
}

// A run of frames as a viewer makes them: a first picture, scrolls both
// ways, scattered changes, no change at all, the cursor coming and going;
// in a terminal the size of the picture and in a larger one around it.
TEST(TerminalScreen, EachFrameShowsExactlyTheGrid) {
  struct Terminal {
    int rows, columns, top, left;
  } terminals[] = {{25, 80, 0, 0}, {31, 100, 3, 10}};
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(std::to_string(t.columns) + "x" + std::to_string(t.rows));
    testsupport::VirtualTerminal term(t.rows, t.columns);
    host::TerminalScreen screen;
    screen.Resize(t.rows, t.columns);
    std::vector<CellGrid> frames;
    frames.push_back(Pattern(80, 25, 1));
    frames.push_back(Scrolled(frames.back(), 1, 2));
    frames.push_back(Scrolled(frames.back(), 5, 3));
    frames.push_back(Scrolled(frames.back(), -2, 4));
    CellGrid scattered = frames.back();
    scattered.At(0, 0).character = U'#';
    scattered.At(7, 79).background = 0xFF00FF;
    scattered.At(24, 40) = Cell{U' ', 0x00AA00, 0x00AA00};
    scattered.cursor = host::CellCursor{true, 12, 34, false};
    frames.push_back(scattered);
    frames.push_back(scattered);
    CellGrid hidden = scattered;
    hidden.cursor.shown = false;
    frames.push_back(hidden);
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      std::string out;
      screen.Draw(frames[i], t.top, t.left, out);
      term.Feed(out);
      ExpectShows(term, frames[i], t.top, t.left);
      if (i == 5) {
        EXPECT_EQ(out, "") << "nothing changed, nothing written";
      }
    }
  }
}

// A picture that moved by whole rows costs the rows that came into view,
// not the whole screen: the terminal scrolls the rest itself.
TEST(TerminalScreen, ScrollingWritesOnlyTheNewRows) {
  host::TerminalScreen screen;
  screen.Resize(25, 80);
  const CellGrid first = Pattern(80, 25, 7);
  std::string full;
  screen.Draw(first, 0, 0, full);
  std::string scrolled;
  screen.Draw(Scrolled(first, 2, 8), 0, 0, scrolled);
  EXPECT_NE(scrolled.find("\x1b[1;25r\x1b[2S"), std::string::npos);
  EXPECT_LT(scrolled.size() * 6, full.size()) << "two rows of 25 and a little more";
}

// Only printable characters reach the terminal: a grid that holds control
// characters shows blanks there and changes nothing else.
TEST(TerminalScreen, ControlCharactersAreNeverWritten) {
  testsupport::VirtualTerminal term(25, 80);
  host::TerminalScreen screen;
  screen.Resize(25, 80);
  CellGrid grid = Pattern(80, 25, 9);
  const char32_t controls[] = {U'\x1b', U'\x07', U'\x9b', U'\x0a', U'\x0d', U'\x08', U'\x7f', char32_t(0xD800),
                               char32_t(0x110000)};
  for (size_t i = 0; i < std::size(controls); ++i) grid.At(3, static_cast<int>(i)).character = controls[i];
  std::string out;
  screen.Draw(grid, 0, 0, out);
  for (char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      EXPECT_EQ(byte, 0x1B) << "only the writer's own escape sequences";
    }
  }
  term.Feed(out);
  for (Cell& cell : grid.cells) {
    if (cell.character < 0x20 || (cell.character >= 0x7F && cell.character < 0xA0) || cell.character >= 0xD800) {
      cell.character = U' ';
    }
  }
  ExpectShows(term, grid, 0, 0);
}

TEST(TerminalScreen, PaletteColoursWhereTheTerminalHasNoTrueColour) {
  struct Case {
    uint32_t rgb;
    uint8_t index;
  } cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x00AA00, 34},   // cube corners and a VGA green
      {0x5555FF, 63},  {0x808080, 244}, {0x121212, 233}, {0xAAAAAA, 248},  // greys from the ramp
  };
  for (const Case& c : cases) EXPECT_EQ(host::Nearest256(c.rgb), c.index) << std::hex << c.rgb;

  testsupport::VirtualTerminal term(25, 80);
  host::TerminalScreen screen(host::ColourMode::Palette256);
  screen.Resize(25, 80);
  CellGrid grid;
  grid.Resize(80, 25);
  grid.At(0, 0) = Cell{U'x', 0xFF0000, 0x000000};
  std::string out;
  screen.Draw(grid, 0, 0, out);
  EXPECT_NE(out.find("\x1b[38;5;196m"), std::string::npos);
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  term.Feed(out);
  EXPECT_EQ(term.At(0, 0).foreground, 0xFF0000u);
}

// A message replaces the picture; the picture comes back whole after it.
TEST(TerminalScreen, MessageThenPictureAgain) {
  testsupport::VirtualTerminal term(20, 60);
  host::TerminalScreen screen;
  screen.Resize(20, 60);
  std::string out;
  screen.DrawMessage({"too small", "\x1b]2;x\x07"}, out);
  term.Feed(out);
  EXPECT_EQ(term.At(9, 25).character, U't');
  const CellGrid grid = Pattern(40, 10, 3);
  out.clear();
  screen.Draw(grid, 5, 10, out);
  term.Feed(out);
  ExpectShows(term, grid, 5, 10);
}

// The passing message below the picture: written once, kept through a
// frame that clears the screen (the picture moved), gone when emptied, and
// never leaving the terminal's cursor on its row instead of where the
// picture has it.
TEST(TerminalScreen, StatusLineKeepsTheCursorAndSurvivesAClear) {
  testsupport::VirtualTerminal term(30, 80);
  host::TerminalScreen screen;
  screen.Resize(30, 80);
  auto rowText = [&term](int row) {
    std::u32string text;
    for (int c = 0; c < 5; ++c) text += term.At(row, c).character;
    return text;
  };
  auto show = [&](const CellGrid& grid, int top, int statusRow, const std::string& status) {
    std::string out;
    screen.Draw(grid, top, 0, out);
    screen.SetStatus(statusRow, status);
    screen.DrawStatus(out);
    term.Feed(out);
    return out;
  };
  CellGrid grid = Pattern(80, 25, 5);
  grid.cursor = host::CellCursor{true, 3, 7, false};

  show(grid, 0, 25, "saved");
  EXPECT_EQ(rowText(25), U"saved");
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorRow(), 3);
  EXPECT_EQ(term.CursorColumn(), 7);
  EXPECT_EQ(show(grid, 0, 25, "saved"), "") << "nothing changed, nothing written";

  // The picture moves down a row: the screen is cleared and the message
  // goes on its new row below it.
  show(grid, 1, 26, "saved");
  EXPECT_EQ(rowText(26), U"saved");
  EXPECT_EQ(rowText(25).substr(0, 1), std::u32string(1, grid.At(24, 0).character));
  EXPECT_EQ(term.CursorRow(), 4);
  EXPECT_EQ(term.CursorColumn(), 7);

  show(grid, 1, 26, "");
  EXPECT_EQ(rowText(26), U"     ");
  EXPECT_EQ(term.CursorRow(), 4);
  EXPECT_EQ(term.CursorColumn(), 7);
}

}  // namespace
