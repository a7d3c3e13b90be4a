// The pictures tapestry-render writes, decoded again with libpng, against
// frames of the emulated VGA drawn the plain way: whole screenfuls through
// pc::Rasterise, stacked. Every look and both compressors; rows repeated
// across a screenful's edge, the ninth column of line graphics, the
// underline attribute, blinking cells, and real art when the corpus is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/screen.h"
#include "display/vga_ops.h"
#include "pc/pc.h"
#include "pc/png.h"
#include "pc/raster.h"
#include "miniview/pixel_page.h"
#include "pc/bios_tables.h"
#include "render/batch.h"
#include "render/mini_picture.h"
#include "render/png_writer.h"
#include "render/text_picture.h"
#include "tests/support/temp_folder.h"
#include "textview/text_page.h"

namespace {

#define ESC "\033"

using render::Compression;
using render::TextLook;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The viewer's look set up on a fresh PC, and the page drawn screenful by
// screenful through the whole-frame rasteriser.
pc::Frame Reference(const textview::TextPage& page, int lastRow, const TextLook& look) {
  pc::Pc machine;
  display::SavedColors startup;
  display::SaveColors(machine, startup);
  if (look.grey) {
    display::GreyColors(machine, startup);
  } else {
    display::RestoreColors(machine, startup);
  }
  display::SetBlink(machine, !look.ice);
  if (look.eightDot) display::SetEightDot(machine);
  machine.video.SetCursorShape(0x2607);
  const int rows = std::clamp(lastRow, 1, 399);
  pc::Frame picture;
  pc::Frame screen;
  for (int first = 1; first <= rows; first += 25) {
    const int count = std::min(25, rows - first + 1);
    display::MoveBytes(machine, display::Address::Of(page.Bytes.data() + first * 160),
                       display::Address::At(pc::kTextSegment, 0), static_cast<uint16_t>(count * 160));
    pc::Rasterise(machine.vga, 0, screen);
    picture.width = screen.width;
    picture.pixels.insert(picture.pixels.end(), screen.pixels.begin(),
                          screen.pixels.begin() + static_cast<ptrdiff_t>(count) * 16 * screen.width);
  }
  picture.height = rows * 16;
  return picture;
}

struct Rendered {
  pc::Frame frame;
  std::vector<uint8_t> png;
  std::string engine;
};

// The file decoded again by libpng.
pc::Frame Decode(const std::vector<uint8_t>& png) {
  testsupport::TempFolder folder;
  const std::string path = folder / "out.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  pc::Frame frame;
  EXPECT_TRUE(pc::ReadPng(path, frame));
  return frame;
}

// The compressor paths: ISA-L for pictures big enough (zlib for smaller
// ones), zlib alone as where ISA-L is missing, and --small's libdeflate.
struct Path {
  const char* name;
  Compression compression;
  bool mayUseIsal;
};
const Path kPaths[] = {{"fast", Compression::kFast, true},
                       {"fast without ISA-L", Compression::kFast, false},
                       {"small", Compression::kSmall, true}};

// The engine a path should have taken for a picture whose fast engine is
// `fastEngine`, or "" when it was right.
std::string WrongEngine(const Path& path, const std::string& fastEngine, const std::string& engine) {
  std::string want = fastEngine;
  if (path.compression == Compression::kSmall) {
    want = "libdeflate";
  } else if (!path.mayUseIsal) {
    want = "zlib";
  } else if (want == "isa-l" && engine != "isa-l") {
    return "ISA-L did not load (is libisal2 installed?)";
  }
  return engine == want ? "" : "took " + engine + " instead of " + want;
}

Rendered Render(const textview::TextPage& page, int lastRow, const TextLook& look, const Path& path) {
  render::TextPictureRenderer renderer(look);
  render::PngWriter writer(path.compression, path.mayUseIsal);
  Rendered r;
  renderer.Render(page, lastRow, writer, r.png);
  r.engine = writer.Engine();
  r.frame = Decode(r.png);
  return r;
}

void ExpectSamePixels(const pc::Frame& got, const pc::Frame& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      if (got.At(x, y) != want.At(x, y)) {
        FAIL() << "first difference at (" << x << ", " << y << "): " << std::hex << got.At(x, y) << " instead of "
               << want.At(x, y);
      }
    }
  }
}

const TextLook kLooks[] = {{}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};

