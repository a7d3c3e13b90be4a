// The text viewer's page, the store the ANSI parser fills for it, and the
// loaders that interpret a whole file into it.
//
// The page holds 400 rows of 80 cells laid out exactly like colour text
// memory, so that the viewer can copy rows to the screen unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ansi/byte_reader.h"
#include "ansi/parser.h"

namespace textview {

using ansi::AnsiState;
using ansi::ByteReader;
using ansi::MemoryByteReader;
using ansi::kPageColumns;
using ansi::kPageRows;
using ansi::kEndOfText;

constexpr int kRowBytes = 2 * kPageColumns;        // character and attribute per cell
constexpr int kPageBytes = kPageRows * kRowBytes;  // 64000

// 64000 bytes in the layout of VGA colour text memory: row r (0-399) is bytes
// 160*r .. 160*r+159; the cell at column c (1-80) is the character at byte
// 160*r + 2*(c-1) and its attribute right after it. Row 0 is never shown but a
// cursor position with row 0 writes into it. A byte never written stays 0.
struct TextPage {
  std::array<uint8_t, kPageBytes> Bytes{};
};

// ---------------------------------------------------------------------------
// The text page.

// The byte offset of the cell at (row, column) by the page layout, for any
// column; it lies outside the page when a column past 80 reaches beyond the
// last row, or the row is past 399.
inline int32_t CellOffset(int16_t row, int16_t column) {
  return int32_t{kRowBytes} * row + 2 * (int32_t{column} - 1);
}
inline bool CellInPage(int32_t offset) { return offset >= 0 && offset <= kPageBytes - 2; }

// Stores a character with the current attribute at the cursor and advances
// it, wrapping after column 80. A column beyond 80 (after H, f or u) lands in
// a following row. Our choice: a cell whose bytes would lie outside the page
// is not written, and the cursor moves all the same.
inline void PutTextCell(AnsiState& s, TextPage& page, uint8_t character) {
  const int32_t offset = CellOffset(s.Row, s.Column);
  if (CellInPage(offset)) {
    page.Bytes[offset] = character;
    page.Bytes[offset + 1] = CurrentAttribute(s);
  }
  ++s.Column;
  if (s.Column > kPageColumns) {
    s.Column = 1;
    ++s.Row;
  }
}

// The text page as the parser's store.
struct TextCellStore {
  TextPage& Page;
  void PutCell(AnsiState& s, uint8_t character) { PutTextCell(s, Page, character); }
  // A run within the row (column 1-80, count at most the columns left):
  // the cells lie together in the page, so they are written in one loop
  // and the cursor moves once. Cells outside the page are skipped.
  void PutCells(AnsiState& s, const uint8_t* characters, size_t count) {
    const uint8_t attribute = CurrentAttribute(s);
    if (s.Row >= 0 && s.Row < kPageRows) {
      uint8_t* cell = Page.Bytes.data() + CellOffset(s.Row, s.Column);
      for (size_t i = 0; i < count; ++i) {
        cell[2 * i] = characters[i];
        cell[2 * i + 1] = attribute;
      }
    }
    s.Column = static_cast<int16_t>(s.Column + count);
    if (s.Column > kPageColumns) {
      s.Column = 1;
      ++s.Row;
    }
  }
  // ED - erase display, all 64000 bytes, row 0 included.
  void EraseDisplay(AnsiState&) { Page.Bytes.fill(0); }
  // EL - erase to end of line: spaces in the current attribute from the
  // cursor through column 80, without moving the cursor. The same bound as
  // PutTextCell keeps it inside the page.
  void EraseToEndOfLine(AnsiState& s) {
    const uint8_t attribute = CurrentAttribute(s);
    for (int column = s.Column; column <= kPageColumns; ++column) {
      const int32_t offset = CellOffset(s.Row, static_cast<int16_t>(column));
      if (!CellInPage(offset)) continue;
      Page.Bytes[offset] = ' ';
      Page.Bytes[offset + 1] = attribute;
    }
  }
};

// Feeds one byte of a file to the interpreter.
inline void InterpretTextByte(AnsiState& s, TextPage& page, uint8_t byte) {
  TextCellStore store{page};
  InterpretAnsiByte(s, store, byte);
}

// InterpretAnsiBytes on the text page.
size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes,
                          ansi::LineEnds ends = ansi::LineEnds::kAsStored);

// ---------------------------------------------------------------------------
// Loading.

// Interprets a whole file into the page: resets column and row to 1, the
// foreground to 7 and the escape flag (nothing else), clears the page, feeds
// bytes until the physical end, a 1Ah byte or row 400, and stores the final
// row in LastRow. Returns the number of bytes interpreted. A file with Unix
// line ends is read with each LF acting as CR LF (ansi/line_ends.h).
//
// This is the core of the program's LoadTextPage, which also selects the CRTC
// preset-row-scan register and reads the file through DOS; those steps belong
// to the caller that has the PC.
size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader);

// The same for bytes in memory.
size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes);

}  // namespace textview
