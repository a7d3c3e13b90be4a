// The browser's drawing: a full scan-and-draw of a 320-entry folder with
// sorting on (what the user waits for after a directory change), and the
// full redraw alone (decode the picture, load the font, draw status line
// and list), which runs after every dialog and viewer and must not show as
// a delay. Times are in microseconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/program.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "pc/dos.h"
#include "pc/pc.h"

namespace {

// A folder of 300 art files (every other one with a SAUCE record, names
// in no particular order) and 20 subfolders: 320 entries with "..".
class ArtFolder {
 public:
  ArtFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-browser-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = std::filesystem::canonical(pattern).string();
    const std::string folder = root_ + "/art";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 300; ++i) {
      const int n = (i * 7919) % 300;
      std::string body(2000, 'x');
      body += '\x1A';
      if (i % 2 == 0) {
        std::string record(128, '\0');
        record.replace(0, 7, "SAUCE00");
        const std::string title = "Picture number " + std::to_string(n);
        record.replace(7, title.size(), title);
        record.replace(42, 6, "Artist");
        body += record;
      }
      std::ofstream(folder + "/pic" + std::to_string(n) + ".ans", std::ios::binary) << body;
    }
    for (int i = 0; i < 19; ++i) std::filesystem::create_directories(folder + "/DIR" + std::to_string((i * 7) % 19));
  }
  ~ArtFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string Folder() const { return root_ + "/art"; }

 private:
  std::string root_;
};

struct Browser {
  explicit Browser(const std::string& folder) {
    pc::DosConfig config;
    config.startDirectory = folder;
    machine.dos = std::make_unique<pc::Dos>(config);
    program.Options.Sort = true;
    program.Browser.Top = 1;
    program.Browser.Selected = 1;
  }
  pc::Pc machine;  // virtual time: the retrace wait costs no wall-clock time
  core::Program program{machine};
};

void BM_ScanAndDrawSorted320(benchmark::State& state) {
  ArtFolder folder;
  Browser browser(folder.Folder());
  for (auto _ : state) {
    filelist::ScanDirectory(browser.program);
    filelist::DrawBrowser(browser.program);
  }
  if (browser.program.Browser.Count != 320) state.SkipWithError("the folder did not give 320 entries");
}
BENCHMARK(BM_ScanAndDrawSorted320)->Unit(benchmark::kMicrosecond);

void BM_DrawBrowser(benchmark::State& state) {
  ArtFolder folder;
  Browser browser(folder.Folder());
  filelist::ScanDirectory(browser.program);
  for (auto _ : state) filelist::DrawBrowser(browser.program);
}
BENCHMARK(BM_DrawBrowser)->Unit(benchmark::kMicrosecond);

void BM_DrawList(benchmark::State& state) {
  ArtFolder folder;
  Browser browser(folder.Folder());
  filelist::ScanDirectory(browser.program);
  filelist::DrawBrowser(browser.program);
  for (auto _ : state) filelist::DrawList(browser.program);
}
BENCHMARK(BM_DrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
