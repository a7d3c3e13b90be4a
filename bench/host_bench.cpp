// Whole-run costs of the headless host: a program that waits for a key
// while a script lets 10 000 frames pass.
#include <benchmark/benchmark.h>

#include "host/headless.h"

namespace {

void BM_HeadlessTenThousandFrames(benchmark::State& state) {
  std::string error;
  const auto script = host::ParseScript("wait 10000\n", error);
  for (auto _ : state) {
    host::HeadlessHost hostObj(*script);
    pc::Pc machine(&hostObj);
    try {
      for (;;) machine.console.ReadKey();
    } catch (const pc::QuitRequest&) {
    }
    benchmark::DoNotOptimize(machine.Frame());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_HeadlessTenThousandFrames)->Unit(benchmark::kMillisecond);

}  // namespace
