#include "host/font_characters.h"

#include <cstring>

#include "pc/cp437.h"
#include "pc/raster.h"
#include "pc/vga.h"

namespace host {

namespace {

// Each slot holds 32 bytes, but only its first 16 rows are compared or kept.
constexpr uint32_t kGlyphSlot = 32;  // bytes per glyph in plane 2
constexpr uint32_t kGlyphRows = 16;

// The stand-in glyph of each code, or null.
const std::array<const StandInGlyph*, 256>& StandInByCode() {
  static const auto table = [] {
    std::array<const StandInGlyph*, 256> t{};
    for (const StandInGlyph& glyph : kProgramFontStandIns) t[glyph.code] = &glyph;
    return t;
  }();
  return table;
}

}  // namespace

FontCharacters::FontCharacters() {
  a_.characters = pc::kCp437ToUnicode;
  b_.characters = pc::kCp437ToUnicode;
}

void FontCharacters::Update(const pc::Vga& vga) {
  const pc::CharacterMaps maps = pc::CharacterMapBases(vga);
  UpdateMap(vga, maps.a, a_);
  UpdateMap(vga, maps.b, b_);
}

void FontCharacters::UpdateMap(const pc::Vga& vga, uint32_t base, Map& map) {
  const uint8_t* plane = vga.planes[2].data() + base;
  // A map that moved to a new base has all its 256 glyphs read again.
  const bool moved = map.base != base;
  map.base = base;
  const auto& standIns = StandInByCode();
  for (uint32_t code = 0; code < 256; ++code) {
    const uint8_t* rows = plane + code * kGlyphSlot;
    uint8_t* seen = map.glyphs.data() + code * kGlyphRows;
    // A glyph that is the same as last time keeps its character.
    if (!moved && std::memcmp(rows, seen, kGlyphRows) == 0) continue;
    std::memcpy(seen, rows, kGlyphRows);
    const StandInGlyph* glyph = standIns[code];
    const bool programs = glyph != nullptr && std::memcmp(rows, glyph->rows.data(), kGlyphRows) == 0;
    map.characters[code] = programs ? glyph->character : pc::kCp437ToUnicode[code];
  }
}

std::vector<std::string> TextMemoryRows(const pc::Vga& vga) {
  FontCharacters font;
  font.Update(vga);
  std::vector<std::string> rows;
  for (uint32_t row = 0; row < 25; ++row) {
    std::string line;
    for (uint32_t column = 0; column < 80; ++column) {
      // A row is 160 bytes: a character byte and then an attribute byte per column. Row 1, column
      // 2 starts at offset 164.
      const uint32_t offset = row * 160 + column * 2;
      line += pc::CodePointToUtf8(font.Character(vga.TextByte(offset), vga.TextByte(offset + 1)));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace host
