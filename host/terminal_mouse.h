// SGR mouse reports to the PC's mouse driver: motion as mickeys, the wheel
// as motion, the buttons.
//
// In the text modes the terminal's pointer is over a cell of the picture,
// and the program takes the driver's pointer row as its selection; each
// report therefore moves the driver's pointer to the cell under the
// terminal's pointer, in mickeys of 8 a column and 16 a row (the driver's
// own ratios in text mode), clamped to the picture. Elsewhere (mode 13h,
// where the miniature viewer reads motion only) the motion is the pointer's
// movement since the last report, with the same mickeys to a cell. A wheel
// notch moves the pointer one row, as it does in the window.
#pragma once

#include "host/terminal_input.h"
#include "pc/mouse.h"

namespace host {

// Where the picture lies on the terminal, and whether its cells are the
// driver's text cells.
struct PictureArea {
  int top = 0, left = 0, rows = 25, columns = 80;
  bool textCells = true;
};

struct MouseUpdate {
  int dxMickeys = 0;
  int dyMickeys = 0;
  int button = -1;  // the PC's button (0 left, 1 right, 2 middle) that changed, or -1
  bool down = false;
  friend bool operator==(const MouseUpdate&, const MouseUpdate&) = default;
};

class TerminalMouse {
 public:
  static constexpr int kMickeysPerColumn = 8;
  static constexpr int kMickeysPerRow = 16;

  MouseUpdate Report(const MouseEvent& event, const PictureArea& area, const pc::Mouse& driver);

 private:
  bool seen_ = false;
  int lastColumn_ = 0, lastRow_ = 0;
};

}  // namespace host
