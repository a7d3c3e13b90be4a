// Mode 13h as character cells: two pixel lines to a row of the terminal,
// drawn as the upper half block (U+2580) with the upper pixel as its
// foreground and the lower one as its background.
//
// The miniature viewer shows its picture as an 80-pixel-wide strip in the
// middle of the 320 x 200 screen, one pixel per column of the art; the
// rest of the screen is black. Only that strip is shown, one pixel to a
// column and two to a row when the terminal has the 100 rows that takes.
// A smaller terminal gets the whole strip scaled down, the same in both
// directions so the art keeps its shape, each cell's pixel the average of
// the picture's pixels it covers.
#pragma once

#include "host/cell_grid.h"
#include "pc/raster.h"

namespace host {

// The width of the picture the miniature viewer puts in the middle of the
// mode 13h screen.
constexpr int kMiniaturePictureWidth = 80;

void HalfBlockCells(const pc::Frame& frame, int maxColumns, int maxRows, CellGrid& out);

}  // namespace host
