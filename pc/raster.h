// The rasteriser: turns the adapter's state into a picture.
//
// A frame is a pure function of the VGA state and the frame number; the
// frame number only selects the blink phase. Text modes come out at their
// dot resolution (720x400 with 9-dot cells, 640x400 with 8-dot cells, or
// whatever the CRTC registers describe); mode 13h comes out at 320x200, one
// pixel per byte, leaving the doubled scan lines to the host's scaling. Any
// other graphics mode gives a black frame of the adapter's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace pc {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major, width * height
  // True when the picture depends on the blink phase (a blinking character
  // or a visible cursor is on screen), so the next phase may look different.
  bool usesBlink = false;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Blink and the text cursor run on a 32-frame cycle: shown for frames with
// (frame & kBlinkFrames) == 0, hidden for the next 16.
constexpr uint64_t kBlinkFrames = 16;
inline bool BlinkPhaseOn(uint64_t frame) { return (frame & kBlinkFrames) == 0; }

// Draws the picture the adapter shows at the given frame number into out,
// resizing it as needed (reusing its storage when the size is unchanged).
void Rasterise(const Vga& vga, uint64_t frame, Frame& out);

// Text modes only: scan lines [first, first + count) of the picture as the
// adapter's 4-bit text colour numbers, packed two to a byte with the left
// pixel in the high nibble (the layout of a 4-bit PNG row), each line
// `stride` bytes after the one before, and TextPalette giving the colour of
// each number: the same pixels as Rasterise, in an eighth of the memory.
// Returns false (and draws nothing) in a graphics mode, with the display
// off, or for lines outside the picture.
bool RasteriseTextLines(const Vga& vga, uint64_t frame, int first, int count, uint8_t* out, size_t stride);

// The RGB colour (0x00RRGGBB) of each text colour number 0-15, through the
// attribute controller's palette, the colour select register and the DAC.
std::array<uint32_t, 16> TextPalette(const Vga& vga);

// Whether the screen shows anything: the attribute controller passes the
// palette through and the sequencer has not turned the screen off.
bool DisplayEnabled(const Vga& vga);

// Text modes: the cell address of the first cell of the text row shown on
// scan line y (0 at the top of the picture), as the CRT controller's row
// scan and address counters produce it: start address, preset row scan,
// double scanning and a split screen at the line compare scan line.
uint32_t TextRowAddressAt(const Vga& vga, int y);

// The text cursor as the CRT controller's registers set it: shown unless
// switched off or its start line lies below its end line; its first and
// last scan line within the cell, and the cell address it sits on.
struct TextCursor {
  bool shown;
  int start;
  int end;
  uint32_t cell;
};
TextCursor TextCursorOf(const Vga& vga);

// The colour numbers (0-15) of a text cell with attribute `attr`. With
// blinking enabled, bit 7 makes the cell blink (its foreground takes the
// background's colour in the off phase) and the background has 8 colours;
// without, bit 7 is the background's intensity.
struct CellColours {
  uint8_t foreground;
  uint8_t background;
  bool blinks;
};
inline CellColours CellColoursOf(uint8_t attr, bool blinkEnabled, bool blinkOn) {
  CellColours c{static_cast<uint8_t>(attr & 0x0F), static_cast<uint8_t>(attr >> 4), false};
  if (blinkEnabled) {
    c.background &= 0x07;
    c.blinks = (attr & 0x80) != 0;
    if (c.blinks && !blinkOn) c.foreground = c.background;
  }
  return c;
}

// The plane 2 offsets of the two fonts a text cell can use, as the
// sequencer's character map select register chooses them: map A for cells
// with attribute bit 3 set, map B for the others.
struct CharacterMaps {
  uint32_t a;
  uint32_t b;
};
CharacterMaps CharacterMapBases(const Vga& vga);

// Whether the picture the adapter shows now depends on the blink phase,
// without drawing it: a host can skip redrawing an unchanged screen when
// neither the adapter's version nor (if this is true) the phase changed.
bool FrameUsesBlink(const Vga& vga);

// The 8-bit expansion of a 6-bit DAC component, as the DAC's converters
// span the same range: 0 -> 0, 63 -> 255.
constexpr uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

}  // namespace pc
