// The text console of the program's run-time support: text written at the
// cursor in the current attribute straight into video memory, scrolling,
// cursor moves and reads, clearing, key reads through the BIOS with the
// Ctrl-Break check, and pauses. While echo is on, what it writes also goes
// to the host's terminal as UTF-8 (with colours when the host's terminal
// wants them), so start-up lines stay above the shell prompt as they
// stayed above the DOS prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class Pc;

class Console {
 public:
  explicit Console(Pc& pc) : pc_(pc) {}

  // Current text attribute.
  uint8_t textAttr = 0x07;

  // Writes bytes at the cursor: 7 rings (nothing here), 8 moves back, 10
  // moves down (scrolling at the bottom), 13 returns to column 1; every
  // other byte is shown as its glyph.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes one byte as a glyph whatever its value, at the cursor.
  void WriteGlyph(uint8_t ch);

  // 1-based positions, as the program uses them.
  void GotoXY(int column, int row);
  int WhereX() const;
  int WhereY() const;
  void ClrScr();

  // INT 16h function 00h, one code at a time: an extended key gives 0 and
  // then its scan code. Ctrl-Break pending ends the program with exit code
  // 255 after writing ^C and a line end.
  uint8_t ReadKey();
  // INT 16h function 01h.
  bool KeyPressed();
  // Pause for a number of milliseconds.
  void Delay(uint32_t ms);

  // Mirror what is written to the host terminal.
  bool echo = false;
  // Sends text to the terminal directly, in its exact colours (the exit
  // screen uses it).
  void EchoToTerminal(std::string_view cp437, uint8_t attr);
  void EndTerminalLine();

 private:
  void CheckBreak();
  void NewLine();
  void ScrollUp();
  void PutCell(int column0, int row0, uint8_t ch, uint8_t attr);
  // `art`: the glyph belongs to a picture, whose colours are kept exactly.
  void EchoGlyph(uint8_t ch, uint8_t attr, bool art);
  // Light grey on black: the attribute of plain DOS output.
  static constexpr uint8_t kPlainAttribute = 0x07;
  // What echoAttr_ holds while the terminal shows its own default colours.
  static constexpr int kTerminalDefault = -1;
  Pc& pc_;
  bool pendingScan_ = false;
  uint8_t scanCode_ = 0;
  int echoAttr_ = kTerminalDefault;
};

// The SGR sequence that shows a VGA text attribute on an ANSI terminal.
std::string AttributeToSgr(uint8_t attr);

}  // namespace pc
