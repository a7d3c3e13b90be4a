#include "render/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/batch.h"
#include "render/output_file.h"

namespace render {

namespace {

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

// Loads one file through the renderer; false with the reason.
bool LoadFile(const std::string& path, PageRenderer& renderer, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  FdReader reader(fd);
  renderer.Load(reader);
  ::close(fd);
  if (reader.error != 0) {
    error = std::string("cannot read: ") + std::strerror(reader.error);
    return false;
  }
  return true;
}

// One worker of --each: its own page (and adapter), set back to the
// program's start for every file.
class EachFileRenderer : public FileRenderer {
 public:
  EachFileRenderer(std::unique_ptr<PageRenderer> page, bool raw, Compression compression)
      : page_(std::move(page)), raw_(raw), png_(compression) {}

  bool Render(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    page_->Reset();
    if (!LoadFile(path, *page_, error)) return false;
    if (raw_) {
      page_->Raw(out);
    } else {
      page_->Picture(png_, out);
    }
    return true;
  }

 private:
  std::unique_ptr<PageRenderer> page_;
  bool raw_;
  PngWriter png_;
};

}  // namespace

const char kEachUsage[] =
    "  --each         render every file on its own, as if each were the first one viewed,\n"
    "                 with a worker per core, to DIR/<file name>.png (or .raw)\n"
    "  --png-dir DIR  with --each: the pictures' folder\n"
    "  --raw-dir DIR  with --each: the raw pages' folder\n"
    "Without --each the files are loaded in order through one interpreter state,\n"
    "as if viewed one after another, and the last one is written.\n";

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

int RunCommand(const Options& options, const PageRendererFactory& make) {
  CatchInterrupts();
  if (options.Each()) {
    const bool raw = options.output == Output::kRawDir;
    BatchOptions batch{options.target, raw ? ".raw" : ".png", 0};
    return RunBatch(options.files, batch, [&] {
      return std::make_unique<EachFileRenderer>(make(), raw, options.compression);
    });
  }

  // One state for all files, all zero at the start like the program's: the
  // files are loaded as if viewed one after another, and the last is shown.
  const std::unique_ptr<PageRenderer> page = make();
  std::string error;
  for (const std::string& path : options.files) {
    if (!LoadFile(path, *page, error)) {
      std::fprintf(stderr, "tapestry-render: %s: %s\n", PrintableName(path).c_str(), error.c_str());
      return kExitFailure;
    }
  }
  std::vector<uint8_t> out;
  if (options.output == Output::kRaw) {
    page->Raw(out);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "tapestry-render: cannot write to standard output: %s\n", std::strerror(errno));
      return kExitFailure;
    }
    return 0;
  }
  PngWriter png(options.compression);
  page->Picture(png, out);
  if (!WriteOutputPath(options.target, out, error)) {
    std::fprintf(stderr, "tapestry-render: cannot write %s: %s\n", PrintableName(options.target).c_str(),
                 error.c_str());
    return kExitFailure;
  }
  return 0;
}

}  // namespace render
