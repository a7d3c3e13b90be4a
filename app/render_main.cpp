// tapestry-render: art files to pictures, the way the text viewer shows them.
//
//   tapestry-render text [--ice] [--eight-dot] [--grey] (--raw | --png OUT.png) FILE...
//   tapestry-render mini ...   (the miniature viewer's picture: app/render_mini.cpp)
//
// The files are loaded in order through one interpreter state that starts at
// zero, as if the user had viewed them one after another, and the last one is
// described: --raw writes its last row (4 bytes, little-endian, signed) and
// its 64000-byte text page to standard output; --png writes the page rows 1
// to the last row as the viewer shows them, through the emulated VGA in text
// mode 3 with the adapter's font and palette.
//
// Exit codes: 0 done, 1 a file could not be read or written, 2 usage.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/render_mini.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "pc/pc.h"
#include "pc/raster.h"
#include "textview/text_page.h"

#include <png.h>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr int kScreenRows = 25;
constexpr int kScanLinesPerRow = 16;
constexpr uint16_t kCursorOff = 0x2607;  // bit 5 of the start line hides the cursor

const char kUsage[] =
    "usage: tapestry-render text [--ice] [--eight-dot] [--grey] (--raw | --png OUT.png) FILE...\n"
    "  --ice        bright backgrounds instead of blinking (iCE colours)\n"
    "  --eight-dot  8-dot character cells (640 pixels wide instead of 720)\n"
    "  --grey       the greyscale palette of the viewer\n"
    "  --raw        write the last row (int32, little-endian) and the 64000-byte page to stdout\n"
    "  --png FILE   write the page as the viewer shows it\n";

struct Options {
  bool ice = false;
  bool eightDot = false;
  bool grey = false;
  bool raw = false;
  std::string png;
  std::vector<std::string> files;
};

// Parses the command line; returns false with a message for a usage error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  if (argc < 2 || std::string_view(argv[1]) != "text") {
    error = argc < 2 ? "missing command" : "unknown command '" + std::string(argv[1]) + "'";
    return false;
  }
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--ice") {
      options.ice = true;
    } else if (arg == "--eight-dot") {
      options.eightDot = true;
    } else if (arg == "--grey") {
      options.grey = true;
    } else if (arg == "--raw") {
      options.raw = true;
    } else if (arg == "--png") {
      if (i + 1 >= argc) {
        error = "--png needs an output file";
        return false;
      }
      options.png = argv[++i];
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (options.raw == !options.png.empty()) {
    error = "give exactly one of --raw and --png";
    return false;
  }
  if (options.files.empty()) {
    error = "no art file given";
    return false;
  }
  return true;
}

// A host file read in chunks; the loader stops asking once the text has
// ended, so a huge file costs only what comes before its end of text.
class HostFileReader : public textview::ByteReader {
 public:
  explicit HostFileReader(std::FILE* file) : file_(file) {}
  size_t Read(std::span<uint8_t> buffer) override {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
    if (n < buffer.size() && std::ferror(file_)) failed = true;
    return n;
  }
  bool failed = false;

 private:
  std::FILE* file_;
};

bool LoadFile(const std::string& path, textview::AnsiState& state, textview::TextPage& page) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "tapestry-render: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  HostFileReader reader(file);
  textview::LoadTextPageFromBytes(state, page, reader);
  const int readError = errno;
  std::fclose(file);
  if (reader.failed) {
    std::fprintf(stderr, "tapestry-render: cannot read %s: %s\n", path.c_str(), std::strerror(readError));
    return false;
  }
  return true;
}

bool WriteRaw(const textview::AnsiState& state, const textview::TextPage& page) {
  const auto lastRow = static_cast<uint32_t>(static_cast<int32_t>(state.LastRow));
  const uint8_t header[4] = {static_cast<uint8_t>(lastRow), static_cast<uint8_t>(lastRow >> 8),
                             static_cast<uint8_t>(lastRow >> 16), static_cast<uint8_t>(lastRow >> 24)};
  if (std::fwrite(header, 1, sizeof header, stdout) != sizeof header ||
      std::fwrite(page.Bytes.data(), 1, page.Bytes.size(), stdout) != page.Bytes.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tapestry-render: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

// The picture, kept as one palette index per pixel: a text-mode picture
// has at most 16 colours and never more than the DAC's 256, and indexes are
// a quarter of the memory of RGB pixels and much less for zlib to compress,
// which is where most of the time of a tall page goes.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> indexes;   // row-major, width * height

  // Appends the first lines of a frame (as wide as the picture). Returns
  // false if the colours would not fit a palette.
  bool Append(const pc::Frame& frame, int lines) {
    const size_t count = static_cast<size_t>(lines) * static_cast<size_t>(frame.width);
    const size_t start = indexes.size();
    indexes.resize(start + count);
    uint32_t lastColour = 0;
    int lastIndex = -1;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t colour = frame.pixels[i];
      if (colour != lastColour || lastIndex < 0) {
        lastIndex = IndexOf(colour);
        if (lastIndex < 0) return false;
        lastColour = colour;
      }
      indexes[start + i] = static_cast<uint8_t>(lastIndex);
    }
    return true;
  }

 private:
  int IndexOf(uint32_t colour) {
    const auto found = std::find(palette.begin(), palette.end(), colour);
    if (found != palette.end()) return static_cast<int>(found - palette.begin());
    if (palette.size() == 256) return -1;
    palette.push_back(colour);
    return static_cast<int>(palette.size()) - 1;
  }
};

