// The text modes as character cells: what the adapter shows this frame,
// read from its registers and memory the way the CRT controller fetches it
// (start address, row offset, character height, line compare), with each
// character through the current font (font_characters.h) and each colour
// through the attribute controller's palette and the DAC, as 24-bit RGB.
//
// - Blink follows the adapter: with blinking enabled, attribute bit 7 hides
//   the character in the off half of the 32-frame cycle and only the dark
//   background is shown; with it disabled the bit selects bright
//   backgrounds (iCE colours).
// - A smooth scroll by the preset row scan shows as the nearest whole row:
//   the row that fills the middle scan line of each row of cells.
// - A cell whose character would not show (the same colour in front and
//   behind) is a blank, and a blank (the no-break space of code page 437
//   too) is a space with its foreground set to its background: it looks
//   the same, and blanks that differ only in an unseen colour compare
//   equal, so they cost a terminal nothing.
// - The cursor is where the CRT controller has it, when it is on and on a
//   shown cell; its shape is a block when it starts in the upper half of
//   the cell, otherwise an underline. The terminal blinks it.
#pragma once

#include <array>
#include <cstdint>

#include "host/cell_grid.h"
#include "host/font_characters.h"
#include "pc/vga.h"

namespace host {

// `font` must be up to date with the adapter's plane 2 (FontCharacters::Update).
void TextModeCells(const pc::Vga& vga, uint64_t frame, const FontCharacters& font, CellGrid& out);

}  // namespace host
