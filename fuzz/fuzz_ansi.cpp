// Random bytes through both page loaders: the text page and the miniature's
// pixel page, with its shade blending. The pages and the DAC image sit
// between guard bytes that must never change, and the state must stay
// within what the interpreter can produce. The two loads read one grammar,
// so from the same start they must end in the same state, having read the
// same bytes. The blends must only ever go to DAC entries 16 to 255, in
// order, and every pixel must be a base colour or a blend that was taken.
// The first byte chooses how the state carried over from an earlier file
// looks, since background, bold, blink and the saved position survive from
// one load to the next. The loaders' fast path must leave exactly the pages,
// blends and state that feeding the bytes one at a time to
// InterpretAnsiByte leaves; a short input is also read repeated, so that
// the fast path's blocks are reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "miniview/pixel_page.h"
#include "textview/text_page.h"

namespace {

struct Guarded {
  uint8_t before[512];
  textview::TextPage text;
  uint8_t between[512];
  miniview::PixelPage pixels;
  display::DacImage dac;
  uint8_t after[512];
};

constexpr uint8_t kGuard = 0xC3;
constexpr uint8_t kUntouched = 0x40;  // above 63: no blend can be this

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_ansi: %s\n", what);
    std::abort();
  }
}

bool SameState(const ansi::AnsiState& a, const ansi::AnsiState& b) {
  return a.Foreground == b.Foreground && a.Background == b.Background && a.ParameterCount == b.ParameterCount &&
         a.Blink == b.Blink && a.InEscape == b.InEscape && a.Bold == b.Bold && a.Parameters == b.Parameters &&
         a.Column == b.Column && a.SavedColumn == b.SavedColumn && a.Row == b.Row && a.SavedRow == b.SavedRow &&
         a.LastRow == b.LastRow && a.Text.Length == b.Text.Length && a.Text.Value == b.Text.Value;
}

// The blends took DAC entries 16 to the shade counter, in order, and
// nothing else; the caches and the pixels name only those and the base
// colours.
void CheckBlends(const Guarded& guarded, const miniview::ShadeTables& shades) {
  const int taken = shades.NextShadeEntry == 0 ? 255 : shades.NextShadeEntry;
  Check(taken >= miniview::kFirstShadeCounter, "the shade counter went below its start");
  for (int entry = 16; entry < 256; ++entry) {
    const bool programmed = guarded.dac[3 * entry] != kUntouched;
    Check(programmed == (entry <= taken), "a DAC entry outside the blends taken was programmed");
    for (int i = 0; i < 3 && programmed; ++i) Check(guarded.dac[3 * entry + i] <= 63, "a blend beyond 6 bits");
  }
  for (const auto& cache : shades.Cache) {
    for (size_t index = 0; index < cache.size(); ++index) {
      Check(cache[index] == 0 || (index < 128 && cache[index] >= 16 && cache[index] <= taken),
            "a cache entry names a blend that was not taken");
    }
  }
  for (uint8_t pixel : guarded.pixels.Bytes) {
    Check(pixel < 16 || pixel <= taken, "a pixel shows an entry that holds no colour of the load");
  }
}


