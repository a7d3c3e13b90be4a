// Register and palette tables the VGA BIOS loads when it sets a mode.
//
// Only the two modes the program uses are here: 3 (80x25 colour text, 9-dot
// cells, 720x400) and 13h (320x200, 256 colours, chain-4). The values are
// those of the standard VGA BIOS parameter tables; the default DAC contents
// are computed from the rules the BIOS tables follow (see DefaultDac).
// The INT 10h mode-set code writes these through the ports in the order the
// hardware requires; this file only holds the data.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct ModeTable {
  uint8_t mode = 0;
  uint8_t misc = 0;                        // miscellaneous output (3C2h)
  std::array<uint8_t, 5> seq{};            // sequencer 00h-04h
  std::array<uint8_t, 0x19> crtc{};        // CRT controller 00h-18h
  std::array<uint8_t, 9> gc{};             // graphics controller 00h-08h
  std::array<uint8_t, 0x15> attr{};        // attribute controller 00h-14h (palette 00h-0Fh first)
  uint8_t pelMask = 0xFF;                  // 3C6h
  int dacEntries = 0;                      // DAC entries the BIOS loads (the rest are zeroed)
  int columns = 0;                         // text columns, or pixels across in graphics
  int rows = 0;                            // text rows, or pixels down in graphics
  uint16_t segment = 0;                    // where the CPU sees the page: B800h or A000h
};

const ModeTable& Mode3Table();
const ModeTable& Mode13Table();

// The table for a mode number, or nullptr for a mode we do not model.
const ModeTable* FindModeTable(uint8_t mode);

// One DAC entry: 6-bit red, green, blue.
struct DacColor {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const DacColor&, const DacColor&) = default;
};

// Entry i (0-63) of the EGA-compatible table loaded in the 16-colour modes:
// bits 5..0 of i are r g b R G B, and each component is 42*primary +
// 21*secondary, e.g. entry 20 = (42,21,0), the brown of text colour 6.
DacColor EgaDacColor(int index);

// Entry i (0-255) of the 256-colour default palette of mode 13h: the 16 text
// colours, a grey ramp, nine blocks of 24 hues and eight black entries.
DacColor VgaDefaultDacColor(int index);

// The whole DAC as the BIOS leaves it after setting the mode, as 768 6-bit
// values (red, green, blue per entry). Mode 13h gets the 256-colour palette;
// every other mode the 64-entry EGA table with entries 64-255 black.
std::array<uint8_t, 768> DefaultDac(uint8_t mode);

}  // namespace pc
