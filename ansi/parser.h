// The ANSI grammar that both viewers read art files with.
//
// An art file is interpreted byte by byte: the interpreter understands a
// small subset of the ECMA-48 control sequences (cursor movement and
// position, erase display, erase to end of line, graphic rendition, save and
// restore of the cursor); every other byte is either printed or swallowed,
// and there is no error path.
//
// The code is split the way the grammar reads:
//   - the parser, a two-state machine (text / escape) that recognises the
//     control bytes, collects parameters and names the sequence each final
//     letter ends: InterpretAnsiByte() for one byte exactly as the rules
//     read (ansi/fast_parser.h has the same arranged for speed, which the
//     loaders use);
//   - one small function per sequence that only moves the cursor or changes
//     the colours in AnsiState (CursorUp, CursorPosition, SelectGraphicRendition ...);
//   - a cell store, supplied by the caller, that owns a page: it prints a
//     cell, erases the display and erases to the end of a line. The text
//     viewer's store fills a page of character cells, the miniature's a page
//     of pixel pairs; each keeps its own AnsiState.
//
// There are no globals: the program keeps one AnsiState per viewer for the
// whole run and passes it in, and a test makes its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ansi/line_ends.h"

namespace ansi {

// A page of art is 80 columns wide and at most 400 rows deep; the parser
// stops once the cursor reaches row 400.
constexpr int kPageColumns = 80;
constexpr int kPageRows = 400;
constexpr uint8_t kEndOfText = 0x1A;  // Ctrl-Z: ends the text, SAUCE follows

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
inline void CursorUp(AnsiState& s) {
  if (s.ParameterCount == 0) --s.Row;
  s.Row = static_cast<int16_t>(s.Row - s.Parameters[0]);
  if (s.Row < 1) s.Row = 1;
}

// CUD - ESC[nB, with no lower edge. Our choice: without a parameter it moves
// one row, like A; read literally it would move by the cleared slot 1, that
// is not at all.
inline void CursorDown(AnsiState& s) {
  if (s.ParameterCount == 0) ++s.Row;
  s.Row = static_cast<int16_t>(s.Row + s.Parameters[0]);
}

// CUF - ESC[nC: without a parameter one column; never past column 80.
inline void CursorForward(AnsiState& s) {
  if (s.ParameterCount == 0) ++s.Column;
  s.Column = static_cast<int16_t>(s.Column + s.Parameters[0]);
  if (s.Column > kPageColumns) s.Column = kPageColumns;
}

// CUB - ESC[nD. Our choice: without a parameter it moves one column, like C.
// The floor at column 1 is applied after every sequence by the parser.
inline void CursorBack(AnsiState& s) {
  if (s.ParameterCount == 0) --s.Column;
  s.Column = static_cast<int16_t>(s.Column - s.Parameters[0]);
}

// CUP / HVP - ESC[r;cH and ESC[r;cf: no defaults, a missing value is 0, so
// ESC[H goes to row 0.
inline void CursorPosition(AnsiState& s) {
  s.Row = s.Parameters[0];
  s.Column = s.Parameters[1];
}

// SCP and RCP - ESC[s and ESC[u.
inline void SaveCursor(AnsiState& s) {
  s.SavedColumn = s.Column;
  s.SavedRow = s.Row;
}
inline void RestoreCursor(AnsiState& s) {
  s.Column = s.SavedColumn;
  s.Row = s.SavedRow;
}

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) in VGA colour numbers.
inline constexpr uint8_t kAnsiToVgaColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One rendition code of m: 0 resets, 1 bold, 5 blink, 30-37 and 40-47 the
// colours; the codes without a meaning here (2, 4, 7, 22-27, 39, 49 and the
// rest) are ignored.
inline void ApplyRendition(AnsiState& s, uint8_t code) {
  if (code == 0) {
    s.Bold = false;
    s.Foreground = 7;
    s.Background = 0;
    s.Blink = false;
  } else if (code == 1) {
    s.Bold = true;
  } else if (code == 5) {
    s.Blink = true;
  } else if (code >= 30 && code <= 37) {
    s.Foreground = kAnsiToVgaColor[code - 30];
  } else if (code >= 40 && code <= 47) {
    s.Background = kAnsiToVgaColor[code - 40];
  }
}

// SGR - ESC[...m: applies the codes in slots 1 to the count, in order; with
// no parameter nothing changes. Our choice for lists of more than four codes:
// the values beyond the fourth went to slot 1 as they came, so the four slots
// are all there is to apply.
inline void SelectGraphicRendition(AnsiState& s) {
  const int count = s.ParameterCount < 4 ? s.ParameterCount : 4;
  for (int i = 0; i < count; ++i) ApplyRendition(s, s.Parameters[i]);
}

// The attribute byte cells are written with: foreground, bold as bit 3,
// background in bits 4-6, blink as bit 7.
inline uint8_t CurrentAttribute(const AnsiState& s) {
  unsigned attribute = s.Foreground + 16u * s.Background;
  if (s.Bold) attribute += 8;
  if (s.Blink) attribute += 128;
  return static_cast<uint8_t>(attribute);
}

