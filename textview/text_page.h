// The text viewer's page, the store the ANSI parser fills for it, and the
// loaders that interpret a whole file into it.
//
// The page holds 400 rows of 80 cells laid out exactly like colour text
// memory, so that the viewer can copy rows to the screen unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

  // A run of printed bytes within one row (the fast path's store): the
  // cells lie together in the page. Sixteen characters at a time are
  // interleaved with the attribute into 32 bytes of cells; the last of a
  // run are blended into the page, so that the cells after them keep what
  // they held (those of the next row too, which the blend writes back
  // unchanged). Only on the last row could 32 bytes pass the page's end:
  // there the cells are written one by one.
  struct Pen {
    uint8_t attribute;
#if defined(__SSE2__)
    __m128i attributes;  // sixteen copies, to interleave with characters
#endif
  };
  static Pen MakePen(uint8_t attribute) {
#if defined(__SSE2__)
    return Pen{attribute, _mm_set1_epi8(static_cast<char>(attribute))};
#else
    return Pen{attribute};
#endif
  }
  void PutCells(int row, int column, const Pen& pen, const uint8_t* bytes, size_t count) {
    uint8_t* cell = Page.Bytes.data() + CellOffset(static_cast<int16_t>(row), static_cast<int16_t>(column));
#if defined(__SSE2__)
    if (row < kPageRows - 1) [[likely]] {
      // kSelect + 16 - k: a mask of k bytes of 0xFF, then zeros.
      alignas(16) static constexpr uint8_t kSelect[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      const auto blend = [](uint8_t* at, __m128i cells, size_t newBytes) {
        const __m128i select = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSelect + 16 - newBytes));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_or_si128(_mm_and_si128(select, cells), _mm_andnot_si128(select, old)));
      };
      size_t n = 0;
      for (; count - n > 16; n += 16) {
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * n), _mm_unpacklo_epi8(characters, pen.attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * n + 16), _mm_unpackhi_epi8(characters, pen.attributes));
      }
      // The last sixteen or fewer, none at all included, without a branch.
      const size_t rest = count - n;
      const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
      blend(cell + 2 * n, _mm_unpacklo_epi8(characters, pen.attributes), std::min<size_t>(2 * rest, 16));
      blend(cell + 2 * n + 16, _mm_unpackhi_epi8(characters, pen.attributes), std::max<size_t>(2 * rest, 16) - 16);
      return;
    }
#endif
    for (size_t n = 0; n < count; ++n) {
      cell[2 * n] = bytes[n];
      cell[2 * n + 1] = pen.attribute;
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
//
// A page known to be all zero already (fresh memory, before its first
// load) can be passed as such: it is then not cleared again, and a short
// process touches only the memory of the rows the file writes.
size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader, bool pageIsClear = false);

// The same for bytes in memory.
size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes);

}  // namespace textview
