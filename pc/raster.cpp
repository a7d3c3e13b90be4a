#include "pc/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace pc {

namespace {

// The text page is the 32 KB window at B8000h: 16K cells of character and
// attribute. The display fetch wraps there, as the window does.
constexpr uint32_t kTextCellMask = 0x3FFF;
constexpr uint32_t kGlyphSlot = 32;        // bytes per glyph in plane 2
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kLineGraphicsLast = 0xDF;
constexpr uint8_t kAttrBlinkBit = 0x80;
constexpr uint8_t kUnderlineMask = 0x77;   // attribute bits the underline rule looks at
constexpr uint8_t kUnderlineValue = 0x01;
constexpr uint8_t kCrtcDoubleword = 0x40;  // CRTC 14h bit 6
constexpr uint8_t kCrtcByteMode = 0x40;    // CRTC 17h bit 6
constexpr uint8_t kCrtcLineCompare = 0x18;

uint32_t DacRgb(const Vga& vga, uint8_t index) {
  const size_t i = static_cast<size_t>(index & vga.dac.pelMask) * 3;
  return (uint32_t{Expand6(vga.dac.rgb[i])} << 16) | (uint32_t{Expand6(vga.dac.rgb[i + 1])} << 8) |
         Expand6(vga.dac.rgb[i + 2]);
}

// A 4-bit colour from the text or planar pipeline goes through the colour
// plane enable mask, the palette register it selects, and the colour select
// register (bits 4-5 from it when P54S is set, bits 6-7 always) to a DAC
// index. The table holds the final RGB for all 16.
std::array<uint32_t, 16> TextColours(const Vga& vga) {
  const AttributeController& ac = vga.attr;
  std::array<uint32_t, 16> lut{};
  for (int c = 0; c < 16; ++c) {
    const uint8_t palette = ac.palette[c & ac.planeEnable & 0x0F] & 0x3F;
    uint8_t index;
    if (ac.modeControl & AttributeController::kP54Select) {
      index = static_cast<uint8_t>((palette & 0x0F) | ((ac.colorSelect & 0x0F) << 4));
    } else {
      index = static_cast<uint8_t>(palette | ((ac.colorSelect & 0x0C) << 4));
    }
    lut[c] = DacRgb(vga, index);
  }
  return lut;
}

}  // namespace

bool DisplayEnabled(const Vga& vga) {
  return (vga.attr.index & AttributeController::kPaletteSource) != 0 &&
         (vga.seq.clocking & Sequencer::kScreenOff) == 0;
}

namespace {

bool Mode13Like(const Vga& vga) {
  return vga.GraphicsMode() && (vga.attr.modeControl & AttributeController::kColor8Bit) != 0;
}

int LineCompare(const Crtc& crtc) {
  const uint8_t ovf = crtc.reg[Crtc::kOverflow];
  return crtc.reg[kCrtcLineCompare] | ((ovf & 0x10) << 4) | ((crtc.reg[Crtc::kMaxScanLine] & 0x40) << 3);
}

// Where text comes from and how it is laid out on the screen this frame.
struct TextLayout {
  int dots = 9;          // 9 or 8 pixels per cell
  int columns = 80;      // cells shown per line
  int width = 720;
  int height = 400;
  int charHeight = 16;
  int preset = 0;        // scan lines of the first row skipped
  uint32_t start = 0;    // cell address of the top-left cell
  uint32_t rowStride = 80;
  int lineCompare = 0;   // last scan line of the top part of a split screen
  int scanRepeat = 1;    // 2 when every scan line is shown twice
  int shift = 0;         // pixels the picture moves left (horizontal panning)
};

TextLayout MakeTextLayout(const Vga& vga) {
  const Crtc& crtc = vga.crtc;
  TextLayout t;
  t.dots = vga.EightDot() ? 8 : 9;
  t.columns = crtc.HorizontalDisplay();
  t.width = t.columns * t.dots;
  t.height = crtc.VerticalDisplayEnd();
  t.charHeight = crtc.CharHeight();
  t.preset = crtc.PresetRowScan();
  t.start = static_cast<uint32_t>(crtc.StartAddress());
  // The offset register counts words; in the word mode of the text modes a
  // row advances the cell address by twice its value.
  t.rowStride = 2u * crtc.reg[Crtc::kOffset];
  t.lineCompare = LineCompare(crtc);
  t.scanRepeat = crtc.DoubleScan() ? 2 : 1;
  // Horizontal pixel panning counts in the cell's own dots. With 9-dot
  // cells the register value 8 is the unshifted picture and 0-7 shift it by
  // 1-8 pixels; with 8-dot cells 0-7 shift by 0-7. Keyed to the sequencer's
  // dot clock, which is what the attribute controller's counter follows.
  const int pan = vga.attr.panning & 0x0F;
  if (t.dots == 9) {
    t.shift = pan < 8 ? pan + 1 : 0;
  } else {
    t.shift = pan & 7;
  }
  return t;
}

// The cell row and glyph line shown on scan line y, as the CRTC's row scan
// and address counters produce them. Below the line compare scan line the
// address restarts at 0 with the row scan counter at 0.
struct RowScan {
  uint32_t base;  // cell address of the row's first cell
  int line;       // glyph scan line within the row
};

RowScan RowAt(const TextLayout& t, int y) {
  const int scan = y / t.scanRepeat;
  if (y > t.lineCompare) {
    const int v = (y - t.lineCompare - 1) / t.scanRepeat;
    return {static_cast<uint32_t>(v / t.charHeight) * t.rowStride, v % t.charHeight};
  }
  const int v = scan + t.preset;
  return {t.start + static_cast<uint32_t>(v / t.charHeight) * t.rowStride, v % t.charHeight};
}


// For each glyph byte, an all-ones mask for each lit dot, leftmost first.
template <typename Pixel>
constexpr std::array<std::array<Pixel, 8>, 256> MakeDotMasks() {
  std::array<std::array<Pixel, 8>, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int k = 0; k < 8; ++k) masks[bits][k] = (bits & (0x80 >> k)) ? static_cast<Pixel>(~Pixel{0}) : Pixel{0};
  }
  return masks;
}
template <typename Pixel>
constexpr std::array<std::array<Pixel, 8>, 256> kDotMasks = MakeDotMasks<Pixel>();

