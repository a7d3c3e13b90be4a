#include "host/scaling.h"

#include <algorithm>

namespace host {

namespace {

// The 80x25 text mode with 9-dot characters: what the PC shows first.
constexpr Size kDefaultFrame{720, 400};

// a * b / c, rounded to the nearest whole number, without overflow for any
// pair of window and frame sizes.
int ScaleRounded(int a, int b, int c) {
  const int64_t product = static_cast<int64_t>(a) * b;
  return static_cast<int>((product + c / 2) / c);
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

Size DisplayShape(Size frame) {
  if (frame.Empty()) frame = kDefaultFrame;
  return {frame.width, std::max(1, ScaleRounded(frame.width, 3, 4))};
}

Rect FitRect(Size area, Size shape) {
  if (area.Empty() || shape.Empty()) return {};
  int width = area.width;
  int height = area.height;
  // Compare the proportions without division: which side limits the fit.
  if (static_cast<int64_t>(area.width) * shape.height <= static_cast<int64_t>(area.height) * shape.width) {
    height = ScaleRounded(area.width, shape.height, shape.width);
  } else {
    width = ScaleRounded(area.height, shape.width, shape.height);
  }
  width = std::clamp(width, 1, area.width);
  height = std::clamp(height, 1, area.height);
  return {(area.width - width) / 2, (area.height - height) / 2, width, height};
}

namespace {

// The largest whole multiple of the shape that fits the area, centred; when
// not even one whole picture fits, all of it, smaller, rather than a part.
Rect WholeOrFit(Size area, Size shape) {
  const int scale = std::min(area.width / shape.width, area.height / shape.height);
  if (scale < 1) return FitRect(area, shape);
  const int width = shape.width * scale;
  const int height = shape.height * scale;
  return {(area.width - width) / 2, (area.height - height) / 2, width, height};
}

}  // namespace

Rect PictureRect(Size output, Size frame, ScaleMode mode) {
  if (output.Empty()) return {};
  const Size shape = DisplayShape(frame);
  return mode == ScaleMode::Whole ? WholeOrFit(output, shape) : FitRect(output, shape);
}

Size StretchFactors(Size frame, Size picture, int maxTextureSize) {
  if (frame.Empty() || picture.Empty()) return {1, 1};
  Size factors{std::max(1, CeilDiv(picture.width, frame.width)), std::max(1, CeilDiv(picture.height, frame.height))};
  if (maxTextureSize > 0) {
    factors.width = std::max(1, std::min(factors.width, maxTextureSize / frame.width));
    factors.height = std::max(1, std::min(factors.height, maxTextureSize / frame.height));
  }
  return factors;
}

Size FirstWindowSize(Size usable, Borders decorations, Size shape) {
  if (shape.Empty()) shape = DisplayShape({});
  const Size room{std::max(1, usable.width - decorations.left - decorations.right),
                  std::max(1, usable.height - decorations.top - decorations.bottom)};
  const Rect picture = WholeOrFit(room, shape);
  return {picture.width, picture.height};
}

}  // namespace host
