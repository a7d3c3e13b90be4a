#include "render/mini_picture.h"

#include <algorithm>
#include <cstring>

#include "pc/raster.h"

namespace render {

namespace {

// A byte a pixel, as the page holds DAC entries 0-255; or half a byte when
// the picture uses entries 0-15 only (no blends), which halves what there
// is to compress.
constexpr int kDepth = 8;
constexpr int kSmallDepth = 4;
// Rows are handed to the compressor in bands of about this many bytes:
// ISA-L compresses worse when it is handed little at a time, and a picture
// drawn 16 x 16 is too big to gather whole.
constexpr size_t kBandBytes = 64 * 1024;

}  // namespace

int MiniPictureLines(int lastRow) { return std::clamp(2 * lastRow + 2, 1, miniview::kPageLines); }

MiniPictureRenderer::MiniPictureRenderer(int scale)
    : scale_(std::clamp(scale, 1, kMaxMiniScale)),
      rowBytes_(PngWriter::RowBytes(miniview::kLineWidth * scale_, kDepth)),
      bandRows_(std::max<size_t>(kBandBytes / rowBytes_, static_cast<size_t>(scale_))),
      line_(new uint8_t[rowBytes_]),
      band_(new uint8_t[bandRows_ * rowBytes_]) {}

void MiniPictureRenderer::Render(const miniview::PixelPage& page, int lastRow, const display::DacImage& dac,
                                 PngWriter& png, std::vector<uint8_t>& out) {
  const int lines = MiniPictureLines(lastRow);
  const uint8_t* pixels = page.Bytes.data();
  const size_t shown = static_cast<size_t>(lines) * miniview::kLineWidth;
  const uint8_t highest = *std::max_element(pixels, pixels + shown);
  std::vector<uint32_t> palette;
  for (int entry = 0; entry <= highest; ++entry) {
    const uint8_t* rgb = dac.data() + 3 * entry;
    palette.push_back(uint32_t{pc::Expand6(rgb[0])} << 16 | uint32_t{pc::Expand6(rgb[1])} << 8 |
                      pc::Expand6(rgb[2]));
  }
  const int width = miniview::kLineWidth * scale_;
  const int depth = highest < 16 ? kSmallDepth : kDepth;
  const size_t rowBytes = PngWriter::RowBytes(width, depth);
  // As many rows as the band, made for 8-bit rows, holds: at least a page
  // line's copies.
  const size_t bandRows = bandRows_ * rowBytes_ / rowBytes;
  png.Begin(width, lines * scale_, depth, palette, out);

  // A page line is widened (and packed) once; its copies below it are the
  // Up filter's zeros, and so is a line equal to the page line above it.
  const size_t lineBytes = rowBytes - 1;
  size_t pending = 0;
  for (int line = 0; line < lines; ++line) {
    const uint8_t* source = pixels + static_cast<size_t>(line) * miniview::kLineWidth;
    if (scale_ == 1 && depth == kDepth) {
      std::memcpy(line_.get(), source, miniview::kLineWidth);
    } else {
      uint8_t* to = line_.get();
      for (int x = 0; x < miniview::kLineWidth; ++x) {
        for (int copy = 0; copy < scale_; ++copy) *to++ = source[x];
      }
      if (depth == kSmallDepth) {
        // Two pixels a byte, the left one in the high half; the width (80
        // times the scale) is even.
        for (size_t at = 0; at < lineBytes; ++at) {
          line_[at] = static_cast<uint8_t>(line_[2 * at] << 4 | line_[2 * at + 1]);
        }
      }
    }
    const bool sameAsAbove = line > 0 && std::memcmp(source, source - miniview::kLineWidth, miniview::kLineWidth) == 0;
    for (int copy = 0; copy < scale_; ++copy) {
      if (pending == bandRows) {
        png.AddRows(std::span<const uint8_t>(band_.get(), pending * rowBytes));
        pending = 0;
      }
      FilterRow(line_.get(), lineBytes, copy > 0 || sameAsAbove, band_.get() + pending * rowBytes);
      ++pending;
    }
  }
  if (pending > 0) png.AddRows(std::span<const uint8_t>(band_.get(), pending * rowBytes));
  png.Finish();
}

}  // namespace render