// The loads of one text from one start, checked.
void CheckText(const textview::AnsiState& start, std::span<const uint8_t> bytes) {
  static auto guarded = std::make_unique<Guarded>();
  std::fill(std::begin(guarded->before), std::end(guarded->before), kGuard);
  std::fill(std::begin(guarded->between), std::end(guarded->between), kGuard);
  std::fill(std::begin(guarded->after), std::end(guarded->after), kGuard);
  // Base colours of any 6-bit value in entries 0-15, varying with the
  // input's length; every other entry marked as never programmed.
  guarded->dac.fill(kUntouched);
  for (size_t i = 0; i < 48; ++i) guarded->dac[i] = static_cast<uint8_t>((bytes.size() * 7 + i * 13) & 0x3F);
  const display::DacImage startDac = guarded->dac;

  const uint8_t* data = bytes.data();
  const size_t size = bytes.size();
  textview::AnsiState state = start;
  ansi::AnsiState miniState = start;
  const size_t used = textview::LoadTextPageFromMemory(state, guarded->text, bytes);
  miniview::ShadeTables shades;
  miniview::DacImageShadeDac dac(guarded->dac);
  const size_t miniUsed = miniview::LoadPixelPageFromMemory(miniState, guarded->pixels, shades, dac, bytes);

  for (uint8_t b : guarded->before) Check(b == kGuard, "a byte before the text page was written");
  for (uint8_t b : guarded->between) Check(b == kGuard, "a byte between the pages was written");
  for (uint8_t b : guarded->after) Check(b == kGuard, "a byte after the DAC was written");
  Check(used <= size, "more bytes interpreted than given");
  Check(used == size || data[used] == textview::kEndOfText || state.Row >= textview::kPageRows,
        "the load stopped early without a reason");
  Check(state.LastRow == state.Row, "last row differs from the final row");
  Check(state.Row >= 0 && state.Row < textview::kPageRows + 256, "row out of reach of the loader");
  Check(state.Column >= 1 && state.Column <= 255, "column out of range");
  Check(state.Foreground < 8 && state.Background < 8, "colour out of range");
  Check(miniUsed == used, "the two pages read different lengths of one text");
  Check(SameState(miniState, state), "the two pages left the grammar in different states");
  CheckBlends(*guarded, shades);

  // The reference: the same start, byte by byte, as the loading rules read,
  // into both pages.
  static auto reference = std::make_unique<textview::TextPage>();
  static auto referencePixels = std::make_unique<miniview::PixelPage>();
  textview::AnsiState slow = start;
  slow.Column = 1;
  slow.Row = 1;
  slow.Foreground = 7;
  slow.InEscape = false;
  reference->Bytes.fill(0);
  textview::TextCellStore store{*reference};
  const ansi::LineEnds ends = ansi::DetectLineEnds(bytes);
  size_t fed = 0;
  while (fed < size && data[fed] != textview::kEndOfText && slow.Row < textview::kPageRows) {
    ansi::InterpretAnsiByte(slow, store, data[fed], ends);
    ++fed;
  }
  slow.LastRow = slow.Row;
  Check(fed == used, "the fast path stopped elsewhere than the byte-at-a-time reading");
  Check(SameState(slow, state), "the fast path left another state than the byte-at-a-time reading");
  Check(reference->Bytes == guarded->text.Bytes, "the fast path left another page than the byte-at-a-time reading");

  display::DacImage slowDac = startDac;
  miniview::DacImageShadeDac slowTarget(slowDac);
  miniview::ShadeTables slowShades;
  ansi::AnsiState slowMini = start;
  miniview::LoadPixelPageFromMemory(slowMini, *referencePixels, slowShades, slowTarget, {});  // the load's set-up
  miniview::PixelStore pixelStore{*referencePixels, slowShades, slowTarget};
  for (size_t i = 0; i < fed; ++i) ansi::InterpretAnsiByte(slowMini, pixelStore, data[i], ends);
  Check(referencePixels->Bytes == guarded->pixels.Bytes,
        "the fast path left another pixel page than the byte-at-a-time reading");
  Check(slowDac == guarded->dac, "the fast path programmed other blends than the byte-at-a-time reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses how the state carried over from an earlier file
  // looks, since background, bold, blink and the saved position survive
  // from one load to the next.
  textview::AnsiState start;
  if (size > 0) {
    const uint8_t seed = data[0];
    start.Background = seed & 7;
    start.Bold = (seed & 8) != 0;
    start.Blink = (seed & 16) != 0;
    start.SavedRow = static_cast<int16_t>((seed >> 5) * 57);  // 0 to 399
    start.SavedColumn = static_cast<int16_t>(seed);           // up to 255, as H and s can leave it
    ++data;
    --size;
  }
  const std::span<const uint8_t> bytes(data, size);
  CheckText(start, bytes);
  // The loaders read whole blocks of 64 bytes at a time only where there
  // are enough of them; the input repeated to a few hundred bytes reaches
  // that path however short it is.
  if (size > 0 && size < 512) {
    std::vector<uint8_t> tiled;
    while (tiled.size() < 512) tiled.insert(tiled.end(), bytes.begin(), bytes.end());
    CheckText(start, tiled);
  }
  return 0;
}
