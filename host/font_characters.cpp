#include "host/font_characters.h"

#include <cstring>

#include "pc/cp437.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr uint32_t kGlyphSlot = 32;  // bytes per glyph in plane 2
constexpr uint32_t kGlyphRows = 16;

// Plane 2 offset of character map `map` (0-7) as the sequencer's character
// map select register numbers them: 8 KB fonts at 16 KB steps, the odd
// ones in between.
uint32_t FontBase(int map) {
  static constexpr std::array<uint32_t, 8> kSlot{0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
  return kSlot[static_cast<size_t>(map & 7)];
}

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
  const uint8_t select = vga.seq.charMap;
  UpdateMap(vga, FontBase(((select >> 2) & 3) | ((select >> 3) & 4)), a_);
  UpdateMap(vga, FontBase((select & 3) | ((select >> 2) & 4)), b_);
}

void FontCharacters::UpdateMap(const pc::Vga& vga, uint32_t base, Map& map) {
  const uint8_t* plane = vga.planes[2].data() + base;
  const bool moved = map.base != base;
  map.base = base;
  const auto& standIns = StandInByCode();
  for (uint32_t code = 0; code < 256; ++code) {
    const uint8_t* rows = plane + code * kGlyphSlot;
    uint8_t* seen = map.glyphs.data() + code * kGlyphRows;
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
      const uint32_t offset = row * 160 + column * 2;
      line += pc::CodePointToUtf8(font.Character(vga.TextByte(offset), vga.TextByte(offset + 1)));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace host
