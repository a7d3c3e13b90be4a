// Fuzzes the crunched decoder: any stream, at any destination, may paint
// only inside the 32 KB text window. The first two input bytes choose the
// destination offset; the rest is the stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "display/crunch.h"
#include "pc/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0xFFFF + 2) return 0;
  const uint16_t destination = static_cast<uint16_t>(data[0] | (data[1] << 8));
  static pc::Vga vga;
  static const auto before = [] {
    for (int plane = 0; plane < 4; ++plane) {
      for (uint32_t i = 0; i < pc::Vga::kPlaneSize; ++i) {
        vga.planes[plane][i] = static_cast<uint8_t>(i * 7 + plane);
      }
    }
    return vga.planes;
  }();
  display::DecodeCrunched(vga, data + 2, static_cast<uint16_t>(size - 2), destination);
  for (int plane = 0; plane < 4; ++plane) {
    // Text offsets 0000h-7FFFh land on plane bytes 0000h-7FFEh of planes 0
    // and 1; nothing else may change.
    const uint32_t first = plane < 2 ? 0x8000 : 0;
    if (std::memcmp(&vga.planes[plane][first], &before[plane][first], pc::Vga::kPlaneSize - first) != 0) {
      std::fprintf(stderr, "plane %d changed outside the text window\n", plane);
      std::abort();
    }
  }
  return 0;
}
