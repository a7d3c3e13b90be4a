#include "render/text_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "render/batch.h"
#include "render/output_file.h"
#include "render/text_picture.h"
#include "textview/text_page.h"

namespace render {

namespace {

constexpr int kExitFailure = 1;

// A host file, read a chunk at a time as the loader asks; the loader stops
// asking once the text has ended, so a huge file costs only what comes
// before its end of text.
class FdReader : public ansi::ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  size_t Read(std::span<uint8_t> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      error = errno;
      return 0;
    }
  }
  int error = 0;

 private:
  int fd_;
};

// Loads one file into the page through the state; false with the reason.
bool LoadFile(const std::string& path, ansi::AnsiState& state, textview::TextPage& page, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  FdReader reader(fd);
  textview::LoadTextPageFromBytes(state, page, reader);
  ::close(fd);
  if (reader.error != 0) {
    error = std::string("cannot read: ") + std::strerror(reader.error);
    return false;
  }
  return true;
}

// The last row as a little-endian int32, then the 64000-byte page.
void RawBytes(const ansi::AnsiState& state, const textview::TextPage& page, std::vector<uint8_t>& out) {
  const auto lastRow = static_cast<uint32_t>(static_cast<int32_t>(state.LastRow));
  out.assign({static_cast<uint8_t>(lastRow), static_cast<uint8_t>(lastRow >> 8), static_cast<uint8_t>(lastRow >> 16),
              static_cast<uint8_t>(lastRow >> 24)});
  out.insert(out.end(), page.Bytes.begin(), page.Bytes.end());
}

TextLook LookOf(const Options& options) {
  return TextLook{options.Has("--ice"), options.Has("--eight-dot"), options.Has("--grey")};
}

// One worker's renderer for --each: its own page and adapter, and a fresh
// interpreter state for every file, as if each were the first one viewed.
class TextFileRenderer : public FileRenderer {
 public:
  TextFileRenderer(const TextLook& look, bool raw, Compression compression)
      : raw_(raw), picture_(look), png_(compression) {}

  bool Render(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    ansi::AnsiState state;
    if (!LoadFile(path, state, *page_, error)) return false;
    if (raw_) {
      RawBytes(state, *page_, out);
    } else {
      picture_.Render(*page_, state.LastRow, png_, out);
    }
    return true;
  }

 private:
  bool raw_;
  std::unique_ptr<textview::TextPage> page_ = std::make_unique<textview::TextPage>();
  TextPictureRenderer picture_;
  PngWriter png_;
};

}  // namespace

const std::set<std::string>& TextFlags() {
  static const std::set<std::string> flags = {"--ice", "--eight-dot", "--grey"};
  return flags;
}

int RunTextCommand(const Options& options) {
  CatchInterrupts();
  if (options.Each()) {
    const bool raw = options.output == Output::kRawDir;
    const TextLook look = LookOf(options);
    BatchOptions batch{options.target, raw ? ".raw" : ".png", 0};
    return RunBatch(options.files, batch, [&] {
      return std::make_unique<TextFileRenderer>(look, raw, options.compression);
    });
  }

  // One state for all files, all zero at the start like the program's: the
  // files are loaded as if viewed one after another, and the last is shown.
  ansi::AnsiState state;
  auto page = std::make_unique<textview::TextPage>();
  std::string error;
  for (const std::string& path : options.files) {
    if (!LoadFile(path, state, *page, error)) {
      std::fprintf(stderr, "tapestry-render: %s: %s\n", PrintableName(path).c_str(), error.c_str());
      return kExitFailure;
    }
  }
  std::vector<uint8_t> out;
  if (options.output == Output::kRaw) {
    RawBytes(state, *page, out);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "tapestry-render: cannot write to standard output: %s\n", std::strerror(errno));
      return kExitFailure;
    }
    return 0;
  }
  TextPictureRenderer picture(LookOf(options));
  PngWriter png(options.compression);
  picture.Render(*page, state.LastRow, png, out);
  if (!WriteOutputPath(options.target, out, error)) {
    std::fprintf(stderr, "tapestry-render: cannot write %s: %s\n", PrintableName(options.target).c_str(),
                 error.c_str());
    return kExitFailure;
  }
  return 0;
}

}  // namespace render
