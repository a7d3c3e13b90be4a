#include "textview/text_page.h"

#include <algorithm>
#include <cstring>

namespace textview {

namespace {

// Resets what a load resets and clears the page.
void BeginTextPage(AnsiState& s, TextPage& page) {
  s.Column = 1;
  s.Row = 1;
  s.Foreground = 7;
  s.InEscape = false;
  page.Bytes.fill(0);
}

}  // namespace

size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  TextCellStore store{page};
  return InterpretAnsiBytes(s, store, bytes);
}

size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader) {
  BeginTextPage(s, page);
  // Chunks are small enough that a file whose text ends early (at a 1Ah or
  // row 400) costs little beyond that point, and large enough that the
  // reader is called rarely.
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
  // Bytes in memory need no chunks: the interpreter stops by itself.
  BeginTextPage(s, page);
  const size_t interpreted = InterpretTextBytes(s, page, bytes);
  s.LastRow = s.Row;
  return interpreted;
}

}  // namespace textview
