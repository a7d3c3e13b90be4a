#include "render/text_command.h"

#include <memory>

#include "render/command.h"
#include "render/fresh_memory.h"
#include "render/text_picture.h"
#include "textview/text_page.h"

namespace render {

const char kTextUsage[] =
    "usage: tapestry-render text [OPTION...] (--raw | --png OUT.png) FILE...\n"
    "       tapestry-render text [OPTION...] --each (--png-dir DIR | --raw-dir DIR) FILE...\n"
    "  --ice          bright backgrounds instead of blinking (iCE colours)\n"
    "  --eight-dot    8-dot character cells (640 pixels wide instead of 720)\n"
    "  --grey         the greyscale palette of the viewer\n"
    "  --small        compress the PNG as small as possible (slower)\n"
    "  --raw          write the last row (int32, little-endian) and the 64000-byte page to stdout\n"
    "  --png FILE     write the page as the viewer shows it\n";

namespace {

// The text viewer's page and interpreter state, and an adapter set up as
// the viewer sets it up to draw the page's picture.
class TextPageRenderer : public PageRenderer {
 public:
  explicit TextPageRenderer(const TextLook& look) : look_(look) {}

  void Reset() override { state_ = {}; }
  void Load(ansi::ByteReader& reader) override {
    textview::LoadTextPageFromBytes(state_, *page_, reader, pageIsClear_);
    pageIsClear_ = false;
  }

  // The last row as a little-endian int32, then the 64000-byte page.
  void Raw(std::vector<uint8_t>& out) override {
    out.clear();
    PutInt32(out, state_.LastRow);
    out.insert(out.end(), page_->Bytes.begin(), page_->Bytes.end());
  }

  void Picture(PngWriter& png, std::vector<uint8_t>& out) override {
    // The adapter is made at the first picture: raw pages do without it.
    if (picture_ == nullptr) picture_ = std::make_unique<TextPictureRenderer>(look_);
    picture_->Render(*page_, state_.LastRow, png, out);
  }

 private:
  TextLook look_;
  ansi::AnsiState state_;
  // Fresh memory, clear until the first load: see render/fresh_memory.h.
  FreshObject<textview::TextPage> page_;
  bool pageIsClear_ = true;
  std::unique_ptr<TextPictureRenderer> picture_;
};

}  // namespace

const CommandLine& TextCommandLine() {
  static const CommandLine line{{"--ice", "--eight-dot", "--grey"}, {}};
  return line;
}

int RunTextCommand(const Options& options) {
  const TextLook look{options.Has("--ice"), options.Has("--eight-dot"), options.Has("--grey")};
  return RunCommand(options, [look] { return std::make_unique<TextPageRenderer>(look); });
}

}  // namespace render
