/*
 * Loads an art file into the text page from a reader or from memory; both paths first reset the
 * interpreter through ansi::BeginLoad and clear the page, then pass the bytes to
 * ansi::InterpretText with a TextCellStore.
 */
#include "textview/text_page.h"

#include "ansi/text_loader.h"

namespace textview {

namespace {

// Resets what a load resets and clears the page.
void BeginTextPage(AnsiState& s, TextPage& page, bool pageIsClear = false) {
  ansi::BeginLoad(s);
  // A caller that passes pageIsClear vouches that the page is already all zero, so the full fill
  // is skipped.
  if (!pageIsClear) page.Bytes.fill(0);
}

}  // namespace

size_t LoadTextPageFromBytes(AnsiState& s, TextPage& page, ByteReader& reader, bool pageIsClear) {
  BeginTextPage(s, page, pageIsClear);
  return ansi::InterpretText(s, TextCellStore{page}, reader);
}

size_t LoadTextPageFromMemory(AnsiState& s, TextPage& page, std::span<const uint8_t> bytes) {
  // The memory path always clears the page.
  BeginTextPage(s, page);
  return ansi::InterpretText(s, TextCellStore{page}, bytes);
}

}  // namespace textview
