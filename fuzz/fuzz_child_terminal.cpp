// Fuzzes the child's terminal with what a child program may write: any
// bytes, drawn into the text screen in pieces, as reads of the terminal
// deliver them. After every drawing the screen must be what converting
// every cell afresh gives (the terminal converts only what changed and
// moves what scrolled), text memory past row 25 must be untouched, the
// cursor must stay on the screen, and the bytes the terminal sends back
// must stay within their bound. The first two input bytes choose where the
// rest is cut into three writes; the screen is drawn after the second and
// the third.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pc/child_terminal.h"
#include "pc/pc.h"

namespace {

std::array<uint8_t, 4000> Screen(const pc::Pc& machine) {
  std::array<uint8_t, 4000> bytes;
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = machine.vga.TextByte(i);
  return bytes;
}

void Check(pc::Pc& machine, pc::ChildTerminal& terminal) {
  terminal.Present(machine);
  const auto drawn = Screen(machine);
  terminal.Redraw();
  terminal.Present(machine);
  if (Screen(machine) != drawn) {
    std::fprintf(stderr, "the screen drawn by changes differs from the screen drawn afresh\n");
    std::abort();
  }
  for (uint32_t i = 4000; i < 0x8000; ++i) {
    if (machine.vga.TextByte(i) != 0xA5) {
      std::fprintf(stderr, "text memory changed past row 25 at %u\n", i);
      std::abort();
    }
  }
  if (machine.video.cursorRow >= 25 || machine.video.cursorColumn >= 80) std::abort();
  if (terminal.PendingInput().size() > pc::ChildTerminal::kMaxPendingInput) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static pc::Pc machine;
  for (uint32_t i = 4000; i < 0x8000; ++i) machine.vga.SetTextByte(i, 0xA5);
  pc::ChildTerminal terminal;
  terminal.LoadScreen(machine);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t first = bytes.size() * data[0] / 255;
  const size_t second = first + (bytes.size() - first) * data[1] / 255;
  terminal.Feed(bytes.substr(0, first));
  terminal.Feed(bytes.substr(first, second - first));
  Check(machine, terminal);
  terminal.Feed(bytes.substr(second));
  Check(machine, terminal);
  return 0;
}
