// The screen as a terminal shows it: a grid of character cells, each a
// Unicode character in a foreground and a background colour, and where the
// cursor is. The terminal host makes one from the adapter's state every
// frame (text_cells.h for the text modes, half_blocks.h for mode 13h) and
// writes only what changed (terminal_output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct Cell {
  char32_t character = U' ';
  uint32_t foreground = 0;  // 0xRRGGBB
  uint32_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellCursor {
  bool shown = false;
  int row = 0;
  int column = 0;
  bool block = false;  // a block rather than an underline
  friend bool operator==(const CellCursor&, const CellCursor&) = default;
};

struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row-major
  CellCursor cursor;
  // Some cell blinks: the grid changes with the blink phase.
  bool usesBlink = false;

  void Resize(int newColumns, int newRows) {
    columns = newColumns;
    rows = newRows;
    cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), Cell{});
  }
  Cell& At(int row, int column) { return cells[static_cast<size_t>(row) * columns + column]; }
  const Cell& At(int row, int column) const { return cells[static_cast<size_t>(row) * columns + column]; }
};

}  // namespace host
