// PNG files of palette pictures, written fast.
//
// A picture of text-mode art has at most 16 colours, so it is written with
// 4 bits a pixel, and almost all of the time goes into compressing the
// rows. The chunks, their CRCs and the zlib stream's two-byte header and
// Adler-32 trailer are a few lines of our own; the deflate data inside
// comes from a library:
//   - kFast: Intel's ISA-L (igzip) at level 1, five times faster than zlib
//     or libdeflate at level 1 on these rows and about as small, and quick
//     on long blank stretches, which shrink to almost nothing. Loading the
//     shared library and its first call cost a process about 0.12 ms, as
//     much as zlib takes for 64 KB of rows, so it is loaded (dlopen) only
//     for pictures bigger than that. Smaller ones, and every one where
//     ISA-L is missing, go to zlib at level 1, which is linked in.
//   - kSmall: libdeflate at its best level (12), for the smallest file,
//     for people who publish the pictures: smaller than zlib at level 9.
//
// Rows arrive in bands, already packed and each led by its filter byte.
// ISA-L compresses each band as it comes, on its own and ending on a byte
// (a full flush), so that the pieces follow one another in the stream and
// nothing of the picture need be kept; zlib keeps a window of its own;
// libdeflate takes them all at once at the end. A band the caller hands in
// again unchanged (RepeatRows: the blank stretch of a tall page, band after
// band) compresses to the same bytes as before, since nothing after a full
// flush reaches back past it, so ISA-L's bytes for it are appended again
// instead of made anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace render {

enum class Compression : uint8_t { kFast, kSmall };

class PngWriter {
 public:
  // Without ISA-L, kFast takes zlib for every picture, as where the
  // library is not installed (the tests check that path this way).
  explicit PngWriter(Compression compression, bool mayUseIsal = true);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Starts a picture of width x height pixels of `depth` bits (1, 2, 4 or
  // 8) with the given palette (0x00RRGGBB, at most 1 << depth entries).
  // The file so far is `out`, which is cleared first; its storage is reused
  // from picture to picture.
  void Begin(int width, int height, int depth, std::span<const uint32_t> palette, std::vector<uint8_t>& out);
  // The next rows, each RowBytes() long: filter byte, then the packed pixels.
  void AddRows(std::span<const uint8_t> rows);
  // The next rows, which are byte for byte the rows of the AddRows or
  // RepeatRows call just before (the caller guarantees it): a compressor
  // may repeat its output for them instead of compressing them again.
  void RepeatRows(std::span<const uint8_t> rows);
  // Ends the picture; `out` then holds the whole file.
  void Finish();

  // The compressor of the picture begun last: "isa-l", "zlib" or "libdeflate".
  const char* Engine() const;

  // Bytes of one row as AddRows takes it.
  static size_t RowBytes(int width, int depth) { return 1 + (static_cast<size_t>(width) * depth + 7) / 8; }

 private:
  void Chunk(const char type[4], std::span<const uint8_t> data);

 public:
  class Deflater;  // the library behind each Compression

 private:
  Compression compression_;
  bool mayUseIsal_;
  // Each made at the first picture that needs it.
  std::unique_ptr<Deflater> isal_;       // ISA-L
  std::unique_ptr<Deflater> smallZlib_;  // zlib with a small window
  std::unique_ptr<Deflater> wholeZlib_;  // zlib with its defaults
  std::unique_ptr<Deflater> best_;       // libdeflate at its best level
  Deflater* deflater_ = nullptr;       // the one of the current picture
  std::vector<uint8_t>* out_ = nullptr;
  size_t idatStart_ = 0;  // where the IDAT chunk's type begins in *out_
};

// PNG's row filters that pay on pictures of flat colour.
namespace pngfilter {
constexpr uint8_t kNone = 0;
constexpr uint8_t kUp = 2;  // each byte minus the byte above it
}  // namespace pngfilter

// Writes one row as AddRows takes it (filter byte, then the pixels) to
// `out`. A row equal to the one above goes as the Up filter, that is as
// zeros: ISA-L's fast level finds long runs of zeros far better than
// repeats a row's length back, which matters for the flat colours of art.
// A row of zeros (black) already is one, and stays unfiltered, so that a
// blank stretch is a single run of zeros, filter bytes and all.
inline void FilterRow(const uint8_t* pixels, size_t bytes, bool sameAsAbove, uint8_t* out) {
  const bool black = pixels[0] == 0 && std::memcmp(pixels, pixels + 1, bytes - 1) == 0;
  if (sameAsAbove && !black) {
    out[0] = pngfilter::kUp;
    std::memset(out + 1, 0, bytes);
  } else {
    out[0] = pngfilter::kNone;
    std::memcpy(out + 1, pixels, bytes);
  }
}

}  // namespace render
