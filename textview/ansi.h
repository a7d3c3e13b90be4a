// The ANSI interpreter of the text viewer and the page it fills.
//
// An art file is interpreted byte by byte into a TextPage: 400 rows of 80
// cells laid out exactly like colour text memory, so that the viewer can copy
// rows to the screen unchanged. The interpreter understands a small subset of
// the ECMA-48 control sequences (cursor movement and position, erase display,
// erase to end of line, graphic rendition, save and restore of the cursor);
// every other byte is either printed or swallowed, and there is no error path.
//
// The code is split the way the grammar reads:
//   - the parser, InterpretAnsiByte(), a two-state machine (text / escape)
//     that recognises the control bytes, collects parameters and names the
//     sequence each final letter ends;
//   - one small function per sequence that only moves the cursor or changes
//     the colours in AnsiState (CursorUp, CursorPosition, SelectGraphicRendition ...);
//   - a cell store that owns the page: it prints a cell, erases the display
//     and erases to the end of a line. TextCellStore does that for the text
//     page; the miniature renderer plugs in its own pixel store and reuses
//     everything else unchanged.
//
// There are no globals: the program keeps one AnsiState for the whole run and
// passes it in, and a test makes its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace textview {

constexpr int kPageColumns = 80;
constexpr int kPageRows = 400;
constexpr int kRowBytes = 2 * kPageColumns;           // character and attribute per cell
constexpr int kPageBytes = kPageRows * kRowBytes;     // 64000
constexpr uint8_t kEndOfText = 0x1A;                  // Ctrl-Z: ends the text, SAUCE follows

// 64000 bytes in the layout of VGA colour text memory: row r (0-399) is bytes
// 160*r .. 160*r+159; the cell at column c (1-80) is the character at byte
// 160*r + 2*(c-1) and its attribute right after it. Row 0 is never shown but a
// cursor position with row 0 writes into it. A byte never written stays 0.
struct TextPage {
  std::array<uint8_t, kPageBytes> Bytes{};
};

// The digits of the parameter being read. Instead of keeping the text itself,
// which could hold 255 digits, we keep how many digits it has and the number
// they spell, saturated just above the largest value that still counts: the
// parameter's value only depends on those two.
struct ParameterText {
  uint8_t Length = 0;     // number of digits collected, at most 255
  uint32_t Value = 0;     // the decimal number they spell, or kOverflow when it exceeds kMaxValue
  static constexpr uint8_t kMaxLength = 255;
  static constexpr uint32_t kMaxValue = 2147483647;
  static constexpr uint32_t kOverflow = kMaxValue + 1u;
};

// The interpreter's state; all zero when the program starts. LoadTextPage
// resets only the cursor, the foreground and the escape flag, so background,
// bold, blink and the saved position carry over from one file to the next.
struct AnsiState {
  uint8_t Foreground = 0;                  // VGA colour 0-7
  uint8_t Background = 0;                  // VGA colour 0-7
  uint8_t ParameterCount = 0;              // parameters stored since the last ESC
  bool Blink = false;                      // set attribute bit 7
  bool InEscape = false;                   // an escape sequence is being read
  bool Bold = false;                       // set attribute bit 3
  std::array<uint8_t, 4> Parameters{};     // slots 1-4 are Parameters[0]..[3]
  int16_t Column = 0;                      // cursor column, normally 1-80
  int16_t SavedColumn = 0;                 // column stored by ESC[s
  int16_t Row = 0;                         // cursor row, 0 upward
  int16_t SavedRow = 0;                    // row stored by ESC[s
  int16_t LastRow = 0;                     // the cursor row when loading ended
  ParameterText Text;                      // digits of the parameter being read
};

// Control bytes that act whether or not an escape is being read.
namespace ansibyte {
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kParameterSeparator = ';';
constexpr uint8_t kIntroducer = '[';
}  // namespace ansibyte

// ---------------------------------------------------------------------------
// Parameters.

// The value a parameter text stands for: the decimal number modulo 256, with
// an empty text and a number above 2147483647 both giving 0.
inline uint8_t ParameterValue(const ParameterText& text) {
  if (text.Length == 0 || text.Value > ParameterText::kMaxValue) return 0;
  return static_cast<uint8_t>(text.Value & 0xFF);
}

