// The text viewer's view of its page and the steps that move it: copying 26
// page rows to the screen and scrolling one scan line at a time through the
// CRTC preset-row-scan register. RunTextViewer owns one TextView while it
// runs; the steps are declared here so that tests and the benchmark can
// drive them on their own.
#pragma once

#include <cstdint>

#include "core/viewer_action.h"
#include "textview/text_page.h"

namespace pc {
class Pc;
}

namespace textview {

constexpr int kSlowStep = 8;        // scan lines per retrace for Up and Down
constexpr int kFastStep = 16;       // scan lines per retrace for PgUp and PgDn
constexpr int kScanLinesPerRow = 16;
constexpr int kShownRows = 26;      // 25 screen rows and the one peeping in below
constexpr int kShownBytes = kShownRows * kRowBytes;  // 4160

struct TextView {
  core::ViewerAction Action = core::ViewerAction::None;
  // The scan line of the top row at which the display starts, 0-15; always
  // what was last written to the preset-row-scan register.
  int8_t ScanLine = 0;
  // The vertical mouse motion read in the current pass, low 8 bits, signed.
  int8_t MouseMotion = 0;
  // The page row on the first screen row, 1 or more.
  uint16_t TopRow = 1;
  // The last row of the load minus 24; 0 or less when the page fits the screen.
  int16_t MaxTopRow = 0;
  const TextPage* Page = nullptr;
};

// Writes a scan line to the preset-row-scan register. The index was selected
// by LoadTextPage, so this is one byte to the CRTC data port.
void WriteScanLine(pc::Pc& pc, int8_t scanLine);

// Copies page rows TopRow to TopRow + 25 to the start of colour text memory.
// Rows past the end of the page (a load can end beyond row 399) show as zero
// bytes, black on black.
void ShowTextRows(pc::Pc& pc, const TextView& view);

// Move the view n scan lines (1-16) towards the start or the end of the page,
// each at the start of a vertical retrace. ScrollUp stops by itself at row 1,
// scan line 0; ScrollDown must only be called while TopRow < MaxTopRow, and
// lands exactly on MaxTopRow, scan line 0, when its step would pass it.
void ScrollUp(pc::Pc& pc, TextView& view, uint8_t n);
void ScrollDown(pc::Pc& pc, TextView& view, uint8_t n);

// Scrolls by a mouse motion in mickeys, at most 16 scan lines either way; no
// motion returns at once, without waiting for a retrace.
void ScrollByMickeys(pc::Pc& pc, TextView& view, int32_t mickeys);

}  // namespace textview
