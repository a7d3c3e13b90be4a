// A host for driving the viewers in-process: a list of steps, each run at
// the first frame boundary that is far enough after the previous step and
// where its condition holds, and a monitor called at every frame boundary.
// Also the helpers to read what the text screen shows. Used by the viewer
// tests and the viewing-cycle tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "display/vga_ops.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "tests/dos/test_support.h"

namespace viewertest {

using Action = std::function<void(pc::Pc&)>;
using Condition = std::function<bool(pc::Pc&)>;

class StepHost : public pc::Host {
 public:
  // Runs `action` once at least `frames` frames have passed since the
  // previous step (or the start) and `when` holds.
  StepHost& Then(int frames, Action action, Condition when = {}) {
    steps_.push_back(Step{frames, std::move(action), std::move(when)});
    return *this;
  }
  bool AllStepsRan() const { return next_ == steps_.size(); }

  // Called at every frame boundary, before the steps.
  Action monitor;
  // A run that takes longer than this is a test that hangs: the host asks
  // the program to close, which throws pc::QuitRequest out of the viewer.
  uint64_t frameLimit = 20000;
  bool timedOut = false;

  void Poll(pc::Pc&) override {}
  void WaitFrame(pc::Pc& pc) override {
    pc.AdvanceFrame();
    if (monitor) monitor(pc);
    if (pc.Frame() > frameLimit && !timedOut) {
      timedOut = true;
      pc.RequestQuit();
      return;
    }
    if (next_ < steps_.size()) {
      const Step& step = steps_[next_];
      if (pc.Frame() >= lastStepFrame_ + static_cast<uint64_t>(step.frames) && (!step.when || step.when(pc))) {
        lastStepFrame_ = pc.Frame();
        ++next_;
        step.action(pc);
      }
    }
  }
  void Idle(pc::Pc& pc) override { WaitFrame(pc); }
  void Terminal(std::string_view) override {}

 private:
  struct Step {
    int frames;
    Action action;
    Condition when;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  uint64_t lastStepFrame_ = 0;
};

inline Action Press(pc::KeyCode key) {
  return [key](pc::Pc& pc) { pc.keyboard.Press(key); };
}
inline Action Release(pc::KeyCode key) {
  return [key](pc::Pc& pc) { pc.keyboard.Release(key); };
}
inline Action Button(int button, bool down) {
  return [button, down](pc::Pc& pc) { pc.mouse.SetButton(button, down); };
}
inline Action MoveMouse(int mickeys) {
  return [mickeys](pc::Pc& pc) { pc.mouse.Move(0, mickeys); };
}
inline Action Nothing() {
  return [](pc::Pc&) {};
}

// A viewer has our handler on the keyboard interrupt.
inline bool ViewerRunning(pc::Pc& pc) { return !(pc.GetVector(9) == pc::kBiosKeyboardHandler); }

// The 80 characters of a screen row (1-25) as the text memory holds them.
inline std::string ScreenRow(pc::Pc& pc, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text += static_cast<char>(pc.vga.TextByte(static_cast<uint32_t>((row - 1) * 160 + column * 2)));
  }
  return text;
}

// Whether the 160 bytes of a screen row are all zero.
inline bool ScreenRowBlank(pc::Pc& pc, int row) {
  for (int i = 0; i < 160; ++i) {
    if (pc.vga.TextByte(static_cast<uint32_t>((row - 1) * 160 + i)) != 0) return false;
  }
  return true;
}

// Text lines "row 001" to "row NNN", one a page row, CR LF between them
// (and after the last one too when asked), so that page row r reads "row r".
inline std::string NumberedRows(int count, bool finalNewline = false) {
  std::string text;
  for (int r = 1; r <= count; ++r) {
    char line[16];
    std::snprintf(line, sizeof line, "row %03d", r);
    text += line;
    if (r < count || finalNewline) text += "\r\n";
  }
  return text;
}

// The page row a screen row shows in a file of NumberedRows, or 0 when it
// shows none of them.
inline int NumberShown(pc::Pc& pc, int screenRow) {
  const std::string row = ScreenRow(pc, screenRow);
  if (row.compare(0, 4, "row ") != 0) return 0;
  return std::stoi(row.substr(4, 3));
}

// The machine, its disk on a fresh temporary folder, and the program state,
// with the start-up colours saved as start-up saves them.
struct Rig {
  dostest::TempFolder folder;
  StepHost host;
  pc::Pc pc{&host};
  std::unique_ptr<core::Program> program = std::make_unique<core::Program>(pc);

  // `asDrive`: the folder is the root of drive D:, so that its listing has
  // no "..".
  explicit Rig(bool asDrive = false) { Boot(folder.path(), asDrive); }

  void Boot(const std::string& start, bool asDrive) {
    pc::DosConfig config;
    config.startDirectory = start;
    if (asDrive) config.drives.push_back(pc::DriveMapping{'D', folder.path()});
    config.date = pc::DosDate{2024, 5, 17, 5};
    pc.dos = std::make_unique<pc::Dos>(config);
    display::SaveColors(pc, program->Colors);
  }
};

}  // namespace viewertest
