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
// Page rows of PNG rows given to the compressor at once: fewer compress
// worse and cost more calls; more touch more memory.
constexpr int kRowsPerBand = 8;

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
  filtered_.reset(new uint8_t[kRowsPerBand * rowLines]);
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
// Rows go to the compressor a band at a time. A band of nothing but the
// third and later of equal rows is the same, byte for byte, as the band
// before it when that one was such a band too: it is handed in again as a
// repeat, which costs next to nothing, without being drawn or copied.
//
// Only two page rows of lines are kept, the row and the one above it, and
// a band of filtered lines: a short process pays for every page of memory
// it touches.
void TextPictureRenderer::Render(const textview::TextPage& page, int lastRow, PngWriter& png,
                                 std::vector<uint8_t>& out) {
  const int rows = std::clamp(lastRow, 1, textview::kPageRows - 1);
  const size_t rowBytes = PngWriter::RowBytes(width_, kDepth);
  const size_t rowLines = rowBytes * kScanLinesPerRow;
  const std::array<uint32_t, 16> palette = pc::TextPalette(machine_.vga);
  png.Begin(width_, rows * kScanLinesPerRow, kDepth, palette, out);

  const auto rowAt = [&](int pageRow) { return page.Bytes.data() + pageRow * textview::kRowBytes; };
  const auto sameRows = [&](int a, int b) { return std::memcmp(rowAt(a), rowAt(b), textview::kRowBytes) == 0; };
  const uint8_t* previousLines = nullptr;     // the lines of the page row above,
  const uint8_t* previousFiltered = nullptr;  // and as they went to the PNG
  bool repeating = false;                     // the row above was the same as the one above it
  bool bandRepeated = false;                  // the last band was all third and later repeats
  for (int first = 1; first <= rows; first += kRowsPerBand) {
    const int count = std::min(kRowsPerBand, rows - first + 1);
    const std::span<const uint8_t> band(filtered_.get(), static_cast<size_t>(count) * rowLines);
    // Every row of the band is the third or later of equal rows when the
    // two rows above it and all of its own are equal.
    bool repeats = count == kRowsPerBand && first >= 3;
    for (int row = first - 1; repeats && row < first + count; ++row) repeats = sameRows(row, row - 1);
    if (repeats && bandRepeated) {
      // The band buffer still holds the band before, which is this one.
      png.RepeatRows(band);
      continue;
    }
    bandRepeated = repeats;
    for (int pageRow = first; pageRow < first + count; ++pageRow) {
      uint8_t* filtered = filtered_.get() + static_cast<size_t>(pageRow - first) * rowLines;
      const bool same = pageRow > 1 && sameRows(pageRow, pageRow - 1);
      if (same && repeating) {
        // The third and later of equal rows go out exactly as the one
        // before: each of their lines is compared with the same lines as
        // there.
        std::memcpy(filtered, previousFiltered, rowLines);
      } else {
        const uint8_t* lines = previousLines;
        if (!same) {
          // Drawn into whichever of the two buffers the row above is not in.
          uint8_t* fresh = lines_.get() + (previousLines == lines_.get() ? rowLines : 0);
          // Straight into text memory, as the viewer's copy through the
          // memory window lands there in text mode, without the window's
          // decoding and bus timing for every byte.
          const uint8_t* rowOnPage = rowAt(pageRow);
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
      previousFiltered = filtered;
    }
    png.AddRows(band);
  }
  png.Finish();
}

}  // namespace render
