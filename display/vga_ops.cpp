#include "display/vga_ops.h"

#include "display/screen.h"
#include "pc/pc.h"

namespace display {

namespace {

// The adapter's ports, as the hardware names them.
using namespace pc::vgaport;

// A 16-bit write to an index port: index in the low byte, value in the high.
void WriteIndexed(pc::Pc& pc, uint16_t port, uint8_t index, uint8_t value) {
  pc.Out16(port, static_cast<uint16_t>((value << 8) | index));
}

}  // namespace

void SetDac(pc::Pc& pc, uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
  pc.Out8(kDacWriteIndex, reg);
  pc.Out8(kDacData, red);
  pc.Out8(kDacData, green);
  pc.Out8(kDacData, blue);
}

Rgb GetDac(pc::Pc& pc, uint8_t reg) {
  pc.Out8(kDacReadIndex, reg);
  Rgb rgb;
  rgb.Red = pc.In8(kDacData);
  rgb.Green = pc.In8(kDacData);
  rgb.Blue = pc.In8(kDacData);
  return rgb;
}

void SetColor(pc::Pc& pc, uint8_t colour, uint8_t red, uint8_t green, uint8_t blue) {
  SetDac(pc, kPaletteIndexTable[colour & 0x0F], red, green, blue);
}

Rgb GetColor(pc::Pc& pc, uint8_t colour) { return GetDac(pc, kPaletteIndexTable[colour & 0x0F]); }

void SaveColors(pc::Pc& pc, SavedColors& saved) {
  for (uint8_t colour = 0; colour < 16; ++colour) saved.Colors[colour] = GetColor(pc, colour);
}

void GreyColors(pc::Pc& pc, const SavedColors& saved) {
  // Always from the start-up colours, whatever the DAC holds now.
  for (uint8_t colour = 0; colour < 16; ++colour) {
    const Rgb& c = saved.Colors[colour];
    const uint8_t grey = GreyLevel(c.Red, c.Green, c.Blue);
    SetColor(pc, colour, grey, grey, grey);
  }
}

DacImage GreyImage(const DacImage& image) {
  DacImage grey;
  for (size_t at = 0; at < grey.size(); at += 3) {
    grey[at] = grey[at + 1] = grey[at + 2] = GreyLevel(image[at], image[at + 1], image[at + 2]);
  }
  return grey;
}

void RestoreColors(pc::Pc& pc, const SavedColors& saved) {
  for (uint8_t colour = 0; colour < 16; ++colour) {
    const Rgb& c = saved.Colors[colour];
    SetColor(pc, colour, c.Red, c.Green, c.Blue);
  }
}

void SetBlink(pc::Pc& pc, bool enable) {
  pc::Regs r;
  r.ax = 0x1003;
  r.bx = enable ? 1 : 0;
  pc.Int10(r);
}

void SetEightDot(pc::Pc& pc) {
  pc.Out8(kMiscWrite, static_cast<uint8_t>(pc.In8(kMiscRead) & 0xF3));  // 25.175 MHz dot clock
  WriteIndexed(pc, kSeqIndex, 0x00, 0x00);                       // sequencer reset
  WriteIndexed(pc, kSeqIndex, 0x00, 0x03);                       // running
  pc.Out8(kSeqIndex, 0x01);                                      // clocking mode:
  pc.Out8(kSeqData, static_cast<uint8_t>(pc.In8(kSeqData) | 0x01));  // 8 dots
  WriteIndexed(pc, kSeqIndex, 0x00, 0x00);
  WriteIndexed(pc, kSeqIndex, 0x00, 0x03);
  pc.In8(kInputStatus1);            // the attribute port now expects an index
  pc.Out8(kAttribute, 0x33);   // horizontal panning, display left on
  pc.Out8(kAttribute, 0x00);
}

void LoadFont(pc::Pc& pc, const std::array<uint8_t, 8192>& font) {
  // Open plane 2 for the processor.
  pc.DisableInterrupts();
  pc.Out16(kSeqIndex, 0x0100);  // synchronous reset
  pc.Out16(kSeqIndex, 0x0402);  // map mask: plane 2
  pc.Out16(kSeqIndex, 0x0704);  // sequential addressing
  pc.Out16(kSeqIndex, 0x0300);  // running
  pc.EnableInterrupts();
  pc.Out16(kGcIndex, 0x0204);   // read map select: plane 2
  pc.Out16(kGcIndex, 0x0005);   // write mode 0, odd/even off
  pc.Out16(kGcIndex, 0x0006);   // A000h, 128 KB, no chaining

  MoveBytes(pc, Address::Of(font.data()), Address::At(pc::kGraphicsSegment, 0), static_cast<uint16_t>(font.size()));

  // Back to text-mode addressing.
  pc.DisableInterrupts();
  pc.Out16(kSeqIndex, 0x0100);
  pc.Out16(kSeqIndex, 0x0302);  // planes 0 and 1
  pc.Out16(kSeqIndex, 0x0304);  // odd/even
  pc.Out16(kSeqIndex, 0x0300);
  pc.EnableInterrupts();
  pc.Out16(kGcIndex, 0x0004);   // read plane 0
  pc.Out16(kGcIndex, 0x1005);   // odd/even
  pc.Out16(kGcIndex, 0x0E06);   // B800h, 32 KB, chained
  pc::Regs r;
  r.ax = 0x0F00;
  pc.Int10(r);
  if (r.al() == 0x07) pc.Out16(kGcIndex, 0x0806);  // monochrome: B000h
}

void GetAllDac(pc::Pc& pc, DacImage& image) {
  pc.Out8(kDacReadIndex, 0);
  for (uint8_t& value : image) value = pc.In8(kDacData);
}

void SetAllDac(pc::Pc& pc, const DacImage& image) {
  WaitRetrace(pc);
  pc.DisableInterrupts();
  pc.Out8(kDacWriteIndex, 0);
  for (uint8_t value : image) pc.Out8(kDacData, value);
  pc.EnableInterrupts();
}

void SetVideoMode(pc::Pc& pc, uint16_t mode) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(mode & 0x00FF);
  pc.Int10(r);
}

}  // namespace display
