// The child's terminal without a child: bytes fed in as a program would
// write them, the text memory and cursor they give, and the bytes each key
// sends back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/child_keys.h"
#include "pc/child_terminal.h"
#include "pc/csi_guard.h"
#include "pc/pc.h"
#include "pc/vga.h"

namespace {

// One text-mode cell as the adapter stores it, the character byte and then the attribute byte. The
// defaulted equality lets EXPECT_EQ compare whole cells.
struct Cell {
  uint8_t ch;
  uint8_t attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Reads a cell of an 80-column text screen with two bytes per cell. For row 1, column 2 the offset
// is (1*80+2)*2 = 164 for the character and 165 for its attribute.
Cell CellAt(const pc::Pc& pc, int row, int column) {
  const auto offset = static_cast<uint32_t>((row * 80 + column) * 2);
  return Cell{pc.vga.TextByte(offset), pc.vga.TextByte(offset + 1)};
}

// Prints a cell in hex so a failed comparison shows both bytes. It switches back to decimal so
// later output on the same stream is not affected.
std::ostream& operator<<(std::ostream& out, const Cell& c) {
  return out << "{" << std::hex << int(c.ch) << ", " << int(c.attr) << std::dec << "}";
}

// Each case writes its bytes into a fresh terminal and checks the cells from column 0. In an
// attribute the background is the high nibble and the foreground the low one. So "31;44;7" is red
// 4 on blue 1, and reversed it becomes 0x41.
TEST(ChildTerminal, CellsBecomeCodePage437AndVgaAttributes) {
  struct Case {
    const char* what;
    const char* bytes;  // written at the top left of a fresh terminal
    std::vector<Cell> cells;
  } cases[] = {
      {"default colours", "D", {{'D', 0x07}}},
      {"ANSI red is VGA 4", "\x1b[31mR", {{'R', 0x04}}},
      {"ANSI blue is VGA 1", "\x1b[34mB", {{'B', 0x01}}},
      {"bright colours", "\x1b[93mY\x1b[96mC", {{'Y', 0x0E}, {'C', 0x0B}}},
      {"bold brightens a dark colour", "\x1b[1;34mB", {{'B', 0x09}}},
      {"bold brightens the default", "\x1b[1mW", {{'W', 0x0F}}},
      {"background", "\x1b[30;46mk", {{'k', 0x30}}},
      {"bright background sets bit 7", "\x1b[37;105mP", {{'P', 0xD7}}},
      {"blink sets bit 7", "\x1b[5;32mG", {{'G', 0x82}}},
      {"reverse", "\x1b[7mV", {{'V', 0x70}}},
      {"reverse of colours", "\x1b[31;44;7mX", {{'X', 0x41}}},
      {"256 colours take the nearest", "\x1b[38;5;196mQ\x1b[38;5;21mq", {{'Q', 0x04}, {'q', 0x01}}},
      {"RGB colours take the nearest", "\x1b[38;2;250;250;80mZ\x1b[48;2;0;0;150mz",
       {{'Z', 0x0E}, {'z', 0x1E}}},
      {"reset", "\x1b[31;44mA\x1b[0mB", {{'A', 0x14}, {'B', 0x07}}},
      {"letters of code page 437", "\xc3\xa9\xc3\x9f\xe2\x94\x80\xe2\x96\x91\xe2\x98\xba",
       {{0x82, 7}, {0xE1, 7}, {0xC4, 7}, {0xB0, 7}, {0x01, 7}}},
      {"a character the code page lacks", "\xe2\x82\xac!", {{0xFE, 7}, {'!', 7}}},
      {"a double-width character", "\xe6\x97\xa5|", {{0xFE, 7}, {' ', 7}, {'|', 7}}},
      {"a broken UTF-8 sequence", "\xc3(", {{0xFE, 7}, {'(', 7}}},
  };
  // A new machine and terminal for each case keep one case's colours or cursor from leaking into
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Pc machine;
    pc::ChildTerminal terminal;
    terminal.Feed(c.bytes);
    // Present returns true here because Feed left something new to draw.
    EXPECT_TRUE(terminal.Present(machine));
    for (size_t i = 0; i < c.cells.size(); ++i) {
      // Only the listed columns are checked. A double-width character takes two columns, so its
      // case lists the blank cell after it.
      EXPECT_EQ(CellAt(machine, 0, static_cast<int>(i)), c.cells[i]) << "column " << i;
    }
    // The rest of the row is blank in the default colours.
    EXPECT_EQ(CellAt(machine, 0, 79), (Cell{' ', 0x07}));
  }
}

TEST(ChildTerminal, CursorFollowsTheTerminal) {
  pc::Pc machine;
  pc::ChildTerminal terminal;
  terminal.Feed("line one\r\nab");
  terminal.Present(machine);
  EXPECT_EQ(machine.video.cursorRow, 1);
  EXPECT_EQ(machine.video.cursorColumn, 2);
  // The CRTC cursor location is linear, row*80+column, so after "line one\r\nab" it is 1*80+2 =
  // 82.
  EXPECT_EQ(machine.vga.crtc.CursorLocation(), 82);
  // Output past the last row scrolls, as on a terminal.
  for (int i = 0; i < 30; ++i) terminal.Feed("\r\nrow " + std::to_string(i));
  terminal.Present(machine);
  // After 30 more lines the cursor stays on the last of 25 rows, row 24. That row holds "row 29",
  // with its digits in columns 4 and 5.
  EXPECT_EQ(machine.video.cursorRow, 24);
  EXPECT_EQ(CellAt(machine, 24, 4).ch, '2');
  EXPECT_EQ(CellAt(machine, 24, 5).ch, '9');
  // Nothing new: nothing drawn, and the adapter's picture is left alone.
  const uint64_t version = machine.vga.version;
  // With nothing fed since the last draw, Present returns false. The adapter's version counter is
  // unchanged, which shows nothing was written.
  EXPECT_FALSE(terminal.Present(machine));
  EXPECT_EQ(machine.vga.version, version);
}

TEST(ChildTerminal, HiddenAndShownCursor) {
  pc::Pc machine;
  pc::ChildTerminal terminal;
  // LoadScreen comes first so the cursor start register holds the shown shape to compare against.
  terminal.LoadScreen(machine);
  const uint8_t shownStart = machine.vga.crtc.reg[pc::Crtc::kCursorStart];
  // ESC[?25l hides the cursor and ESC[?25h shows it again. Neither touches the register until
  // Present runs.
  terminal.Feed("\x1b[?25l");
  terminal.Present(machine);
  EXPECT_NE(machine.vga.crtc.reg[pc::Crtc::kCursorStart], shownStart);
  terminal.Feed("\x1b[?25h");
  terminal.Present(machine);
  // Showing must restore the exact register value, not just any visible shape.
  EXPECT_EQ(machine.vga.crtc.reg[pc::Crtc::kCursorStart], shownStart);
}

TEST(ChildTerminal, AlternateScreenGivesBackTheScreenBelowIt) {
  pc::Pc machine;
  pc::ChildTerminal terminal;
  terminal.Feed("prompt>");
  // ESC[?1049h switches to the alternate screen, which is then cleared and written from its top
  // left.
  terminal.Feed("\x1b[?1049h\x1b[2J\x1b[Hfull screen");
  terminal.Present(machine);
  EXPECT_EQ(CellAt(machine, 0, 0).ch, 'f');
  terminal.Feed("\x1b[?1049l");
  terminal.Present(machine);
  // 'p' in column 0 and '>' in column 6 are the ends of "prompt>", so the primary screen came back
  // whole.
  EXPECT_EQ(CellAt(machine, 0, 0).ch, 'p');
  EXPECT_EQ(CellAt(machine, 0, 6).ch, '>');
}

// The terminal starts with the screen as the adapter shows it: every
// character and attribute comes back unchanged when it draws.
TEST(ChildTerminal, LoadedScreenDrawsBackUnchanged) {
  // Fills all 2000 cells of the 80 by 25 screen. Characters are i*7 and attributes i*13+1, cut to
  // 8 bits; both multipliers are odd, so every byte value occurs.
  pc::Pc machine;
  for (uint32_t i = 0; i < 2000; ++i) {
    machine.vga.SetTextByte(i * 2, static_cast<uint8_t>(i * 7));
    machine.vga.SetTextByte(i * 2 + 1, static_cast<uint8_t>(i * 13 + 1));
  }
  // The cursor is placed before loading so the test can check that the terminal takes it over and
  // puts it back.
  machine.video.SetCursorPosition(12, 34);
  std::vector<uint8_t> before;
  // The 4000 bytes are the whole screen, two per cell.
  for (uint32_t i = 0; i < 4000; ++i) before.push_back(machine.vga.TextByte(i));
  pc::ChildTerminal terminal;
  terminal.LoadScreen(machine);
  terminal.Present(machine);
  std::vector<uint8_t> after;
  for (uint32_t i = 0; i < 4000; ++i) after.push_back(machine.vga.TextByte(i));
  for (uint32_t i = 0; i < 4000; ++i) {
    // Code 00h and the space look the same; the terminal keeps the space.
    const uint8_t expected = (i % 2 == 0 && before[i] == 0) ? ' ' : before[i];
    // ASSERT stops at the first mismatch instead of reporting up to 4000 failures.
    ASSERT_EQ(after[i], expected) << "byte " << i;
  }
  EXPECT_EQ(machine.video.cursorRow, 12);
  EXPECT_EQ(machine.video.cursorColumn, 34);
}

// Each case is a BIOS keystroke word (scan code high, character low) plus the shift state.
// TerminalKeyFor turns it into the bytes a terminal sends, and SendKey queues them as pending
// input. A word no key stands for queues nothing.
TEST(ChildTerminal, KeysSendWhatATerminalSends) {
  using pc::ShiftKeys;
  const ShiftKeys none{};
  // ShiftKeys is built as shift, ctrl, alt, which is why the Alt-Shift-x case sets the first and
  // third.
  const ShiftKeys shift{true, false, false};
  const ShiftKeys ctrl{false, true, false};
  const ShiftKeys alt{false, false, true};
  struct Case {
    const char* what;
    uint16_t bios;
    ShiftKeys shifts;
    const char* sent;
  } cases[] = {
      {"a letter", 0x1E61, none, "a"},
      {"a letter of code page 437 typed", 0x1282, none, "\xc3\xa9"},
      {"a shade typed without a key", 0x00B0, none, "\xe2\x96\x91"},
      {"Enter", 0x1C0D, none, "\r"},
      {"keypad Enter", 0xE00D, none, "\r"},
      {"Ctrl-Enter", 0x1C0A, ctrl, "\n"},
      {"keypad slash", 0xE02F, none, "/"},
      {"Esc", 0x011B, none, "\x1b"},
      {"Backspace sends DEL", 0x0E08, none, "\x7f"},
      {"Tab", 0x0F09, none, "\t"},
      {"Shift-Tab", 0x0F09, shift, "\x1b[Z"},
      {"Ctrl-C", 0x2E03, ctrl, "\x03"},
      {"Ctrl-D", 0x2004, ctrl, "\x04"},
      {"Ctrl-Break", 0x0000, ctrl, "\x03"},
      {"grey Up", 0x48E0, none, "\x1b[A"},
      {"keypad Up", 0x4800, none, "\x1b[A"},
      {"Ctrl-Right", 0x4DE0, ctrl, "\x1b[1;5C"},
      {"Shift-Left", 0x4BE0, shift, "\x1b[1;2D"},
      {"Alt-Down", 0xA000, alt, "\x1b[1;3B"},
      {"Home", 0x47E0, none, "\x1b[H"},
      {"End", 0x4FE0, none, "\x1b[F"},
      {"PgUp", 0x49E0, none, "\x1b[5~"},
      {"PgDn", 0x51E0, none, "\x1b[6~"},
      {"Ins", 0x52E0, none, "\x1b[2~"},
      {"Del", 0x53E0, none, "\x1b[3~"},
      {"F1", 0x3B00, none, "\x1bOP"},
      {"F5", 0x3F00, none, "\x1b[15~"},
      {"F10", 0x4400, none, "\x1b[21~"},
      {"F12", 0x8600, none, "\x1b[24~"},
      {"Shift-F1", 0x5400, shift, "\x1b[1;2P"},
      {"Ctrl-F5", 0x6200, ctrl, "\x1b[15;5~"},
      {"Alt-x", 0x2D00, alt, "\x1bx"},
      {"Alt-Shift-x", 0x2D00, ShiftKeys{true, false, true}, "\x1bX"},
      {"Alt-1", 0x7800, alt, "\x1b" "1"},
      {"Alt-Enter", 0xA600, alt, "\x1b\r"},
      {"Alt-Backspace", 0x0E00, alt, "\x1b\x7f"},
      {"a code no key stands for", 0x8F00, none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new terminal for each case keeps one key's pending bytes from running into the next.
    pc::ChildTerminal terminal;
    terminal.SendKey(pc::TerminalKeyFor(c.bios, c.shifts));
    EXPECT_EQ(terminal.PendingInput(), std::string(c.sent));
  }
}

TEST(ChildTerminal, AnswersQueriesWithinItsBound) {
  pc::ChildTerminal terminal;
  // ESC[6n asks for the cursor position. After "ab" the cursor is on row 1, column 3, counted from
  // 1, so the answer is ESC[1;3R.
  terminal.Feed("ab\x1b[6n");  // where is the cursor?
  EXPECT_EQ(terminal.PendingInput(), "\x1b[1;3R");
  // A child that asks without ever reading the answers fills the buffer to
  // its bound and no further.
  std::string flood;
  // Each ESC[5n queues an answer, and 20000 of them outgrow the bound. The size must stop exactly
  // at kMaxPendingInput.
  for (int i = 0; i < 20000; ++i) flood += "\x1b[5n";
  terminal.Feed(flood);
  EXPECT_EQ(terminal.PendingInput().size(), pc::ChildTerminal::kMaxPendingInput);
}

// Filter copies a stream that arrives in pieces. Inside a control sequence it cuts the ';' or ':'
// separators past kMaxSeparators and copies everything else unchanged. The colon case keeps 15 of
// 20, so the bound is 15 separators, which is sixteen parameters.
TEST(CsiGuard, KeepsAtMostSixteenParametersAndNothingElseChanges) {
  const std::string many(40, ';');
  const std::string kept(pc::CsiGuard::kMaxSeparators, ';');
  struct Case {
    const char* what;
    std::vector<std::string> writes;  // as the reads deliver them
    std::string out;
  } cases[] = {
      {"a short sequence", {"\x1b[1;2;3m"}, "\x1b[1;2;3m"},
      {"too many separators", {"\x1b[" + many + "m"}, "\x1b[" + kept + "m"},
      {"colons count too", {"\x1b[38" + std::string(20, ':') + "5m"}, "\x1b[38" + std::string(15, ':') + "5m"},
      {"a private marker", {"\x1b[?" + many + "h"}, "\x1b[?" + kept + "h"},
      {"split between reads", {"\x1b[" + std::string(10, ';'), std::string(10, ';') + "m"}, "\x1b[" + kept + "m"},
      {"text is left alone", {"a" + many + "b"}, "a" + many + "b"},
      {"text after a sequence", {"\x1b[" + kept + "m" + many}, "\x1b[" + kept + "m" + many},
      {"a title is text", {"\x1b]0;" + many + "\x07" + many}, "\x1b]0;" + many + "\x07" + many},
      {"CAN ends a sequence", {"\x1b[;;\x18" + many}, "\x1b[;;\x18" + many},
      {"a line feed inside does not", {"\x1b[" + std::string(10, ';') + "\n" + std::string(10, ';') + "m"},
       "\x1b[" + std::string(10, ';') + "\n" + std::string(5, ';') + "m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One guard per case, because its count lasts across Filter calls. In the split case 10
    // separators come in the first read, and only 5 of the next 10 are kept. A line feed inside a
    // sequence passes through without ending the count (10 + 5), while CAN ends it.
    pc::CsiGuard guard;
    std::string out;
    // Filter appends to out rather than replacing it, so the pieces join in order.
    for (const std::string& w : c.writes) guard.Filter(w, out);
    EXPECT_EQ(out, c.out);
  }
}

// libvterm itself writes past its 16 parameter slots; through the terminal
// such a sequence is harmless and its colours still apply.
TEST(ChildTerminal, SequenceWithHundredsOfParametersIsHarmless) {
  pc::Pc machine;
  pc::ChildTerminal terminal;
  // 300 separators come before 31m, far past the guard's bound. The 300 after the reset are plain
  // text.
  terminal.Feed("\x1b[" + std::string(300, ';') + "31mR\x1b[0m" + std::string(300, ';'));
  terminal.Present(machine);
  // A red 'R' (0x04) shows the 31 survived the cut. The next cell is the first trailing ';' in the
  // default 0x07.
  EXPECT_EQ(CellAt(machine, 0, 0), (Cell{'R', 0x04}));
  EXPECT_EQ(CellAt(machine, 0, 1), (Cell{';', 0x07}));
}

// NearestVgaColor maps an RGB triple to one of the 16 VGA colour numbers. For example, 170,85,0 is
// brown 6 exactly, and 200,100,10 still lands on 6.
TEST(ChildTerminal, NearestVgaColour) {
  struct Case {
    uint8_t r, g, b, vga;
  } cases[] = {
      {0, 0, 0, 0},       {255, 255, 255, 15}, {170, 85, 0, 6},   {200, 100, 10, 6},
      {90, 90, 90, 8},    {160, 160, 160, 7},  {0, 0, 255, 1},    {80, 80, 255, 9},
      {255, 0, 0, 4},     {255, 80, 80, 12},   {0, 170, 170, 3},  {250, 250, 80, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::NearestVgaColor(c.r, c.g, c.b), c.vga) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

}  // namespace
