// The VGA's colour and character hardware as the program drives it: the
// DAC, the 16 text colours and their start-up copy, blink or bright
// backgrounds, 8-dot cells, the character generator and the video mode.
// Every operation is the exact sequence of port accesses or BIOS calls a
// real adapter needs.
#pragma once

#include <array>
#include <cstdint>

namespace pc {
class Pc;
}

namespace display {

// The DAC register that shows each of the 16 text colours in colour text mode.
constexpr std::array<uint8_t, 16> kPaletteIndexTable = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  uint8_t Red = 0, Green = 0, Blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 text colours as they were at start-up.
struct SavedColors {
  std::array<Rgb, 16> Colors{};
};

using DacImage = std::array<uint8_t, 768>;

// The grey that the greyscale palettes give a DAC colour: (red + green +
// blue) div 3.
inline uint8_t GreyLevel(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>((red + green + blue) / 3);
}
// Every entry of a DAC image as its grey.
DacImage GreyImage(const DacImage& image);

void SetDac(pc::Pc& pc, uint8_t reg, uint8_t red, uint8_t green, uint8_t blue);
Rgb GetDac(pc::Pc& pc, uint8_t reg);
void SetColor(pc::Pc& pc, uint8_t colour, uint8_t red, uint8_t green, uint8_t blue);
Rgb GetColor(pc::Pc& pc, uint8_t colour);
void SaveColors(pc::Pc& pc, SavedColors& saved);
void GreyColors(pc::Pc& pc, const SavedColors& saved);
void RestoreColors(pc::Pc& pc, const SavedColors& saved);
void SetBlink(pc::Pc& pc, bool enable);
void SetEightDot(pc::Pc& pc);
void LoadFont(pc::Pc& pc, const std::array<uint8_t, 8192>& font);
void GetAllDac(pc::Pc& pc, DacImage& image);
void SetAllDac(pc::Pc& pc, const DacImage& image);
void SetVideoMode(pc::Pc& pc, uint16_t mode);

}  // namespace display
