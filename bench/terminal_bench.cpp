// Cost of a terminal frame: the text screen read as cells through the
// current font and the bytes that change the terminal to show it. Holding
// Down in the text viewer moves the picture a row every other frame; the
// host's CPU while a key is held is this per frame, so it should stay far
// below the 14 ms of a frame (target: 0.2 ms), and the bytes of a one-row
// scroll should be about one row's, not a screen's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/font_characters.h"
#include "host/terminal_output.h"
#include "host/text_cells.h"
#include "pc/pc.h"

namespace {

// Mode 3 with every cell different, as art is: characters and colours
// from a fixed pseudo-random sequence.
void FillText(pc::Pc& machine) {
  uint32_t seed = 12345;
  for (uint32_t cell = 0; cell < 0x4000; ++cell) {
    seed = seed * 1103515245u + 12345u;
    machine.vga.SetTextByte(cell * 2, static_cast<uint8_t>(seed >> 16));
    machine.vga.SetTextByte(cell * 2 + 1, static_cast<uint8_t>(seed >> 24) & 0x7F);
  }
}

void SetStartRow(pc::Vga& vga, uint32_t row) {
  const uint32_t start = row * 80;
  vga.crtc.reg[pc::Crtc::kStartAddressHigh] = static_cast<uint8_t>(start >> 8);
  vga.crtc.reg[pc::Crtc::kStartAddressLow] = static_cast<uint8_t>(start & 0xFF);
}

// A frame of the viewer scrolling down a row at a time.
void BM_TerminalScrollFrame(benchmark::State& state) {
  static pc::Pc machine;
  FillText(machine);
  host::FontCharacters font;
  host::CellGrid grid;
  host::TerminalScreen screen;
  screen.Resize(25, 80);
  std::string out;
  uint32_t row = 0;
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    SetStartRow(machine.vga, row++ % 150);
    font.Update(machine.vga);
    host::TextModeCells(machine.vga, 0, font, grid);
    out.clear();
    screen.Draw(grid, 0, 0, out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_TerminalScrollFrame);

// The same picture again: nothing to write.
void BM_TerminalUnchangedFrame(benchmark::State& state) {
  static pc::Pc machine;
  FillText(machine);
  host::FontCharacters font;
  host::CellGrid grid;
  host::TerminalScreen screen;
  screen.Resize(25, 80);
  std::string out;
  for (auto _ : state) {
    font.Update(machine.vga);
    host::TextModeCells(machine.vga, 0, font, grid);
    out.clear();
    screen.Draw(grid, 0, 0, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TerminalUnchangedFrame);

}  // namespace
