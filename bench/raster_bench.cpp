// Cost of turning adapter state into a frame. The host draws one frame per
// refresh (70 Hz), and tapestry-render draws a tall page as many frames;
// the target is 0.1 ms for a full 720x400 text screen, and 0.3 ms for mode
// 13h.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/bios_tables.h"
#include "pc/raster.h"
#include "pc/rom_font.h"
#include "pc/vga.h"

namespace {

// A mode 3 adapter with every cell different: characters and colours from a
// fixed pseudo-random sequence, so no run of identical cells helps.
void FillText(pc::Vga& vga) {
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < pc::kRomFontHeight; ++line) {
      vga.planes[2][c * 32 + line] = pc::kRomFont8x16[c * 16 + line];
    }
  }
  vga.dac.rgb = pc::DefaultDac(0x03);
  uint32_t seed = 12345;
  for (uint32_t cell = 0; cell < 0x4000; ++cell) {
    seed = seed * 1103515245u + 12345u;
    vga.SetTextByte(cell * 2, static_cast<uint8_t>(seed >> 16));
    vga.SetTextByte(cell * 2 + 1, static_cast<uint8_t>(seed >> 24));
  }
}

void BM_TextFrame9Dot(benchmark::State& state) {
  static pc::Vga vga;
  FillText(vga);
  pc::Frame frame;
  uint64_t n = 0;
  for (auto _ : state) {
    pc::Rasterise(vga, n++, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 720 * 400);
}
BENCHMARK(BM_TextFrame9Dot)->Unit(benchmark::kMicrosecond);

// What a frame of that size costs merely to copy: the floor the text
// frame is measured against (a frame in at most 2.3 copies, 0.1 ms where a
// copy takes 0.044 ms).
void BM_CopyFrame720x400(benchmark::State& state) {
  const std::vector<uint32_t> from(720 * 400, 0x00AA5500u);
  std::vector<uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 720 * 400);
}
BENCHMARK(BM_CopyFrame720x400)->Unit(benchmark::kMicrosecond);

void BM_TextFrame8Dot(benchmark::State& state) {
  static pc::Vga vga;
  FillText(vga);
  vga.seq.clocking = pc::Sequencer::kEightDot;
  vga.attr.panning = 0;
  pc::Frame frame;
  uint64_t n = 0;
  for (auto _ : state) {
    pc::Rasterise(vga, n++, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 400);
}
BENCHMARK(BM_TextFrame8Dot)->Unit(benchmark::kMicrosecond);

// Smooth scrolling moves the picture with the preset row scan and draws
// 200 short rows when the viewer shrinks the cell; both are per-frame paths.
void BM_TextFrameShortCellsPanned(benchmark::State& state) {
  static pc::Vga vga;
  FillText(vga);
  vga.crtc.reg[pc::Crtc::kMaxScanLine] = 0x01;
  vga.crtc.reg[pc::Crtc::kPresetRowScan] = 1;
  vga.attr.panning = 3;
  pc::Frame frame;
  for (auto _ : state) {
    pc::Rasterise(vga, 0, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_TextFrameShortCellsPanned)->Unit(benchmark::kMicrosecond);

void BM_Mode13Frame(benchmark::State& state) {
  static pc::Vga vga;
  const pc::ModeTable& t = pc::Mode13Table();
  vga.seq.clocking = t.seq[1];
  vga.seq.memoryMode = t.seq[4];
  vga.crtc.reg = t.crtc;
  vga.attr.modeControl = t.attr[0x10];
  vga.dac.rgb = pc::DefaultDac(0x13);
  for (uint32_t a = 0; a < 64000; ++a) vga.planes[a & 3][a & ~3u] = static_cast<uint8_t>(a * 7);
  pc::Frame frame;
  for (auto _ : state) {
    pc::Rasterise(vga, 0, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_Mode13Frame)->Unit(benchmark::kMicrosecond);

void BM_FrameUsesBlink(benchmark::State& state) {
  static pc::Vga vga;
  FillText(vga);
  // No blinking attribute anywhere, so the whole screen is scanned.
  for (uint32_t cell = 0; cell < 0x4000; ++cell) vga.SetTextByte(cell * 2 + 1, 0x1E);
  vga.crtc.reg[pc::Crtc::kCursorStart] = pc::Crtc::kCursorOff;
  for (auto _ : state) benchmark::DoNotOptimize(pc::FrameUsesBlink(vga));
}
BENCHMARK(BM_FrameUsesBlink)->Unit(benchmark::kMicrosecond);

}  // namespace