// The page as the viewer shows it. The PC starts in text mode 3 with the ROM
// font and the default palette, exactly as the viewing cycle leaves it; the
// viewer's own set-up then runs through the program's display operations.
// Each screenful of page rows is copied to the start of text memory, as the
// viewer copies rows, rasterised in the visible blink phase, and stacked.
bool RenderPage(const textview::TextPage& page, int lastRow, const Options& options, IndexedPicture& picture) {
  pc::Pc machine;
  display::SavedColors startup;
  display::SaveColors(machine, startup);
  if (options.grey) {
    display::GreyColors(machine, startup);
  } else {
    display::RestoreColors(machine, startup);
  }
  display::SetBlink(machine, !options.ice);
  if (options.eightDot) display::SetEightDot(machine);
  machine.video.SetCursorShape(kCursorOff);

  // Page rows 1 to the last row; at least one, and none past the page.
  const int rows = std::clamp(lastRow, 1, textview::kPageRows - 1);
  pc::Frame strip;
  for (int first = 1; first <= rows; first += kScreenRows) {
    const int count = std::min(kScreenRows, rows - first + 1);
    display::MoveBytes(machine, display::Address::Of(page.Bytes.data() + first * textview::kRowBytes),
                       display::Address::At(pc::kTextSegment, 0),
                       static_cast<uint16_t>(count * textview::kRowBytes));
    pc::Rasterise(machine.vga, 0, strip);
    if (first == 1) {
      picture.width = strip.width;
      picture.height = rows * kScanLinesPerRow;
      picture.indexes.reserve(static_cast<size_t>(picture.width) * picture.height);
    }
    if (strip.width != picture.width || !picture.Append(strip, count * kScanLinesPerRow)) return false;
  }
  return true;
}

// libpng reports fatal errors by longjmp; nothing in this function changes
// after the setjmp but what libpng itself owns, so nothing can be left
// clobbered. Pictures of up to 16 colours are written with 4 bits a pixel.
bool WritePngRows(png_structp png, png_infop info, std::FILE* file, const IndexedPicture& picture,
                  const std::vector<png_color>& palette, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const int depth = palette.size() <= 16 ? 4 : 8;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Filters rarely pay for themselves on indexed pictures of flat colour.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  if (depth == 4) png_set_packing(png);  // libpng packs one index per byte into nibbles
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* indexes = picture.indexes.data() + static_cast<size_t>(y) * picture.width;
    std::copy_n(indexes, picture.width, row.begin());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

void IgnorePngWarning(png_structp, png_const_charp) {}
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool WritePicture(const std::string& path, const IndexedPicture& picture) {
  std::vector<png_color> palette;
  for (uint32_t colour : picture.palette) {
    palette.push_back(png_color{static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8),
                                static_cast<png_byte>(colour)});
  }
  std::vector<png_byte> row(static_cast<size_t>(picture.width));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, IgnorePngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && WritePngRows(png, info, file, picture, palette, row);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "mini") return render::RenderMiniMain(argc, argv);
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tapestry-render: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }

  // One state for all files, all zero at the start like the program's.
  textview::AnsiState state;
  auto page = std::make_unique<textview::TextPage>();
  for (const std::string& path : options.files) {
    if (!LoadFile(path, state, *page)) return kExitFailure;
  }

  if (options.raw) return WriteRaw(state, *page) ? 0 : kExitFailure;

  IndexedPicture picture;
  if (!RenderPage(*page, state.LastRow, options, picture)) {
    std::fprintf(stderr, "tapestry-render: the adapter's picture does not fit a palette\n");
    return kExitFailure;
  }
  if (!WritePicture(options.png, picture)) {
    std::fprintf(stderr, "tapestry-render: cannot write %s\n", options.png.c_str());
    return kExitFailure;
  }
  return 0;
}
