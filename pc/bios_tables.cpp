#include "pc/bios_tables.h"

namespace pc {

namespace {

ModeTable MakeMode3() {
  ModeTable t;
  t.mode = 0x03;
  // Clock 1 (28.322 MHz) for 9-dot cells, colour I/O at 3Dxh, RAM enabled.
  t.misc = 0x67;
  // Running; 9-dot cells; planes 0 and 1 written (character, attribute);
  // character map 0; odd/even addressing with extended memory.
  t.seq = {0x03, 0x00, 0x03, 0x00, 0x02};
  // 100 character clocks per line, 80 shown; 449 lines per frame, 400 shown;
  // 16-line cells; cursor on lines 13-14; 80 cells (28h words) per row;
  // underline on line 31, i.e. never; word mode.
  t.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  // Odd/even CPU access; memory map B8000h-BFFFFh, text.
  t.gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF};
  // The 16 text colours point at the EGA entries of the DAC (6 is brown,
  // 20); line graphics and blink enabled; panning 8 = no shift in 9-dot mode.
  t.attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
            0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
  t.pelMask = 0xFF;
  t.dacEntries = 64;
  t.columns = 80;
  t.rows = 25;
  t.segment = 0xB800;
  return t;
}

ModeTable MakeMode13() {
  ModeTable t;
  t.mode = 0x13;
  // Clock 0 (25.175 MHz), colour I/O, RAM enabled.
  t.misc = 0x63;
  // 8-dot clocks; all four planes written; chain-4 with odd/even off.
  t.seq = {0x03, 0x01, 0x0F, 0x00, 0x0E};
  // 320 pixels of 2 dots; 400 lines shown with every line doubled (09h =
  // 41h: 2 scan lines per row) for 200 rows; 80 words (320 bytes) per row;
  // doubleword addressing (14h = 40h).
  t.crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
  // 256-colour shift mode; graphics, memory map A0000h-AFFFFh.
  t.gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
  // Identity palette; graphics with 8-bit colour.
  t.attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
            0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};
  t.pelMask = 0xFF;
  t.dacEntries = 256;
  t.columns = 320;
  t.rows = 200;
  t.segment = 0xA000;
  return t;
}

// The grey ramp of entries 16-31.
constexpr std::array<uint8_t, 16> kGreyRamp{0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The nine hue blocks of entries 32-247: three intensities (high, medium,
// low maximum) times three saturations, each given by five levels
// lo < a < b < c < hi.
struct HueLevels {
  uint8_t lo, a, b, c, hi;
};
constexpr std::array<HueLevels, 9> kHueBlocks{{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// One block walks round the colour wheel in six segments of four entries:
// blue to magenta (red rising), magenta to red (blue falling), red to
// yellow (green rising), yellow to green (red falling), green to cyan (blue
// rising), cyan to blue (green falling).
DacColor HueEntry(const HueLevels& l, int step) {
  const uint8_t up[4] = {l.lo, l.a, l.b, l.c};    // a component rising towards hi
  const uint8_t down[4] = {l.hi, l.c, l.b, l.a};  // a component falling from hi
  const int k = step % 4;
  switch (step / 4) {
    case 0: return {up[k], l.lo, l.hi};
    case 1: return {l.hi, l.lo, down[k]};
    case 2: return {l.hi, up[k], l.lo};
    case 3: return {down[k], l.hi, l.lo};
    case 4: return {l.lo, l.hi, up[k]};
    default: return {l.lo, down[k], l.hi};
  }
}

// Text colour n (0-15) to its EGA DAC entry, as the mode 3 palette registers map it.
constexpr std::array<uint8_t, 16> kTextColorEntry{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

const ModeTable& Mode3Table() {
  static const ModeTable table = MakeMode3();
  return table;
}

const ModeTable& Mode13Table() {
  static const ModeTable table = MakeMode13();
  return table;
}

const ModeTable* FindModeTable(uint8_t mode) {
  switch (mode) {
    case 0x03: return &Mode3Table();
    case 0x13: return &Mode13Table();
    default: return nullptr;
  }
}

DacColor EgaDacColor(int index) {
  const auto level = [index](int primaryBit, int secondaryBit) {
    return static_cast<uint8_t>(42 * ((index >> primaryBit) & 1) + 21 * ((index >> secondaryBit) & 1));
  };
  // Bits 5..0 = r g b R G B: primaries in bits 2-0, secondaries in bits 5-3.
  return {level(2, 5), level(1, 4), level(0, 3)};
}

DacColor VgaDefaultDacColor(int index) {
  if (index < 0 || index > 255) return {};
  if (index < 16) return EgaDacColor(kTextColorEntry[index]);
  if (index < 32) {
    const uint8_t v = kGreyRamp[index - 16];
    return {v, v, v};
  }
  if (index < 248) {
    const int n = index - 32;
    return HueEntry(kHueBlocks[n / 24], n % 24);
  }
  return {};  // the last eight entries are black
}

std::array<uint8_t, 768> DefaultDac(uint8_t mode) {
  std::array<uint8_t, 768> dac{};
  const bool vga256 = mode == 0x13;
  const int entries = vga256 ? 256 : 64;
  for (int i = 0; i < entries; ++i) {
    const DacColor c = vga256 ? VgaDefaultDacColor(i) : EgaDacColor(i);
    dac[i * 3] = c.r;
    dac[i * 3 + 1] = c.g;
    dac[i * 3 + 2] = c.b;
  }
  return dac;
}

}  // namespace pc
