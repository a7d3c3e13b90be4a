#include "host/frame_clock.h"

#include "pc/pc.h"

namespace host {

void FrameClock::Start(const pc::Pc& pc, double nowMs) {
  started_ = true;
  nextMs_ = nowMs + pc.FramePeriodMs();
}

int FrameClock::Advance(pc::Pc& pc, double nowMs, int maxFrames) {
  int frames = 0;
  while (nowMs >= nextMs_) {
    if (frames == maxFrames) {
      nextMs_ = nowMs + pc.FramePeriodMs();
      break;
    }
    pc.AdvanceFrame();
    ++frames;
    // The period is read every frame: a mode set changes the refresh rate.
    nextMs_ += pc.FramePeriodMs();
  }
  return frames;
}

}  // namespace host
