#include "render/text_picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "display/vga_ops.h"
#include "pc/raster.h"

namespace render {

namespace {

constexpr int kScanLinesPerRow = 16;
constexpr int kDepth = 4;                  // 16 text colours: 4 bits a pixel
constexpr uint16_t kCursorOff = 0x2607;    // bit 5 of the start line hides the cursor
constexpr int kRowsPerHandOver = 8;  // page rows of PNG rows given to the compressor at once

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
  const size_t rowLines = PngWriter::RowBytes(width_, kDepth) * kScanLinesPerRow;
  lines_.reset(new uint8_t[2 * rowLines]);
  filtered_.reset(new uint8_t[kRowsPerHandOver * rowLines]);
}

// Each page row is copied to the first row of text memory, as the viewer
// copies rows, and its scan lines are drawn in the visible blink phase.
// With the cursor hidden, no panning and no split screen, a row's scan
// lines depend on its 160 bytes alone, so a row equal to the one above it
// (the blank stretches of a tall page above all) is neither copied nor
// drawn again: its lines are those of the row above.
//
// A scan line equal to the one above it goes as PNG's Up filter, that is as
// zeros (FilterRow).
//
// Only two page rows of lines are kept, the row and the one above it, and
// a few rows of filtered lines: a short process pays for every page of
// memory it touches.
void TextPictureRenderer::Render(const textview::TextPage& page, int lastRow, PngWriter& png,
                                 std::vector<uint8_t>& out) {
  const int rows = std::clamp(lastRow, 1, textview::kPageRows - 1);
  const size_t rowBytes = PngWriter::RowBytes(width_, kDepth);
  const size_t rowLines = rowBytes * kScanLinesPerRow;
  const std::array<uint32_t, 16> palette = pc::TextPalette(machine_.vga);
  png.Begin(width_, rows * kScanLinesPerRow, kDepth, palette, out);

  const uint8_t* previousRow = nullptr;       // the page row above, its lines,
  const uint8_t* previousLines = nullptr;
  const uint8_t* previousFiltered = nullptr;  // and its lines as they went to the PNG
  bool repeating = false;                     // it was the same as the row above it
  int pending = 0;                            // rows in filtered_
  for (int pageRow = 1; pageRow <= rows; ++pageRow) {
    const uint8_t* rowOnPage = page.Bytes.data() + pageRow * textview::kRowBytes;
    uint8_t* filtered = filtered_.get() + static_cast<size_t>(pending) * rowLines;
    const bool same = previousRow != nullptr && std::memcmp(rowOnPage, previousRow, textview::kRowBytes) == 0;
    if (same && repeating) {
      // The third and later of equal rows (a blank stretch above all) go
      // out exactly as the one before: each of their lines is compared with
      // the same lines as there.
      std::memcpy(filtered, previousFiltered, rowLines);
    } else {
      const uint8_t* lines = previousLines;
      if (!same) {
        // Drawn into whichever of the two buffers the row above is not in.
        uint8_t* fresh = lines_.get() + (previousLines == lines_.get() ? rowLines : 0);
        // Straight into text memory, as the viewer's copy through the
        // memory window lands there in text mode, without the window's
        // decoding and bus timing for every byte.
        for (int offset = 0; offset < textview::kRowBytes; ++offset) {
          machine_.vga.SetTextByte(static_cast<uint32_t>(offset), rowOnPage[offset]);
        }
        if (!pc::RasteriseTextLines(machine_.vga, 0, 0, kScanLinesPerRow, fresh + 1, rowBytes)) {
          throw std::logic_error("the adapter shows no text to draw");
        }
        lines = fresh;
      }
      const uint8_t* lineAbove = previousLines != nullptr ? previousLines + rowLines - rowBytes : nullptr;
      uint8_t* to = filtered;
      for (int y = 0; y < kScanLinesPerRow; ++y, to += rowBytes) {
        const uint8_t* line = lines + static_cast<size_t>(y) * rowBytes;
        const bool sameLine = lineAbove != nullptr && std::memcmp(line + 1, lineAbove + 1, rowBytes - 1) == 0;
        FilterRow(line + 1, rowBytes - 1, sameLine, to);
        lineAbove = line;
      }
      previousLines = lines;
    }
    repeating = same;
    previousRow = rowOnPage;
    previousFiltered = filtered;
    // ISA-L compresses worse when it is handed little at a time.
    if (++pending == kRowsPerHandOver) {
      png.AddRows(std::span<const uint8_t>(filtered_.get(), static_cast<size_t>(pending) * rowLines));
      pending = 0;
    }
  }
  if (pending > 0) png.AddRows(std::span<const uint8_t>(filtered_.get(), static_cast<size_t>(pending) * rowLines));
  png.Finish();
}

}  // namespace render