// Rows 20-30 repeat one line of line graphics, so the copy of a repeated row
// crosses from one screenful to the next; then blinking text, the underline
// attribute (blue on black), and a blank stretch down to row 120.
std::string Fixture() {
  std::string art = ESC "[1;33;44mTapestry " ESC "[0;5;31;47mblinks" ESC "[0m\r\n";
  for (int row = 2; row < 20; ++row) art += std::to_string(row) + " \xC4\xC5\xB0\xB1\xB2\xDB\xDF\r\n";
  for (int row = 20; row <= 30; ++row) art += ESC "[32;41m\xC4\xC4\xCD\xB3\xDA\xBF" ESC "[0m\r\n";
  art += ESC "[34munderlined" ESC "[0m " ESC "[1;34mnot" ESC "[0m";
  art += ESC "[120;1H" ESC "[47m \xDC ";
  return art;
}

// The tall fixture goes to ISA-L (or to zlib where ISA-L is not
// installed), a picture of three rows to zlib, --small to libdeflate's
// best level: every path decodes to the same pixels.
TEST(RenderPicture, DecodesToThePixelsOfTheRasteriser) {
  struct Case {
    const char* name;
    std::string art;
    int lastRow;
    const char* fastEngine;
  };
  const Case cases[] = {
      {"tall", Fixture(), 120, "isa-l"},
      {"three rows", ESC "[1;31mred\r\n" ESC "[0;5;47m \xDB blink\r\n\xC4\xC4\xB3", 3, "zlib"},
  };
  auto page = std::make_unique<textview::TextPage>();
  for (const Case& c : cases) {
    ansi::AnsiState state;
    textview::LoadTextPageFromMemory(state, *page, Bytes(c.art));
    ASSERT_EQ(state.LastRow, c.lastRow);
    for (const TextLook& look : kLooks) {
      const pc::Frame want = Reference(*page, state.LastRow, look);
      for (const Path& path : kPaths) {
        SCOPED_TRACE(testing::Message() << c.name << ", ice " << look.ice << ", eight-dot " << look.eightDot
                                        << ", grey " << look.grey << ", " << path.name);
        const Rendered rendered = Render(*page, state.LastRow, look, path);
        ExpectSamePixels(rendered.frame, want);
        EXPECT_EQ(WrongEngine(path, c.fastEngine, rendered.engine), "");
      }
    }
  }
}

// One renderer draws page after page, each as a fresh adapter would: what
// one page leaves behind must not show in the next.
TEST(RenderPicture, ARendererDrawsEachPageAfresh) {
  auto tall = std::make_unique<textview::TextPage>();
  auto small = std::make_unique<textview::TextPage>();
  ansi::AnsiState state;
  textview::LoadTextPageFromMemory(state, *tall, Bytes(Fixture()));
  const int tallRows = state.LastRow;
  state = {};
  textview::LoadTextPageFromMemory(state, *small, Bytes("one\r\ntwo"));
  render::TextPictureRenderer renderer(TextLook{});
  render::PngWriter writer(Compression::kFast);
  std::vector<uint8_t> first, second, alone;
  renderer.Render(*tall, tallRows, writer, first);
  renderer.Render(*small, state.LastRow, writer, second);
  render::TextPictureRenderer fresh(TextLook{});
  fresh.Render(*small, state.LastRow, writer, alone);
  EXPECT_EQ(second, alone);
}

// Real art, when the shared corpus is there: every .ans file in both
// compressors' pictures.
TEST(RenderPicture, RealArtDecodesToThePixelsOfTheRasteriser) {
  const std::filesystem::path corpus = std::filesystem::path(TAPESTRY_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no art corpus at " << corpus;
  int files = 0;
  auto page = std::make_unique<textview::TextPage>();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (!entry.is_regular_file() || ext != ".ans") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string art = testsupport::ReadHostFile(entry.path().string());
    ansi::AnsiState state;
    textview::LoadTextPageFromMemory(state, *page, Bytes(art));
    const pc::Frame want = Reference(*page, state.LastRow, TextLook{});
    // The first path for every file; the others are slower, and a few files
    // are enough for them.
    const bool allPaths = files % 20 == 0;
    for (const Path& path : kPaths) {
      if (&path != &kPaths[0] && !allPaths) continue;
      ExpectSamePixels(Render(*page, state.LastRow, TextLook{}, path).frame, want);
      if (HasFatalFailure()) return;
    }
    ++files;
  }
  if (files == 0) GTEST_SKIP() << "no .ans files in the corpus";
}

