/*
 * Turns a frame into escape codes that draw it as an image in the terminal. KittyImage packs the
 * pixels as 24-bit RGB, compresses them with zlib and sends them as base64 in 4096-byte chunks.
 * ScaleFrame resamples by nearest neighbour into a frame the caller owns, reusing its pixel
 * buffer. SixelImage gives palette registers to the most used colours, maps every other colour to
 * its nearest register, then writes six-row bands with runs compressed. No state is kept between
 * calls.
 */
#include "host/terminal_images.h"

#include "host/terminal_output.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

// The graphics protocol takes at most 4096 bytes of payload an escape code.
constexpr size_t kChunkBytes = 4096;

// Each three bytes become four characters, high six bits first. A tail of one byte gives two
// characters and "==", a tail of two gives three and "=". Example: 0x4D 0x61 gives v = 0x4D6100,
// which splits into 19, 22 and 4, so the output is "TWE=".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 0x3F];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0u);
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += two ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

// Squared RGB distance between two 0xRRGGBB colours, used only for comparing. It is at most 3 x
// 255² = 195075, so it never overflows.
uint32_t Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

}  // namespace

std::string KittyImage(const pc::Frame& frame, int columns, int rows, uint32_t id) {
  std::vector<uint8_t> rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (uint32_t p : frame.pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  // compressBound sizes the buffer for the worst case. If compression fails, the result is an
  // empty string, so nothing is written.
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), Z_BEST_SPEED) != Z_OK) return {};
  packed.resize(packedSize);
  const std::string payload = Base64(packed);

  std::string out;
  // The "start == 0" test makes an empty payload still send one escape, holding the header and
  // m=0. Example: a 10000-byte payload goes out in chunks at 0, 4096 and 8192; only the chunk at
  // 8192 reaches the end, so it alone gets m=0.
  for (size_t start = 0; start < payload.size() || start == 0; start += kChunkBytes) {
    const bool last = start + kChunkBytes >= payload.size();
    out += "\x1b_G";
    if (start == 0) {
      // Only the first chunk carries the image's keys; later chunks carry just m and their data.
      out += "a=T,f=24,o=z,q=2,C=1,p=1,i=";
      AppendDecimal(out, id);
      out += ",s=";
      AppendDecimal(out, frame.width);
      out += ",v=";
      AppendDecimal(out, frame.height);
      out += ",c=";
      AppendDecimal(out, columns);
      out += ",r=";
      AppendDecimal(out, rows);
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    // append clamps the count at the string's end, so the last chunk takes only what is left.
    out.append(payload, start, kChunkBytes);
    out += "\x1b\\";
    if (last) break;
  }
  return out;
}

std::string KittyDeleteImage(uint32_t id) {
  std::string out = "\x1b_Ga=d,d=I,q=2,i=";
  AppendDecimal(out, id);
  return out + "\x1b\\";
}

// The output is at least 1 x 1, and an empty input gives all zero pixels. Example: 320 pixels wide
// scaled to 640 maps target column 5 to source column 5*320/640 = 2.
void ScaleFrame(const pc::Frame& in, int width, int height, pc::Frame& out) {
  out.width = std::max(1, width);
  out.height = std::max(1, height);
  out.usesBlink = in.usesBlink;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  if (in.width <= 0 || in.height <= 0) {
    std::fill(out.pixels.begin(), out.pixels.end(), 0u);
    return;
  }
  std::vector<int> columns(static_cast<size_t>(out.width));
  for (int x = 0; x < out.width; ++x) columns[static_cast<size_t>(x)] = x * in.width / out.width;
  for (int y = 0; y < out.height; ++y) {
    const uint32_t* source = in.pixels.data() + static_cast<size_t>(y * in.height / out.height) * in.width;
    uint32_t* target = out.pixels.data() + static_cast<size_t>(y) * out.width;
    for (int x = 0; x < out.width; ++x) target[x] = source[columns[static_cast<size_t>(x)]];
  }
}

std::string SixelImage(const pc::Frame& frame, int registers) {
  // Two to 256 registers keep every register number within a uint8_t index.
  registers = std::clamp(registers, 2, 256);
  // The colours by how much of the picture they cover; the most used get
  // the registers.
  std::unordered_map<uint32_t, size_t> counts;
  for (uint32_t p : frame.pixels) ++counts[p];
  std::vector<std::pair<size_t, uint32_t>> byUse;
  for (const auto& [colour, count] : counts) byUse.emplace_back(count, colour);
  // Most used first, ties broken by colour value, so the same frame always gets the same palette.
  std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const size_t used = std::min(byUse.size(), static_cast<size_t>(registers));
  std::unordered_map<uint32_t, int> reg;
  for (size_t i = 0; i < used; ++i) reg[byUse[i].second] = static_cast<int>(i);
  // A linear search over the registered colours; on equal distance the lower register wins.
  for (size_t i = used; i < byUse.size(); ++i) {
    size_t best = 0;
    for (size_t k = 1; k < used; ++k) {
      if (Distance(byUse[i].second, byUse[k].second) < Distance(byUse[i].second, byUse[best].second)) best = k;
    }
    reg[byUse[i].second] = static_cast<int>(best);
  }

  std::string out = "\x1bPq\"1;1;";
  AppendDecimal(out, frame.width);
  out += ';';
  AppendDecimal(out, frame.height);
  for (size_t i = 0; i < used; ++i) {
    const uint32_t c = byUse[i].second;
    out += '#';
    AppendDecimal(out, static_cast<long>(i));
    out += ";2;";
    // Sixel colours are percentages.
    for (int shift : {16, 8, 0}) {
      // Rounded to the nearest percent: 255 gives 100, and 128 gives (12800+127)/255 = 50.
      AppendDecimal(out, static_cast<long>((((c >> shift) & 0xFF) * 100 + 127) / 255));
      if (shift != 0) out += ';';
    }
  }

  const size_t width = static_cast<size_t>(frame.width);
  std::vector<uint8_t> index(frame.pixels.size());
  for (size_t i = 0; i < frame.pixels.size(); ++i) index[i] = static_cast<uint8_t>(reg[frame.pixels[i]]);
  // A band buffer is cleared only when its register first appears in a band, so the buffers are
  // reused and unused colours cost nothing.
  std::vector<std::vector<uint8_t>> bands(used);
  std::vector<bool> present(used);
  for (int top = 0; top < frame.height; top += 6) {
    std::fill(present.begin(), present.end(), false);
    for (int dy = 0; dy < 6 && top + dy < frame.height; ++dy) {
      const uint8_t* row = index.data() + static_cast<size_t>(top + dy) * width;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t r = row[x];
        if (!present[r]) {
          present[r] = true;
          bands[r].assign(width, 0);
        }
        // Bit dy stands for row dy of the six in this band; the character is '?' plus these bits,
        // from 0 to 63.
        bands[r][x] |= static_cast<uint8_t>(1 << dy);
      }
    }
    bool first = true;
    for (size_t r = 0; r < used; ++r) {
      if (!present[r]) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      AppendDecimal(out, static_cast<long>(r));
      const std::vector<uint8_t>& bits = bands[r];
      for (size_t x = 0; x < width;) {
        size_t run = 1;
        while (x + run < width && bits[x + run] == bits[x]) ++run;
        const char sixel = static_cast<char>('?' + bits[x]);
        // "!count" pays off only past three repeats: "!3x" is as long as "xxx".
        if (run > 3) {
          out += '!';
          AppendDecimal(out, static_cast<long>(run));
          out += sixel;
        } else {
          out.append(run, sixel);
        }
        x += run;
      }
    }
    // '-' moves down to the next band of six rows.
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace host
