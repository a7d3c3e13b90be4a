#include "render/png_writer.h"

#include <dlfcn.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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

// zlib's window and hash for pictures too small for ISA-L: an 8 KB window
// reaches the scan line above and most of a text row above that, and with
// the smaller tables zlib clears and touches a quarter of the memory of its
// defaults, which costs a small picture more than it compresses worse.
// Where ISA-L is missing, big pictures take zlib's defaults.
constexpr int kSmallWindowBits = 13;
constexpr int kSmallMemLevel = 6;
constexpr int kWholeWindowBits = 15;
constexpr int kWholeMemLevel = 8;
// zlib's output is appended to the file through a buffer of this size.
constexpr size_t kZlibOutputStep = 16 * 1024;

// The zlib stream around ISA-L's raw deflate data: deflate with a 32 KB
// window, the "fastest" level hint, and a check value that makes the two
// bytes a multiple of 31.
constexpr std::array<uint8_t, 2> kZlibHeader = {0x78, 0x01};
static_assert((kZlibHeader[0] * 256 + kZlibHeader[1]) % 31 == 0);

// ISA-L is handed at most this much in one piece, so that its output
// buffer stays small whatever a caller hands in at once.
constexpr size_t kMaxPiece = 256 * 1024;
// Room for a piece's deflate data, even when it does not compress: stored
// blocks of at most 65535 bytes with a 5-byte header each, the full
// flush's empty block, and the few bytes ISA-L wants spare.
constexpr size_t OutputBound(size_t bytes) { return bytes + 5 * (bytes / 65535 + 2) + 64; }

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

// The Adler-32 of two pieces one after the other, from the check value of
// each and the length of the second. The sum A goes on from the first
// piece's A (both started at 1, so one 1 too many); the sum B adds, besides
// the second piece's own B, the first piece's A - 1 once for each of the
// second piece's bytes.
uint32_t AdlerOfBoth(uint32_t first, uint32_t second, size_t secondLength) {
  constexpr uint64_t kModulus = 65521;
  const uint64_t a1 = first & 0xFFFF;
  const uint64_t b1 = first >> 16;
  const uint64_t a2 = second & 0xFFFF;
  const uint64_t b2 = second >> 16;
  const uint64_t a = (a1 + a2 + kModulus - 1) % kModulus;
  const uint64_t b = (b1 + b2 + (secondLength % kModulus) * ((a1 + kModulus - 1) % kModulus)) % kModulus;
  return static_cast<uint32_t>(b << 16 | a);
}

// ISA-L's stateless deflate, loaded on first use; null when the library is
// missing. Bound lazily: the library's own calls among its ~200 functions
// are looked up only when made, not all at load time.
struct Isal {
  decltype(&isal_deflate_stateless_init) init = nullptr;
  decltype(&isal_deflate_stateless) deflate = nullptr;

  static const Isal* Get() {
    static const Isal* const loaded = [] {
      static Isal isal;
      void* library = dlopen("libisal.so.2", RTLD_LAZY | RTLD_LOCAL);
      if (library == nullptr) return static_cast<const Isal*>(nullptr);
      isal.init = reinterpret_cast<decltype(&isal_deflate_stateless_init)>(dlsym(library, "isal_deflate_stateless_init"));
      isal.deflate = reinterpret_cast<decltype(&isal_deflate_stateless)>(dlsym(library, "isal_deflate_stateless"));
      return isal.init != nullptr && isal.deflate != nullptr ? static_cast<const Isal*>(&isal) : nullptr;
    }();
    return loaded;
  }
};

// Storage that is not cleared when it is made: only the pages really used
// are ever touched, and a short process pays for every page it touches.
struct Scratch {
  explicit Scratch(size_t size = 0) : bytes(size != 0 ? new uint8_t[size] : nullptr), size(size) {}
  void AtLeast(size_t wanted) {
    if (wanted > size) *this = Scratch(wanted);
  }
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

}  // namespace

// The zlib stream of the IDAT chunk, appended to the file.
class PngWriter::Deflater {
 public:
  virtual ~Deflater() = default;
  virtual const char* Name() const = 0;
  virtual void Begin(std::vector<uint8_t>& out) = 0;
  virtual void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) = 0;
  virtual void Repeat(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) = 0;
  virtual void Finish(std::vector<uint8_t>& out) = 0;
};

namespace {

// ISA-L's stateless deflate, a band at a time, each band ending in a full
// flush: the band's bytes owe nothing to what came before, so they can be
// appended to the stream as they are made, and appended again for the same
// band repeated. The stream's end is an empty final block, also ISA-L's.
class IsalDeflater : public PngWriter::Deflater {
 public:
  explicit IsalDeflater(const Isal& isal) : isal_(isal) {}
  const char* Name() const override { return "isa-l"; }

  void Begin(std::vector<uint8_t>& out) override {
    out.insert(out.end(), kZlibHeader.begin(), kZlibHeader.end());
    adler_ = 1;
    last_ = {};
  }

  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override {
    Band band{out.size(), 0, bytes.size(), libdeflate_adler32(1, bytes.data(), bytes.size())};
    for (size_t at = 0; at < bytes.size(); at += kMaxPiece) {
      Deflate(bytes.subspan(at, std::min(kMaxPiece, bytes.size() - at)), FULL_FLUSH, out);
    }
    band.outputSize = out.size() - band.outputStart;
    adler_ = AdlerOfBoth(adler_, band.adler, band.inputSize);
    last_ = band;
  }

