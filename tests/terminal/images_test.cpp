// The frame as a terminal image: the kitty graphics protocol's chunks, and
// sixel, each decoded back here and compared with the frame.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "host/terminal_images.h"

namespace {

// Runs of three pixels share a colour index c = (x / 3 + 7y) mod colours, which becomes c *
// 0x050301, plus 0x400000 when c is odd. Up to 16 colours, every channel stays within its byte, so
// c = 3 gives 0x4F0903 and the indices give distinct colours.
pc::Frame Pattern(int width, int height, int colours) {
  pc::Frame f;
  f.width = width;
  f.height = height;
  f.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = (x / 3 + y * 7) % colours;
      f.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(c * 0x050301 + (c % 2) * 0x400000);
    }
  }
  return f;
}

// Each symbol adds six bits, and a byte is taken from the top of the held bits whenever eight or
// more are held; '=' and other characters are skipped. For "TQ==", 19 << 6 | 16 = 1232 holds 12
// bits, and 1232 >> 4 = 77, the single byte 'M'.
std::vector<uint8_t> Base64Decode(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(buffer >> bits));
    }
  }
  return out;
}

// Each chunk is ESC _ G, keys, a semicolon, base64 data and ESC backslash. Keys are read from the
// first chunk only, m=0 marks the last, and the joined data must inflate with zlib to 24-bit RGB
// equal to the frame.
TEST(TerminalImages, KittyChunksCarryTheFrame) {
  const pc::Frame frame = Pattern(720, 400, 16);
  const std::string out = host::KittyImage(frame, 80, 25, 7);
  std::string payload;
  std::map<std::string, std::string> keys;
  size_t start = 0;
  int chunks = 0;
  bool last = false;
  while ((start = out.find("\x1b_G", start)) != std::string::npos) {
    ASSERT_FALSE(last) << "nothing after the last chunk";
    const size_t end = out.find("\x1b\\", start);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(start + 3, end - start - 3);
    const size_t semicolon = body.find(';');
    const std::string control = body.substr(0, semicolon);
    const std::string data = body.substr(semicolon + 1);
    // No chunk carries more than 4096 bytes of base64.
    EXPECT_LE(data.size(), 4096u);
    for (size_t k = 0; k < control.size();) {
      const size_t comma = control.find(',', k);
      const std::string pair = control.substr(k, comma - k);
      if (chunks == 0) keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      if (pair == "m=0") last = true;
      if (comma == std::string::npos) break;
      k = comma + 1;
    }
    payload += data;
    ++chunks;
    start = end;
  }
  EXPECT_TRUE(last);
  // At 720 x 400 x 3 = 864000 raw bytes, the compressed payload is expected to span several
  // chunks.
  EXPECT_GT(chunks, 1);
  EXPECT_EQ(keys["a"], "T");
  EXPECT_EQ(keys["f"], "24");
  EXPECT_EQ(keys["o"], "z");
  EXPECT_EQ(keys["s"], "720");
  EXPECT_EQ(keys["v"], "400");
  EXPECT_EQ(keys["c"], "80");
  EXPECT_EQ(keys["r"], "25");
  EXPECT_EQ(keys["i"], "7");
  EXPECT_EQ(keys["q"], "2") << "the terminal answers nothing";
  const std::vector<uint8_t> packed = Base64Decode(payload);
  std::vector<uint8_t> rgb(720 * 400 * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), packed.size()), Z_OK);
  // Inflating must give exactly three bytes per pixel, red, green and blue.
  ASSERT_EQ(size, rgb.size());
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint32_t p = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    ASSERT_EQ(p, frame.pixels[i]) << "pixel " << i;
  }
  EXPECT_EQ(host::KittyDeleteImage(7), "\x1b_Ga=d,d=I,q=2,i=7\x1b\\");
}

