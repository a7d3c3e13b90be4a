// The loop that both page loaders run: a file's text, a chunk at a time,
// through the grammar into a page, read by its line-end rule.
//
// The loaders differ only in what they reset and clear before the text and
// in the store they hand in; everything from the first byte to the last
// row is this code, so the text page and the pixel page always read a file
// alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ansi/byte_reader.h"
#include "ansi/fast_parser.h"
#include "ansi/line_ends.h"

namespace ansi {

// What every load resets before the text, whichever page it fills: the
// cursor to the top-left corner, the foreground to 7, out of any escape.
// Everything else in the state (background, bold, blink, the saved cursor
// position) goes on from the file before.
inline void BeginLoad(AnsiState& s) {
  s.Column = 1;
  s.Row = 1;
  s.Foreground = 7;
  s.InEscape = false;
}

// Interprets the reader's text into the store: stops at the physical end, a
// 1Ah byte or row 400, leaves the final row in LastRow and returns how many
// bytes were interpreted. The store is taken by value on purpose: the
// parser's loop then keeps the page's address in a register instead of
// loading it afresh after every cell written through a byte pointer.
template <typename Store>
size_t InterpretText(AnsiState& s, Store store, ByteReader& reader) {
  size_t interpreted = 0;
  ForEachTextChunk(reader, [&](std::span<const uint8_t> bytes, LineEnds ends) {
    const size_t used = InterpretAnsiBytes(s, store, bytes, ends);
    interpreted += used;
    return used == bytes.size() && s.Row < kPageRows;  // otherwise a 1Ah byte or row 400 ended the text
  });
  s.LastRow = s.Row;
  return interpreted;
}

// The same for a whole file in memory, which needs no chunks: the rule is
// decided first, and the interpreter stops by itself.
template <typename Store>
size_t InterpretText(AnsiState& s, Store store, std::span<const uint8_t> bytes) {
  const size_t interpreted = InterpretAnsiBytes(s, store, bytes, DetectLineEnds(bytes));
  s.LastRow = s.Row;
  return interpreted;
}

}  // namespace ansi
