// Random bytes through the text page loader. The page sits between guard
// bytes that must never change, and the state must stay within what the
// interpreter can produce. The first byte chooses how the state carried over
// from an earlier file looks, since background, bold, blink and the saved
// position survive from one load to the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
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
  return 0;
}
