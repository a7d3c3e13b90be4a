/*
 * Drives the shared ANSI interpreter with a PixelStore over the page. A load first copies DAC
 * entries 0-15 as base colours, empties the shade caches, resets the parser and the shade counter,
 * and clears the page unless it is known clear; each new shade blend then takes the next DAC entry
 * through AllocateShade.
 */
#include "miniview/pixel_page.h"

#include "ansi/text_loader.h"

namespace miniview {

namespace {

// One component of a blend: the background's and the foreground's share,
// each divided first and multiplied after.
uint8_t BlendComponent(ShadeKind kind, uint8_t foreground, uint8_t background) {
  switch (kind) {
    // Background 63 and foreground 63 give 15 x 3 + 15 = 60, not 63, because each share truncates
    // before it is multiplied.
    case ShadeKind::kLight: return static_cast<uint8_t>(background / 4 * 3 + foreground / 4);
    case ShadeKind::kMedium: return static_cast<uint8_t>(background / 2 + foreground / 2);
    case ShadeKind::kDark: return static_cast<uint8_t>(background / 4 + foreground / 4 * 3);
  }
  // Reached only by a value outside the three kinds.
  return 0;
}

ShadeKind KindOf(uint8_t character) {
  switch (kPixelClasses[character]) {
    case PixelClass::kLightShade: return ShadeKind::kLight;
    case PixelClass::kDarkShade: return ShadeKind::kDark;
    // Only B0h and B2h map to light and dark; the medium shade and both half blocks fall through
    // to medium.
    default: return ShadeKind::kMedium;
  }
}

// Resets what a load resets, reads the base colours and clears the page.
void BeginPixelPage(AnsiState& s, PixelPage& page, ShadeTables& shades, ShadeDac& dac, bool pageIsClear = false) {
  // BaseColors holds 16 entries, so the 8-bit counter stops at 16 without wrapping.
  for (uint8_t entry = 0; entry < shades.BaseColors.size(); ++entry) shades.BaseColors[entry] = dac.Get(entry);
  for (auto& cache : shades.Cache) cache.fill(0);
  ansi::BeginLoad(s);
  shades.NextShadeEntry = kFirstShadeCounter;
  if (!pageIsClear) page.Bytes.fill(0);
}

}  // namespace

display::Rgb BlendShade(ShadeKind kind, const display::Rgb& foreground, const display::Rgb& background) {
  return display::Rgb{BlendComponent(kind, foreground.Red, background.Red),
                      BlendComponent(kind, foreground.Green, background.Green),
                      BlendComponent(kind, foreground.Blue, background.Blue)};
}

display::Rgb DacImageShadeDac::Get(uint8_t entry) {
  // Three bytes an entry: entry 5 lies at bytes 15 to 17.
  const size_t at = size_t{3} * entry;
  return display::Rgb{image_[at], image_[at + 1], image_[at + 2]};
}

void DacImageShadeDac::Set(uint8_t entry, const display::Rgb& rgb) {
  const size_t at = size_t{3} * entry;
  image_[at] = rgb.Red;
  image_[at + 1] = rgb.Green;
  image_[at + 2] = rgb.Blue;
}

uint8_t AllocateShade(ShadeTables& shades, ShadeDac& dac, uint8_t character, uint8_t effectiveForeground,
                      uint8_t background) {
  // An 8-bit counter: after entry 255 it wraps to 0 and stays there.
  if (shades.NextShadeEntry != 0) ++shades.NextShadeEntry;
  // Counting from 15, the first blend gets entry 16; a 0 return programs nothing and leaves the
  // cell at colour 0.
  if (shades.NextShadeEntry == 0) return 0;
  // The mask keeps the index within the 16 base colours; a bold foreground 7 gives 15, which
  // passes unchanged.
  const display::Rgb blend = BlendShade(KindOf(character), shades.BaseColors[effectiveForeground & 0x0F],
                                        shades.BaseColors[background & 0x0F]);
  dac.Set(shades.NextShadeEntry, blend);
  return shades.NextShadeEntry;
}

void InterpretPixelByte(AnsiState& s, PixelStore& store, uint8_t byte) { ansi::InterpretAnsiByte(s, store, byte); }

size_t LoadPixelPageFromBytes(AnsiState& s, PixelPage& page, ShadeTables& shades, ShadeDac& dac,
                              ByteReader& reader, bool pageIsClear) {
  BeginPixelPage(s, page, shades, dac, pageIsClear);
  // The store is built per load around the caller's page, tables and DAC; the count returned is
  // the bytes interpreted.
  return ansi::InterpretText(s, PixelStore{page, shades, dac}, reader);
}

size_t LoadPixelPageFromMemory(AnsiState& s, PixelPage& page, ShadeTables& shades, ShadeDac& dac,
                               std::span<const uint8_t> bytes) {
  // Always clears the page, as this form takes no pageIsClear.
  BeginPixelPage(s, page, shades, dac);
  return ansi::InterpretText(s, PixelStore{page, shades, dac}, bytes);
}

}  // namespace miniview
