// What the browser's tests share: a host that feeds input one step at a
// time whenever the program waits, a program on a PC with a hand-filled
// entry table, screen readers, and the record of the commands the browser
// started (the commands themselves are stand-ins, defined in
// command_fakes.cpp, so that the loop's own decisions can be seen).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entries.h"
#include "core/program.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "tests/support/temp_folder.h"

namespace browsertest {

// Every time the program idles (waits for input) the next step runs. When
// the steps have run out the host asks the program to close, so that a
// loop that fails to end stops with QuitRequest instead of hanging.
class StepHost : public pc::Host {
 public:
  using Step = std::function<void(pc::Pc&)>;

  void Poll(pc::Pc&) override {}
  void WaitFrame(pc::Pc& pc) override {
    if (recordMaxScanLine) maxScanLine.push_back(pc.vga.crtc.reg[pc::Crtc::kMaxScanLine]);
    pc.AdvanceFrame();
    ReleaseButtonsWhenDue(pc);
  }
  void Idle(pc::Pc& pc) override {
    pc.AdvanceFrame();
    ReleaseButtonsWhenDue(pc);
    ++idles;
    if (!steps.empty()) {
      Step step = std::move(steps.front());
      steps.pop_front();
      step(pc);
    } else {
      pc.RequestQuit();
    }
  }
  void Terminal(std::string_view) override {}

  std::deque<Step> steps;
  int idles = 0;
  // The maximum scan line register at every frame boundary the program
  // waits for (each one ends the frame that showed that value).
  bool recordMaxScanLine = false;
  std::vector<uint8_t> maxScanLine;
  // A click holds a button down for a few frames and lets go.
  int releaseInFrames = -1;

 private:
  void ReleaseButtonsWhenDue(pc::Pc& pc) {
    if (releaseInFrames < 0) return;
    if (releaseInFrames-- == 0) {
      pc.mouse.SetButton(0, false);
      pc.mouse.SetButton(1, false);
    }
  }
};

// ---- input steps ----
inline void Tap(pc::Pc& pc, pc::KeyCode key) {
  pc.keyboard.Press(key);
  pc.keyboard.Release(key);
}
inline StepHost::Step Key(pc::KeyCode key) {
  return [key](pc::Pc& pc) { Tap(pc, key); };
}
// An Alt combination, named by the letter key's make code.
inline StepHost::Step Alt(uint8_t make) {
  return [make](pc::Pc& pc) {
    pc.keyboard.Press(pc::keys::kLeftAlt);
    Tap(pc, pc::KeyCode{make});
    pc.keyboard.Release(pc::keys::kLeftAlt);
  };
}
// An ordinary character as the BIOS delivers it.
inline StepHost::Step Char(char c) {
  return [c](pc::Pc& pc) { pc.keyboard.TypeCharacter(static_cast<uint8_t>(c)); };
}
// Moves the pointer to a pointer row (counted from 0), within its range.
inline void PointAt(pc::Pc& pc, int row) { pc.mouse.Move(0, (row * 8 - pc.mouse.y) * 2); }
inline StepHost::Step Point(int row) {
  return [row](pc::Pc& pc) { PointAt(pc, row); };
}
inline int PointerRow(const pc::Pc& pc) { return pc.mouse.y / 8; }

constexpr uint8_t kMakeE = 0x12, kMakeS = 0x1F, kMakeD = 0x20, kMakeX = 0x2D, kMakeM = 0x32;

// ---- the entry table ----
inline core::Entry MakeEntry(std::string_view name, std::string_view title = {}, std::string_view author = {},
                                 uint8_t attribute = 0x20) {
  core::Entry entry;
  entry.Dir.attribute = attribute;
  for (size_t i = 0; i < name.size() && i < 12; ++i) entry.Dir.name[i] = name[i];
  for (size_t i = 0; i < title.size() && i < sauce::SauceRecord::kTitleLength; ++i) {
    entry.Sauce.Bytes[sauce::SauceRecord::kTitle + i] = static_cast<uint8_t>(title[i]);
  }
  for (size_t i = 0; i < author.size() && i < sauce::SauceRecord::kAuthorLength; ++i) {
    entry.Sauce.Bytes[sauce::SauceRecord::kAuthor + i] = static_cast<uint8_t>(author[i]);
  }
  return entry;
}
inline core::Entry MakeDirectory(std::string_view name) {
  return MakeEntry(name, std::string_view("(directory)"), {}, core::kDirectoryAttribute);
}

inline void SetEntries(core::Program& program, const std::vector<core::Entry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) program.Table[static_cast<int>(i + 1)] = entries[i];
  program.Browser.Count = static_cast<uint16_t>(entries.size());
}
// Entries named f01.ans, f02.ans, ...
inline std::vector<core::Entry> NumberedFiles(int count) {
  std::vector<core::Entry> entries;
  for (int i = 1; i <= count; ++i) {
    std::string name = "f00.ans";
    name[1] = static_cast<char>('0' + i / 10);
    name[2] = static_cast<char>('0' + i % 10);
    entries.push_back(MakeEntry(name));
  }
  return entries;
}

// ---- the screen ----
inline uint8_t CharAt(const pc::Pc& pc, int column, int row) {
  return pc.vga.TextByte(static_cast<uint32_t>((row - 1) * 160 + (column - 1) * 2));
}
inline uint8_t AttrAt(const pc::Pc& pc, int column, int row) {
  return pc.vga.TextByte(static_cast<uint32_t>((row - 1) * 160 + (column - 1) * 2 + 1));
}
// The characters of columns first..last of a row.
inline std::string Cells(const pc::Pc& pc, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(CharAt(pc, c, row));
  return text;
}
inline std::string TextMemory(const pc::Pc& pc, uint32_t from, uint32_t to) {
  std::string bytes;
  for (uint32_t offset = from; offset < to; ++offset) bytes += static_cast<char>(pc.vga.TextByte(offset));
  return bytes;
}

// ---- what the stand-in commands saw ----
struct CommandLog {
  std::vector<int> opened;   // Selected at each OpenEntry
  std::vector<int> edited;   // Selected at each EditSauce
  std::vector<int> deleted;  // Selected at each ConfirmDelete
  int optionsMenus = 0;
  int fileMasks = 0;
  int driveSelections = 0;
  int shells = 0;
  // Runs inside the file-mask dialog before it redraws the browser (a
  // test uses it to change the directory's contents).
  std::function<void(core::Program&)> onFileMask;
};
CommandLog& Commands();

// ---- fixture folders ----
using TempFolder = testsupport::TempFolder;

}  // namespace browsertest