// Everything needed to draw one cell's scan lines.
template <typename Pixel>
struct CellDraw {
  const uint8_t* glyph;
  Pixel fg;
  Pixel bg;
  uint32_t fgNibbles;  // fg and bg in all eight nibbles: for packed colour numbers
  uint32_t bgNibbles;
  // For packed colour numbers: bg in every nibble of a whole cell (nine or
  // eight), fg ^ bg likewise, and 1 when the ninth dot repeats the eighth.
  uint64_t bgCell;
  uint64_t diffCell;
  uint32_t ninthCopiesBit;
  bool ninthCopies;  // 9th dot repeats the 8th (line graphics codes)
  bool underline;
  bool cursor;
};

// Draws text rows into pixels of either kind: RGB colours for frames, or
// the 4-bit colour numbers (0-15) that index the adapter's 16 text colours.
// The colour table says which.
template <typename Pixel>
class TextPainter {
 public:
  TextPainter(const Vga& vga, const TextLayout& layout, uint64_t frame, const std::array<Pixel, 16>& colours)
      : vga_(vga), t_(layout), colours_(colours), blinkOn_(BlinkPhaseOn(frame)) {
    const AttributeController& ac = vga.attr;
    blinkEnabled_ = (ac.modeControl & AttributeController::kBlink) != 0;
    lineGraphics_ = (ac.modeControl & AttributeController::kLineGraphics) != 0;
    const CharacterMaps maps = CharacterMapBases(vga);
    fontA_ = maps.a;
    fontB_ = maps.b;
    underlineLine_ = vga.crtc.reg[Crtc::kUnderline] & 0x1F;
    const TextCursor cursor = TextCursorOf(vga);
    cursorStart_ = cursor.start;
    cursorEnd_ = cursor.end;
    cursorShown_ = cursor.shown;
    cursorCell_ = cursor.cell;
    // The extra cell is fetched only when panning brings part of it into view.
    cells_.resize(static_cast<size_t>(t_.columns) + (t_.shift != 0 ? 1 : 0));
  }

