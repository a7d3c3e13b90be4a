// The text viewer's page, the store the ANSI parser fills for it, and the
// loaders that interpret a whole file into it.
//
// The page holds 400 rows of 80 cells laid out exactly like colour text
// memory, so that the viewer can copy rows to the screen unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
 private:
  // How many of eight bytes (little-endian in `eight`) lead the word as
  // printed bytes. Every byte that is not printed is below 1Ch, and the
  // lowest byte below 1Ch is found without a loop: the borrow of the
  // subtraction marks it (bytes above it may be marked wrongly, which does
  // not matter). Art has few printed bytes below 1Ch; after one of those
  // the bytes are looked at one by one.
  static size_t PrintedPrefix(uint64_t eight, const uint8_t* bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t below = (eight - kOnes * 0x1C) & ~eight & (kOnes * 0x80);
    if (below == 0) return 8;
    size_t n = static_cast<size_t>(std::countr_zero(below)) / 8;
    while (n < 8 && ansi::IsPrintedByte(bytes[n])) ++n;
    return n;
  }

  // Writes the first `count` (0-8) of eight characters as cells with the
  // attribute: the 16 bytes are made at once and blended into the page, so
  // the cells after them keep what they held.
  static void PutEightCells(uint8_t* cell, uint64_t eight, uint8_t attribute, size_t count) {
    const auto spread = [](uint64_t four) {
      four = (four | (four << 16)) & 0x0000FFFF0000FFFFu;
      return (four | (four << 8)) & 0x00FF00FF00FF00FFu;
    };
    const uint64_t attributes = 0x0100010001000100u * attribute;
    const uint64_t cells[2] = {spread(eight & 0xFFFFFFFFu) | attributes, spread(eight >> 32) | attributes};
    static constexpr std::array<std::array<uint64_t, 2>, 9> kMasks = [] {
      std::array<std::array<uint64_t, 2>, 9> masks{};
      for (int n = 0; n <= 8; ++n) {
        for (int word = 0; word < 2; ++word) {
          const int bytesInWord = std::clamp(2 * n - 8 * word, 0, 8);
          masks[n][word] = bytesInWord == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytesInWord)) - 1;
        }
      }
      return masks;
    }();
    for (int word = 0; word < 2; ++word) {
      uint64_t old;
      std::memcpy(&old, cell + 8 * word, 8);
      const uint64_t mask = kMasks[count][word];
      const uint64_t blended = (old & ~mask) | (cells[word] & mask);
      std::memcpy(cell + 8 * word, &blended, 8);
    }
  }

  static size_t Advance(AnsiState& s, size_t count) {
    s.Column = static_cast<int16_t>(s.Column + count);
    if (s.Column > kPageColumns) {
      s.Column = 1;
      ++s.Row;
    }
    return count;
  }

 public:
  TextPage& Page;
  void PutCell(AnsiState& s, uint8_t character) { PutTextCell(s, Page, character); }
  // A run of printed bytes within the cursor's row (column 1-80): the cells
  // lie together in the page, so they are written in one loop and the
  // cursor moves once. Eight bytes at a time where the row and the bytes
  // have room for eight (PrintedPrefix), one at a time elsewhere.
  size_t PutCellRun(AnsiState& s, const uint8_t* bytes, const uint8_t* end) {
    const uint8_t attribute = CurrentAttribute(s);
    const size_t room = static_cast<size_t>(kPageColumns + 1 - s.Column);
    uint8_t* cell = Page.Bytes.data() + CellOffset(s.Row, s.Column);
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
      while (room - n >= 8 && end - (bytes + n) >= 8) {
        uint64_t eight;
        std::memcpy(&eight, bytes + n, 8);
        const size_t printed = PrintedPrefix(eight, bytes + n);
        PutEightCells(cell + 2 * n, eight, attribute, printed);
        n += printed;
        if (printed < 8) return Advance(s, n);
      }
    }
    while (n < room && bytes + n != end && ansi::IsPrintedByte(bytes[n])) {
      cell[2 * n] = bytes[n];
      cell[2 * n + 1] = attribute;
      ++n;
    }
    return Advance(s, n);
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