// Every scan line of the adapter survives scaling up to the cells' pixels,
// each within one pixel as tall as the others.
TEST(TerminalImages, ScalingKeepsEveryScanLine) {
  // Every pixel of a row holds the row's number, so each scaled line shows which source line it
  // came from.
  pc::Frame frame;
  frame.width = 4;
  frame.height = 400;
  for (int y = 0; y < 400; ++y) frame.pixels.insert(frame.pixels.end(), 4, static_cast<uint32_t>(y));
  pc::Frame scaled;
  host::ScaleFrame(frame, 10, 500, scaled);
  ASSERT_EQ(scaled.width, 10);
  ASSERT_EQ(scaled.height, 500);
  std::map<uint32_t, int> lines;
  for (int y = 0; y < 500; ++y) ++lines[scaled.At(0, y)];
  EXPECT_EQ(lines.size(), 400u);
  // Scaling 400 lines to 500 is a factor of 1.25: with all 400 present and each shown once or
  // twice, exactly 100 are doubled.
  for (const auto& [line, count] : lines) EXPECT_TRUE(count == 1 || count == 2) << line;
}

// A small sixel decoder: the image's colour registers and, for each pixel,
// the register it was drawn in.
struct Sixel {
  int width = 0, height = 0;
  std::map<int, uint32_t> registers;  // as percentages, scaled back to 0-255
  // Register number per pixel in row-major order; -1 marks a pixel never drawn.
  std::vector<int> pixels;
};

// Reads ESC P q, an optional raster block whose last two numbers are width and height, then data
// up to ESC backslash. '#n;2;r;g;b' defines and selects register n and '#n' only selects it. '$'
// returns to column 0 and '-' moves down one six-row band. '!n' repeats the next symbol, and any
// other symbol minus '?' gives six bits, bit 0 being the band's top row.
Sixel DecodeSixel(const std::string& s) {
  Sixel image;
  EXPECT_EQ(s.substr(0, 3), "\x1bPq");
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  size_t i = 3;
  const auto number = [&]() {
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  if (s[i] == '"') {
    ++i;
    number();
    ++i;
    number();
    ++i;
    image.width = number();
    ++i;
    image.height = number();
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, -1);
  }
  int colour = 0, x = 0, band = 0;
  while (i < s.size() - 2) {
    const char c = s[i];
    if (c == '#') {
      ++i;
      colour = number();
      if (s[i] == ';') {
        ++i;
        number();  // 2: RGB
        int rgb[3];
        for (int& v : rgb) {
          ++i;
          v = number();
        }
        uint32_t value = 0;
        // Sixel colours are percentages: 50 becomes (50 * 255 + 50) / 100 = 128.
        for (int v : rgb) value = (value << 8) | static_cast<uint32_t>((v * 255 + 50) / 100);
        image.registers[colour] = value;
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      const int bits = s[i++] - '?';
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int dy = 0; dy < 6; ++dy) {
          // Bits past the image are dropped, so with 31 rows only the top row of the sixth band
          // counts.
          if ((bits & (1 << dy)) != 0 && band + dy < image.height && x < image.width) {
            image.pixels[static_cast<size_t>(band + dy) * image.width + x] = colour;
          }
        }
      }
    }
  }
  return image;
}

TEST(TerminalImages, SixelDrawsEveryPixelInItsColour) {
  const pc::Frame frame = Pattern(97, 31, 16);  // a height that is no multiple of 6
  const Sixel image = DecodeSixel(host::SixelImage(frame, 256));
  ASSERT_EQ(image.width, 97);
  ASSERT_EQ(image.height, 31);
  EXPECT_EQ(image.registers.size(), 16u);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    ASSERT_GE(image.pixels[i], 0) << "pixel " << i << " drawn";
    const uint32_t got = image.registers.at(image.pixels[i]), want = frame.pixels[i];
    // Percentages step by 2.55 per unit, so a round trip can be off by about 1.3, which a
    // tolerance of 2 covers.
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2) << i;
    }
  }
}

// More colours than registers: the most used get one, the rest the nearest.
TEST(TerminalImages, SixelWithFewerRegistersThanColours) {
  const pc::Frame frame = Pattern(64, 12, 40);
  const Sixel image = DecodeSixel(host::SixelImage(frame, 16));
  EXPECT_EQ(image.registers.size(), 16u);
  // Forty colours must share sixteen registers, so every pixel refers to one of them.
  for (int p : image.pixels) ASSERT_TRUE(p >= 0 && p < 16);
}

}  // namespace
