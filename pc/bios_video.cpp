#include "pc/bios_video.h"

#include <array>
#include <cstring>

#include "pc/bios_tables.h"
#include "pc/pc.h"
#include "pc/rom_font.h"

namespace pc {

namespace {
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr int kCharHeight = 16;
}  // namespace

void BiosVideo::Interrupt(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // set video mode
      SetMode(r.al());
      break;
    case 0x01:  // set cursor shape
      SetCursorShape(r.cx);
      break;
    case 0x02:  // set cursor position (page 0 is the only page we show)
      if (r.bh() == 0) SetCursorPosition(r.dh(), r.dl());
      break;
    case 0x03:  // get cursor position and shape
      r.dx = Regs::Word(cursorRow, cursorColumn);
      r.cx = cursorShape;
      break;
    case 0x0F:  // get current video mode
      r.ax = Regs::Word(columns, mode);
      r.bx &= 0x00FF;  // active page 0
      break;
    case 0x10:
      if (r.al() == 0x03) SetBlink(r.bl() != 0);  // toggle intensity/blinking
      break;
    default:
      break;
  }
}

void BiosVideo::SetMode(uint8_t requested) {
  const uint8_t newMode = requested & 0x7F;
  if (newMode != kTextMode && newMode != kGraphicsMode) return;  // modes we do not carry
  Vga& vga = pc_.vga;
  const ModeTable& table = newMode == kTextMode ? Mode3Table() : Mode13Table();

  vga.Out8(vgaport::kMiscWrite, table.misc);
  // Sequencer: hold it in synchronous reset while it is reprogrammed.
  vga.Out16(vgaport::kSeqIndex, 0x0100);
  for (uint8_t i = 1; i < table.seq.size(); ++i) vga.Out16(vgaport::kSeqIndex, Regs::Word(table.seq[i], i));
  vga.Out16(vgaport::kSeqIndex, Regs::Word(table.seq[0], 0));
  // CRTC: lift the write protection of 00h-07h first.
  vga.Out16(vgaport::kCrtcIndex, Regs::Word(static_cast<uint8_t>(table.crtc[0x11] & 0x7F), 0x11));
  for (uint8_t i = 0; i < table.crtc.size(); ++i) vga.Out16(vgaport::kCrtcIndex, Regs::Word(table.crtc[i], i));
  for (uint8_t i = 0; i < table.gc.size(); ++i) vga.Out16(vgaport::kGcIndex, Regs::Word(table.gc[i], i));
  // Attribute controller: reset the flip-flop, load every register, then
  // give the palette back to the display (index bit 5).
  vga.In8(vgaport::kInputStatus1);
  for (uint8_t i = 0; i < table.attr.size(); ++i) {
    vga.Out8(vgaport::kAttribute, i);
    vga.Out8(vgaport::kAttribute, table.attr[i]);
  }
  vga.Out8(vgaport::kAttribute, 0x20);

  vga.dac.rgb = DefaultDac(newMode);
  vga.dac.pelMask = 0xFF;
  vga.dac.writeIndex = vga.dac.readIndex = 0;
  vga.dac.writeComponent = vga.dac.readComponent = 0;

  vga.planes.Clear();
  if (newMode == kTextMode) {
    // The character generator gets the ROM font, 32-byte slots in plane 2;
    // the text page is cleared to grey blanks.
    for (int c = 0; c < 256; ++c) {
      for (int line = 0; line < kCharHeight; ++line) {
        vga.planes[2][static_cast<size_t>(c * 32 + line)] = kRomFont8x16[static_cast<size_t>(c * 16 + line)];
      }
    }
    // What SetTextByte would store for every cell of the 32 KB window: the
    // character in plane 0 and the attribute in plane 1, at the even byte
    // of each pair.
    // The odd bytes between them are 0, as the planes were just cleared.
    static constexpr std::array<uint8_t, 16> kBlanks = {0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0,
                                                        0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0};
    static constexpr std::array<uint8_t, 16> kGrey = {0x07, 0, 0x07, 0, 0x07, 0, 0x07, 0,
                                                      0x07, 0, 0x07, 0, 0x07, 0, 0x07, 0};
    VideoMemory::Plane& characters = vga.planes[0];
    VideoMemory::Plane& attributes = vga.planes[1];
    for (uint32_t offset = 0; offset < 0x8000; offset += kBlanks.size()) {
      std::memcpy(&characters[offset], kBlanks.data(), kBlanks.size());
      std::memcpy(&attributes[offset], kGrey.data(), kGrey.size());
    }
  }
  ++vga.version;

  mode = newMode;
  columns = newMode == kTextMode ? 80 : 40;
  rows = 25;
  cursorRow = cursorColumn = 0;
  if (newMode == kTextMode) {
    SetCursorShape(0x0607);
    WriteCursorLocation();
  }
  pc_.mouse.AfterModeSet(newMode);
}

// The VGA BIOS emulates the CGA's cursor values: a shape given for an
// 8-line cell is moved to the bottom of the 16-line cell, and bit 5 of the
// start line (the CGA's "no cursor") becomes a start line the cell never
// reaches.
void BiosVideo::SetCursorShape(uint16_t cx) {
  cursorShape = cx;
  uint8_t start = static_cast<uint8_t>(cx >> 8);
  uint8_t end = static_cast<uint8_t>(cx & 0xFF);
  const uint8_t last = kCharHeight - 1;
  if ((start & 0x60) == 0x20) {
    start = 0x1E;
    end = 0x00;
  } else if (((start | end) & 0xE0) == 0) {
    if (end < start) {
      if (end != 0) {
        start = end;
        end = last;
      }
    } else if (end > 3) {
      if (start + 2 < end) {
        if (start > 2) start = (last + 1) / 2;
        end = last;
      } else {
        start = static_cast<uint8_t>(start - end + last - 1);
        end = last - 1;
      }
    }
  }
  Vga& vga = pc_.vga;
  vga.Out16(vgaport::kCrtcIndex, Regs::Word(start, Crtc::kCursorStart));
  vga.Out16(vgaport::kCrtcIndex, Regs::Word(end, Crtc::kCursorEnd));
}

void BiosVideo::SetCursorPosition(uint8_t row, uint8_t column) {
  cursorRow = row;
  cursorColumn = column;
  if (mode == kTextMode) WriteCursorLocation();
}

void BiosVideo::WriteCursorLocation() {
  const uint16_t location = static_cast<uint16_t>(cursorRow * columns + cursorColumn);
  Vga& vga = pc_.vga;
  vga.Out16(vgaport::kCrtcIndex, Regs::Word(static_cast<uint8_t>(location >> 8), Crtc::kCursorLocationHigh));
  vga.Out16(vgaport::kCrtcIndex, Regs::Word(static_cast<uint8_t>(location & 0xFF), Crtc::kCursorLocationLow));
}

void BiosVideo::SetBlink(bool blink) {
  Vga& vga = pc_.vga;
  vga.In8(vgaport::kInputStatus1);
  vga.Out8(vgaport::kAttribute, 0x10 | AttributeController::kPaletteSource);
  uint8_t value = vga.In8(vgaport::kAttributeRead);
  value = blink ? static_cast<uint8_t>(value | AttributeController::kBlink)
                : static_cast<uint8_t>(value & ~AttributeController::kBlink);
  vga.Out8(vgaport::kAttribute, value);
}

}  // namespace pc
