// The INT 33h mouse driver: it integrates the host's motion into a pointer
// clamped to its range, keeps the button states and the motion counters
// that function 0Bh reads and clears.
//
// Coordinates are the driver's virtual screen: in 80 x 25 text mode x runs
// 0-639 and y 0-199, 8 units to a text cell, and positions are reported
// rounded down to the cell (granularity 8). Vertically 16 mickeys move the
// pointer 8 units, one text row; horizontally 8 mickeys move it 8 units.
#pragma once

#include <cstdint>

#include "pc/types.h"

namespace pc {

class Mouse {
 public:
  // Present means a driver hooked interrupt 33h. A driver that is present
  // but finds no mouse still answers; we model only present or absent.
  bool installed = true;

  // Handles INT 33h. Only the functions a DOS program like ours uses are
  // answered: 00h, 03h, 04h, 07h, 08h, 0Bh, 0Fh. Others change nothing.
  void Interrupt(Regs& r);

  // A video mode set resets the range and the granularity to the new mode.
  void AfterModeSet(uint8_t mode);

  // ---- host side ----
  void Move(int dxMickeys, int dyMickeys);
  void SetButton(int button, bool down);  // 0 left, 1 right, 2 middle

  // The state, for tests and hosts.
  int x = 320, y = 100;
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
  int granularityX = 8, granularityY = 8;
  uint8_t buttons = 0;

 private:
  void Clamp();
  void Reset();
  int16_t motionX_ = 0, motionY_ = 0;  // mickeys since the last function 0Bh
  int remX_ = 0, remY_ = 0;            // mickeys not yet turned into pointer units
  int mickeysPer8X_ = 8, mickeysPer8Y_ = 16;
};

}  // namespace pc
