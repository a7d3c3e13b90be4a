// The text viewer's work per vertical retrace while Down is held: one
// ScrollDown of 8 scan lines, which copies the 26 shown rows (4160 bytes)
// to text memory every other step. The retrace wait itself costs nothing
// here (the test host lets a frame pass at once), so what is measured is the
// work the program does in a frame; the target is under 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "pc/pc.h"
#include "pc/vga.h"
#include "textview/scrolling.h"
#include "textview/text_page.h"

namespace {

// A full page with every cell different.
std::unique_ptr<textview::TextPage> FilledPage() {
  auto page = std::make_unique<textview::TextPage>();
  uint32_t seed = 4321;
  for (auto& byte : page->Bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return page;
}

void BM_HeldDownFrame(benchmark::State& state) {
  pc::Pc machine;
  machine.Out8(pc::vgaport::kCrtcIndex, pc::Crtc::kPresetRowScan);
  const auto page = FilledPage();
  textview::TextView view;
  view.Page = page.get();
  view.MaxTopRow = textview::kPageRows - 24;
  textview::ShowTextRows(machine, view);
  for (auto _ : state) {
    if (int{view.TopRow} >= view.MaxTopRow) {
      // Back to the top without a copy, as if Home had been pressed long ago.
      view.TopRow = 1;
      view.ScanLine = 0;
    }
    textview::ScrollDown(machine, view, textview::kSlowStep);
  }
  benchmark::DoNotOptimize(machine.vga.TextByte(0));
  state.counters["frames"] = static_cast<double>(machine.Frame());
}
BENCHMARK(BM_HeldDownFrame)->Unit(benchmark::kMicrosecond);

// The row copy alone.
void BM_ShowTextRows(benchmark::State& state) {
  pc::Pc machine;
  const auto page = FilledPage();
  textview::TextView view;
  view.Page = page.get();
  view.MaxTopRow = textview::kPageRows - 24;
  uint16_t top = 1;
  for (auto _ : state) {
    view.TopRow = top;
    textview::ShowTextRows(machine, view);
    top = top >= 370 ? 1 : static_cast<uint16_t>(top + 1);
  }
  benchmark::DoNotOptimize(machine.vga.TextByte(0));
}
BENCHMARK(BM_ShowTextRows)->Unit(benchmark::kMicrosecond);

}  // namespace
