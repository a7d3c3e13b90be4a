// What the terminal shows, and the bytes that change it to show a new grid
// of cells. Only cells that changed are written; colours are set only when
// they change from the cell before; the cursor is moved only where the
// next write is not already; a picture that moved up or down by whole rows
// (the text viewer's scrolling) is scrolled by the terminal itself inside a
// scrolling region, and only the rows that came into view are written.
//
// Colours are 24-bit SGR (38;2 and 48;2), or the nearest of the 240
// colours of the 256-colour palette that do not depend on the terminal's
// theme (16-255) where the terminal does not say it takes 24-bit colour.
// Every character is written as UTF-8 and is a printable one: a control
// character, from wherever it came, is written as a blank, so nothing a
// grid holds can make the terminal do anything but show it.
//
// Nothing here reads or writes a terminal: the bytes are appended to a
// string for the host to write, which makes the output testable against a
// terminal emulator's screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/cell_grid.h"

namespace host {

enum class ColourMode : uint8_t { TrueColour, Palette256 };

// Appends a number in decimal, as escape sequences write their parameters.
void AppendDecimal(std::string& out, long value);

// The index of the 256-colour palette (16-255) nearest to an RGB colour.
uint8_t Nearest256(uint32_t rgb);

class TerminalScreen {
 public:
  explicit TerminalScreen(ColourMode colours = ColourMode::TrueColour) : colours_(colours) {}

  void SetColourMode(ColourMode colours);
  // The terminal's size, in cells. What it shows is forgotten: the next
  // Draw clears it and writes every cell.
  void Resize(int rows, int columns);
  // Forget what the terminal shows (it was cleared or written over).
  void Forget();

  // Appends what makes the terminal show `grid` with its top-left cell at
  // (top, left), counted from 0, everything around it blank.
  void Draw(const CellGrid& grid, int top, int left, std::string& out);
  // Clears the terminal and shows `lines` of plain text in the middle of
  // it, for messages that take the place of the picture.
  void DrawMessage(const std::vector<std::string>& lines, std::string& out);
  // The passing message: `text` (UTF-8, printable) in the terminal's own
  // colours on a row outside the picture (-1 for none), the rest of the row
  // cleared. DrawStatus writes it whenever the terminal does not show it
  // already (it changed, or the screen was cleared or written over) and
  // then puts the cursor back where Draw placed it.
  void SetStatus(int row, std::string text);
  void DrawStatus(std::string& out);

 private:
  enum class Tristate : uint8_t { Unknown, No, Yes };
  void Clear(std::string& out);
  void TryScroll(const CellGrid& grid, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void WriteCell(const Cell& cell, std::string& out);
  void SetColour(bool foreground, uint32_t rgb, std::string& out);
  void ForgetColours();
  void WriteLine(int row, std::string_view text, std::string& out);
  // Plain text at the cursor, as much as the row holds, anything a terminal
  // would act on as a blank.
  void AppendShown(const std::vector<char32_t>& characters, std::string& out) const;

  ColourMode colours_;
  int termRows_ = 0, termColumns_ = 0;
  // The grid as the terminal shows it; an unknown cell has character 0.
  bool known_ = false;
  int top_ = 0, left_ = 0;
  CellGrid shown_;
  // The terminal's cursor and current colours, as far as they are known.
  int cursorRow_ = -1, cursorColumn_ = -1;
  bool foregroundKnown_ = false, backgroundKnown_ = false;
  uint32_t foreground_ = 0, background_ = 0;
  Tristate cursorVisible_ = Tristate::Unknown;
  int shownCursorRow_ = 0, shownCursorColumn_ = 0;  // where Draw put the visible cursor
  // The passing message wanted, and what the terminal shows of it.
  int statusRow_ = -1;
  std::string status_;
  bool statusKnown_ = false;
  int shownStatusRow_ = -1;
  std::string shownStatus_;
  int cursorStyle_ = -1;
  std::unordered_map<uint32_t, uint8_t> palette_;  // RGB to its nearest index, as met
};

}  // namespace host
