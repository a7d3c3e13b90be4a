#include "render/text_picture.h"

#include <algorithm>
#include <cstring>

#include "display/screen.h"
#include "display/vga_ops.h"
#include "pc/raster.h"

namespace render {

namespace {

constexpr int kScreenRows = 25;
constexpr int kScanLinesPerRow = 16;
constexpr int kDepth = 4;                  // 16 text colours: 4 bits a pixel
constexpr uint16_t kCursorOff = 0x2607;    // bit 5 of the start line hides the cursor
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

}  // namespace

// The PC starts in text mode 3 with the ROM font and the default palette,
// exactly as the viewing cycle leaves it; the viewer's own set-up then runs
// through the program's display operations.
TextPictureRenderer::TextPictureRenderer(const TextLook& look) {
  display::SavedColors startup;
  display::SaveColors(machine_, startup);
  if (look.grey) {
    display::GreyColors(machine_, startup);
  } else {
    display::RestoreColors(machine_, startup);
  }
  display::SetBlink(machine_, !look.ice);
  if (look.eightDot) display::SetEightDot(machine_);
  machine_.video.SetCursorShape(kCursorOff);
  const pc::Vga& vga = machine_.vga;
  width_ = vga.crtc.HorizontalDisplay() * (vga.EightDot() ? 8 : 9);
  const size_t rowBytes = PngWriter::RowBytes(width_, kDepth);
  band_.reset(new uint8_t[rowBytes * kScreenRows * kScanLinesPerRow]);
  filtered_.reset(new uint8_t[rowBytes * kScreenRows * kScanLinesPerRow]);
  lastLine_.reset(new uint8_t[rowBytes]);
}

// Each screenful of page rows is copied to the start of text memory, as the
// viewer copies rows, and its scan lines are drawn in the visible blink
// phase. With the cursor hidden and no panning, a row's scan lines depend
// on its 160 bytes alone, so a row equal to the one above it (the blank
// stretches of a tall page above all) is copied, not drawn again.
void TextPictureRenderer::Render(const textview::TextPage& page, int lastRow, PngWriter& png,
                                 std::vector<uint8_t>& out) {
  const int rows = std::clamp(lastRow, 1, textview::kPageRows - 1);
  const size_t rowBytes = PngWriter::RowBytes(width_, kDepth);
  const size_t rowLines = rowBytes * kScanLinesPerRow;
  const std::array<uint32_t, 16> palette = pc::TextPalette(machine_.vga);
  png.Begin(width_, rows * kScanLinesPerRow, kDepth, palette, out);

  const uint8_t* previousRow = nullptr;   // the page row above
  const uint8_t* previousLines = nullptr;  // and its PNG rows, still in band_
  for (int first = 1; first <= rows; first += kScreenRows) {
    const int count = std::min(kScreenRows, rows - first + 1);
    const uint8_t* strip = page.Bytes.data() + first * textview::kRowBytes;
    display::MoveBytes(machine_, display::Address::Of(strip), display::Address::At(pc::kTextSegment, 0),
                       static_cast<uint16_t>(count * textview::kRowBytes));
    for (int r = 0; r < count; ++r) {
      const uint8_t* pageRow = strip + r * textview::kRowBytes;
      uint8_t* lines = band_.get() + static_cast<size_t>(r) * rowLines;
      if (previousRow != nullptr && std::memcmp(pageRow, previousRow, textview::kRowBytes) == 0) {
        // The row above may be the last of the previous screenful, which
        // still sits at the end of band_, clear of this row's lines.
        std::memcpy(lines, previousLines, rowLines);
      } else {
        for (int y = 0; y < kScanLinesPerRow; ++y) lines[static_cast<size_t>(y) * rowBytes] = kFilterNone;
        pc::RasteriseTextLines(machine_.vga, 0, r * kScanLinesPerRow, kScanLinesPerRow, lines + 1, rowBytes);
      }
      previousRow = pageRow;
      previousLines = lines;
    }
    // A scan line equal to the one above it goes as PNG's Up filter, that
    // is as zeros: ISA-L's fast level finds long runs of zeros far better
    // than repeats a row's length back, which matters for the flat colours
    // of art. A line of zeros (black) already is one, and stays unfiltered
    // so that a blank stretch is a single run of zeros, filter bytes and
    // all.
    const size_t lineCount = static_cast<size_t>(count) * kScanLinesPerRow;
    for (size_t y = 0; y < lineCount; ++y) {
      uint8_t* line = band_.get() + y * rowBytes;
      uint8_t* filtered = filtered_.get() + y * rowBytes;
      const uint8_t* above = y > 0 ? line - rowBytes : (first > 1 ? lastLine_.get() : nullptr);
      const bool black = line[1] == 0 && std::memcmp(line + 1, line + 2, rowBytes - 2) == 0;
      if (!black && above != nullptr && std::memcmp(line + 1, above + 1, rowBytes - 1) == 0) {
        filtered[0] = kFilterUp;
        std::memset(filtered + 1, 0, rowBytes - 1);
      } else {
        std::memcpy(filtered, line, rowBytes);
      }
    }
    std::memcpy(lastLine_.get(), band_.get() + (lineCount - 1) * rowBytes, rowBytes);
    png.AddRows(std::span<const uint8_t>(filtered_.get(), lineCount * rowBytes));
  }
  png.Finish();
}

}  // namespace render
