// The VGA's frames in real time, for the hosts that keep real time (the
// window, the terminal): the boundary of the next frame, and the frames
// that have passed by a given time, run on the PC.
#pragma once

namespace pc {
class Pc;
}

namespace host {

class FrameClock {
 public:
  // A program that fell behind does not get all its missed frames at once:
  // past this many the clock skips ahead instead, so it never spirals into
  // catching up.
  static constexpr int kMaxCatchUpFrames = 8;

  bool Started() const { return started_; }
  // The first frame boundary comes one frame after `nowMs`.
  void Start(const pc::Pc& pc, double nowMs);
  double NextMs() const { return nextMs_; }
  // Runs the frame boundaries up to `nowMs` on the PC, at most `maxFrames`
  // of them, and gives how many ran.
  int Advance(pc::Pc& pc, double nowMs, int maxFrames = kMaxCatchUpFrames);

 private:
  bool started_ = false;
  double nextMs_ = 0;
};

}  // namespace host
