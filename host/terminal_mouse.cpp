/*
 * Turns one SGR mouse report into a MouseUpdate for the PC's mouse driver. Over text cells the
 * motion is absolute: the distance from the driver's cell to the clamped cell under the terminal's
 * pointer. Elsewhere it is relative to the previous report, and the first report moves nothing.
 * seen_ and the last position are kept in both modes.
 */
#include "host/terminal_mouse.h"

#include <algorithm>

namespace host {

namespace {
// The driver's units to a text cell.
constexpr int kUnitsPerCell = 8;
}  // namespace

MouseUpdate TerminalMouse::Report(const MouseEvent& event, const PictureArea& area, const pc::Mouse& driver) {
  MouseUpdate update;
  if (event.kind == MouseEvent::Kind::WheelUp || event.kind == MouseEvent::Kind::WheelDown) {
    // A wheel notch returns at once, leaving the last position untouched.
    update.dyMickeys = event.kind == MouseEvent::Kind::WheelUp ? -kMickeysPerRow : kMickeysPerRow;
    return update;
  }
  if (area.textCells) {
    const int column = std::clamp(event.column - area.left, 0, std::max(0, area.columns - 1));
    const int row = std::clamp(event.row - area.top, 0, std::max(0, area.rows - 1));
    // With driver.x of 80 (cell 10) and the pointer over column 15, dx is (15 - 10) * 8 = 40
    // mickeys.
    update.dxMickeys = (column - driver.x / kUnitsPerCell) * kMickeysPerColumn;
    update.dyMickeys = (row - driver.y / kUnitsPerCell) * kMickeysPerRow;
  } else if (seen_) {
    update.dxMickeys = (event.column - lastColumn_) * kMickeysPerColumn;
    update.dyMickeys = (event.row - lastRow_) * kMickeysPerRow;
  }
  seen_ = true;
  lastColumn_ = event.column;
  lastRow_ = event.row;
  if (event.kind == MouseEvent::Kind::Press || event.kind == MouseEvent::Kind::Release) {
    // The terminal numbers left, middle, right; the driver left, right, middle.
    static constexpr int kDriverButton[3] = {0, 2, 1};
    // An out-of-range button number is clamped to 0 to 2 before the terminal's middle and right
    // are swapped.
    update.button = kDriverButton[std::clamp(event.button, 0, 2)];
    update.down = event.kind == MouseEvent::Kind::Press;
  }
  return update;
}

}  // namespace host