  // Fills cells_ for the row starting at cell address base.
  void LoadRow(uint32_t base) {
    const uint8_t* chars = vga_.planes[0].data();
    const uint8_t* attrs = vga_.planes[1].data();
    const uint8_t* font = vga_.planes[2].data();
    for (size_t i = 0; i < cells_.size(); ++i) {
      const uint32_t cell = (base + static_cast<uint32_t>(i)) & kTextCellMask;
      const uint8_t code = chars[cell * 2];
      const uint8_t attr = attrs[cell * 2];
      CellDraw<Pixel>& d = cells_[i];
      d.glyph = font + ((attr & 0x08) ? fontA_ : fontB_) + code * kGlyphSlot;
      const CellColours c = CellColoursOf(attr, blinkEnabled_, blinkOn_);
      d.fg = colours_[c.foreground];
      d.bg = colours_[c.background];
      if (c.blinks) usesBlink_ = true;
      d.ninthCopies = lineGraphics_ && code >= kLineGraphicsFirst && code <= kLineGraphicsLast;
      if constexpr (std::is_same_v<Pixel, uint8_t>) {
        // Only colour numbers pack into nibbles.
        d.fgNibbles = static_cast<uint32_t>(d.fg) * 0x11111111u;
        d.bgNibbles = static_cast<uint32_t>(d.bg) * 0x11111111u;
        const uint64_t everyNibble = t_.dots == 9 ? 0x111111111u : 0x11111111u;
        d.bgCell = d.bg * everyNibble;
        d.diffCell = static_cast<uint8_t>(d.fg ^ d.bg) * everyNibble;
        d.ninthCopiesBit = d.ninthCopies ? 1 : 0;
      }
      d.underline = (attr & kUnderlineMask) == kUnderlineValue;
      d.cursor = cursorShown_ && cell == cursorCell_;
      if (d.cursor) usesBlink_ = true;
    }
  }

  // Draws glyph line `line` of the loaded row, cells [0, count), to dst.
  void DrawLine(int line, Pixel* dst, size_t count) const {
    const bool cursorLine = blinkOn_ && line >= cursorStart_ && line <= cursorEnd_;
    const bool underlineLine = line == underlineLine_;
    if (t_.dots == 9) {
      DrawCells<9>(line, cursorLine, underlineLine, dst, count);
    } else {
      DrawCells<8>(line, cursorLine, underlineLine, dst, count);
    }
  }
  bool UsesBlink() const { return usesBlink_; }

  // The same line as 4-bit colour numbers packed two to a byte, the left
  // pixel in the high nibble. Only for the colour-number painter.
  void DrawPackedLine(int line, uint8_t* dst, size_t count) const {
    const bool cursorLine = blinkOn_ && line >= cursorStart_ && line <= cursorEnd_;
    const bool underlineLine = line == underlineLine_;
    const bool plain = !cursorLine && !underlineLine;  // most lines
    // A cell's eight dots as 32 bits of colour numbers, and the ninth dot.
    const auto dots = [&](const CellDraw<Pixel>& d, uint32_t& ninth) {
      uint8_t bits = d.glyph[line];
      bool ninthLit = d.ninthCopies && (bits & 1);
      if (!plain && ((d.cursor && cursorLine) || (d.underline && underlineLine))) {
        bits = 0xFF;
        ninthLit = true;
      }
      ninth = ninthLit ? d.fg : d.bg;
      return d.bgNibbles ^ ((d.fgNibbles ^ d.bgNibbles) & kNibbleMasks[bits]);
    };
    uint32_t ninth = 0;
    if (t_.dots == 8) {
      if (plain) {
        for (size_t i = 0; i < count; ++i, dst += 4) {
          const CellDraw<Pixel>& d = cells_[i];
          PutBigEndian32(dst, static_cast<uint32_t>(d.bgCell ^ (d.diffCell & kNibbleMasks[d.glyph[line]])));
        }
        return;
      }
      for (size_t i = 0; i < count; ++i, dst += 4) PutBigEndian32(dst, dots(cells_[i], ninth));
      return;
    }
    // Nine-dot cells are 36 bits each: two of them fill nine bytes.
    size_t i = 0;
    if (plain) {
      // A cell's nine dots in one table look-up: the glyph byte, and the
      // ninth dot as bit 8 where it repeats the eighth.
      const auto cell = [line](const CellDraw<Pixel>& d) {
        const uint32_t bits = d.glyph[line];
        return d.bgCell ^ (d.diffCell & kNineDotMasks[bits | (bits & d.ninthCopiesBit) << 8]);
      };
      for (; i + 2 <= count; i += 2, dst += 9) {
        const uint64_t left = cell(cells_[i]);
        const uint64_t right = cell(cells_[i + 1]);
        PutBigEndian64(dst, left << 28 | right >> 8);
        dst[8] = static_cast<uint8_t>(right);
      }
    } else {
      for (; i + 2 <= count; i += 2, dst += 9) {
        const uint64_t left = uint64_t{dots(cells_[i], ninth)} << 4 | ninth;
        const uint64_t right = uint64_t{dots(cells_[i + 1], ninth)} << 4 | ninth;
        PutBigEndian64(dst, left << 28 | right >> 8);
        dst[8] = static_cast<uint8_t>(right);
      }
    }
    if (i < count) {  // an odd cell left: four bytes and a half
      const uint32_t eight = dots(cells_[i], ninth);
      PutBigEndian32(dst, eight);
      dst[4] = static_cast<uint8_t>(ninth << 4);
    }
  }

