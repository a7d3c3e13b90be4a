// How fast the page loaders consume real art: every file of the shared
// corpus, each loaded as the viewers load it (up to its first 1Ah or row 400),
// one AnsiState carried from file to file, into the text page and into the
// miniature's pixel page side by side. Throughput counts the bytes that were
// actually interpreted, not the bytes behind the end of the text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/vga_ops.h"
#include "miniview/load_pixel_page.h"
#include "miniview/pixel_page.h"
#include "pc/bios_tables.h"
#include "pc/pc.h"
#include "textview/text_page.h"

namespace {

std::vector<std::string> ReadCorpus() {
  std::vector<std::string> files;
  const std::filesystem::path corpus = std::filesystem::path(TAPESTRY_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::error_code error;
  if (!std::filesystem::is_directory(corpus, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The corpus, read once; a benchmark without it is reported as skipped.
const std::vector<std::string>& CorpusOrSkip(benchmark::State& state) {
  static const std::vector<std::string> files = ReadCorpus();
  if (files.empty()) state.SkipWithError("no art corpus next to the source tree (../shared/corpus)");
  return files;
}

void BM_LoadTextPageCorpus(benchmark::State& state) {
  const std::vector<std::string>& files = CorpusOrSkip(state);
  if (files.empty()) return;
  auto page = std::make_unique<textview::TextPage>();
  textview::AnsiState ansi;
  int64_t interpreted = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      interpreted += static_cast<int64_t>(textview::LoadTextPageFromMemory(ansi, *page, Bytes(file)));
      benchmark::DoNotOptimize(page->Bytes.data());
    }
  }
  state.SetBytesProcessed(interpreted);
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_LoadTextPageCorpus)->Unit(benchmark::kMicrosecond);

// The interpreter alone, one byte at a time, as a floor for the fast path.
void BM_InterpretTextByteCorpus(benchmark::State& state) {
  const std::vector<std::string>& files = CorpusOrSkip(state);
  if (files.empty()) return;
  auto page = std::make_unique<textview::TextPage>();
  textview::AnsiState ansi;
  int64_t interpreted = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      ansi.Row = 1;
      ansi.Column = 1;
      ansi.InEscape = false;
      for (char c : file) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == textview::kEndOfText || ansi.Row >= textview::kPageRows) break;
        textview::InterpretTextByte(ansi, *page, byte);
        ++interpreted;
      }
      benchmark::DoNotOptimize(page->Bytes.data());
    }
  }
  state.SetBytesProcessed(interpreted);
}
BENCHMARK(BM_InterpretTextByteCorpus)->Unit(benchmark::kMicrosecond);

// The same files into the miniature's pixel page, the shade blends
// programmed into the DAC the benchmark gives.
void LoadCorpusIntoPixelPage(benchmark::State& state, miniview::ShadeDac& dac) {
  const std::vector<std::string>& files = CorpusOrSkip(state);
  if (files.empty()) return;
  auto page = std::make_unique<miniview::PixelPage>();
  miniview::ShadeTables shades;
  miniview::AnsiState ansi;
  int64_t interpreted = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      interpreted += static_cast<int64_t>(miniview::LoadPixelPageFromMemory(ansi, *page, shades, dac, Bytes(file)));
      benchmark::DoNotOptimize(page->Bytes.data());
    }
  }
  state.SetBytesProcessed(interpreted);
  state.counters["files"] = static_cast<double>(files.size());
}

// Into a DAC image that starts as mode 13h leaves it.
void BM_LoadPixelPageCorpus(benchmark::State& state) {
  display::DacImage image = pc::DefaultDac(0x13);
  miniview::DacImageShadeDac dac(image);
  LoadCorpusIntoPixelPage(state, dac);
}
BENCHMARK(BM_LoadPixelPageCorpus)->Unit(benchmark::kMicrosecond);

// As the viewer loads them: the base colours read and the blends written
// through the emulated adapter's DAC ports.
void BM_LoadPixelPageCorpusThroughTheAdapter(benchmark::State& state) {
  pc::Pc machine;
  display::SetVideoMode(machine, 0x13);
  miniview::PcShadeDac dac(machine);
  LoadCorpusIntoPixelPage(state, dac);
}
BENCHMARK(BM_LoadPixelPageCorpusThroughTheAdapter)->Unit(benchmark::kMicrosecond);

}  // namespace
