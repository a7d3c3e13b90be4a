#include "textview/ansi.h"

#include <algorithm>
#include <cstring>

namespace textview {

namespace {

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// in VGA colour numbers.
constexpr std::array<uint8_t, 8> kAnsiToVgaColor = {0, 4, 2, 6, 1, 5, 3, 7};

// Rendition codes of m.
namespace sgr {
constexpr uint8_t kReset = 0;
constexpr uint8_t kBold = 1;
constexpr uint8_t kBlink = 5;
constexpr uint8_t kForegroundFirst = 30;
constexpr uint8_t kForegroundLast = 37;
constexpr uint8_t kBackgroundFirst = 40;
constexpr uint8_t kBackgroundLast = 47;
}  // namespace sgr

// The byte offset of the cell at the cursor; may lie outside the page when
// the column is past 80 on the last rows, or the row is past 399.
inline int32_t CellOffset(int16_t row, int16_t column) {
  return int32_t{kRowBytes} * row + 2 * (int32_t{column} - 1);
}

inline bool CellInPage(int32_t offset) { return offset >= 0 && offset <= kPageBytes - 2; }

// Bytes that end a run of printable bytes: the four control bytes and the end
// of text.
constexpr std::array<bool, 256> MakeRunStoppers() {
  std::array<bool, 256> table{};
  table[ansibyte::kTab] = true;
  table[ansibyte::kLineFeed] = true;
  table[ansibyte::kCarriageReturn] = true;
  table[ansibyte::kEscape] = true;
  table[kEndOfText] = true;
  return table;
}
constexpr std::array<bool, 256> kRunStoppers = MakeRunStoppers();

}  // namespace

void CursorUp(AnsiState& s) {
  if (s.ParameterCount == 0) --s.Row;
  s.Row = static_cast<int16_t>(s.Row - s.Parameters[0]);
  if (s.Row < 1) s.Row = 1;
}

void CursorDown(AnsiState& s) {
  // Our choice: ESC[B moves one row, like ESC[A. Read literally it would move
  // by the cleared slot 1, that is not at all.
  if (s.ParameterCount == 0) ++s.Row;
  s.Row = static_cast<int16_t>(s.Row + s.Parameters[0]);  // no lower edge
}

void CursorForward(AnsiState& s) {
  if (s.ParameterCount == 0) ++s.Column;
  s.Column = static_cast<int16_t>(s.Column + s.Parameters[0]);
  if (s.Column > kPageColumns) s.Column = kPageColumns;
}

void CursorBack(AnsiState& s) {
  // Our choice: ESC[D moves one column, like ESC[C. The floor at column 1 is
  // applied after every sequence by the parser.
  if (s.ParameterCount == 0) --s.Column;
  s.Column = static_cast<int16_t>(s.Column - s.Parameters[0]);
}

void CursorPosition(AnsiState& s) {
  s.Row = s.Parameters[0];
  s.Column = s.Parameters[1];
}

void ApplyRendition(AnsiState& s, uint8_t code) {
  if (code == sgr::kReset) {
    s.Bold = false;
    s.Foreground = 7;
    s.Background = 0;
    s.Blink = false;
  } else if (code == sgr::kBold) {
    s.Bold = true;
  } else if (code == sgr::kBlink) {
    s.Blink = true;
  } else if (code >= sgr::kForegroundFirst && code <= sgr::kForegroundLast) {
    s.Foreground = kAnsiToVgaColor[code - sgr::kForegroundFirst];
  } else if (code >= sgr::kBackgroundFirst && code <= sgr::kBackgroundLast) {
    s.Background = kAnsiToVgaColor[code - sgr::kBackgroundFirst];
  }
}

void SelectGraphicRendition(AnsiState& s) {
  // Our choice for lists of more than four codes: the values beyond the
  // fourth went to slot 1 as they came, so the four slots are all there is.
  const int count = std::min<int>(s.ParameterCount, static_cast<int>(s.Parameters.size()));
  for (int i = 0; i < count; ++i) ApplyRendition(s, s.Parameters[i]);
}

void SaveCursor(AnsiState& s) {
  s.SavedColumn = s.Column;
  s.SavedRow = s.Row;
}

void RestoreCursor(AnsiState& s) {
  s.Column = s.SavedColumn;
  s.Row = s.SavedRow;
}

void PutTextCell(AnsiState& s, TextPage& page, uint8_t character) {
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

void TextCellStore::EraseToEndOfLine(AnsiState& s) {
  const uint8_t attribute = CurrentAttribute(s);
  for (int column = s.Column; column <= kPageColumns; ++column) {
    const int32_t offset = CellOffset(s.Row, static_cast<int16_t>(column));
    if (!CellInPage(offset)) continue;
    Page.Bytes[offset] = ' ';
    Page.Bytes[offset + 1] = attribute;
  }
}

size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  TextCellStore store{page};
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const uint8_t* p = begin;
  while (p != end) {
    if (s.Row >= kPageRows) break;
    const uint8_t byte = *p;
    if (byte == kEndOfText) break;

    // Fast path: a run of printable bytes outside an escape, with the cursor
    // inside the page's 80 columns, is copied cell by cell up to the end of
    // the row with one attribute. It does exactly what PutTextCell does for
    // each byte; the wrap at column 80 ends the stretch so that the row test
    // above runs before the next byte, as it does for every byte.
    if (!s.InEscape && !kRunStoppers[byte] && s.Column >= 1 && s.Column <= kPageColumns &&
        s.Row >= 0) {
      const uint8_t attribute = CurrentAttribute(s);
      uint8_t* cell = page.Bytes.data() + CellOffset(s.Row, s.Column);
      const int room = kPageColumns + 1 - s.Column;
      const uint8_t* const stop = p + std::min<ptrdiff_t>(room, end - p);
      const uint8_t* q = p;
      while (q != stop && !kRunStoppers[*q]) {
        cell[0] = *q;
        cell[1] = attribute;
        cell += 2;
        ++q;
      }
      s.Column = static_cast<int16_t>(s.Column + (q - p));
      if (s.Column > kPageColumns) {
        s.Column = 1;
        ++s.Row;
      }
      p = q;
      continue;
    }

    InterpretAnsiByte(s, store, byte);
    ++p;
  }
  return static_cast<size_t>(p - begin);
}

size_t MemoryByteReader::Read(std::span<uint8_t> buffer) {
  const size_t n = std::min(buffer.size(), bytes_.size());
  if (n > 0) std::memcpy(buffer.data(), bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return n;
}

size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader) {
  s.Column = 1;
  s.Row = 1;
  s.Foreground = 7;
  s.InEscape = false;
  page.Bytes.fill(0);

  // Chunks are small enough that a file whose text ends early (a 1Ah or row
  // 400) costs little beyond that point, and large enough that the reader is
  // called rarely.
  std::array<uint8_t, 16384> chunk;
  size_t interpreted = 0;
  while (s.Row < kPageRows) {
    const size_t got = reader.Read(chunk);
    if (got == 0) break;  // the physical end of the file
    const size_t used = InterpretTextBytes(s, page, std::span<const uint8_t>(chunk.data(), got));
    interpreted += used;
    if (used < got) break;  // a 1Ah byte or row 400
  }
  s.LastRow = s.Row;
  return interpreted;
}

size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  MemoryByteReader reader(bytes);
  return LoadTextPageFromBytes(s, page, reader);
}

}  // namespace textview