 private:
  // For each glyph byte, a nibble of ones for each lit dot, the leftmost
  // dot in the most significant nibble.
  static constexpr std::array<uint32_t, 256> MakeNibbleMasks() {
    std::array<uint32_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits) {
      for (int k = 0; k < 8; ++k) {
        if (bits & (0x80 >> k)) masks[bits] |= 0xFu << (28 - 4 * k);
      }
    }
    return masks;
  }
  static constexpr std::array<uint32_t, 256> kNibbleMasks = MakeNibbleMasks();

  // The same for a nine-dot cell, 36 bits: the glyph byte's eight dots,
  // then the ninth dot's nibble, lit by bit 8 of the index.
  static constexpr std::array<uint64_t, 512> MakeNineDotMasks() {
    std::array<uint64_t, 512> masks{};
    for (int index = 0; index < 512; ++index) {
      masks[index] = uint64_t{kNibbleMasks[index & 0xFF]} << 4 | ((index & 0x100) != 0 ? 0xFu : 0u);
    }
    return masks;
  }
  static constexpr std::array<uint64_t, 512> kNineDotMasks = MakeNineDotMasks();

  static void PutBigEndian32(uint8_t* dst, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    std::memcpy(dst, &value, 4);
  }
  static void PutBigEndian64(uint8_t* dst, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    std::memcpy(dst, &value, 8);
  }

  template <int kDots>
  void DrawCells(int line, bool cursorLine, bool underlineLine, Pixel* dst, size_t count) const {
    if (!cursorLine && !underlineLine) {
      // Most lines show neither the cursor nor an underline.
      for (size_t i = 0; i < count; ++i, dst += kDots) {
        const CellDraw<Pixel>& d = cells_[i];
        const uint8_t bits = d.glyph[line];
        Put8(dst, bits, d.fg, d.bg);
        if constexpr (kDots == 9) dst[8] = d.ninthCopies && (bits & 1) ? d.fg : d.bg;
      }
      return;
    }
    for (size_t i = 0; i < count; ++i, dst += kDots) {
      const CellDraw<Pixel>& d = cells_[i];
      uint8_t bits = d.glyph[line];
      bool ninth = d.ninthCopies && (bits & 1);
      if ((d.cursor && cursorLine) || (d.underline && underlineLine)) {
        bits = 0xFF;
        ninth = true;
      }
      Put8(dst, bits, d.fg, d.bg);
      if constexpr (kDots == 9) dst[8] = ninth ? d.fg : d.bg;
    }
  }

  // Writes the 8 dots of a glyph byte, bit 7 leftmost, selecting by mask
  // from a table: no branches. For colours that is two vector operations of
  // four pixels each, spelled out since the optimiser leaves the loop scalar.
  static void Put8(Pixel* dst, uint8_t bits, Pixel fg, Pixel bg) {
    const std::array<Pixel, 8>& mask = kDotMasks<Pixel>[bits];
    if constexpr (std::is_same_v<Pixel, uint32_t>) {
      using Four = uint32_t __attribute__((vector_size(16)));
      const Four background = {bg, bg, bg, bg};
      const Four diff = background ^ Four{fg, fg, fg, fg};
      for (int half = 0; half < 2; ++half) {
        Four m;
        std::memcpy(&m, mask.data() + 4 * half, sizeof m);
        const Four dots = background ^ (diff & m);
        std::memcpy(dst + 4 * half, &dots, sizeof dots);
      }
    } else {
      const Pixel diff = fg ^ bg;
      for (int k = 0; k < 8; ++k) dst[k] = static_cast<Pixel>(bg ^ (diff & mask[k]));
    }
  }

  const Vga& vga_;
  const TextLayout& t_;
  std::array<Pixel, 16> colours_;
  bool blinkOn_;
  bool blinkEnabled_ = true;
  bool lineGraphics_ = true;
  uint32_t fontA_ = 0, fontB_ = 0;
  int underlineLine_ = 0;
  int cursorStart_ = 0, cursorEnd_ = 0;
  bool cursorShown_ = false;
  uint32_t cursorCell_ = 0;
  bool usesBlink_ = false;
  std::vector<CellDraw<Pixel>> cells_;
};

