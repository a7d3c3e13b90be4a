// The adapter's ROM character set: the 8x16 code page 437 font as the VGA
// BIOS leaves it in plane 2 after a mode 3 set, that is the 8x16 set with
// the 9-dot alternate glyphs loaded over it. The BIOS mode-set code copies
// it into 32-byte slots of plane 2; tests and tools use it directly.
// Provenance and licence: assets/rom/README.md.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int kRomFontHeight = 16;

// 256 glyphs of 16 bytes each, in code order; bit 7 of a byte is the
// leftmost pixel of that scan line.
extern const std::array<uint8_t, 4096> kRomFont8x16;

}  // namespace pc
