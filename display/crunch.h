// The crunched encoding of the program's full-screen pictures, and the
// decoder that expands a stream straight into text video memory.
//
// A crunched stream paints consecutive text cells (character, attribute)
// from a start cell. Each byte is one of:
//   00h-0Fh   set the foreground: attribute = (attribute AND F0h) OR byte
//   10h-17h   set the background bits 4-6; foreground and bit 7 stay
//   18h       next line: the line start moves one screen row (160 bytes)
//             further, and painting goes on there, in the start column
//   19h n     n + 1 spaces in the current attribute
//   1Ah n c   n + 1 copies of character c (any byte) in the current attribute
//   1Bh       toggle attribute bit 7 (blink or bright background)
//   1Ch-1Fh   nothing (the byte is consumed)
//   20h-FFh   a literal character in the current attribute
// The attribute is 0 when decoding starts. The stream has no header and no
// dimensions; its length is passed alongside it.
#pragma once

#include <cstdint>

namespace pc {
class Vga;
}

namespace display {

// Codes of the crunched encoding, shared by the decoder and the encoder tool.
namespace crunch {
constexpr uint8_t kForegroundFirst = 0x00;
constexpr uint8_t kForegroundLast = 0x0F;
constexpr uint8_t kBackgroundFirst = 0x10;
constexpr uint8_t kBackgroundLast = 0x17;
constexpr uint8_t kNextLine = 0x18;
constexpr uint8_t kSpaceRun = 0x19;
constexpr uint8_t kCharRun = 0x1A;
constexpr uint8_t kToggleBit7 = 0x1B;
constexpr uint8_t kFirstLiteral = 0x20;
constexpr uint16_t kRowBytes = 160;       // one 80-column screen row in text memory
constexpr uint32_t kTextWindowSize = 0x8000;  // the 32 KB text window at B800h
}  // namespace crunch

// Expands `length` bytes of crunched data at `source` into the text page,
// starting at byte offset `destinationOffset` of segment B800h, which is
// also the first line start. Every byte goes through the CPU's memory path
// (the adapter decodes it as the program would see it).
//
// Nothing is clipped to the 80 x 25 screen: long lines run on into the
// next row and line feeds past row 25 continue into the rest of the video
// page. The position is a 16-bit offset in segment B800h, as the original
// register arithmetic had it, so it wraps at 64 KB; bytes that would land
// at offsets 8000h-FFFFh (outside the 32 KB text window) are dropped, so
// the decoder never writes anywhere but the text window.
//
// A stream that ends inside 19h or 1Ah (its operand bytes missing) stops
// at that point: the incomplete code paints nothing.
void DecodeCrunched(pc::Vga& vga, const uint8_t* source, uint16_t length,
                    uint16_t destinationOffset);

}  // namespace display