void Resize(Frame& out, int width, int height) {
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

// Calls draw(glyph line, scan line) for scan lines [first, first + count),
// with the painter loaded with each line's cell row (once per row).
template <typename Painter, typename Draw>
void ForEachScanLine(Painter& painter, const TextLayout& t, int first, int count, Draw&& draw) {
  bool loaded = false;
  uint32_t loadedBase = 0;
  for (int y = first; y < first + count; ++y) {
    const RowScan rs = RowAt(t, y);
    if (!loaded || rs.base != loadedBase) {
      painter.LoadRow(rs.base);
      loaded = true;
      loadedBase = rs.base;
    }
    draw(rs.line, y);
  }
}

// Scan lines [first, first + count) of the text picture, each `stride`
// pixels after the one before. With panning a line is drawn one cell wider
// into `wide` and shifted left.
template <typename Pixel>
bool DrawTextLines(const Vga& vga, const TextLayout& t, uint64_t frame, const std::array<Pixel, 16>& colours,
                   int first, int count, Pixel* out, size_t stride) {
  TextPainter<Pixel> painter(vga, t, frame, colours);
  std::vector<Pixel> wide;
  if (t.shift != 0) wide.resize(static_cast<size_t>(t.columns + 1) * t.dots);
  ForEachScanLine(painter, t, first, count, [&](int line, int y) {
    Pixel* row = out + static_cast<size_t>(y - first) * stride;
    if (t.shift == 0) {
      painter.DrawLine(line, row, static_cast<size_t>(t.columns));
    } else {
      painter.DrawLine(line, wide.data(), static_cast<size_t>(t.columns) + 1);
      std::memcpy(row, wide.data() + t.shift, static_cast<size_t>(t.width) * sizeof(Pixel));
    }
  });
  return painter.UsesBlink();
}

void RasteriseText(const Vga& vga, uint64_t frame, Frame& out) {
  const TextLayout t = MakeTextLayout(vga);
  Resize(out, t.width, t.height);
  out.usesBlink = DrawTextLines<uint32_t>(vga, t, frame, TextColours(vga), 0, t.height, out.pixels.data(),
                                          static_cast<size_t>(t.width));
}

// Linear byte addressing of the 256-colour mode: the CRTC counts doublewords
// (CRTC 14h bit 6), words or bytes, and the chain-4 mapping spreads the
// linear bytes over the planes.
struct ChainedLayout {
  int width, height;
  uint32_t start, stride;
};

ChainedLayout MakeChainedLayout(const Vga& vga) {
  const Crtc& crtc = vga.crtc;
  uint32_t unit = 2;
  if (crtc.reg[Crtc::kUnderline] & kCrtcDoubleword) {
    unit = 4;
  } else if (crtc.reg[Crtc::kModeControl] & kCrtcByteMode) {
    unit = 1;
  }
  const int linesPerRow = crtc.CharHeight() * (crtc.DoubleScan() ? 2 : 1);
  ChainedLayout c;
  // Each character clock shifts out four 8-bit pixels of two dots each.
  c.width = crtc.HorizontalDisplay() * 4;
  c.height = (crtc.VerticalDisplayEnd() + linesPerRow - 1) / linesPerRow;
  c.start = static_cast<uint32_t>(crtc.StartAddress()) * unit;
  c.stride = 2u * crtc.reg[Crtc::kOffset] * unit;
  return c;
}

void RasteriseChained(const Vga& vga, Frame& out) {
  const ChainedLayout c = MakeChainedLayout(vga);
  Resize(out, c.width, c.height);
  std::array<uint32_t, 256> lut;
  for (int i = 0; i < 256; ++i) lut[i] = DacRgb(vga, static_cast<uint8_t>(i));
  uint32_t* dst = out.pixels.data();
  for (int y = 0; y < c.height; ++y) {
    uint32_t a = c.start + static_cast<uint32_t>(y) * c.stride;
    for (int x = 0; x < c.width; ++x, ++a) {
      *dst++ = lut[vga.ChainedByte(a & 0xFFFF)];
    }
  }
  out.usesBlink = false;
}

void FillBlack(Frame& out, int width, int height) {
  Resize(out, width, height);
  std::fill(out.pixels.begin(), out.pixels.end(), 0u);
  out.usesBlink = false;
}

}  // namespace

