#include "render/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace render {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypePalette = 3;

// The compressors write into a scratch buffer of this size, and what they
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
uint32_t Crc(const uint8_t* data, size_t size) { return crc32_gzip_refl(0, data, size); }

}  // namespace

// The zlib stream of the IDAT chunk, appended to the file as it is made.
class PngWriter::Deflater {
 public:
  virtual ~Deflater() = default;
  virtual void Begin() = 0;
  virtual void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) = 0;
  virtual void Finish(std::vector<uint8_t>& out) = 0;
};

namespace {

// Storage that is not cleared when it is made: only the pages the
// compressor really uses are ever touched.
struct Scratch {
  explicit Scratch(size_t size) : bytes(new uint8_t[size]), size(size) {}
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

class IsalDeflater : public PngWriter::Deflater {
 public:
  // The stream's state holds the compressor's 64 KB window and more;
  // isal_deflate_init sets what it needs, so it is not cleared here (a
  // defaulted constructor would clear all of it, and touch every page).
  IsalDeflater() {}  // NOLINT(modernize-use-equals-default)
  void Begin() override {
    isal_deflate_init(&z_);
    z_.level = 1;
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
    if (isal_deflate(&z_) != COMP_OK) throw std::runtime_error("the compressor failed");
    out.insert(out.end(), output_.bytes.get(), z_.next_out);
  }

  isal_zstream z_;
  Scratch levelBuffer_{ISAL_DEF_LVL1_DEFAULT};
  Scratch output_{kOutputStep};
};

class ZlibDeflater : public PngWriter::Deflater {
 public:
  ~ZlibDeflater() override {
    if (open_) deflateEnd(&z_);
  }
  void Begin() override {
    if (open_) {
      deflateReset(&z_);
      return;
    }
    constexpr int kBestLevel = 9, kWindowBits = 15, kMemLevel = 9;
    if (deflateInit2(&z_, kBestLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("the compressor failed");
    }
    open_ = true;
  }
  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override {
    z_.next_in = const_cast<Bytef*>(bytes.data());
    z_.avail_in = static_cast<uInt>(bytes.size());
    while (z_.avail_in > 0) Step(out, Z_NO_FLUSH);
  }
  void Finish(std::vector<uint8_t>& out) override {
    while (Step(out, Z_FINISH) != Z_STREAM_END) {
    }
  }

 private:
  int Step(std::vector<uint8_t>& out, int flush) {
    z_.next_out = output_.bytes.get();
    z_.avail_out = static_cast<uInt>(output_.size);
    const int result = deflate(&z_, flush);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      throw std::runtime_error("the compressor failed");
    }
    out.insert(out.end(), output_.bytes.get(), z_.next_out);
    return result;
  }

  z_stream z_{};
  Scratch output_{kOutputStep};
  bool open_ = false;
};

}  // namespace

PngWriter::PngWriter(Compression compression) {
  if (compression == Compression::kSmall) {
    deflater_ = std::make_unique<ZlibDeflater>();
  } else {
    deflater_ = std::make_unique<IsalDeflater>();
  }
}

PngWriter::~PngWriter() = default;

void PngWriter::Chunk(const char type[4], std::span<const uint8_t> data) {
  std::vector<uint8_t>& out = *out_;
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc(out.data() + start, out.size() - start));
}

void PngWriter::Begin(int width, int height, int depth, std::span<const uint32_t> palette, std::vector<uint8_t>& out) {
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
