// The miniature viewer's work while Down is held in a 400-row picture: one
// step of the window and a redraw of the 200 lines of 80 pixels (16000
// bytes moved into the mode 13h frame buffer) after another, with no wait
// for the retrace, and the PC called once in between as the viewer does.
//
// Two figures per redraw:
//   - the host's processor time, and from it how many redraws the host
//     could do in one frame of the VGA's refresh (host_redraws_per_frame);
//   - how many redraws the emulated machine manages in one frame
//     (emulated_redraws_per_frame): video memory writes take the bus time
//     of the PC's model, so this is what the user sees, on any host that
//     keeps up.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <memory>

#include "display/vga_ops.h"
#include "input/keyboard.h"
#include "miniview/mini_view.h"
#include "miniview/pixel_page.h"
#include "pc/pc.h"

namespace {

// A full page with every pixel different from its neighbours.
std::unique_ptr<miniview::PixelPage> FilledPage() {
  auto page = std::make_unique<miniview::PixelPage>();
  uint32_t seed = 4321;
  for (auto& byte : page->Bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return page;
}

// The processor time this thread has used, in milliseconds: what the host
// spends, unlike the wall clock, which a busy machine stretches.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_HeldDownRedraw(benchmark::State& state) {
  pc::Pc machine;
  display::SetVideoMode(machine, 0x13);
  const auto page = FilledPage();
  miniview::MiniView view;
  view.Page = page.get();
  miniview::SetLastRow(view, 400);  // maximum scroll position 600
  const uint64_t startFrame = machine.Frame();
  const double started = ThreadCpuMs();
  for (auto _ : state) {
    // Back to the top without a redraw, as if Home had been pressed long ago.
    if (view.ScrollPosition >= view.Limit) view.ScrollPosition = 1;
    view.ScrollPosition = miniview::ScrollKeyStep(view.ScrollPosition, view.Limit, input::scan::kDown);
    miniview::ShowPixelRows(machine, view);
    machine.Pump();
  }
  const double took = ThreadCpuMs() - started;
  benchmark::DoNotOptimize(machine.vga.ChainedByte(120));
  const auto redraws = static_cast<double>(state.iterations());
  const double frames = static_cast<double>(machine.Frame() - startFrame);
  state.SetBytesProcessed(state.iterations() * miniview::kScreenLines * miniview::kLineWidth);
  state.counters["emulated_redraws_per_frame"] = frames > 0 ? redraws / frames : 0.0;
  state.counters["host_redraws_per_frame"] = took > 0 ? redraws * machine.FramePeriodMs() / took : 0.0;
}
BENCHMARK(BM_HeldDownRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
