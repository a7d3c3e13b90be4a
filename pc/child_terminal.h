// The screen of a child program: an 80 x 25 terminal whose state libvterm
// keeps, shown in the VGA's text memory the way a DOS program's screen is,
// in whatever font and palette the adapter holds.
//
// Cells become text memory bytes:
// - Characters go to code page 437. One the code page lacks (and the left
//   half of a double-width character) shows as the small block FEh, a
//   stand-in that no listing or prompt text uses and that cannot be
//   mistaken for a real question mark; the right half of a double-width
//   character is a blank.
// - The 16 ANSI colours become the VGA's attribute colours (ANSI numbers
//   red as 1 and blue as 4, the VGA the other way round); the terminal's
//   default colours are light grey on black, as on a DOS screen. Colours
//   of the 256-colour palette and direct RGB colours take the nearest of
//   the 16 standard VGA colours.
// - Bold brightens a dark foreground, as a DOS console driver does;
//   reverse swaps the two colours; blink and a bright background both set
//   attribute bit 7, which the adapter shows as blink or, with blinking
//   off, as the bright background.
// The terminal's cursor is the BIOS cursor; when the child hides or shows
// it, the cursor shape follows.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/child_keys.h"
#include "pc/csi_guard.h"

struct VTerm;
struct VTermScreen;

namespace pc {

class Pc;
class Vga;

class ChildTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ChildTerminal();
  ~ChildTerminal();
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  // Starts the terminal with the screen as the adapter shows it now, cursor
  // included, so the child's output carries on from the DOS screen (below
  // "shelling to DOS", say) instead of wiping it.
  void LoadScreen(const Pc& pc);
  // The child's output.
  void Feed(std::string_view bytes);
  // A key for the child.
  void SendKey(const TerminalKey& key);
  // Bytes for the child (its keys, and the terminal's answers to its
  // queries) that are waiting to be written. The caller erases what it
  // wrote. Past kMaxPendingInput more is dropped: a child that reads no
  // input cannot make the terminal hoard it.
  std::string& PendingInput() { return toChild_; }
  static constexpr size_t kMaxPendingInput = 64 * 1024;

  // Draws the screen into text memory and moves the cursor, when anything
  // changed since the last call. True when something was drawn. Only rows
  // the terminal changed are converted again, and a scroll moves the rows
  // already converted, so a child printing line by line costs a row a line.
  bool Present(Pc& pc);
  // Converts every cell again at the next Present.
  void Redraw() { dirtyRows_.set(); }

 private:
  friend struct ChildTerminalCallbacks;
  static constexpr int kCellBytes = kRows * kColumns * 2;
  void ConvertRow(int row);
  void MoveCells(int destRow, int destColumn, int srcRow, int srcColumn, int rows, int columns);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  CsiGuard guard_;
  std::string guarded_;  // the child's output as the parser gets it
  std::string toChild_;
  // The screen as text memory bytes (character, attribute), kept between
  // calls so that only what changed is converted again.
  std::array<uint8_t, kCellBytes> cells_{};
  std::bitset<kRows> dirtyRows_;
  bool cellsChanged_ = true;
  bool cursorChanged_ = true;
  bool cursorVisible_ = true;
  bool visibilityChanged_ = false;
  uint16_t visibleShape_ = kDefaultCursorShape;

  static constexpr uint16_t kDefaultCursorShape = 0x0607;  // mode 3's underline cursor
  static constexpr uint16_t kHiddenCursorShape = 0x2607;
};

// The nearest of the 16 standard VGA colours (VGA numbering) to an RGB colour.
uint8_t NearestVgaColor(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace pc