  void Repeat(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override {
    if (last_.outputSize == 0 || last_.inputSize != bytes.size()) {
      Add(bytes, out);
      return;
    }
    // Grown first: the bytes are copied from the vector into itself.
    const size_t used = out.size();
    out.resize(used + last_.outputSize);
    std::memcpy(out.data() + used, out.data() + last_.outputStart, last_.outputSize);
    adler_ = AdlerOfBoth(adler_, last_.adler, last_.inputSize);
  }

  void Finish(std::vector<uint8_t>& out) override {
    Deflate({}, NO_FLUSH, out);  // nothing more: the final block
    PutBigEndian(out, adler_);
  }

 private:
  // Where the last band's deflate data lies in the file, and the band's
  // own length and Adler-32.
  struct Band {
    size_t outputStart = 0;
    size_t outputSize = 0;
    size_t inputSize = 0;
    uint32_t adler = 1;
  };

  // One piece to raw deflate data: a full flush ends on a byte with nothing
  // owed to what follows; NO_FLUSH in a stateless call ends the stream.
  void Deflate(std::span<const uint8_t> piece, uint16_t flush, std::vector<uint8_t>& out) {
    output_.AtLeast(OutputBound(piece.size()));
    isal_.init(&z_);
    z_.level = kFastLevel;
    z_.level_buf = levelBuffer_.bytes.get();
    z_.level_buf_size = static_cast<uint32_t>(levelBuffer_.size);
    z_.gzip_flag = IGZIP_DEFLATE;
    z_.hist_bits = 0;  // the whole 32 KB window
    z_.flush = flush;
    z_.end_of_stream = flush == NO_FLUSH ? 1 : 0;
    z_.next_in = const_cast<uint8_t*>(piece.data());  // ISA-L never writes its input
    z_.avail_in = static_cast<uint32_t>(piece.size());
    z_.next_out = output_.bytes.get();
    z_.avail_out = static_cast<uint32_t>(output_.size);
    if (isal_.deflate(&z_) != COMP_OK) throw std::runtime_error("the compressor failed");
    out.insert(out.end(), output_.bytes.get(), z_.next_out);
  }

  const Isal& isal_;
  // The stream's state is large (a 64 KB buffer the stateless calls do not
  // use): it is set up by the library's init, never cleared here.
  isal_zstream z_;
  Scratch levelBuffer_{ISAL_DEF_LVL1_SMALL};
  Scratch output_;
  uint32_t adler_ = 1;
  Band last_;
};

// zlib's deflate, streamed: it keeps its own window, so the rows are
// compressed as they come and need not be gathered.
class ZlibDeflater : public PngWriter::Deflater {
 public:
  ZlibDeflater(int windowBits, int memLevel) {
    if (deflateInit2(&z_, kFastLevel, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("out of memory for the compressor");
    }
  }
  ~ZlibDeflater() override { deflateEnd(&z_); }
  const char* Name() const override { return "zlib"; }
  void Begin(std::vector<uint8_t>&) override {
    if (deflateReset(&z_) != Z_OK) throw std::runtime_error("the compressor failed");
  }
  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override {
    z_.next_in = const_cast<Bytef*>(bytes.data());  // zlib never writes its input
    z_.avail_in = static_cast<uInt>(bytes.size());
    while (z_.avail_in > 0) Step(Z_NO_FLUSH, out);
  }
  void Repeat(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override { Add(bytes, out); }
  void Finish(std::vector<uint8_t>& out) override {
    while (Step(Z_FINISH, out) != Z_STREAM_END) {
    }
  }

 private:
  int Step(int flush, std::vector<uint8_t>& out) {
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
  Scratch output_{kZlibOutputStep};
};

// libdeflate compresses a whole buffer at once: the rows are gathered
// first, and compressed straight onto the end of the file. Only --small
// comes here, for its best level.
class LibdeflateDeflater : public PngWriter::Deflater {
 public:
  explicit LibdeflateDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) throw std::runtime_error("out of memory for the compressor");
  }
  ~LibdeflateDeflater() override { libdeflate_free_compressor(compressor_); }
  const char* Name() const override { return "libdeflate"; }
  void Begin(std::vector<uint8_t>&) override { rows_.clear(); }
  void Add(std::span<const uint8_t> bytes, std::vector<uint8_t>&) override {
    rows_.insert(rows_.end(), bytes.begin(), bytes.end());
  }
  void Repeat(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) override { Add(bytes, out); }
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

PngWriter::PngWriter(Compression compression, bool mayUseIsal) : compression_(compression), mayUseIsal_(mayUseIsal) {}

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
  if (compression_ == Compression::kSmall) {
    if (best_ == nullptr) best_ = std::make_unique<LibdeflateDeflater>(kSmallestLevel);
    deflater_ = best_.get();
  } else if (const Isal* isal = mayUseIsal_ && rowBytes > kStreamFrom ? Isal::Get() : nullptr) {
    if (isal_ == nullptr) isal_ = std::make_unique<IsalDeflater>(*isal);
    deflater_ = isal_.get();
  } else if (rowBytes <= kStreamFrom) {
    if (smallZlib_ == nullptr) smallZlib_ = std::make_unique<ZlibDeflater>(kSmallWindowBits, kSmallMemLevel);
    deflater_ = smallZlib_.get();
  } else {
    if (wholeZlib_ == nullptr) wholeZlib_ = std::make_unique<ZlibDeflater>(kWholeWindowBits, kWholeMemLevel);
    deflater_ = wholeZlib_.get();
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
  deflater_->Begin(out);
}

void PngWriter::AddRows(std::span<const uint8_t> rows) { deflater_->Add(rows, *out_); }

void PngWriter::RepeatRows(std::span<const uint8_t> rows) { deflater_->Repeat(rows, *out_); }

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
