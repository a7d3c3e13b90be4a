// The program's state: plain structs that live for the whole run, made
// afresh at start-up (and by tests), handed to the procedures that use them.
// It lives below every module of the program that reads or writes it (the
// browser, its dialogs, the viewers, the SAUCE editor and the shell), so
// none of them has to reach up into the shell for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ansi/parser.h"
#include "core/entries.h"
#include "display/vga_ops.h"
#include "input/keyboard.h"
#include "pc/pc.h"
#include "sauce/sauce.h"

namespace core {

// The viewing options: set to their defaults at start, never stored.
struct ViewOptions {
  uint8_t ViewMode = 0;     // 0 text view, 1 miniature view
  bool Sort = false;
  bool Sauce = true;
  bool IceColor = false;
  bool EightDot = false;
  bool Greyscale = false;
};

constexpr uint8_t kTextView = 0;
constexpr uint8_t kMiniatureView = 1;

struct Program {
  explicit Program(pc::Pc& machine) : pc(machine) {}

  pc::Pc& pc;
  pc::Dos& dos() { return *pc.dos; }

  ViewOptions Options;
  BrowserState Browser;
  EntryTable Table;
  std::string FileMask = "*.*";
  sauce::SauceReader Sauce;
  display::SavedColors Colors;
  input::KeyState Keys;
  // Each viewer reads files with an interpreter state of its own, all zero
  // at start and carried from file to file: background, bold, blink and the
  // saved cursor one file leaves are where the next file in that viewer
  // starts.
  ansi::AnsiState TextAnsi;
  ansi::AnsiState MiniAnsi;
  // The text attribute the program found under the cursor at start, without
  // blink; every return to mode 3 makes it current again.
  uint8_t StartupAttribute = 0x07;
};

}  // namespace core
