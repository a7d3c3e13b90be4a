// The miniature viewer's window on its page and the steps that move and
// show it: a 200-line, 80-pixel window of the pixel page copied to the
// middle of the mode 13h screen, the centred picture of a short page, and
// the grey palette. RunMiniViewer owns one MiniView while it runs; the steps
// are declared here so that tests and the benchmark can drive them alone.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/viewer_action.h"
#include "display/vga_ops.h"
#include "miniview/pixel_page.h"

namespace pc {
class Pc;
}

namespace miniview {

constexpr int kScreenWidth = 320;                       // mode 13h: 320 x 200, a byte a pixel
constexpr int kScreenLines = 200;
constexpr int kPictureLeft = (kScreenWidth - kLineWidth) / 2;  // 120: the picture fills x = 120-199
constexpr int kMiddleLine = kScreenLines / 2;           // a short page is centred on screen row 100
// The last window that lies wholly inside the page: lines 600-799.
constexpr int kLastScrollPosition = kPageLines - kScreenLines;

struct MiniView {
  core::ViewerAction Action = core::ViewerAction::None;
  // The page line on screen row 0; 1 at the start, and while the window
  // scrolls between 1 and Limit.
  uint16_t ScrollPosition = 1;
  // The cursor row the load ended on.
  int16_t LastRow = 1;
  // 2 x last row - 200, as the load computed it: greater than 0 when the
  // picture is taller than the screen and scrolls.
  int16_t MaxScrollPosition = 0;
  // Where the scrolling stops: the maximum scroll position, but no further
  // than 600. A cursor-down sequence can end a load far past row 399, and a
  // window beyond line 600 would reach past the page's last line.
  int16_t Limit = 0;
  const PixelPage* Page = nullptr;
  // The whole DAC as it stood right after the load, blends included: the
  // source of the grey palette and what switching grey off restores.
  display::DacImage SavedDac{};
};

// Fills in the maximum scroll position and the limit from a load's last row.
inline void SetLastRow(MiniView& view, int16_t lastRow) {
  view.LastRow = lastRow;
  view.MaxScrollPosition = MaxScrollPosition(lastRow);
  view.Limit = std::min<int16_t>(view.MaxScrollPosition, kLastScrollPosition);
}

// The keys that move the window, and where each moves it from a position,
// within 1 to the limit. Any other key leaves the position as it is.
bool IsScrollKey(uint8_t scanCode);
uint16_t ScrollKeyStep(uint16_t position, int16_t limit, uint8_t scanCode);

// Where a mouse motion (the low byte of the driver's count, signed) moves the
// window: by that many lines, held within 1 to the limit.
uint16_t ScrollByMotion(uint16_t position, int16_t limit, int8_t motion);

// Copies the 200 page lines from the scroll position on to screen rows 0-199,
// x = 120-199, with no wait for the retrace. Lines past the page (never
// reached within the limit) would show as colour 0; the page itself is
// never read outside its 64000 bytes.
void ShowPixelRows(pc::Pc& pc, const MiniView& view);

// Copies a page no taller than the screen (last row R of 100 or less),
// centred: page lines 0 to 2R on screen rows 100 - R onward; a line that
// would fall below row 199 is not shown.
void ShowShortPage(pc::Pc& pc, const MiniView& view);

// Programs all 256 DAC entries, one by one, with the grey of the saved
// colours.
void GreyscaleDac(pc::Pc& pc, const MiniView& view);

}  // namespace miniview
