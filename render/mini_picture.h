// The picture of a miniature page: a thumbnail of the whole piece exactly
// as the miniature viewer shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/vga_ops.h"
#include "miniview/pixel_page.h"
#include "render/png_writer.h"

namespace render {

constexpr int kMaxMiniScale = 16;

// The page lines a picture shows for a load's last row: 0 to 2 x last row
// + 1, at most all 800.
int MiniPictureLines(int lastRow);

// Draws pictures one after another, reusing its buffers.
class MiniPictureRenderer {
 public:
  // Each page pixel drawn scale x scale (1 to kMaxMiniScale).
  explicit MiniPictureRenderer(int scale);

  // The page's lines through the DAC (6-bit values, widened to 8 bits as
  // the DAC's converters do) as a palette PNG in `out`, 80 x scale pixels
  // wide: 8 bits a pixel, or 4 when no entry above 15 is shown; the palette
  // holds the entries up to the highest one shown.
  void Render(const miniview::PixelPage& page, int lastRow, const display::DacImage& dac, PngWriter& png,
              std::vector<uint8_t>& out);

 private:
  int scale_;
  // Sized for 8 bits a pixel, which needs the most.
  size_t rowBytes_;
  size_t bandRows_;
  std::unique_ptr<uint8_t[]> line_;  // a page line, scaled across (and packed)
  std::unique_ptr<uint8_t[]> band_;  // rows as they go to the PNG, filtered
};

}  // namespace render
