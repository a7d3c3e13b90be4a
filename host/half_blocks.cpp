#include "host/half_blocks.h"

#include <algorithm>

namespace host {

namespace {

constexpr char32_t kUpperHalfBlock = U'\u2580';

// The average colour of the frame's pixels in [x0, x1) x [y0, y1).
uint32_t Average(const pc::Frame& frame, int x0, int x1, int y0, int y1) {
  uint32_t red = 0, green = 0, blue = 0, count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = frame.At(x, y);
      red += (p >> 16) & 0xFF;
      green += (p >> 8) & 0xFF;
      blue += p & 0xFF;
      ++count;
    }
  }
  if (count == 0) return 0;
  // Rounded to the nearest, so that a uniform area keeps its exact colour.
  const auto mean = [count](uint32_t sum) { return (sum + count / 2) / count; };
  return (mean(red) << 16) | (mean(green) << 8) | mean(blue);
}

}  // namespace

void HalfBlockCells(const pc::Frame& frame, int maxColumns, int maxRows, CellGrid& out) {
  out.cursor = CellCursor{};
  out.usesBlink = false;
  const int pictureWidth = std::min(kMiniaturePictureWidth, frame.width);
  const int left = (frame.width - pictureWidth) / 2;
  const int height = frame.height;
  if (pictureWidth <= 0 || height <= 0 || maxColumns <= 0 || maxRows <= 0) {
    out.Resize(0, 0);
    return;
  }
  // The largest scale, at most one pixel a column, that fits both ways.
  int lines = std::min(height, 2 * maxRows);
  int columns = pictureWidth;
  if (lines < height) columns = std::max(1, pictureWidth * lines / height);
  if (columns > maxColumns) {
    columns = maxColumns;
    lines = std::max(2, height * columns / pictureWidth);
  }
  lines = std::max(2, lines & ~1);
  out.Resize(columns, lines / 2);
  for (int row = 0; row < out.rows; ++row) {
    const int top = 2 * row;
    const auto y = [&](int line) { return line * height / lines; };
    for (int column = 0; column < columns; ++column) {
      const int x0 = left + column * pictureWidth / columns;
      const int x1 = std::max(x0 + 1, left + (column + 1) * pictureWidth / columns);
      Cell& cell = out.At(row, column);
      cell.character = kUpperHalfBlock;
      cell.foreground = Average(frame, x0, x1, y(top), std::max(y(top) + 1, y(top + 1)));
      cell.background = Average(frame, x0, x1, y(top + 1), std::max(y(top + 1) + 1, y(top + 2)));
    }
  }
}

}  // namespace host
