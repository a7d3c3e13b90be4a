// The program's thin layer over the mouse driver (INT 33h). Positions are
// text cells counted from 0; the driver counts 8 units a cell.
#pragma once

#include <cstdint>

namespace pc {
class Pc;
}

namespace input {

// A driver hooked interrupt 33h: the vector is set and does not point at
// a bare IRET. The driver itself is not called.
bool MousePresent(pc::Pc& pc);
bool MouseReset(pc::Pc& pc);
uint16_t MouseRow(pc::Pc& pc);
bool MouseLeft(pc::Pc& pc);
bool MouseRight(pc::Pc& pc);
void MouseRowRange(pc::Pc& pc, uint16_t firstRow, uint16_t lastRow);
void MouseMoveTo(pc::Pc& pc, uint16_t column, uint16_t row);
// Vertical motion in mickeys since the previous call, downward positive.
int16_t MouseMickeysY(pc::Pc& pc);
// Reads the motion counters and forgets what they held. A viewer calls it
// as it shows its first picture: motion made before it opened (in the
// browser, while the file loaded) is not the user scrolling the picture.
void DiscardMouseMotion(pc::Pc& pc);

}  // namespace input
