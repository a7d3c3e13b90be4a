#include "textview/load_text_page.h"

#include "ansi/dos_file_reader.h"
#include "core/program.h"
#include "pc/pc.h"
#include "pc/vga.h"

namespace textview {

void LoadTextPage(core::Program& program, TextPage& page, std::string_view name) {
  pc::Pc& pc = program.pc;
  // The scrolling steps write only the CRTC data port and rely on this index.
  pc.Out8(pc::vgaport::kCrtcIndex, pc::Crtc::kPresetRowScan);
  // A file that cannot be opened or read gives an empty or shortened page
  // instead of a run-time error (see DosFileReader).
  ansi::DosFileReader reader(pc.dos.get(), name);
  LoadTextPageFromBytes(program.TextAnsi, page, reader);
}

}  // namespace textview
