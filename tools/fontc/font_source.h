// The source format of the program's font: a text file of glyph grids that
// any editor shows as pictures.
//
//   ; a comment line
//   @41 A capital letter A        <- header: '@', the code in hex, any note
//   ..####..                      <- 16 rows of 8 pixels, '#' lit, '.' dark,
//   ...                              top row first, leftmost pixel first
//   @8C U+0041 display alphabet A <- a glyph drawn for another character
//                                    than code page 437 has at its code names
//                                    the Unicode character it stands for
//
// Every code 00h-FFh appears exactly once, in any order. Blank lines and
// comment lines may stand between glyphs.
//
// The stand-in is what a host that shows the screen as text (a terminal, a
// text dump) prints for the glyph while this font is loaded: the display
// alphabet's letters as letters, the blank glyphs as blanks. A glyph without
// one means its code page 437 character, whatever its drawing.
//
// The compiled font is 8192 bytes in the layout of the VGA character
// generator's plane 2: 32 bytes per glyph in code order, bytes 0-15 the
// rows from top to bottom with bit 7 the leftmost pixel, bytes 16-31 zero.
#pragma once

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tapestry_tools {

constexpr int kGlyphRows = 16;
constexpr int kGlyphBytes = 32;
constexpr size_t kFontBytes = 256 * kGlyphBytes;

struct CompiledFont {
  std::array<uint8_t, kFontBytes> bytes{};
  // The named Unicode stand-in of each glyph; 0 where none is named.
  std::array<char32_t, 256> standIns{};
};

// Reads "U+XXXX" (four to six hexadecimal digits) at the start of `text`.
// The character must be one a terminal prints: no control character, no
// surrogate, nothing past U+10FFFF.
inline bool ParseStandIn(const std::string& text, char32_t& character, size_t& used) {
  if (text.compare(0, 2, "U+") != 0) return false;
  size_t digits = 2;
  uint32_t value = 0;
  while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits])) && digits < 8) {
    value = value * 16 + static_cast<uint32_t>(std::stoi(text.substr(digits, 1), nullptr, 16));
    ++digits;
  }
  if (digits < 6 || (digits < text.size() && text[digits] != ' ')) return false;
  const bool control = value < 0x20 || (value >= 0x7F && value < 0xA0);
  const bool surrogate = value >= 0xD800 && value < 0xE000;
  if (control || surrogate || value > 0x10FFFF) return false;
  character = value;
  used = digits;
  return true;
}

inline CompiledFont CompileFontSource(const std::string& text) {
  CompiledFont compiled;
  auto& font = compiled.bytes;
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
    // After the code: an optional stand-in, then the note.
    size_t note = 3;
    while (note < line.size() && line[note] == ' ') ++note;
    if (line.compare(note, 2, "U+") == 0) {
      size_t used = 0;
      if (!ParseStandIn(line.substr(note), compiled.standIns[code], used)) {
        fail("a stand-in is U+ and 4 to 6 hexadecimal digits naming a printable character");
      }
    }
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
  return compiled;
}

inline std::array<uint8_t, kFontBytes> CompileFont(const std::string& text) { return CompileFontSource(text).bytes; }

}  // namespace tapestry_tools