// Appends one digit; digits beyond the 255th are dropped.
inline void AppendDigit(ParameterText& text, uint8_t digit) {
  if (text.Length == ParameterText::kMaxLength) return;
  ++text.Length;
  // Once the number is past the limit it can only grow, so it stays saturated;
  // the test before the multiplication keeps it inside 32 bits.
  if (text.Value > ParameterText::kMaxValue / 10) {
    text.Value = ParameterText::kOverflow;
    return;
  }
  text.Value = text.Value * 10 + digit;
  if (text.Value > ParameterText::kMaxValue) text.Value = ParameterText::kOverflow;
}

// The slot (0-based) that the parameter with the given 1-based count goes to.
// Our choice for long lists: every value beyond the fourth goes to slot 1,
// which the grammar already does for the fifth, so a list of any length never
// reaches beyond the four slots. The count is eight bits wide and wraps after
// 255 parameters; a count that wrapped to 0 also lands in slot 1.
inline int ParameterSlot(uint8_t count) { return (count >= 2 && count <= 4) ? count - 1 : 0; }

// ';' stores the text read so far as the next parameter, even when it is empty.
inline void StoreParameter(AnsiState& s) {
  ++s.ParameterCount;
  s.Parameters[ParameterSlot(s.ParameterCount)] = ParameterValue(s.Text);
  s.Text = {};
}

// A final letter stores the text read so far as one more parameter, but only
// when it is not empty: "ESC[31;m" has one parameter, not two.
inline void StoreFinalParameter(AnsiState& s) {
  if (s.Text.Length == 0) return;
  ++s.ParameterCount;
  s.Parameters[ParameterSlot(s.ParameterCount)] = ParameterValue(s.Text);
}

// ---------------------------------------------------------------------------
// Control bytes.

inline void CarriageReturn(AnsiState& s) { s.Column = 1; }
inline void LineFeed(AnsiState& s) { ++s.Row; }  // the column stays

// A tab writes no cell; it moves eight columns and wraps past column 80.
inline void Tab(AnsiState& s) {
  s.Column = static_cast<int16_t>(s.Column + 8);
  if (s.Column > kPageColumns) {
    ++s.Row;
    s.Column = 1;
  }
}

// ESC starts a sequence afresh, also inside one; colours and cursor stay.
inline void BeginEscape(AnsiState& s) {
  s.InEscape = true;
  s.Text = {};
  s.Parameters = {};
  s.ParameterCount = 0;
}

// ---------------------------------------------------------------------------
// The sequences that act on the state only. P1 is slot 1, P2 slot 2.

// CUU - ESC[nA: without a parameter it moves one row; ESC[0A does not move.
void CursorUp(AnsiState& s);
// CUD - ESC[nB. Our choice: without a parameter it moves one row like A.
void CursorDown(AnsiState& s);
// CUF - ESC[nC: without a parameter one column; never past column 80.
void CursorForward(AnsiState& s);
// CUB - ESC[nD. Our choice: without a parameter it moves one column like C.
void CursorBack(AnsiState& s);
// CUP / HVP - ESC[r;cH and ESC[r;cf: no defaults, a missing value is 0.
void CursorPosition(AnsiState& s);
// SGR - ESC[...m: applies the codes in slots 1 to min(count, 4).
void SelectGraphicRendition(AnsiState& s);
// ESC[s and ESC[u.
void SaveCursor(AnsiState& s);
void RestoreCursor(AnsiState& s);
// One rendition code of m; codes without a meaning here are ignored.
void ApplyRendition(AnsiState& s, uint8_t code);

// The attribute byte cells are written with: foreground, bold as bit 3,
// background in bits 4-6, blink as bit 7.
inline uint8_t CurrentAttribute(const AnsiState& s) {
  unsigned attribute = s.Foreground + 16u * s.Background;
  if (s.Bold) attribute += 8;
  if (s.Blink) attribute += 128;
  return static_cast<uint8_t>(attribute);
}