// The miniature's picture decodes to its page lines through the DAC, each
// pixel scale x scale, on every compressor path: short pages and a scaled
// one to zlib, a tall scaled one to ISA-L, and --small's level. Art
// with blends takes a palette past the 16 base colours and 8 bits a pixel,
// art without them 4 bits; equal lines next to each other go as the Up
// filter.
TEST(RenderPicture, MiniatureDecodesToThePageThroughTheDac) {
  std::string tall;
  for (int row = 1; row <= 300; ++row) {
    tall += ESC "[" + std::to_string(40 + row % 8) + ";" + std::to_string(30 + row / 3 % 8) + "m";
    tall += row % 5 == 0 ? std::string("\xB0\xB1\xB2 ab\xDF\xDC") : std::string(10, static_cast<char>(0xB0 + row % 3));
    tall += "\r\n";
  }
  struct Case {
    const char* name;
    std::string art;
    int scale;
    const char* fastEngine;
    bool blends;  // else the picture takes 4 bits a pixel
  };
  const std::string plain = ESC "[1;31mred " ESC "[44m ab\xDC\xDF\r\n\r\n" ESC "[0mthird" ESC "[37;42m ";
  const Case cases[] = {
      {"short", ESC "[1;31mred \xB1\xB2" ESC "[44m ab\xDC\xDF\r\n\r\n" ESC "[0mthird", 1, "zlib", true},
      {"short, scaled by 16", ESC "[33;45m\xB0\xB1\xB2 x\r\n\xDB", 16, "isa-l", true},
      {"tall", tall, 1, "zlib", true},
      {"tall, scaled by 2", tall, 2, "isa-l", true},
      {"no blends", plain, 1, "zlib", false},
      {"no blends, scaled by 3", plain, 3, "zlib", false},
  };
  auto page = std::make_unique<miniview::PixelPage>();
  for (const Case& c : cases) {
    ansi::AnsiState state;
    miniview::ShadeTables shades;
    display::DacImage dac = pc::DefaultDac(0x13);
    miniview::DacImageShadeDac target(dac);
    miniview::LoadPixelPageFromMemory(state, *page, shades, target, Bytes(c.art));
    ASSERT_EQ(shades.NextShadeEntry > 15, c.blends) << c.name;
    const int lines = render::MiniPictureLines(state.LastRow);
    render::MiniPictureRenderer renderer(c.scale);
    for (const Path& path : kPaths) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << path.name);
      render::PngWriter writer(path.compression, path.mayUseIsal);
      std::vector<uint8_t> png;
      renderer.Render(*page, state.LastRow, dac, writer, png);
      EXPECT_EQ(WrongEngine(path, c.fastEngine, writer.Engine()), "");
      pc::Frame want;
      want.width = 80 * c.scale;
      want.height = lines * c.scale;
      for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
          const uint8_t* rgb = dac.data() + 3 * page->Bytes[static_cast<size_t>(y / c.scale * 80 + x / c.scale)];
          want.pixels.push_back(uint32_t{pc::Expand6(rgb[0])} << 16 | uint32_t{pc::Expand6(rgb[1])} << 8 |
                                pc::Expand6(rgb[2]));
        }
      }
      ExpectSamePixels(Decode(png), want);
    }
  }
}

// The names --each gives: the input's file name and the extension, and a
// suffix for a name given before, or held by an input in the output folder.
TEST(RenderBatch, OutputNames) {
  testsupport::TempFolder folder;
  folder.Folder("out");
  folder.File("out/mine.ans.png", "an input, not ours to replace");
  const std::vector<std::string> files = {
      "a/x.ans", "b/x.ans", "x.ans-2", "c/x.ans", "dir/", "/", folder / "out/mine.ans.png", "mine.ans",
  };
  const std::vector<std::string> expected = {
      "x.ans.png", "x.ans-2.png", "x.ans-2-2.png", "x.ans-3.png", "dir.png", "file.png", "mine.ans.png.png",
      "mine.ans-2.png",
  };
  const std::vector<uint32_t> suffixes = render::OutputSuffixes(files, ".png", folder / "out");
  ASSERT_EQ(suffixes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(render::OutputName(files[i], ".png", suffixes[i]), expected[i]) << files[i];
  }
}

}  // namespace
