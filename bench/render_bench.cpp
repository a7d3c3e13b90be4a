// tapestry-render's picture of a page, in one process: drawing the scan
// lines through the emulated adapter and compressing them. A dense page of
// 399 rows (every row different), and a page whose cursor runs down to row
// 400 over blank lines, which should cost next to nothing beyond its few
// rows of art.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "render/png_writer.h"
#include "render/text_picture.h"
#include "textview/text_page.h"

namespace {

std::unique_ptr<textview::TextPage> Page(const std::string& art, int& lastRow) {
  auto page = std::make_unique<textview::TextPage>();
  ansi::AnsiState state;
  textview::LoadTextPageFromMemory(state, *page, {reinterpret_cast<const uint8_t*>(art.data()), art.size()});
  lastRow = state.LastRow;
  return page;
}

std::string DenseArt() {
  std::string art;
  uint32_t seed = 7;
  for (int row = 1; row < 400; ++row) {
    for (int column = 0; column < 80; column += 4) {
      seed = seed * 1103515245u + 12345u;
      art += "\x1b[" + std::to_string(30 + (seed >> 16) % 8) + ";" + std::to_string(40 + (seed >> 20) % 8) + "m";
      art += static_cast<char>(0xB0 + (seed >> 24) % 3);
      art += "\xDB\xDF ";
    }
  }
  return art;
}

std::string BlankStretchArt() { return "\x1b[1;33;44m a few words of art \x1b[0m\r\n\x1b[400;1H"; }

void RenderPicture(benchmark::State& state, const std::string& art, render::Compression compression) {
  int lastRow = 0;
  const auto page = Page(art, lastRow);
  render::TextPictureRenderer renderer(render::TextLook{});
  render::PngWriter writer(compression);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    renderer.Render(*page, lastRow, writer, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["png_bytes"] = static_cast<double>(out.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::min(lastRow, 399)) * 16 * renderer.Width());
}

void BM_RenderDensePage(benchmark::State& state) { RenderPicture(state, DenseArt(), render::Compression::kFast); }
BENCHMARK(BM_RenderDensePage)->Unit(benchmark::kMillisecond);

void BM_RenderDensePageSmall(benchmark::State& state) { RenderPicture(state, DenseArt(), render::Compression::kSmall); }
BENCHMARK(BM_RenderDensePageSmall)->Unit(benchmark::kMillisecond);

void BM_RenderBlankStretch(benchmark::State& state) {
  RenderPicture(state, BlankStretchArt(), render::Compression::kFast);
}
BENCHMARK(BM_RenderBlankStretch)->Unit(benchmark::kMillisecond);

}  // namespace
