// Fuzzes the child's terminal with what a child program may write: any
// bytes, drawn into the text screen. The screen may change only in the
// 4000 bytes of rows 1-25, the cursor must stay on them, and the bytes the
// terminal sends back must stay within their bound. The first input byte
// splits the rest into two writes, so sequences cut between reads of the
// terminal are fuzzed too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/child_terminal.h"
#include "pc/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static pc::Pc machine;
  for (uint32_t i = 4000; i < 0x8000; ++i) machine.vga.SetTextByte(i, 0xA5);
  pc::ChildTerminal terminal;
  terminal.LoadScreen(machine);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = bytes.size() * data[0] / 255;
  terminal.Feed(bytes.substr(0, split));
  terminal.Present(machine);
  terminal.Feed(bytes.substr(split));
  terminal.Present(machine);
  for (uint32_t i = 4000; i < 0x8000; ++i) {
    if (machine.vga.TextByte(i) != 0xA5) {
      std::fprintf(stderr, "text memory changed past row 25 at %u\n", i);
      std::abort();
    }
  }
  if (machine.video.cursorRow >= 25 || machine.video.cursorColumn >= 80) std::abort();
  if (terminal.PendingInput().size() > pc::ChildTerminal::kMaxPendingInput) std::abort();
  return 0;
}