// ---------------------------------------------------------------------------
// The parser.

// What a byte means to the parser. The four control bytes mean the same in
// both states; the other classes only matter inside an escape, since outside
// one every other byte is printed. The end of text is a class of its own
// because the loader stops in front of it.
enum class AnsiByteClass : uint8_t {
  kCarriageReturn,
  kLineFeed,
  kTab,
  kEscape,
  kEndOfText,
  kOther,      // first printable class: '[' and every byte not named here
  kDigit,      // '0'-'9': appended to the parameter text
  kSeparator,  // ';': ends a parameter
  kFinal,      // A B C D H J K f m s u: ends the sequence
};

constexpr std::array<AnsiByteClass, 256> MakeAnsiByteClasses() {
  std::array<AnsiByteClass, 256> table{};
  table.fill(AnsiByteClass::kOther);
  table[ansibyte::kCarriageReturn] = AnsiByteClass::kCarriageReturn;
  table[ansibyte::kLineFeed] = AnsiByteClass::kLineFeed;
  table[ansibyte::kTab] = AnsiByteClass::kTab;
  table[ansibyte::kEscape] = AnsiByteClass::kEscape;
  table[kEndOfText] = AnsiByteClass::kEndOfText;
  for (int digit = '0'; digit <= '9'; ++digit) table[digit] = AnsiByteClass::kDigit;
  table[ansibyte::kParameterSeparator] = AnsiByteClass::kSeparator;
  for (uint8_t letter : {'A', 'B', 'C', 'D', 'H', 'J', 'K', 'f', 'm', 's', 'u'}) table[letter] = AnsiByteClass::kFinal;
  return table;
}
inline constexpr std::array<AnsiByteClass, 256> kAnsiByteClasses = MakeAnsiByteClasses();

// Bytes that are printed outside an escape (every byte but the four control
// bytes; 1Ah too, when it reaches the interpreter at all).
inline bool IsPrintable(AnsiByteClass c) { return c >= AnsiByteClass::kEndOfText; }

// Bytes inside an escape that neither end it nor act on the cursor.
inline bool IsSequenceBody(AnsiByteClass c) { return c >= AnsiByteClass::kOther && c <= AnsiByteClass::kSeparator; }

// Store is the page the sequences draw into. It needs three members:
//   void PutCell(AnsiState&, uint8_t character);   // store at the cursor, advance
//   void EraseDisplay(AnsiState&);                 // ESC[2J: clear the whole page
//   void EraseToEndOfLine(AnsiState&);             // ESC[K, called only at column <= 80;
//                                                  // the cursor must be as before afterwards
// These and the parser are forced inline so that the loader's loop keeps the
// state in registers.

// A final letter: store the last parameter, carry out the sequence, keep the
// column at 1 or more and end the escape.
template <typename Store>
[[gnu::always_inline]] inline void FinishSequence(AnsiState& s, Store& store, uint8_t letter) {
  StoreFinalParameter(s);
  switch (letter) {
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
  // The row has no such floor, which is how ESC[H reaches row 0.
  if (s.Column < 1) s.Column = 1;
  s.InEscape = false;
}

// One byte, exactly as the rules read; the reference for InterpretAnsiBytes.
// With Unix line ends an LF acts as CR LF.
template <typename Store>
[[gnu::always_inline]] inline void InterpretAnsiByte(AnsiState& s, Store& store, uint8_t byte,
                                                     LineEnds ends = LineEnds::kAsStored) {
  const AnsiByteClass c = kAnsiByteClasses[byte];
  // These four act on the cursor whether or not an escape is being read,
  // and never end an escape nor get printed.
  switch (c) {
    case AnsiByteClass::kCarriageReturn: CarriageReturn(s); return;
    case AnsiByteClass::kLineFeed:
      if (ends == LineEnds::kUnix) CarriageReturn(s);
      LineFeed(s);
      return;
    case AnsiByteClass::kTab: Tab(s); return;
    case AnsiByteClass::kEscape: BeginEscape(s); return;
    default: break;
  }
  // Outside an escape every other byte value is printed, NUL, BEL, BS, FF,
  // digits, ';' and '[' included.
  if (!s.InEscape) {
    store.PutCell(s, byte);
    return;
  }
  switch (c) {
    case AnsiByteClass::kDigit: AppendDigit(s.Text, static_cast<uint8_t>(byte - '0')); return;
    case AnsiByteClass::kSeparator: StoreParameter(s); return;
    case AnsiByteClass::kFinal: FinishSequence(s, store, byte); return;
    // '[' and every byte that is not a final letter ('?', 'h', 'l', most
    // letters) is swallowed and the escape goes on, so a sequence this
    // interpreter does not know lasts until the next final letter, which may
    // be a letter of the text that follows it.
    default: return;
  }
}

}  // namespace ansi
