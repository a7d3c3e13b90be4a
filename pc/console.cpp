#include "pc/console.h"

#include "pc/cp437.h"
#include "pc/pc.h"

namespace pc {

namespace {
constexpr std::string_view kSgrReset = "\x1b[0m";
// VGA colour order (blue = 1) to ANSI order (red = 1): bits 0 and 2 swap.
int VgaToAnsi(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }
}  // namespace

std::string AttributeToSgr(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((fg & 8 ? 90 : 30) + VgaToAnsi(fg & 7));
  sgr += ';';
  sgr += std::to_string(40 + VgaToAnsi(bg));
  sgr += 'm';
  return sgr;
}

void Console::PutCell(int column0, int row0, uint8_t ch, uint8_t attr) {
  const uint16_t offset = static_cast<uint16_t>((row0 * 80 + column0) * 2);
  pc_.Poke(FarPtr{kTextSegment, offset}, ch);
  pc_.Poke(FarPtr{kTextSegment, static_cast<uint16_t>(offset + 1)}, attr);
}

void Console::ScrollUp() {
  for (uint16_t offset = 0; offset < 24 * 160; ++offset) {
    pc_.Poke(FarPtr{kTextSegment, offset}, pc_.Peek(FarPtr{kTextSegment, static_cast<uint16_t>(offset + 160)}));
  }
  for (int column = 0; column < 80; ++column) PutCell(column, 24, ' ', textAttr);
}

void Console::NewLine() {
  auto& video = pc_.video;
  if (video.cursorRow >= 24) {
    ScrollUp();
  } else {
    ++video.cursorRow;
  }
}

void Console::EchoGlyph(uint8_t ch, uint8_t attr, bool art) {
  if (!echo) return;
  std::string out;
  // Colour sequences only where the host says the terminal wants them (a
  // terminal, and NO_COLOR not set); piped or logged output stays plain
  // text. The program's own lines in the plain attribute take the
  // terminal's default colours, which may be dark on light; art keeps its
  // colours, light grey on black included.
  if (pc_.host().TerminalColour()) {
    const int wanted = !art && attr == kPlainAttribute ? kTerminalDefault : attr;
    if (echoAttr_ != wanted) {
      out += wanted == kTerminalDefault ? std::string(kSgrReset) : AttributeToSgr(attr);
      echoAttr_ = wanted;
    }
  }
  out += Cp437ToUtf8(ch);
  pc_.host().Terminal(out);
}

void Console::EndTerminalLine() {
  if (echoAttr_ != kTerminalDefault) pc_.host().Terminal(kSgrReset);
  echoAttr_ = kTerminalDefault;
  pc_.host().Terminal("\n");
}

void Console::EchoToTerminal(std::string_view cp437, uint8_t attr) {
  const bool saved = echo;
  echo = true;
  for (char c : cp437) EchoGlyph(static_cast<uint8_t>(c), attr, true);
  echo = saved;
}

void Console::WriteGlyph(uint8_t ch) {
  auto& video = pc_.video;
  PutCell(video.cursorColumn, video.cursorRow, ch, textAttr);
  EchoGlyph(ch, textAttr, false);
  if (++video.cursorColumn >= 80) {
    video.cursorColumn = 0;
    NewLine();
  }
  video.SetCursorPosition(video.cursorRow, video.cursorColumn);
}

void Console::Write(std::string_view text) {
  auto& video = pc_.video;
  for (char c : text) {
    const uint8_t ch = static_cast<uint8_t>(c);
    switch (ch) {
      case 7:  // bell: the PC speaker is not modelled
        break;
      case 8:  // backspace
        if (video.cursorColumn > 0) --video.cursorColumn;
        break;
      case 10:  // line feed
        NewLine();
        if (echo) EndTerminalLine();
        break;
      case 13:  // carriage return
        video.cursorColumn = 0;
        break;
      default:
        WriteGlyph(ch);
        continue;
    }
    video.SetCursorPosition(video.cursorRow, video.cursorColumn);
  }
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Console::GotoXY(int column, int row) {
  if (column < 1 || column > 80 || row < 1 || row > 25) return;  // outside the window: ignored
  pc_.video.SetCursorPosition(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int Console::WhereX() const { return pc_.video.cursorColumn + 1; }
int Console::WhereY() const { return pc_.video.cursorRow + 1; }

void Console::ClrScr() {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) PutCell(column, row, ' ', textAttr);
  }
  pc_.video.SetCursorPosition(0, 0);
}

void Console::CheckBreak() {
  auto& keyboard = pc_.keyboard;
  if (!keyboard.breakFlag) return;
  // Ctrl-Break: the run-time support empties the buffer, says ^C and ends.
  keyboard.breakFlag = false;
  while (!keyboard.BufferEmpty()) keyboard.PopBuffer();
  pendingScan_ = false;
  // The window closes with the program, so the terminal that started it is
  // told too, as it is told the start-up lines.
  echo = true;
  Write("^C\r\n");
  throw ProgramExit{255};
}

uint8_t Console::ReadKey() {
  if (pendingScan_) {
    pendingScan_ = false;
    return scanCode_;
  }
  Regs r;
  r.ax = 0x0000;
  pc_.Int16(r);
  CheckBreak();
  if (r.al() == 0) {
    pendingScan_ = true;
    scanCode_ = r.ah();
  }
  return r.al();
}

bool Console::KeyPressed() {
  if (pendingScan_) return true;
  Regs r;
  r.ax = 0x0100;
  pc_.Int16(r);
  return !r.zero;
}

void Console::Delay(uint32_t ms) { pc_.Pause(ms); }

}  // namespace pc
