// What the terminal can do, learnt by asking it, never guessed from TERM:
// the kitty keyboard protocol (CSI ? u), the kitty graphics protocol (a
// query image that a terminal which has it answers OK), sixel (the device
// attributes' 4), the number of sixel colour registers (XTSMGRAPHICS) and
// the size of a cell in pixels (CSI 16 t, or the text area's, CSI 14 t).
// The device attributes query goes last: every terminal answers it, and
// answers in order, so once it is answered whatever was not answered
// before it is not there. A terminal that answers nothing at all leaves
// everything off, and Tapestry runs in plain cells.
#pragma once

#include <string>

#include "host/terminal_input.h"

namespace host {

struct TerminalCapabilities {
  bool answered = false;        // the device attributes came back
  bool keyboardProtocol = false;
  int keyboardFlags = 0;        // as last reported
  bool kittyGraphics = false;
  bool sixel = false;
  int sixelRegisters = 0;       // 0: not said
  int cellWidth = 0, cellHeight = 0;  // pixels; 0: not known
  int areaWidth = 0, areaHeight = 0;  // the text area in pixels; 0: not known
  bool Images() const { return kittyGraphics || sixel; }
};

// The queries, written once at the start.
std::string CapabilityQueries();

// Takes in one answer. True for the device attributes, which end the round.
bool ApplyReply(const TerminalReply& reply, TerminalCapabilities& caps);

}  // namespace host
