/*
 * Binds the portable loader to the running PC: PcShadeDac reads and programs DAC entries through
 * the adapter, and LoadPixelPage feeds a DOS file reader to LoadPixelPageFromBytes with the
 * program's MiniAnsi state.
 */
#include "miniview/load_pixel_page.h"

#include "ansi/dos_file_reader.h"
#include "core/program.h"
#include "pc/pc.h"

namespace miniview {

display::Rgb PcShadeDac::Get(uint8_t entry) { return display::GetDac(pc_, entry); }

void PcShadeDac::Set(uint8_t entry, const display::Rgb& rgb) {
  display::SetDac(pc_, entry, rgb.Red, rgb.Green, rgb.Blue);
}

void LoadPixelPage(core::Program& program, PixelPage& page, ShadeTables& shades, std::string_view name) {
  PcShadeDac dac(program.pc);
  ansi::DosFileReader reader(program.pc.dos.get(), name);
  LoadPixelPageFromBytes(program.MiniAnsi, page, shades, dac, reader);
}

}  // namespace miniview
