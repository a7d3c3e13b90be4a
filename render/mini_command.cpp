// The files are loaded through one miniature interpreter state that starts
// at zero, as if the user had viewed them one after another in the
// miniature viewer: each load begins with the DAC as setting mode 13h
// leaves it, and programs its blends into that DAC. For the file loaded
// last:
//   --raw  its last row and maximum scroll position (each an int32,
//          little-endian), the 64000-byte pixel page and the 768-byte DAC
//          as it stands after the load (6-bit red, green, blue per entry;
//          the grey palette with --grey);
//   --png  page lines 0 to 2 x last row + 1 (at most line 799) through
//          that DAC as an indexed PNG, 80 pixels wide, each pixel drawn
//          N x N: a thumbnail of the whole piece, true to the viewer.
#include "render/mini_command.h"

#include <charconv>
#include <memory>

#include "miniview/mini_view.h"
#include "miniview/pixel_page.h"
#include "pc/bios_tables.h"
#include "render/command.h"
#include "render/fresh_memory.h"
#include "render/mini_picture.h"

namespace render {

const char kMiniUsage[] =
    "usage: tapestry-render mini [OPTION...] (--raw | --png OUT.png) FILE...\n"
    "       tapestry-render mini [OPTION...] --each (--png-dir DIR | --raw-dir DIR) FILE...\n"
    "  --grey         the greyscale palette of the viewer\n"
    "  --scale N      draw each pixel N x N in the PNG (1 to 16, default 1)\n"
    "  --small        compress the PNG as small as possible (slower)\n"
    "  --raw          write the last row and the maximum scroll position (int32, little-endian),\n"
    "                 the 64000-byte pixel page and the 768-byte DAC to stdout\n"
    "  --png FILE     write the whole page as an indexed PNG, 80 pixels wide\n";

namespace {

constexpr uint8_t kMode13h = 0x13;

// The DAC as a mode 13h set leaves it (the BIOS's default palette).
const display::DacImage& Mode13hDac() {
  static const display::DacImage dac = pc::DefaultDac(kMode13h);
  return dac;
}

// The miniature's page, interpreter state and DAC.
class MiniPageRenderer : public PageRenderer {
 public:
  explicit MiniPageRenderer(const MiniLook& look) : look_(look) {}

  void Reset() override { state_ = {}; }

  // One load as the viewer does it: the DAC as the mode set left it, then
  // the file through the program's loader, programming its blends into it.
  void Load(ansi::ByteReader& reader) override {
    dac_ = Mode13hDac();
    miniview::DacImageShadeDac target(dac_);
    miniview::LoadPixelPageFromBytes(state_, *page_, shades_, target, reader, pageIsClear_);
    pageIsClear_ = false;
  }

  void Raw(std::vector<uint8_t>& out) override {
    out.clear();
    PutInt32(out, state_.LastRow);
    PutInt32(out, miniview::MaxScrollPosition(state_.LastRow));
    out.insert(out.end(), page_->Bytes.begin(), page_->Bytes.end());
    const display::DacImage dac = ShownDac();
    out.insert(out.end(), dac.begin(), dac.end());
  }

  void Picture(PngWriter& png, std::vector<uint8_t>& out) override {
    if (picture_ == nullptr) picture_ = std::make_unique<MiniPictureRenderer>(look_.scale);
    picture_->Render(*page_, state_.LastRow, ShownDac(), png, out);
  }

 private:
  // The DAC after the load, or the viewer's grey palette made from it:
  // every entry, blends included, as its grey.
  display::DacImage ShownDac() const {
    return look_.grey ? display::GreyImage(dac_) : dac_;
  }

  MiniLook look_;
  ansi::AnsiState state_;
  // Fresh memory, clear until the first load: see render/fresh_memory.h.
  FreshObject<miniview::PixelPage> page_;
  bool pageIsClear_ = true;
  miniview::ShadeTables shades_;
  display::DacImage dac_{};
  std::unique_ptr<MiniPictureRenderer> picture_;
};

}  // namespace

const CommandLine& MiniCommandLine() {
  static const CommandLine line{{"--grey"}, {"--scale"}};
  return line;
}

bool ParseMiniLook(const Options& options, MiniLook& look, std::string& error) {
  look.grey = options.Has("--grey");
  if (const std::string* scale = options.Value("--scale")) {
    if (!options.Pictures()) {
      error = "--scale only applies to pictures (--png, --png-dir)";
      return false;
    }
    const char* end = scale->data() + scale->size();
    const auto result = std::from_chars(scale->data(), end, look.scale);
    if (result.ec != std::errc() || result.ptr != end || look.scale < 1 || look.scale > kMaxMiniScale) {
      error = "--scale takes a whole number from 1 to " + std::to_string(kMaxMiniScale);
      return false;
    }
  }
  return true;
}

int RunMiniCommand(const Options& options, const MiniLook& look) {
  return RunCommand(options, [look] { return std::make_unique<MiniPageRenderer>(look); });
}

}  // namespace render
