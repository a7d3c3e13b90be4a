// How fast the text page loader consumes real art: every file of the shared
// corpus, each loaded as the viewer loads it (up to its first 1Ah or row 400),
// one AnsiState carried from file to file. Throughput counts the bytes that
// were actually interpreted, not the bytes behind the end of the text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
