// Random bytes through the text page loader. The page sits between guard
// bytes that must never change, and the state must stay within what the
// interpreter can produce. The first byte chooses how the state carried over
// from an earlier file looks, since background, bold, blink and the saved
// position survive from one load to the next. The loader's fast path must
// leave exactly the page and state that feeding the bytes one at a time to
// InterpretAnsiByte leaves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "textview/text_page.h"

namespace {

struct GuardedPage {
  uint8_t before[512];
  textview::TextPage page;
  uint8_t after[512];
};

constexpr uint8_t kGuard = 0xC3;

bool SameState(const textview::AnsiState& a, const textview::AnsiState& b) {
  return a.Foreground == b.Foreground && a.Background == b.Background && a.ParameterCount == b.ParameterCount &&
         a.Blink == b.Blink && a.InEscape == b.InEscape && a.Bold == b.Bold && a.Parameters == b.Parameters &&
         a.Column == b.Column && a.SavedColumn == b.SavedColumn && a.Row == b.Row && a.SavedRow == b.SavedRow &&
         a.LastRow == b.LastRow && a.Text.Length == b.Text.Length && a.Text.Value == b.Text.Value;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_ansi: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto guarded = std::make_unique<GuardedPage>();
  for (uint8_t& b : guarded->before) b = kGuard;
  for (uint8_t& b : guarded->after) b = kGuard;

  textview::AnsiState state;
  if (size > 0) {
    const uint8_t seed = data[0];
    state.Background = seed & 7;
    state.Bold = (seed & 8) != 0;
    state.Blink = (seed & 16) != 0;
    state.SavedRow = static_cast<int16_t>((seed >> 5) * 57);  // 0 to 399
    state.SavedColumn = static_cast<int16_t>(seed);           // up to 255, as H and s can leave it
    ++data;
    --size;
  }
  const textview::AnsiState start = state;
  const size_t used = textview::LoadTextPageFromMemory(state, guarded->page, std::span<const uint8_t>(data, size));

  for (uint8_t b : guarded->before) Check(b == kGuard, "a byte before the page was written");
  for (uint8_t b : guarded->after) Check(b == kGuard, "a byte after the page was written");
  Check(used <= size, "more bytes interpreted than given");
  Check(used == size || data[used] == textview::kEndOfText || state.Row >= textview::kPageRows,
        "the load stopped early without a reason");
  Check(state.LastRow == state.Row, "last row differs from the final row");
  Check(state.Row >= 0 && state.Row < textview::kPageRows + 256, "row out of reach of the loader");
  Check(state.Column >= 1 && state.Column <= 255, "column out of range");
  Check(state.Foreground < 8 && state.Background < 8, "colour out of range");

  // The reference: the same start, byte by byte, as the loading rules read.
  static auto reference = std::make_unique<textview::TextPage>();
  textview::AnsiState slow = start;
  slow.Column = 1;
  slow.Row = 1;
  slow.Foreground = 7;
  slow.InEscape = false;
  reference->Bytes.fill(0);
  textview::TextCellStore store{*reference};
  const ansi::LineEnds ends = ansi::DetectLineEnds(std::span<const uint8_t>(data, size));
  size_t fed = 0;
  while (fed < size && data[fed] != textview::kEndOfText && slow.Row < textview::kPageRows) {
    ansi::InterpretAnsiByte(slow, store, data[fed], ends);
    ++fed;
  }
  slow.LastRow = slow.Row;
  Check(fed == used, "the fast path stopped elsewhere than the byte-at-a-time reading");
  Check(SameState(slow, state),
        "the fast path left another state than the byte-at-a-time reading");
  Check(reference->Bytes == guarded->page.Bytes, "the fast path left another page than the byte-at-a-time reading");
  return 0;
}
