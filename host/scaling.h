// Where the PC's picture goes in a window of any size, as plain arithmetic
// with no display behind it.
//
// The adapter's frames (720x400, 640x400, 320x200) were made for a 4:3
// monitor, so every frame is shown at four thirds of its width by its width
// (720x400 at 720x540). Two ways to size it:
//   whole  the largest whole multiple of that shape that fits the window,
//          centred: the same picture on every screen, crisp at every size;
//   fill   the largest picture of that shape that fits the window, for
//          small or oddly sized windows and for full screen on any monitor.
// A window too small for one whole multiple shows all of the picture,
// scaled down, never cropped.
//
// The 400 scan lines never map onto the picture's height by a whole
// number, so nearest-neighbour scaling alone would draw some lines twice as
// tall as others, and a plain linear filter would blur every line into its
// neighbours. The window therefore enlarges the frame by whole numbers first
// (nearest neighbour) and smooths only the last step down to the exact size:
// every line comes out equally tall to within one pixel, and only the one
// row where two lines meet is blended.
#pragma once

#include <cstdint>

namespace host {

struct Size {
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the window manager adds around the drawable area (title bar, frame).
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool operator==(const Borders&) const = default;
};

enum class ScaleMode : uint8_t { Whole, Fill };

// The shape a frame has on its 4:3 monitor: its width, and three quarters of
// that as its height (720x400 -> 720x540, 640x400 -> 640x480, 320x200 ->
// 320x240). Before the first frame, the shape of the 80x25 text mode.
Size DisplayShape(Size frame);

// The largest rectangle of the shape's proportions inside `area`, centred.
// At least 1x1 when the area is not empty; empty when it is.
Rect FitRect(Size area, Size shape);

// The picture's rectangle in a drawable area of `output` pixels.
Rect PictureRect(Size output, Size frame, ScaleMode mode);

// The whole-number enlargement, per axis, applied with nearest-neighbour
// scaling before the smooth scaling to the picture's rectangle: the smallest
// that makes the enlarged frame at least as large as the rectangle, so that
// the smoothing blends at most one row (or column) where two scan lines
// meet. 1 when the picture is not larger than the frame. Kept within the
// renderer's largest texture.
Size StretchFactors(Size frame, Size picture, int maxTextureSize);

// The drawable size of the first window: the largest whole multiple of the
// shape that fits the usable area of the display together with the window's
// decorations, or, where not even one does, the largest picture of the
// shape that does. Never larger than the usable area allows.
Size FirstWindowSize(Size usable, Borders decorations, Size shape);

}  // namespace host
