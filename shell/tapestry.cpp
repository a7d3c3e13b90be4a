#include "shell/tapestry.h"

#include <string>

#include "pc/pc.h"

namespace shell {

namespace {

// Until the browser exists, the program shows what the adapter's own
// character set looks like: all 256 glyphs in a few attributes.
void ShowCharacterSet(pc::Pc& pc) {
  auto& console = pc.console;
  console.echo = true;
  console.textAttr = 0x07;
  console.WriteLine("\xFE Tapestry version 1.21");
  console.echo = false;
  const uint8_t attributes[] = {0x07, 0x1F, 0x4E, 0x2F, 0x70, 0x8B};
  int row = 3;
  for (uint8_t attr : attributes) {
    for (int code = 0; code < 256; ++code) {
      const int column = code % 64;
      const int line = row + code / 64;
      const uint16_t offset = static_cast<uint16_t>((line - 1) * 160 + (column + 8) * 2);
      pc.Poke(pc::FarPtr{pc::kTextSegment, offset}, static_cast<uint8_t>(code));
      pc.Poke(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>(offset + 1)}, attr);
    }
    row += 4;
    if (row > 21) break;
  }
  console.GotoXY(1, 25);
  console.Write("Esc ends.");
}

}  // namespace

int RunTapestry(pc::Pc& pc) {
  try {
    try {
      ShowCharacterSet(pc);
      while (pc.console.ReadKey() != 27) {
      }
    } catch (const pc::QuitRequest&) {
      // The window was closed: end as after Esc.
    }
    pc.BeginShutdown();
    pc.console.GotoXY(1, 25);
    pc.console.WriteLine("");
    return 0;
  } catch (const pc::ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace shell
