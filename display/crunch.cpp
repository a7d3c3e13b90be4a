#include "display/crunch.h"

#include "pc/types.h"
#include "pc/vga.h"

namespace display {
namespace {

// The decoder's registers: where the current line began, where the next
// cell goes, and the attribute that painting uses.
struct Painter {
  pc::Vga& vga;
  uint16_t lineStart;
  uint16_t position;
  uint8_t attribute = 0;

  void WriteByte(uint16_t offset, uint8_t value) {
    // Offsets past the 32 KB window would reach memory behind the adapter
    // (the video BIOS at C0000h); the write is simply lost there.
    if (offset >= crunch::kTextWindowSize) return;
    const pc::FarPtr address{pc::kTextSegment, offset};
    vga.WriteMem(address.Physical(), value);
  }

  void PaintCell(uint8_t character) {
    WriteByte(position, character);
    WriteByte(static_cast<uint16_t>(position + 1), attribute);
    position = static_cast<uint16_t>(position + 2);
  }

  void PaintRun(int count, uint8_t character) {
    for (int i = 0; i < count; ++i) PaintCell(character);
  }

  void NextLine() {
    lineStart = static_cast<uint16_t>(lineStart + crunch::kRowBytes);
    position = lineStart;
  }
};

}  // namespace

void DecodeCrunched(pc::Vga& vga, const uint8_t* source, uint16_t length,
                    uint16_t destinationOffset) {
  Painter painter{vga, destinationOffset, destinationOffset};
  const uint8_t* const end = source + length;
  while (source < end) {
    const uint8_t code = *source++;
    if (code <= crunch::kForegroundLast) {
      painter.attribute = static_cast<uint8_t>((painter.attribute & 0xF0) | code);
    } else if (code <= crunch::kBackgroundLast) {
      const int background = code - crunch::kBackgroundFirst;
      painter.attribute = static_cast<uint8_t>((painter.attribute & 0x8F) | (background << 4));
    } else if (code == crunch::kNextLine) {
      painter.NextLine();
    } else if (code == crunch::kSpaceRun) {
      if (end - source < 1) return;  // operand missing: the stream stops here
      painter.PaintRun(*source++ + 1, ' ');
    } else if (code == crunch::kCharRun) {
      if (end - source < 2) return;  // operands missing: the stream stops here
      const int count = *source++ + 1;
      painter.PaintRun(count, *source++);
    } else if (code == crunch::kToggleBit7) {
      painter.attribute ^= 0x80;
    } else if (code < crunch::kFirstLiteral) {
      // 1Ch-1Fh are reserved and do nothing.
    } else {
      painter.PaintCell(code);
    }
  }
}

}  // namespace display
