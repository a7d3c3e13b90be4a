#include "render/mini_picture.h"

#include <algorithm>
#include <cstring>

#include "pc/raster.h"

namespace render {

namespace {

constexpr int kDepth = 8;  // a byte a pixel: the page holds DAC entries 0-255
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
  png.Begin(width, lines * scale_, kDepth, palette, out);

  // A page line is widened once; its copies below it are the Up filter's
  // zeros, and so is a line equal to the page line above it.
  const size_t lineBytes = rowBytes_ - 1;
  size_t pending = 0;
  for (int line = 0; line < lines; ++line) {
    const uint8_t* source = pixels + static_cast<size_t>(line) * miniview::kLineWidth;
    if (scale_ == 1) {
      std::memcpy(line_.get(), source, miniview::kLineWidth);
    } else {
      uint8_t* to = line_.get();
      for (int x = 0; x < miniview::kLineWidth; ++x) {
        for (int copy = 0; copy < scale_; ++copy) *to++ = source[x];
      }
    }
    const bool sameAsAbove = line > 0 && std::memcmp(source, source - miniview::kLineWidth, miniview::kLineWidth) == 0;
    for (int copy = 0; copy < scale_; ++copy) {
      if (pending == bandRows_) {
        png.AddRows(std::span<const uint8_t>(band_.get(), pending * rowBytes_));
        pending = 0;
      }
      FilterRow(line_.get(), lineBytes, copy > 0 || sameAsAbove, band_.get() + pending * rowBytes_);
      ++pending;
    }
  }
  if (pending > 0) png.AddRows(std::span<const uint8_t>(band_.get(), pending * rowBytes_));
  png.Finish();
}

}  // namespace render
