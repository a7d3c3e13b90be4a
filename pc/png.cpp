/*
 * Converts frames to and from PNG files through libpng. The path form of WritePng opens the file,
 * hands it to the FILE* form and deletes the file if that fails; the FILE* form packs each pixel
 * word into byte rows and passes them to WriteRows. ReadPng checks the 8-byte signature itself,
 * then ReadHeader sets up 8-bit RGB output and reports the size, the caller sizes the row buffers,
 * and ReadBody fills them. A libpng error longjmps to the setjmp of whichever helper made the
 * call, which then returns false; the caller destroys the libpng structs whether or not the call
 * succeeded.
 */
#include "pc/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace pc {

namespace {

// Lets unique_ptr close the stdio file on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports fatal errors by longjmp; these callbacks keep it quiet and
// let the setjmp below turn them into a false return.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped, so only OnError can end a libpng call early.
void OnWarning(png_structp, png_const_charp) {}

// The libpng calls live in these two functions, each with its own setjmp
// and no local that changes after it, so a longjmp out of libpng cannot
// leave a clobbered variable behind. All storage belongs to the caller.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Frame& frame, int colourType,
               png_bytep* rows) {
  // Nonzero only when OnError jumps back here; the caller then destroys the half-written structs.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

struct RgbImage {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::vector<png_byte> rgb;
  std::vector<png_bytep> rows;
};

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, int signatureBytes, RgbImage& image) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, signatureBytes);
  png_read_info(png, info);
  // Normalise every layout to 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  // After the transforms each pixel takes 3 bytes, so a 100-pixel-wide image must report 300 row
  // bytes. Any other count is refused, because the caller sizes each row at width * 3.
  return png_get_rowbytes(png, info) == static_cast<size_t>(image.width) * 3;
}

bool ReadBody(png_structp png, RgbImage& image) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, image.rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, PngAlpha alpha) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const bool ok = WritePng(file.get(), frame, alpha);
  file.reset();
  // The file is already closed here, so removing it leaves no partial file behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool WritePng(std::FILE* file, const Frame& frame, PngAlpha alpha) {
  // The pixel count must match the size exactly: a 4 x 3 frame needs 12 pixels.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    return false;
  }
  const bool withAlpha = alpha == PngAlpha::FromTopByte;
  const size_t channels = withAlpha ? 4 : 3;
  std::vector<png_byte> bytes(frame.pixels.size() * channels);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint32_t p = frame.pixels[i];
    png_byte* out = bytes.data() + i * channels;
    out[0] = static_cast<png_byte>(p >> 16);
    out[1] = static_cast<png_byte>(p >> 8);
    out[2] = static_cast<png_byte>(p);
    // Pixel 0x80FF0000 gives R FFh, G 00h, B 00h and, with alpha, A 80h.
    if (withAlpha) out[3] = static_cast<png_byte>(p >> 24);
  }
  std::vector<png_bytep> rows(static_cast<size_t>(frame.height));
  // Row y starts y * width * channels bytes in; a 320-pixel RGB row is 960 bytes.
  for (int y = 0; y < frame.height; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * frame.width * channels;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The && skips WriteRows when either libpng struct could not be made.
  const bool ok = info != nullptr && WriteRows(png, info, file, frame,
                                               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, rows.data());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // The flush runs even after a failure, and both it and the write must succeed.
  return std::fflush(file) == 0 && ok;
}

bool ReadPng(const std::string& path, Frame& frame) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  png_byte signature[8];
  // These 8 bytes are already consumed, which is why ReadHeader passes their count to
  // png_set_sig_bytes.
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  RgbImage image;
  bool ok = info != nullptr && ReadHeader(png, info, file.get(), sizeof signature, image);
  if (ok) {
    // The buffers are sized only after the header has given the final width and height.
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    image.rows.resize(image.height);
    for (png_uint_32 y = 0; y < image.height; ++y) {
      image.rows[y] = image.rgb.data() + static_cast<size_t>(y) * image.width * 3;
    }
    ok = ReadBody(png, image);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) return false;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const png_byte* p = &image.rgb[i * 3];
    // Packs R, G and B as 0x00RRGGBB, with the top byte zero, so a frame read from a file carries
    // no alpha.
    frame.pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  frame.usesBlink = false;
  return true;
}

}  // namespace pc
