#include "render/png_writer.h"

#include <dlfcn.h>
#include <libdeflate.h>

#include <array>
#include <cstring>
#include <stdexcept>

// Only the types: the functions are looked up when the library is loaded.
#include <isa-l/igzip_lib.h>

namespace render {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypePalette = 3;

// Pictures with more bytes of rows than this are worth loading ISA-L for.
constexpr size_t kStreamFrom = 64 * 1024;

constexpr int kFastLevel = 1;
constexpr int kSmallestLevel = 12;  // libdeflate's best

// ISA-L's streams write into a scratch buffer of this size, and what they
// wrote is appended to the file. Growing the file by this much at a time
// instead would clear every new byte first, and a short process pays for
// every page of memory it touches.
constexpr size_t kOutputStep = 64 * 1024;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void SetBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// The CRC-32 of PNG chunks is the reflected IEEE CRC of gzip and zlib.
uint32_t Crc(const uint8_t* data, size_t size) { return libdeflate_crc32(0, data, size); }

// ISA-L's deflate, loaded on first use; null when the library is missing.
struct Isal {
  decltype(&isal_deflate_init) init = nullptr;
  decltype(&isal_deflate) deflate = nullptr;

  static const Isal* Get() {
    static const Isal* const loaded = [] {
      static Isal isal;
      void* library = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return static_cast<const Isal*>(nullptr);
      isal.init = reinterpret_cast<decltype(&isal_deflate_init)>(dlsym(library, "isal_deflate_init"));
      isal.deflate = reinterpret_cast<decltype(&isal_deflate)>(dlsym(library, "isal_deflate"));
      return isal.init != nullptr && isal.deflate != nullptr ? static_cast<const Isal*>(&isal) : nullptr;
    }();
    return loaded;
  }
};

// Storage that is not cleared when it is made: only the pages the
// compressor really uses are ever touched.
struct Scratch {
  explicit Scratch(size_t size) : bytes(new uint8_t[size]), size(size) {}
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

}  // namespace

// The zlib stream of the IDAT chunk, appended to the file.
class PngWriter::Deflater {
 public:
  virtual ~Deflater() = default;
  virtual const char* Name() const = 0;
  virtual void Begin() = 0;
  virtual void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) = 0;
  virtual void Finish(std::vector<uint8_t>& out) = 0;
};

namespace {

class IsalDeflater : public PngWriter::Deflater {
 public:
  // The stream's state holds the compressor's 64 KB window and more;
  // isal_deflate_init sets what it needs, so it is not cleared here (a
  // defaulted constructor would clear all of it, and touch every page).
  explicit IsalDeflater(const Isal& isal) : isal_(isal) {}
  const char* Name() const override { return "isa-l"; }
  void Begin() override {
    isal_.init(&z_);
    z_.level = kFastLevel;
    z_.level_buf = levelBuffer_.bytes.get();
    z_.level_buf_size = static_cast<uint32_t>(levelBuffer_.size);
    z_.gzip_flag = IGZIP_ZLIB;
    z_.flush = NO_FLUSH;
    z_.end_of_stream = 0;
  }
  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override {
    z_.next_in = const_cast<uint8_t*>(bytes.data());  // ISA-L never writes its input
    z_.avail_in = static_cast<uint32_t>(bytes.size());
    while (z_.avail_in > 0) Step(out);
  }
  void Finish(std::vector<uint8_t>& out) override {
    z_.end_of_stream = 1;
    while (z_.internal_state.state != ZSTATE_END) Step(out);
  }

 private:
  void Step(std::vector<uint8_t>& out) {
    z_.next_out = output_.bytes.get();
    z_.avail_out = static_cast<uint32_t>(output_.size);
    if (isal_.deflate(&z_) != COMP_OK) throw std::runtime_error("the compressor failed");
    out.insert(out.end(), output_.bytes.get(), z_.next_out);
  }

