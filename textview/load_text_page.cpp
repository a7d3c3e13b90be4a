#include "textview/load_text_page.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/program.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "pc/vga.h"

namespace textview {

namespace {

// A file opened through DOS as the loader's byte source. The loader asks for
// a chunk at a time and stops asking once the text has ended, so a huge file
// is never read past its end of text, and a device or FIFO (which the DOS
// layer reads as empty) cannot hold the viewer up.
class DosFileReader : public ByteReader {
 public:
  DosFileReader(pc::Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {}

  size_t Read(std::span<uint8_t> buffer) override {
    if (failed_) return 0;
    // DOS reads at most 65535 bytes at a time.
    const size_t want = std::min<size_t>(buffer.size(), 0xFFFF);
    uint16_t count = 0;
    if (dos_.Read(handle_, buffer.first(want), count) != pc::DosError::kNone) {
      // Taken as the end of the file: what was read before stays on the page.
      failed_ = true;
      return 0;
    }
    return count;
  }

 private:
  pc::Dos& dos_;
  uint16_t handle_;
  bool failed_ = false;
};

// The source of a file that could not be opened: it is simply empty.
class EmptyReader : public ByteReader {
 public:
  size_t Read(std::span<uint8_t>) override { return 0; }
};

}  // namespace

void LoadTextPage(core::Program& program, TextPage& page, std::string_view name) {
  pc::Pc& pc = program.pc;
  // The scrolling steps write only the CRTC data port and rely on this index.
  pc.Out8(pc::vgaport::kCrtcIndex, pc::Crtc::kPresetRowScan);

  uint16_t handle = 0;
  const bool opened = pc.dos != nullptr &&
                      pc.dos->Open(name, pc::dosaccess::kRead, handle) == pc::DosError::kNone;
  if (!opened) {
    // A file that cannot be opened (removed since the scan, no permission)
    // would end the whole program with a run-time error if we followed the
    // default checking. Losing the browser over one unreadable file helps no
    // one, so the viewer shows an empty page instead and returns as usual.
    EmptyReader empty;
    LoadTextPageFromBytes(program.TextAnsi, page, empty);
    return;
  }
  DosFileReader reader(*pc.dos, handle);
  LoadTextPageFromBytes(program.TextAnsi, page, reader);
  // A failing close changes nothing for a file that was only read.
  pc.dos->Close(handle);
}

}  // namespace textview
