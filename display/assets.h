// The program's own art, compiled at build time from assets/: the 8 x 16
// font (tools/fontc, from assets/font/tapestry.font) and the three
// full-screen pictures as crunched streams (tools/crunch, from the binary
// screen files in assets/screens/). Decode a picture with DecodeCrunched
// (display/crunch.h).
#pragma once

#include <array>
#include <cstdint>

namespace display {

// 256 glyphs of 32 bytes: rows 0-15 top to bottom, bit 7 leftmost, bytes
// 16-31 of each glyph zero (the layout of character-generator plane 2).
extern const std::array<uint8_t, 8192> kProgramFont;

// The browser screen: rows 1-25, drawn by the browser after clearing the
// screen. The list cells of rows 17-23 and columns 44-73 of row 25 are left
// for the program to write.
extern const uint8_t kBrowserScreen[];
extern const uint16_t kBrowserScreenLength;

// The help screen: rows 1-23, the logo and the command summary.
extern const uint8_t kHelpScreen[];
extern const uint16_t kHelpScreenLength;

// The exit screen: rows 1-8, shown in standard text mode 3 with the
// adapter's own font and palette.
extern const uint8_t kExitScreen[];
extern const uint16_t kExitScreenLength;

}  // namespace display
