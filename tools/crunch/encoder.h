// Turns a screen into a crunched stream (the format display/crunch.h
// decodes). The stream reproduces every painted cell exactly, character and
// attribute; it is kept small by coding runs and by changing only the parts
// of the attribute that differ from one cell to the next.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/crunch.h"
#include "tools/crunch/screen_file.h"

namespace tapestry_tools {

namespace detail {

// Emits the fewest codes that turn attribute `from` into `to`: one for the
// foreground nibble, one for the background bits and one for bit 7, each
// only when it differs.
inline void ChangeAttribute(std::vector<uint8_t>& out, uint8_t from, uint8_t to) {
  namespace c = display::crunch;
  if ((from & 0x0F) != (to & 0x0F)) out.push_back(static_cast<uint8_t>(c::kForegroundFirst + (to & 0x0F)));
  if ((from & 0x70) != (to & 0x70)) out.push_back(static_cast<uint8_t>(c::kBackgroundFirst + ((to >> 4) & 7)));
  if ((from & 0x80) != (to & 0x80)) out.push_back(c::kToggleBit7);
}

// Emits `count` copies of `character` (in the attribute already set) in the
// cheapest form: 19h n for spaces, 1Ah n c for other repeats and for every
// character below 20h (which cannot stand as a literal), plain literals
// otherwise. Runs longer than 256 cells are split.
inline void EmitRun(std::vector<uint8_t>& out, uint8_t character, int count) {
  namespace c = display::crunch;
  while (count > 0) {
    const int chunk = count > 256 ? 256 : count;
    count -= chunk;
    if (character == ' ' && chunk >= 3) {
      out.push_back(c::kSpaceRun);
      out.push_back(static_cast<uint8_t>(chunk - 1));
    } else if (character < c::kFirstLiteral || chunk >= 4) {
      out.push_back(c::kCharRun);
      out.push_back(static_cast<uint8_t>(chunk - 1));
      out.push_back(character);
    } else {
      out.insert(out.end(), static_cast<size_t>(chunk), character);
    }
  }
}

}  // namespace detail

// The number of cells of the row that the stream paints: up to and
// including its last painted cell. Throws if an unpainted cell lies before
// that, since the encoding cannot skip a cell.
inline int PaintedWidth(const Screen& screen, int row) {
  int width = kScreenColumns;
  while (width > 0 && screen.At(row, width - 1).Unpainted()) --width;
  for (int column = 0; column < width; ++column) {
    if (screen.At(row, column).Unpainted()) {
      throw std::runtime_error("unpainted cell inside row " + std::to_string(row + 1) + " at column " +
                               std::to_string(column + 1) +
                               ": only the right end of a row may be left unpainted");
    }
  }
  return width;
}

// The stream starts with 0Fh 10h (white on black), ends every row with a
// line feed 18h, and leaves out rows after the last painted one.
inline std::vector<uint8_t> Crunch(const Screen& screen) {
  namespace c = display::crunch;
  std::vector<uint8_t> out{0x0F, c::kBackgroundFirst};
  uint8_t attribute = 0x0F;
  int lastRow = screen.Rows();
  while (lastRow > 0 && PaintedWidth(screen, lastRow - 1) == 0) --lastRow;
  for (int row = 0; row < lastRow; ++row) {
    const int width = PaintedWidth(screen, row);
    int column = 0;
    while (column < width) {
      const Cell cell = screen.At(row, column);
      int run = 1;
      while (column + run < width && screen.At(row, column + run) == cell) ++run;
      detail::ChangeAttribute(out, attribute, cell.attribute);
      attribute = cell.attribute;
      detail::EmitRun(out, cell.character, run);
      column += run;
    }
    out.push_back(c::kNextLine);
  }
  return out;
}

}  // namespace tapestry_tools