inline bool IsFinalLetter(uint8_t byte) {
  switch (byte) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The parser.
//
// Store is the page the sequences draw into. It needs three members:
//   void PutCell(AnsiState&, uint8_t character);   // store at the cursor, advance
//   void EraseDisplay(AnsiState&);                 // ESC[2J: clear the whole page
//   void EraseToEndOfLine(AnsiState&);             // ESC[K, called only at column <= 80;
//                                                  // the cursor must be as before afterwards
template <typename Store>
inline void InterpretAnsiByte(AnsiState& s, Store& store, uint8_t byte) {
  // These four act on the cursor whether or not an escape is being read,
  // and never end an escape nor get printed.
  switch (byte) {
    case ansibyte::kCarriageReturn: CarriageReturn(s); return;
    case ansibyte::kLineFeed: LineFeed(s); return;
    case ansibyte::kTab: Tab(s); return;
    case ansibyte::kEscape: BeginEscape(s); return;
    default: break;
  }
  // Outside an escape every other byte value is printed, NUL, BEL, BS, FF,
  // digits, ';' and '[' included.
  if (!s.InEscape) {
    store.PutCell(s, byte);
    return;
  }
  if (byte >= '0' && byte <= '9') {
    AppendDigit(s.Text, static_cast<uint8_t>(byte - '0'));
    return;
  }
  if (byte == ansibyte::kParameterSeparator) {
    StoreParameter(s);
    return;
  }
  // '[' and every byte that is not a final letter ('?', 'h', 'l', most
  // letters) is swallowed and the escape goes on, so a sequence this
  // interpreter does not know lasts until the next final letter, which may be
  // a letter of the text that follows it.
  if (!IsFinalLetter(byte)) return;

  StoreFinalParameter(s);
  switch (byte) {
    case 'A': CursorUp(s); break;
    case 'B': CursorDown(s); break;
    case 'C': CursorForward(s); break;
    case 'D': CursorBack(s); break;
    case 'H': case 'f': CursorPosition(s); break;
    case 'J':  // ED - erase display: only ESC[2J does anything; the cursor stays
      if (s.Parameters[0] == 2) store.EraseDisplay(s);
      break;
    case 'K':  // EL - erase to end of line: nothing beyond column 80
      if (s.Column <= kPageColumns) store.EraseToEndOfLine(s);
      break;
    case 'm': SelectGraphicRendition(s); break;
    case 's': SaveCursor(s); break;
    case 'u': RestoreCursor(s); break;
    default: break;
  }
  // Every sequence leaves the column at 1 or more; the row has no such floor,
  // which is how ESC[H reaches row 0.
  if (s.Column < 1) s.Column = 1;
  s.InEscape = false;
}

// ---------------------------------------------------------------------------
// The text page.

// Stores a character with the current attribute at the cursor and advances
// it, wrapping after column 80. The address follows the page layout for any
// column, so a column beyond 80 (after H, f or u) lands in a following row.
// Our choice: a cell whose bytes would lie outside the page is not written;
// the cursor moves all the same.
void PutTextCell(AnsiState& s, TextPage& page, uint8_t character);

// The text page as the parser's store.
struct TextCellStore {
  TextPage& Page;
  void PutCell(AnsiState& s, uint8_t character) { PutTextCell(s, Page, character); }
  void EraseDisplay(AnsiState&) { Page.Bytes.fill(0); }
  void EraseToEndOfLine(AnsiState& s);
};

// Feeds one byte of a file to the interpreter.
inline void InterpretTextByte(AnsiState& s, TextPage& page, uint8_t byte) {
  TextCellStore store{page};
  InterpretAnsiByte(s, store, byte);
}

// Feeds bytes as the loader does: stops before a 1Ah byte, or before any byte
// once the row has reached 400. Returns how many bytes were interpreted; a
// result shorter than the input means the text ended. Same effect as calling
// InterpretTextByte for each byte, only faster on runs of printable bytes.
size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes);

// ---------------------------------------------------------------------------
// Loading.

// Where the loader's bytes come from: a file, memory, anything. Read is called
// once per chunk, never per byte, and the loader stops calling it as soon as
// the text has ended, so a huge file costs only the chunks before its end of
// text.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills the front of buffer and returns how many bytes it stored; 0 means
  // the physical end of the file.
  virtual size_t Read(std::span<uint8_t> buffer) = 0;
};

// Bytes already in memory.
class MemoryByteReader : public ByteReader {
 public:
  explicit MemoryByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(std::span<uint8_t> buffer) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Interprets a whole file into the page: resets column and row to 1, the
// foreground to 7 and the escape flag (nothing else), clears the page, feeds
// bytes until the physical end, a 1Ah byte or row 400, and stores the final
// row in LastRow. Returns the number of bytes interpreted.
//
// This is the core of the program's LoadTextPage, which also selects the CRTC
// preset-row-scan register and reads the file through DOS; those steps belong
// to the caller that has the PC.
size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader);

// The same for bytes in memory.
size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes);

}  // namespace textview
