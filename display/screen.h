// Text screen primitives: cell writes straight into video memory, the
// bevelled dialog frame, the one-line editor, the cursor switch, the
// retrace wait, and the block move and fill the whole program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace pc {
class Pc;
}

namespace display {

// The two edge colours of a dialog frame.
constexpr uint8_t kLightEdge = 11;  // light cyan on black
constexpr uint8_t kDarkEdge = 1;    // blue on black

// Positions are 1-based columns and rows, passed as bytes; nothing is
// clipped, so a column past 80 lands on the following row.
void PutChar(pc::Pc& pc, uint8_t ch, uint8_t column, uint8_t row);
void PutAttr(pc::Pc& pc, uint8_t attr, uint8_t column, uint8_t row);
// Characters with the console's current text attribute.
void PutText(pc::Pc& pc, std::string_view text, uint8_t column, uint8_t row);
void DrawBox(pc::Pc& pc, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
// Edits a text at the cursor in the given colour; Enter gives the edited
// text, Esc the initial one exactly as it was passed.
std::string EditLine(pc::Pc& pc, uint8_t colour, uint8_t maximum, std::string_view initial);
void SetCursorShape(pc::Pc& pc, bool on);
// Returns at the start of a vertical retrace.
void WaitRetrace(pc::Pc& pc);

// A far address the program passes around: its own memory, or the PC's
// memory at a segment and offset (video memory).
struct Address {
  uint8_t* host = nullptr;
  pc::FarPtr far{};
  static Address Of(uint8_t* pointer) { return Address{pointer, {}}; }
  static Address Of(const uint8_t* pointer) { return Address{const_cast<uint8_t*>(pointer), {}}; }
  static Address At(uint16_t segment, uint16_t offset) { return Address{nullptr, {segment, offset}}; }
};

// Copies count bytes forward, four at a time and then the rest.
void MoveBytes(pc::Pc& pc, Address source, Address destination, uint16_t count);
void FillBytes(pc::Pc& pc, Address destination, uint16_t count, uint8_t value);

// The smaller of two signed 16-bit numbers.
inline int16_t MinInt16(int16_t a, int16_t b) { return a < b ? a : b; }

}  // namespace display
