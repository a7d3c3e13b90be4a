// A bench for driving the browser's dialogs in-process: a fresh fixture
// folder, a PC whose host hands out one queued key each time the program
// waits for a key (and photographs the screen just before), and a Program
// on top of it. Shared by the dialog and SAUCE editor tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "filelist/scan.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "tests/support/temp_folder.h"

namespace dialogtest {

using TempFolder = testsupport::TempFolder;

// One key the user presses: a character typed (AH = 0, AL = the byte) or a
// physical key (for Enter, Esc, Backspace, the arrows and function keys).
struct Key {
  bool physical = false;
  pc::KeyCode code{};
  uint8_t ch = 0;
};
inline Key Char(uint8_t c) { return Key{false, {}, c}; }
inline Key Press(pc::KeyCode code) { return Key{true, code, 0}; }
inline const Key kEnterKey = Press(pc::keys::kEnter);
inline const Key kEscKey = Press(pc::keys::kEsc);
inline const Key kBackspaceKey = Press(pc::keys::kBackspace);
inline const Key kUpKey = Press(pc::keys::kUp);
inline const Key kDownKey = Press(pc::keys::kDown);
inline const Key kSpaceKey = Press(pc::keys::kSpace);

// The text screen and console state at the moment the program waited for
// a key.
struct Snapshot {
  std::array<uint8_t, 4000> cells{};
  int cursorX = 0, cursorY = 0;
  uint8_t textAttr = 0;
  uint16_t cursorShape = 0;
  uint8_t Char(int column, int row) const { return cells[static_cast<size_t>((row - 1) * 160 + (column - 1) * 2)]; }
  uint8_t Attr(int column, int row) const { return cells[static_cast<size_t>((row - 1) * 160 + (column - 1) * 2 + 1)]; }
  std::string Text(int column, int row, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(Char(column + i, row));
    return text;
  }
};

inline Snapshot TakeSnapshot(pc::Pc& machine) {
  Snapshot s;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    s.cells[i] = machine.Peek(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>(i)});
  }
  s.cursorX = machine.console.WhereX();
  s.cursorY = machine.console.WhereY();
  s.textAttr = machine.console.textAttr;
  s.cursorShape = machine.video.cursorShape;
  return s;
}

// Hands out the queued keys one at a time, only when the program waits for
// one. A program that waits once the queue is empty is asked to quit, so a
// dialog that reads more keys than a test expects fails instead of hanging.
class KeyFeeder : public pc::Host {
 public:
  std::deque<Key> keys;
  std::vector<Snapshot> snapshots;  // one per key handed out, taken just before
  // Runs while the program waits, just before key number n (from 0) is
  // handed out: what another program does while a dialog waits.
  std::function<void(size_t n)> beforeKey;

  void Poll(pc::Pc&) override {}
  void WaitFrame(pc::Pc& machine) override { machine.AdvanceFrame(); }
  void Idle(pc::Pc& machine) override {
    machine.AdvanceFrame();
    if (!machine.keyboard.BufferEmpty() || machine.keyboard.InterruptPending()) return;
    if (keys.empty()) {
      if (++starved_ > 1000) machine.RequestQuit();
      return;
    }
    if (beforeKey) beforeKey(snapshots.size());
    snapshots.push_back(TakeSnapshot(machine));
    const Key key = keys.front();
    keys.pop_front();
    if (key.physical) {
      machine.keyboard.Press(key.code);
      machine.keyboard.Release(key.code);
    } else {
      machine.keyboard.TypeCharacter(key.ch);
    }
  }
  void Terminal(std::string_view) override {}

 private:
  int starved_ = 0;
};

// A PC with DOS on a fixture folder (fixed date 5 March 1997) and the
// program's state with its defaults.
struct Bench {
  explicit Bench(std::vector<pc::DriveMapping> drives = {}, std::shared_ptr<pc::HostFileCalls> fileCalls = nullptr) {
    pc::DosConfig config;
    config.startDirectory = folder.path();
    config.drives = std::move(drives);
    config.fileCalls = std::move(fileCalls);
    config.date = pc::DosDate{1997, 3, 5, 3};
    machine.dos = std::make_unique<pc::Dos>(config);
    machine.InstallMouseDriver(true);
  }

  void Keys(std::initializer_list<Key> list) { feeder.keys.insert(feeder.keys.end(), list); }
  void Type(const std::string& text) {
    for (char c : text) feeder.keys.push_back(Char(static_cast<uint8_t>(c)));
  }
  void Scan() {
    filelist::ScanDirectory(program);
    program.Browser.Top = 1;
    program.Browser.Selected = 1;
  }
  // The entry number of a name in the table, 0 when it is not there.
  int Find(std::string_view name) const {
    for (int i = 1; i <= program.Browser.Count; ++i) {
      if (program.Table[i].Name() == name) return i;
    }
    return 0;
  }
  Snapshot Screen() { return TakeSnapshot(machine); }

  TempFolder folder;
  KeyFeeder feeder;
  pc::Pc machine{&feeder};
  core::Program program{machine};
};

}  // namespace dialogtest
