// Child programs, measured:
// - the archiver's listing of a zip of the corpus, from the start of the
//   run to the listing on the screen and to the run's end (milliseconds of
//   real time: the child runs in real time);
// - a key typed into a child until its echo is in text memory (a child in
//   raw mode that echoes each byte, as a shell's line editor does), in
//   milliseconds; a frame is 14.3 ms;
// - the processor time of one idle pass of the listing's wait for a key,
//   beside one idle pass of the browser (nanoseconds of thread CPU time;
//   both passes end in the same idle call, so the ratio is the ratio of
//   their CPU use in any host).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "pc/child.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/browser_loop.h"
#include "shell/open_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kCorpusZip =
    std::string(TAPESTRY_SOURCE_DIR) + "/../shared/corpus/icy_tools-artpack/blocktronics-420.zip";
constexpr const char* kArchiver = "/usr/bin/unzip";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool ScreenShows(const pc::Pc& pc, std::string_view text) {
  for (uint32_t row = 0; row < 25; ++row) {
    std::string line;
    for (uint32_t column = 0; column < 80; ++column) line += static_cast<char>(pc.vga.TextByte(row * 160 + column * 2));
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Notes when the listing's last line (" files" of the totals) first shows.
class ListingHost : public pc::NullHost {
 public:
  void WaitChild(pc::Pc& pc, int fd) override {
    if (!seen && ScreenShows(pc, " files")) {
      seen = true;
      seenAt = Clock::now();
    }
    pc::Host::WaitChild(pc, fd);
  }
  bool seen = false;
  Clock::time_point seenAt;
};

void BM_ListCorpusArchive(benchmark::State& state) {
  if (!std::filesystem::exists(kCorpusZip) || !std::filesystem::exists(kArchiver)) {
    state.SkipWithError("needs the shared corpus and unzip");
    return;
  }
  ListingHost host;
  pc::Pc machine(&host);
  pc::DosConfig config;
  config.startDirectory = std::filesystem::path(kCorpusZip).parent_path().string();
  machine.dos = std::make_unique<pc::Dos>(config);
  pc::ChildRequest request;
  request.program = kArchiver;
  request.hostProgram = true;
  const std::optional<std::string> dosName = machine.dos->DosPathFromHost(kCorpusZip);
  if (!dosName) {
    state.SkipWithError("the DOS layer cannot name the corpus zip");
    return;
  }
  request.arguments = {pc::ChildArgument::Text("-v"), pc::ChildArgument::File(*dosName)};
  double onScreen = 0;
  double whole = 0;
  for (auto _ : state) {
    machine.console.ClrScr();
    host.seen = false;
    const auto start = Clock::now();
    if (pc::RunChild(machine, request) != pc::DosError::kNone) state.SkipWithError("unzip did not start");
    const auto end = Clock::now();
    whole += Ms(end - start);
    onScreen += Ms((host.seen ? host.seenAt : end) - start);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (!ScreenShows(machine, " files")) state.SkipWithError("the listing's totals are not on the screen");
  state.counters["on_screen_ms"] = onScreen / static_cast<double>(state.iterations());
  state.counters["run_ms"] = whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListCorpusArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Types a key as soon as the previous one was echoed, and times each.
class EchoHost : public pc::NullHost {
 public:
  explicit EchoHost(int keys) : keys_(keys) {}
  void WaitChild(pc::Pc& pc, int fd) override {
    if (!ready_) {
      ready_ = ScreenShows(pc, "ready");
    } else if (pressed_) {
      if (Count(pc) > echoed_) {
        latencies.push_back(Ms(Clock::now() - pressedAt_));
        pc.keyboard.Release(pc::KeyCode{kKeyA});
        pressed_ = false;
        ++echoed_;
      }
    }
    if (ready_ && !pressed_ && sent_ < keys_) {
      // As a real host does, return at once with the input: the run loop
      // takes the key before it waits again.
      pc.keyboard.Press(pc::KeyCode{kKeyA});
      pressedAt_ = Clock::now();
      pressed_ = true;
      ++sent_;
      return;
    }
    pc::Host::WaitChild(pc, fd);
  }
  std::vector<double> latencies;

 private:
  static constexpr uint8_t kKeyA = 0x1E;
  static int Count(const pc::Pc& pc) {
    int n = 0;
    for (uint32_t i = 0; i < 4000; i += 2) n += pc.vga.TextByte(i) == 'a';
    return n;
  }
  int keys_;
  int sent_ = 0;
  int echoed_ = 0;
  bool ready_ = false;
  bool pressed_ = false;
  Clock::time_point pressedAt_;
};

void BM_KeyToEcho(benchmark::State& state) {
  constexpr int kKeys = 500;  // fewer than the screen's cells, so each echo adds an "a"
  std::vector<double> all;
  for (auto _ : state) {
    EchoHost host(kKeys);
    pc::Pc machine(&host);
    pc::DosConfig config;
    config.startDirectory = std::filesystem::temp_directory_path().string();
    machine.dos = std::make_unique<pc::Dos>(config);
    pc::ChildRequest request;
    request.program = "/bin/sh";
    request.hostProgram = true;
    request.arguments = {pc::ChildArgument::Text("-c"),
                         pc::ChildArgument::Text("stty raw -echo; echo ready; dd bs=1 count=" +
                                                 std::to_string(kKeys) + " 2>/dev/null")};
    pc::RunChild(machine, request);
    all.insert(all.end(), host.latencies.begin(), host.latencies.end());
  }
  if (all.empty()) {
    state.SkipWithError("no key was echoed");
    return;
  }
  std::sort(all.begin(), all.end());
  state.counters["keys"] = static_cast<double>(all.size());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] = all[all.size() * 99 / 100];
  state.counters["max_ms"] = all.back();
}
BENCHMARK(BM_KeyToEcho)->Unit(benchmark::kMillisecond)->Iterations(3);

double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Virtual time; counts idle passes and closes the program after enough.
class IdleCountingHost : public pc::NullHost {
 public:
  explicit IdleCountingHost(uint64_t passes) : passes_(passes) {}
  void Idle(pc::Pc& pc) override {
    if (count_ == 0) startNs_ = ThreadCpuNs();
    if (++count_ == passes_) {
      endNs_ = ThreadCpuNs();
      pc.RequestQuit();
    }
    pc.AdvanceFrame();
  }
  double NsPerPass() const { return count_ >= passes_ ? (endNs_ - startNs_) / static_cast<double>(passes_ - 1) : 0; }

 private:
  uint64_t passes_;
  uint64_t count_ = 0;
  double startNs_ = 0, endNs_ = 0;
};

struct IdleProgram {
  explicit IdleProgram(uint64_t passes) : host(passes) {
    pc::DosConfig config;
    config.startDirectory = TAPESTRY_SOURCE_DIR "/gallery";
    machine.dos = std::make_unique<pc::Dos>(config);
    machine.InstallMouseDriver(true);
    program->Browser.Top = 1;
    program->Browser.Selected = 1;
    filelist::ScanDirectory(*program);
    filelist::DrawBrowser(*program);
  }
  IdleCountingHost host;
  pc::Pc machine{&host};
  std::unique_ptr<core::Program> program = std::make_unique<core::Program>(machine);
};

constexpr uint64_t kIdlePasses = 200000;

void BM_IdlePassBrowser(benchmark::State& state) {
  double ns = 0;
  for (auto _ : state) {
    IdleProgram idle(kIdlePasses);
    try {
      shell::BrowserLoop(*idle.program);
    } catch (const pc::QuitRequest&) {
    }
    ns += idle.host.NsPerPass();
  }
  state.counters["cpu_ns_per_pass"] = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdlePassBrowser)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdlePassListingWait(benchmark::State& state) {
  double ns = 0;
  for (auto _ : state) {
    IdleProgram idle(kIdlePasses);
    // An archiver that ends at once: what is measured is the wait after it.
    idle.program->Browser.ArchiverPath = "/bin/true";
    try {
      shell::ListArchive(*idle.program, "pack.zip");
    } catch (const pc::QuitRequest&) {
    }
    ns += idle.host.NsPerPass();
  }
  state.counters["cpu_ns_per_pass"] = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdlePassListingWait)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
