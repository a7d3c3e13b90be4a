/*
 * Wraps the INT 33h mouse driver: every query goes through Call, which puts the function number in
 * AX and the arguments in CX and DX, then returns the registers the driver left. Positions cross
 * between text cells and driver units by a factor of 8.
 */
#include "input/mouse.h"

#include "pc/pc.h"

namespace input {

namespace {
constexpr uint8_t kMouseVector = 0x33;
constexpr uint8_t kIret = 0xCF;
constexpr int kUnitsPerCell = 8;

pc::Regs Call(pc::Pc& pc, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  pc.Int33(r);
  return r;
}
}  // namespace

bool MousePresent(pc::Pc& pc) {
  const pc::FarPtr vector = pc.GetVector(kMouseVector);
  return !vector.IsNull() && pc.CodeByte(vector) != kIret;
}

bool MouseReset(pc::Pc& pc) { return Call(pc, 0x0000).ax != 0; }

// Shifting by 3 divides by kUnitsPerCell: a driver row of 87 is text row 10.
uint16_t MouseRow(pc::Pc& pc) { return static_cast<uint16_t>(Call(pc, 0x0003).dx >> 3); }

bool MouseLeft(pc::Pc& pc) { return (Call(pc, 0x0003).bx & 0x01) != 0; }

bool MouseRight(pc::Pc& pc) { return (Call(pc, 0x0003).bx & 0x02) != 0; }

void MouseRowRange(pc::Pc& pc, uint16_t firstRow, uint16_t lastRow) {
  // Rows 2 to 10 become the driver range 16 to 80.
  Call(pc, 0x0008, static_cast<uint16_t>(firstRow * kUnitsPerCell), static_cast<uint16_t>(lastRow * kUnitsPerCell));
}

void MouseMoveTo(pc::Pc& pc, uint16_t column, uint16_t row) {
  Call(pc, 0x0004, static_cast<uint16_t>(column * kUnitsPerCell), static_cast<uint16_t>(row * kUnitsPerCell));
}

int16_t MouseMickeysY(pc::Pc& pc) { return static_cast<int16_t>(Call(pc, 0x000B).dx); }

void DiscardMouseMotion(pc::Pc& pc) { MouseMickeysY(pc); }

}  // namespace input
