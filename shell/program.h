// The program's state: plain structs that live for the whole run, made
// afresh at start-up (and by tests), handed to the procedures that use them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/vga_ops.h"
#include "filelist/entries.h"
#include "input/keyboard.h"
#include "pc/pc.h"
#include "sauce/sauce.h"
#include "textview/ansi.h"

namespace shell {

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
  filelist::BrowserState Browser;
  filelist::EntryTable Table;
  std::string FileMask = "*.*";
  sauce::SauceReader Sauce;
  display::SavedColors Colors;
  input::KeyState Keys;
  textview::AnsiState TextAnsi;
  // The text attribute the program found under the cursor at start, without
  // blink; every return to mode 3 makes it current again.
  uint8_t StartupAttribute = 0x07;
};

}  // namespace shell
