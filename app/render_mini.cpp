// tapestry-render mini: art files to the miniature viewer's picture.
//
//   tapestry-render mini [--grey] (--raw | --png OUT.png) [--scale N] FILE...
//
// The files are loaded in order through one miniature interpreter state that
// starts at zero, as if the user had viewed them one after another in the
// miniature viewer: each load begins with the DAC as setting mode 13h leaves
// it, and programs its blends into that DAC. The last
// file is described:
//   --raw  writes to standard output its last row and maximum scroll
//          position (each an int32, little-endian), the 64000-byte pixel
//          page and the 768-byte DAC as it stands after the load (6-bit
//          red, green, blue per entry; the grey palette with --grey);
//   --png  writes page lines 0 to 2 x last row + 1 (at most line 799)
//          through that DAC as an indexed PNG, 80 pixels wide, each pixel
//          drawn N x N: a thumbnail of the whole piece, true to the viewer.
//
// Exit codes: 0 done, 1 a file could not be read or written, 2 usage.
#include "app/render_mini.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/byte_reader.h"
#include "display/vga_ops.h"
#include "miniview/mini_view.h"
#include "miniview/pixel_page.h"
#include "pc/bios_tables.h"
#include "pc/raster.h"

#include <png.h>

namespace render {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr uint8_t kMode13h = 0x13;
constexpr int kMaxScale = 16;

const char kUsage[] =
    "usage: tapestry-render mini [--grey] (--raw | --png OUT.png) [--scale N] FILE...\n"
    "  --grey       the greyscale palette of the viewer\n"
    "  --raw        write the last row and the maximum scroll position (int32, little-endian),\n"
    "               the 64000-byte pixel page and the 768-byte DAC to stdout\n"
    "  --png FILE   write the whole page as an indexed PNG, 80 pixels wide\n"
    "  --scale N    draw each pixel N x N in the PNG (1 to 16, default 1)\n";

struct MiniOptions {
  bool grey = false;
  bool raw = false;
  std::string png;
  int scale = 1;
  bool scaleGiven = false;
  std::vector<std::string> files;
};

bool ParseScale(std::string_view text, int& scale) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), scale);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && scale >= 1 && scale <= kMaxScale;
}

// Parses the command line; returns false with a message for a usage error.
bool ParseMiniOptions(int argc, char** argv, MiniOptions& options, std::string& error) {
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--grey") {
      options.grey = true;
    } else if (arg == "--raw") {
      options.raw = true;
    } else if (arg == "--png" || arg == "--scale") {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      const std::string_view value = argv[++i];
      if (arg == "--png") {
        options.png = value;
      } else if (!ParseScale(value, options.scale)) {
        error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale);
        return false;
      } else {
        options.scaleGiven = true;
      }
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (options.raw == !options.png.empty()) {
    error = "give exactly one of --raw and --png";
    return false;
  }
  if (options.raw && options.scaleGiven) {
    error = "--scale only applies to --png";
    return false;
  }
  if (options.files.empty()) {
    error = "no art file given";
    return false;
  }
  return true;
}

// One load as the viewer does it: the DAC as a mode 13h set leaves it
// (the BIOS's default palette), then the file through the program's loader,
// programming its blends into that DAC.
bool LoadFile(const std::string& path, ansi::AnsiState& state, miniview::PixelPage& page, display::DacImage& dac) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "tapestry-render: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  dac = pc::DefaultDac(kMode13h);
  miniview::DacImageShadeDac target(dac);
  miniview::ShadeTables shades;
  ansi::StdioByteReader reader(file);
  errno = 0;
  miniview::LoadPixelPageFromBytes(state, page, shades, target, reader);
  const int readError = errno;
  std::fclose(file);
  if (reader.Failed()) {
    std::fprintf(stderr, "tapestry-render: cannot read %s: %s\n", path.c_str(), std::strerror(readError));
    return false;
  }
  return true;
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

bool WriteRaw(int16_t lastRow, const miniview::PixelPage& page, const display::DacImage& dac) {
  std::vector<uint8_t> header;
  PutInt32(header, lastRow);
  PutInt32(header, miniview::MaxScrollPosition(lastRow));
  if (std::fwrite(header.data(), 1, header.size(), stdout) != header.size() ||
      std::fwrite(page.Bytes.data(), 1, page.Bytes.size(), stdout) != page.Bytes.size() ||
      std::fwrite(dac.data(), 1, dac.size(), stdout) != dac.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tapestry-render: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

// The page lines the thumbnail shows: 0 to 2 x last row + 1, at most all 800.
int ThumbnailLines(int16_t lastRow) {
  const int lines = 2 * int{lastRow} + 2;
  return lines < miniview::kPageLines ? lines : miniview::kPageLines;
}

// libpng reports fatal errors by longjmp; nothing in this function changes
// after the setjmp but what libpng itself owns and the row buffer, which is
// sized before it, so nothing can be left clobbered.
bool WritePngRows(png_structp png, png_infop info, std::FILE* file, const miniview::PixelPage& page, int lines,
                  int scale, const std::vector<png_color>& palette, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const int width = miniview::kLineWidth * scale;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(lines * scale), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Filters rarely pay for themselves on indexed pictures of flat colour,
  // and zlib's fastest level deflates a thumbnail in a third of the default
  // level's time for a few hundred bytes more.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int line = 0; line < lines; ++line) {
    const uint8_t* pixels = page.Bytes.data() + line * miniview::kLineWidth;
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = pixels[x / scale];
    for (int copy = 0; copy < scale; ++copy) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

void IgnorePngWarning(png_structp, png_const_charp) {}
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool WritePng(const std::string& path, const miniview::PixelPage& page, int16_t lastRow, int scale,
              const display::DacImage& dac) {
  const int lines = ThumbnailLines(lastRow);
  // The palette holds the DAC entries up to the highest one the picture
  // uses, each widened from 6 to 8 bits as the DAC's converters do.
  int highest = 0;
  for (int i = 0; i < lines * miniview::kLineWidth; ++i) highest = std::max<int>(highest, page.Bytes[i]);
  std::vector<png_color> palette;
  for (int entry = 0; entry <= highest; ++entry) {
    palette.push_back(png_color{pc::Expand6(dac[3 * entry]), pc::Expand6(dac[3 * entry + 1]),
                                pc::Expand6(dac[3 * entry + 2])});
  }
  std::vector<png_byte> row(static_cast<size_t>(miniview::kLineWidth * scale));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, IgnorePngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && WritePngRows(png, info, file, page, lines, scale, palette, row);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RenderMiniMain(int argc, char** argv) {
  MiniOptions options;
  std::string error;
  if (!ParseMiniOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tapestry-render: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }

  // One state for all files, all zero at the start like the program's.
  ansi::AnsiState state;
  auto page = std::make_unique<miniview::PixelPage>();
  display::DacImage dac{};
  for (const std::string& path : options.files) {
    if (!LoadFile(path, state, *page, dac)) return kExitFailure;
  }
  // The viewer's grey palette: every entry, blends included, as its grey.
  if (options.grey) {
    for (size_t at = 0; at < dac.size(); at += 3) {
      dac[at] = dac[at + 1] = dac[at + 2] = miniview::GreyLevel(dac[at], dac[at + 1], dac[at + 2]);
    }
  }

  if (options.raw) return WriteRaw(state.LastRow, *page, dac) ? 0 : kExitFailure;
  if (!WritePng(options.png, *page, state.LastRow, options.scale, dac)) {
    std::fprintf(stderr, "tapestry-render: cannot write %s\n", options.png.c_str());
    return kExitFailure;
  }
  return 0;
}

}  // namespace render