void Rasterise(const Vga& vga, uint64_t frame, Frame& out) {
  if (!vga.GraphicsMode()) {
    if (!DisplayEnabled(vga)) {
      const TextLayout t = MakeTextLayout(vga);
      FillBlack(out, t.width, t.height);
      return;
    }
    RasteriseText(vga, frame, out);
    return;
  }
  if (Mode13Like(vga)) {
    if (!DisplayEnabled(vga)) {
      const ChainedLayout c = MakeChainedLayout(vga);
      FillBlack(out, c.width, c.height);
      return;
    }
    RasteriseChained(vga, out);
    return;
  }
  // Planar and CGA-compatible graphics modes are never set by anything we
  // run; show the adapter's raster size in black rather than guess.
  FillBlack(out, vga.crtc.HorizontalDisplay() * 8, vga.crtc.VerticalDisplayEnd());
}

bool RasteriseTextLines(const Vga& vga, uint64_t frame, int first, int count, uint8_t* out, size_t stride) {
  if (vga.GraphicsMode() || !DisplayEnabled(vga)) return false;
  const TextLayout t = MakeTextLayout(vga);
  if (first < 0 || count < 0 || first + count > t.height) return false;
  std::array<uint8_t, 16> numbers;
  for (int c = 0; c < 16; ++c) numbers[c] = static_cast<uint8_t>(c);
  if (t.shift != 0) {
    // Panned pictures are rare; they take the one-byte-a-pixel way and are
    // packed afterwards.
    std::vector<uint8_t> line(static_cast<size_t>(t.width));
    for (int y = first; y < first + count; ++y) {
      DrawTextLines<uint8_t>(vga, t, frame, numbers, y, 1, line.data(), line.size());
      uint8_t* row = out + static_cast<size_t>(y - first) * stride;
      for (int x = 0; x < t.width; x += 2) {
        row[x / 2] = static_cast<uint8_t>((line[x] << 4) | (x + 1 < t.width ? line[x + 1] : 0));
      }
    }
    return true;
  }
  TextPainter<uint8_t> painter(vga, t, frame, numbers);
  ForEachScanLine(painter, t, first, count, [&](int line, int y) {
    painter.DrawPackedLine(line, out + static_cast<size_t>(y - first) * stride, static_cast<size_t>(t.columns));
  });
  return true;
}

std::array<uint32_t, 16> TextPalette(const Vga& vga) { return TextColours(vga); }

uint32_t TextRowAddressAt(const Vga& vga, int y) { return RowAt(MakeTextLayout(vga), y).base; }

TextCursor TextCursorOf(const Vga& vga) {
  const uint8_t cs = vga.crtc.reg[Crtc::kCursorStart];
  TextCursor cursor;
  cursor.start = cs & 0x1F;
  cursor.end = vga.crtc.reg[Crtc::kCursorEnd] & 0x1F;
  cursor.shown = (cs & Crtc::kCursorOff) == 0 && cursor.start <= cursor.end;
  cursor.cell = static_cast<uint32_t>(vga.crtc.CursorLocation()) & kTextCellMask;
  return cursor;
}

CharacterMaps CharacterMapBases(const Vga& vga) {
  // The eight 8 KB font slots sit at 16 KB steps with the odd-numbered
  // half in between.
  static constexpr std::array<uint32_t, 8> kSlot{0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
  const uint8_t select = vga.seq.charMap;
  return {kSlot[((select >> 2) & 3) | ((select >> 3) & 4)], kSlot[(select & 3) | ((select >> 2) & 4)]};
}

bool FrameUsesBlink(const Vga& vga) {
  if (vga.GraphicsMode() || !DisplayEnabled(vga)) return false;
  const TextLayout t = MakeTextLayout(vga);
  const bool blinkEnabled = (vga.attr.modeControl & AttributeController::kBlink) != 0;
  const TextCursor cursor = TextCursorOf(vga);
  const size_t cells = static_cast<size_t>(t.columns) + (t.shift != 0 ? 1 : 0);
  bool first = true;
  uint32_t lastBase = 0;
  for (int y = 0; y < t.height; ++y) {
    const uint32_t base = RowAt(t, y).base;
    if (!first && base == lastBase) continue;
    first = false;
    lastBase = base;
    for (size_t i = 0; i < cells; ++i) {
      const uint32_t cell = (base + static_cast<uint32_t>(i)) & kTextCellMask;
      if (cursor.shown && cell == cursor.cell) return true;
      if (blinkEnabled && (vga.planes[1][cell * 2] & kAttrBlinkBit)) return true;
    }
  }
  return false;
}

}  // namespace pc
