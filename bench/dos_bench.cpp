// The DOS layer's naming and directory search on big folders. Naming must
// grow as n log n: compare the 2 500 and 10 000 name runs (and the fitted
// complexity that Google Benchmark prints).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_names.h"

namespace {

// Long names that all share one alias stem, the worst case for numbering:
// every one of them becomes LONGPI~N or a shorter form of it.
std::vector<std::string> LongNames(int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    names.push_back("Long Picture Name Number " + std::to_string((i * 7919) % count) + ".ansi");
  }
  return names;
}

void BM_NameFolder(benchmark::State& state) {
  const std::vector<std::string> names = LongNames(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pc::dosname::FolderNaming naming = pc::dosname::NameFolder(names);
    benchmark::DoNotOptimize(naming.dos.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NameFolder)->Arg(2500)->Arg(10000)->Arg(40000)->Complexity()->Unit(benchmark::kMillisecond);

// The same folder named again within a run, with the aliases of the last
// naming to keep: what every rescan of a changed folder costs.
void BM_RenameFolderKeepingAliases(benchmark::State& state) {
  const std::vector<std::string> names = LongNames(static_cast<int>(state.range(0)));
  pc::dosname::NameMemory memory;
  const pc::dosname::FolderNaming earlier = pc::dosname::NameFolder(names, nullptr, memory);
  for (auto _ : state) {
    pc::dosname::FolderNaming naming = pc::dosname::NameFolder(names, &earlier, memory);
    benchmark::DoNotOptimize(naming.dos.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RenameFolderKeepingAliases)->Arg(2500)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

// Folders of empty files with long names, made once per size in a
// temporary folder and removed when the benchmark program ends.
class Fixtures {
 public:
  ~Fixtures() {
    std::error_code ignored;
    for (const auto& [count, path] : folders_) std::filesystem::remove_all(path, ignored);
  }
  const std::string& Folder(int count) {
    auto it = folders_.find(count);
    if (it != folders_.end()) return it->second;
    std::string path = (std::filesystem::temp_directory_path() / "tapestry-dos-bench-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
    for (const std::string& name : LongNames(count)) {
      const int fd = open((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    return folders_.emplace(count, path).first->second;
  }

 private:
  std::map<int, std::string> folders_;
};

Fixtures& TheFixtures() {
  static Fixtures fixtures;
  return fixtures;
}

// A whole scan's search as the browser makes it (one search of every file
// and directory) by a fresh DOS layer, so the folder is read and named from
// scratch each time.
void BM_ScanFolder(benchmark::State& state) {
  pc::DosConfig config;
  config.startDirectory = TheFixtures().Folder(static_cast<int>(state.range(0)));
  size_t entries = 0;
  for (auto _ : state) {
    pc::Dos dos(config);
    pc::SearchRecord record;
    entries = 0;
    for (auto e = dos.FindFirst("*.*", pc::dosattr::kDirectory, record); e == pc::DosError::kNone;
         e = dos.FindNext(record)) {
      ++entries;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScanFolder)->Arg(2500)->Arg(10000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);

// Opening files by alias in a big folder whose naming is already known, as
// the SAUCE pass does for every entry it lists.
void BM_OpenByAlias(benchmark::State& state) {
  pc::DosConfig config;
  config.startDirectory = TheFixtures().Folder(static_cast<int>(state.range(0)));
  pc::Dos dos(config);
  pc::SearchRecord record;
  std::vector<std::string> names;
  for (auto e = dos.FindFirst("*.*", 0, record); e == pc::DosError::kNone && names.size() < 320;
       e = dos.FindNext(record)) {
    names.emplace_back(record.Name());
  }
  size_t i = 0;
  for (auto _ : state) {
    uint16_t handle = 0;
    if (dos.Open(names[i++ % names.size()], pc::dosaccess::kRead, handle) == pc::DosError::kNone) {
      dos.Close(handle);
    }
  }
}
BENCHMARK(BM_OpenByAlias)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
