#include "pc/mouse.h"

#include <algorithm>
#include <limits>

namespace pc {

namespace {
int16_t SaturatingAdd(int16_t a, int b) {
  const int sum = a + b;
  return static_cast<int16_t>(std::clamp(sum, static_cast<int>(std::numeric_limits<int16_t>::min()),
                                         static_cast<int>(std::numeric_limits<int16_t>::max())));
}
}  // namespace

void Mouse::Clamp() {
  x = std::clamp(x, minX, maxX);
  y = std::clamp(y, minY, maxY);
}

void Mouse::Reset() {
  mickeysPer8X_ = 8;
  mickeysPer8Y_ = 16;
  motionX_ = motionY_ = 0;
  remX_ = remY_ = 0;
  x = (minX + maxX + 1) / 2;
  y = (minY + maxY + 1) / 2;
  Clamp();
}

void Mouse::AfterModeSet(uint8_t mode) {
  minX = 0;
  minY = 0;
  maxX = 639;
  maxY = 199;
  // Text modes report whole cells; mode 13h reports even x (640 units over 320 pixels).
  granularityX = mode == 0x13 ? 2 : 8;
  granularityY = mode == 0x13 ? 1 : 8;
  Clamp();
}

void Mouse::Interrupt(Regs& r) {
  if (!installed) return;  // nobody hooked the vector
  switch (r.ax) {
    case 0x00:  // reset driver
      Reset();
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x03: {  // position and button status
      r.bx = buttons;
      r.cx = static_cast<uint16_t>(x - x % granularityX);
      r.dx = static_cast<uint16_t>(y - y % granularityY);
      break;
    }
    case 0x04:  // set pointer position
      x = static_cast<int16_t>(r.cx);
      y = static_cast<int16_t>(r.dx);
      Clamp();
      break;
    case 0x07:  // set horizontal range
      minX = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      maxX = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      Clamp();
      break;
    case 0x08:  // set vertical range
      minY = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      maxY = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      Clamp();
      break;
    case 0x0B:  // read motion counters, which clears them
      r.cx = static_cast<uint16_t>(motionX_);
      r.dx = static_cast<uint16_t>(motionY_);
      motionX_ = motionY_ = 0;
      break;
    case 0x0F:  // mickeys per 8 pixels
      mickeysPer8X_ = std::max<int>(1, static_cast<int16_t>(r.cx));
      mickeysPer8Y_ = std::max<int>(1, static_cast<int16_t>(r.dx));
      break;
    default:
      break;
  }
}

void Mouse::Move(int dxMickeys, int dyMickeys) {
  motionX_ = SaturatingAdd(motionX_, dxMickeys);
  motionY_ = SaturatingAdd(motionY_, dyMickeys);
  // Turn mickeys into pointer units, keeping the remainder so slow motion
  // still moves the pointer eventually.
  remX_ += dxMickeys * 8;
  remY_ += dyMickeys * 8;
  x += remX_ / mickeysPer8X_;
  y += remY_ / mickeysPer8Y_;
  remX_ %= mickeysPer8X_;
  remY_ %= mickeysPer8Y_;
  Clamp();
}

void Mouse::SetButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  const uint8_t bit = static_cast<uint8_t>(1u << button);
  buttons = down ? static_cast<uint8_t>(buttons | bit) : static_cast<uint8_t>(buttons & ~bit);
}

}  // namespace pc
