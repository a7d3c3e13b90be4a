// The directory scan over a folder of 320 art files with SAUCE records,
// with the Sauce option on and off, beside a plain loop of the host system
// calls the same work needs at the least: list the folder (opendir and
// readdir, a stat for every name), and for every file open, seek, read and
// close. The scan goes through the DOS layer (8.3 naming, attributes,
// handles, the check of what each name is) and should stay within 1.2
// times the plain loop:
//   BM_ScanDirectory/sauce:1   vs  BM_PlainSystemCalls/read:1
//   BM_ScanDirectory/sauce:0   vs  BM_PlainSystemCalls/read:0
// The ratio is printed as a counter of each scan run ("x_plain"). On a busy
// machine compare the CPU times too; the system calls per file are the
// same five in both (a stat, an open, a look at the opened file or a seek,
// one read of the last 128 bytes, a close).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/program.h"
#include "filelist/scan.h"
#include "pc/dos.h"
#include "pc/pc.h"

namespace {

constexpr int kArtFiles = 320;

// The fixture folder, made once in a temporary folder and removed when the
// benchmark program ends.
class ArtFolder {
 public:
  ArtFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-scan-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::string art;
    for (int line = 0; line < 40; ++line) art += "\x1b[1;3" + std::to_string(line % 8) + "m\xDB\xDB\xB2\xB1\xB0 line\r\n";
    art += '\x1a';
    for (int i = 0; i < kArtFiles; ++i) {
      std::string record(128, '\0');
      record.replace(0, 7, "SAUCE00");
      const std::string title = "Piece number " + std::to_string(i);
      record.replace(7, title.size(), title);
      record.replace(42, 9, "The crew.");
      char name[32];
      std::snprintf(name, sizeof(name), "/art%04d.ans", i);
      std::FILE* f = std::fopen((path_ + name).c_str(), "wb");
      if (f == nullptr) std::abort();
      std::fwrite(art.data(), 1, art.size(), f);
      std::fwrite(record.data(), 1, record.size(), f);
      std::fclose(f);
    }
  }
  ~ArtFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const ArtFolder& Folder() {
  static ArtFolder folder;
  return folder;
}

// One pass of the least work a scan needs, straight on the host.
int PlainPass(const std::string& folder, bool readRecords) {
  int found = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) std::abort();
  unsigned char record[128];
  while (dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ++found;
    if (!readRecords) continue;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    if (lseek(fd, -128, SEEK_END) >= 0 && read(fd, record, sizeof(record)) == 128) {
      benchmark::DoNotOptimize(record[0]);
    }
    close(fd);
  }
  closedir(dir);
  return found;
}

double PlainSecondsPerPass(bool readRecords) {
  // Measured here as well, so that every scan run can report its ratio.
  const std::string& folder = Folder().path();
  PlainPass(folder, readRecords);
  constexpr int kPasses = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) PlainPass(folder, readRecords);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPasses;
}

void BM_PlainSystemCalls(benchmark::State& state) {
  const std::string& folder = Folder().path();
  const bool readRecords = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainPass(folder, readRecords));
  }
  state.SetItemsProcessed(state.iterations() * kArtFiles);
}
BENCHMARK(BM_PlainSystemCalls)->ArgName("read")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ScanDirectory(benchmark::State& state) {
  const bool sauceOn = state.range(0) != 0;
  pc::Pc machine;
  pc::DosConfig config;
  // The folder is the root of D:, so it has no ".." entry and all 320
  // files fit the table, as they do in the plain loop.
  config.startDirectory = Folder().path();
  config.drives.push_back({'D', Folder().path()});
  machine.dos = std::make_unique<pc::Dos>(config);
  auto program = std::make_unique<core::Program>(machine);
  program->Options.Sauce = sauceOn;
  filelist::ScanDirectory(*program);
  if (program->Browser.Count != kArtFiles) {
    state.SkipWithError(("the scan listed " + std::to_string(program->Browser.Count) + " entries in " + program->Browser.CurrentDir).c_str());
    return;
  }
  for (auto _ : state) {
    filelist::ScanDirectory(*program);
    benchmark::DoNotOptimize(program->Table[1].Sauce.Bytes[0]);
  }
  state.SetItemsProcessed(state.iterations() * kArtFiles);
  const double plain = PlainSecondsPerPass(sauceOn);
  // The scan's own time per pass, from the same run.
  state.counters["plain_us"] = plain * 1e6;
  state.counters["x_plain"] = benchmark::Counter(plain * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanDirectory)->ArgName("sauce")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
