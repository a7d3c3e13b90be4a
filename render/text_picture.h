// The picture of a text page as the text viewer shows it, as a PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/pc.h"
#include "render/png_writer.h"
#include "textview/text_page.h"

namespace render {

// How the viewer was set to show the page.
struct TextLook {
  bool ice = false;       // bright backgrounds instead of blinking
  bool eightDot = false;  // 8-dot character cells, 640 pixels wide
  bool grey = false;      // the viewer's greyscale palette
};

// An emulated adapter set up once as the viewer sets it up, and the pictures
// drawn through it. Each worker of a batch has its own; one draws any number
// of pages, each exactly as a fresh adapter would.
class TextPictureRenderer {
 public:
  explicit TextPictureRenderer(const TextLook& look);

  // Page rows 1 to lastRow (at least one, and none past the page), 16 scan
  // lines each, as a 4-bit palette PNG in `out`.
  void Render(const textview::TextPage& page, int lastRow, PngWriter& png, std::vector<uint8_t>& out);

  int Width() const { return width_; }

 private:
  pc::Pc machine_;
  int width_ = 0;
  // The scan lines of two page rows, a row and the one above it, as
  // packed colour numbers each after a byte for the filter; and a row's
  // lines as they go to the PNG, filtered.
  std::unique_ptr<uint8_t[]> lines_;
  std::unique_ptr<uint8_t[]> filtered_;
};

}  // namespace render
