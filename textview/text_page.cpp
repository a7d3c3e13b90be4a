#include "textview/text_page.h"

#include "ansi/line_ends.h"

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

size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes, ansi::LineEnds ends) {
  TextCellStore store{page};
  return InterpretAnsiBytes(s, store, bytes, ends);
}

size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader) {
  BeginTextPage(s, page);
  size_t interpreted = 0;
  ansi::ForEachTextChunk(reader, [&](std::span<const uint8_t> bytes, ansi::LineEnds ends) {
    const size_t used = InterpretTextBytes(s, page, bytes, ends);
    interpreted += used;
    return used == bytes.size() && s.Row < kPageRows;  // otherwise a 1Ah byte or row 400 ended the text
  });
  s.LastRow = s.Row;
  return interpreted;
}

size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  // Bytes in memory need no chunks: the interpreter stops by itself.
  BeginTextPage(s, page);
  const size_t interpreted = InterpretTextBytes(s, page, bytes, ansi::DetectLineEnds(bytes));
  s.LastRow = s.Row;
  return interpreted;
}

}  // namespace textview
