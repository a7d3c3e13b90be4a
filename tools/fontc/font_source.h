// The source format of the program's font: a text file of glyph grids that
// any editor shows as pictures.
//
//   ; a comment line
//   @41 A capital letter A        <- header: '@', the code in hex, any note
//   ..####..                      <- 16 rows of 8 pixels, '#' lit, '.' dark,
//   ...                              top row first, leftmost pixel first
//
// Every code 00h-FFh appears exactly once, in any order. Blank lines and
// comment lines may stand between glyphs.
//
// The compiled font is 8192 bytes in the layout of the VGA character
// generator's plane 2: 32 bytes per glyph in code order, bytes 0-15 the
// rows from top to bottom with bit 7 the leftmost pixel, bytes 16-31 zero.
#pragma once

#include <array>
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tapestry_tools {

constexpr int kGlyphRows = 16;
constexpr int kGlyphBytes = 32;
constexpr size_t kFontBytes = 256 * kGlyphBytes;

inline std::array<uint8_t, kFontBytes> CompileFont(const std::string& text) {
  std::array<uint8_t, kFontBytes> font{};
  std::array<bool, 256> seen{};
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] != '@') fail("expected a glyph header '@XX'");
    size_t used = 0;
    int code = -1;
    try {
      code = std::stoi(line.substr(1, 2), &used, 16);
    } catch (const std::exception&) {
      fail("the header needs a two-digit hexadecimal code");
    }
    if (used != 2 || code < 0 || code > 255) fail("the header needs a two-digit hexadecimal code");
    if (seen[code]) fail("glyph " + line.substr(1, 2) + " is defined twice");
    seen[code] = true;
    for (int row = 0; row < kGlyphRows; ++row) {
      if (!std::getline(in, line)) fail("the glyph ends before its 16th row");
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() != 8) fail("a glyph row has exactly 8 pixels");
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        if (line[x] == '#') {
          bits |= static_cast<uint8_t>(0x80 >> x);
        } else if (line[x] != '.') {
          fail("a glyph row is made of '.' and '#' only");
        }
      }
      font[code * kGlyphBytes + row] = bits;
    }
  }
  for (int code = 0; code < 256; ++code) {
    if (!seen[code]) {
      lineNumber = 0;
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", code);
      fail(std::string("glyph ") + hex + " is missing");
    }
  }
  return font;
}

}  // namespace tapestry_tools
