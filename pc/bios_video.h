// The video BIOS (INT 10h): the mode sets the program uses (3 and 13h), the
// cursor shape, the current mode, the blink/intensity toggle, and the BIOS
// data the console keeps (cursor position, mode).
#pragma once

#include <cstdint>

#include "pc/types.h"

namespace pc {

class Pc;

class BiosVideo {
 public:
  explicit BiosVideo(Pc& pc) : pc_(pc) {}

  void Interrupt(Regs& r);

  // Function 00h: loads the mode's registers, default DAC and ROM font,
  // clears the screen, homes the cursor and enables blinking.
  void SetMode(uint8_t mode);
  // Function 01h, with the cursor emulation of the VGA BIOS: CGA-style
  // values are scaled to the 16-line cell; bit 5 of the start hides it.
  void SetCursorShape(uint16_t cx);
  // Function 02h (page 0 only).
  void SetCursorPosition(uint8_t row, uint8_t column);
  // Function 1003h.
  void SetBlink(bool blink);

  uint8_t mode = 0x03;
  uint8_t cursorRow = 0, cursorColumn = 0;  // BIOS data 40:50h, page 0
  uint16_t cursorShape = 0x0607;            // BIOS data 40:60h
  uint8_t columns = 80, rows = 25;

 private:
  void WriteCursorLocation();
  Pc& pc_;
};

}  // namespace pc
