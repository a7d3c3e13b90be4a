// Loading an art file from the DOS disk into the pixel page, with the blends
// programmed into the adapter's DAC.
#pragma once

#include <string_view>

#include "miniview/pixel_page.h"

namespace core {
struct Program;
}
namespace pc {
class Pc;
}

namespace miniview {

// The adapter's DAC, through the ports, as the load's base colours and the
// home of its blends.
class PcShadeDac : public ShadeDac {
 public:
  explicit PcShadeDac(pc::Pc& pc) : pc_(pc) {}
  display::Rgb Get(uint8_t entry) override;
  void Set(uint8_t entry, const display::Rgb& rgb) override;

 private:
  pc::Pc& pc_;
};

// Interprets the file, read through DOS relative to the current directory,
// into the page with the program's miniature AnsiState, reading the base
// colours from DAC entries 0-15 and programming the blends into entries 16
// upward; mode 13h must already be set. The final cursor row is left in
// MiniAnsi.LastRow.
//
// A file that cannot be opened leaves the page empty (last row 1); a read
// that fails part of the way keeps what was read before it. Neither is
// reported: the viewer shows what there is, black at worst.
void LoadPixelPage(core::Program& program, PixelPage& page, ShadeTables& shades, std::string_view name);

}  // namespace miniview
