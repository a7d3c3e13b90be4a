#include "textview/text_page.h"

#include "ansi/fast_parser.h"
#include "ansi/text_loader.h"

namespace textview {

namespace {

// Resets what a load resets and clears the page.
void BeginTextPage(AnsiState& s, TextPage& page, bool pageIsClear = false) {
  s.Column = 1;
  s.Row = 1;
  s.Foreground = 7;
  s.InEscape = false;
  if (!pageIsClear) page.Bytes.fill(0);
}

}  // namespace

size_t InterpretTextBytes(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes, ansi::LineEnds ends) {
  TextCellStore store{page};
  return InterpretAnsiBytes(s, store, bytes, ends);
}

size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader, bool pageIsClear) {
  BeginTextPage(s, page, pageIsClear);
  return ansi::InterpretText(s, TextCellStore{page}, reader);
}

size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  BeginTextPage(s, page);
  return ansi::InterpretText(s, TextCellStore{page}, bytes);
}

}  // namespace textview