  const Isal& isal_;
  isal_zstream z_;
  Scratch levelBuffer_{ISAL_DEF_LVL1_DEFAULT};
  Scratch output_{kOutputStep};
};

// libdeflate compresses a whole buffer at once: the rows are gathered
// first, and compressed straight onto the end of the file.
class LibdeflateDeflater : public PngWriter::Deflater {
 public:
  explicit LibdeflateDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) throw std::runtime_error("out of memory for the compressor");
  }
  ~LibdeflateDeflater() override { libdeflate_free_compressor(compressor_); }
  const char* Name() const override { return "libdeflate"; }
  void Begin() override { rows_.clear(); }
  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>&) override {
    rows_.insert(rows_.end(), bytes.begin(), bytes.end());
  }
  void Finish(std::vector<uint8_t>& out) override {
    const size_t used = out.size();
    out.resize(used + libdeflate_zlib_compress_bound(compressor_, rows_.size()));
    const size_t size =
        libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(), out.data() + used, out.size() - used);
    if (size == 0) throw std::runtime_error("the compressor failed");
    out.resize(used + size);
    // A big picture's rows are not kept for the next, small one.
    if (rows_.capacity() > 4 * kStreamFrom) rows_ = {};
  }

 private:
  libdeflate_compressor* compressor_;
  std::vector<uint8_t> rows_;
};

}  // namespace

PngWriter::PngWriter(Compression compression) : compression_(compression) {}

PngWriter::~PngWriter() = default;

const char* PngWriter::Engine() const { return deflater_ != nullptr ? deflater_->Name() : ""; }

void PngWriter::Chunk(const char type[4], std::span<const uint8_t> data) {
  std::vector<uint8_t>& out = *out_;
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc(out.data() + start, out.size() - start));
}

void PngWriter::Begin(int width, int height, int depth, std::span<const uint32_t> palette, std::vector<uint8_t>& out) {
  const size_t rowBytes = RowBytes(width, depth) * static_cast<size_t>(height);
  const Isal* isal = compression_ == Compression::kFast && rowBytes > kStreamFrom ? Isal::Get() : nullptr;
  if (isal != nullptr) {
    if (stream_ == nullptr) stream_ = std::make_unique<IsalDeflater>(*isal);
    deflater_ = stream_.get();
  } else {
    if (whole_ == nullptr) {
      whole_ = std::make_unique<LibdeflateDeflater>(compression_ == Compression::kSmall ? kSmallestLevel : kFastLevel);
    }
    deflater_ = whole_.get();
  }

  out_ = &out;
  out.clear();
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  std::array<uint8_t, 13> header{};
  SetBigEndian(&header[0], static_cast<uint32_t>(width));
  SetBigEndian(&header[4], static_cast<uint32_t>(height));
  header[8] = static_cast<uint8_t>(depth);
  header[9] = kColourTypePalette;
  // Compression, filter method and interlace are all 0: deflate, the one
  // filter method, no interlace.
  Chunk("IHDR", header);
  std::vector<uint8_t> plte;
  for (uint32_t colour : palette) {
    plte.push_back(static_cast<uint8_t>(colour >> 16));
    plte.push_back(static_cast<uint8_t>(colour >> 8));
    plte.push_back(static_cast<uint8_t>(colour));
  }
  Chunk("PLTE", plte);
  // One IDAT chunk: its length and type now, the compressed rows straight
  // after them, and the length filled in and the CRC added at the end.
  PutBigEndian(out, 0);
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  idatStart_ = out.size() - 4;
  deflater_->Begin();
}

void PngWriter::AddRows(std::span<const uint8_t> rows) { deflater_->Add(rows, *out_); }

void PngWriter::Finish() {
  std::vector<uint8_t>& out = *out_;
  deflater_->Finish(out);
  const size_t dataBytes = out.size() - idatStart_ - 4;
  SetBigEndian(out.data() + idatStart_ - 4, static_cast<uint32_t>(dataBytes));
  PutBigEndian(out, Crc(out.data() + idatStart_, out.size() - idatStart_));
  Chunk("IEND", {});
  out_ = nullptr;
}

}  // namespace render
