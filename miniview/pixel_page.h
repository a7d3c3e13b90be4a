// The miniature's page, the cell store the ANSI parser fills for it, the
// shade blending, and the loaders that interpret a whole file into it.
//
// Every character cell of the art becomes two pixels stacked one above the
// other, one pixel wide; their colours come from the cell's foreground and
// background according to the character's shape. The shade characters get
// a colour of their own that blends the two: each blend that occurs is given
// a free DAC entry (16 to 255), programmed when it is first met.
//
// The grammar is the one both viewers share (ansi/parser.h); only the store
// differs from the text page's. The miniature keeps an AnsiState of its own,
// which carries background, bold, blink and the saved cursor from file to
// file exactly as the text viewer's does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ansi/byte_reader.h"
#include "ansi/parser.h"
#include "display/vga_ops.h"

namespace miniview {

using ansi::AnsiState;
using ansi::ByteReader;

constexpr int kLineWidth = ansi::kPageColumns;         // 80 pixels a line, one per column
constexpr int kPageLines = 2 * ansi::kPageRows;        // 800: two lines a text row
constexpr int kPageBytes = kPageLines * kLineWidth;    // 64000
constexpr int kRowBytes = 2 * kLineWidth;              // the two lines of one text row

// 800 pixel lines of 80 pixels, each byte a DAC entry. The cell at row r,
// column c owns the pixel at x = c of line 2r (upper) and of line 2r + 1
// (lower): byte 160r + c - 1 and the byte 80 further on. Lines 0 and 1
// belong to row 0, which only a cursor position with row 0 reaches.
struct PixelPage {
  std::array<uint8_t, kPageBytes> Bytes{};
};

// ---------------------------------------------------------------------------
// Character classes: which of a cell's two pixels show the ink.

// The values are bits: 1 inks the upper pixel, 2 the lower one; 4 and above
// are the three shade kinds, whose two pixels both take a blend entry.
enum class PixelClass : uint8_t {
  kBlank = 0,        // both background: space and FFh
  kInkAtTop = 1,     // foreground over background: quotes, caret, upper half block ...
  kInkAtBottom = 2,  // background over foreground: a, c, e, comma, lower half block ...
  kSolid = 3,        // both foreground: every code not named below, NUL included
  kLightShade = 4,   // B0h
  kMediumShade = 5,  // B1h and the left and right half blocks DDh, DEh
  kDarkShade = 6,    // B2h
};
constexpr uint8_t kUpperInk = 1;
constexpr uint8_t kLowerInk = 2;

constexpr std::array<PixelClass, 256> MakePixelClasses() {
  std::array<PixelClass, 256> table{};
  table.fill(PixelClass::kSolid);
  table[0x20] = table[0xFF] = PixelClass::kBlank;
  // The letters without ascenders sit low in the cell, as do the comma, the
  // full stop, the underscore, the thick low bar, the lower half block and
  // alpha; their ink is in the lower pixel.
  for (uint8_t ch : {0x16, 0x2C, 0x2E, 0x5F, 0x61, 0x63, 0x65, 0x67, 0xDC, 0xE0}) table[ch] = PixelClass::kInkAtBottom;
  for (int ch = 0x6D; ch <= 0x73; ++ch) table[ch] = PixelClass::kInkAtBottom;  // m n o p q r s
  for (int ch = 0x75; ch <= 0x7A; ++ch) table[ch] = PixelClass::kInkAtBottom;  // u v w x y z
  // Marks near the top of the cell, and the box corners and tees that end
  // in the upper half.
  for (uint8_t ch : {0x22, 0x27, 0x5E, 0x60, 0x7E, 0xA6, 0xA7, 0xBC, 0xBD, 0xBE, 0xC0, 0xC8, 0xCA, 0xCF, 0xD0,
                     0xD3, 0xD4, 0xD9, 0xDF, 0xFC, 0xFD}) {
    table[ch] = PixelClass::kInkAtTop;
  }
  table[0xB0] = PixelClass::kLightShade;
  table[0xB1] = table[0xDD] = table[0xDE] = PixelClass::kMediumShade;
  table[0xB2] = PixelClass::kDarkShade;
  return table;
}
inline constexpr std::array<PixelClass, 256> kPixelClasses = MakePixelClasses();

// ---------------------------------------------------------------------------
// Shade blending.

enum class ShadeKind : uint8_t { kLight = 0, kMedium = 1, kDark = 2 };
constexpr int kShadeKinds = 3;

// The first DAC entry a blend takes is one past this.
constexpr uint8_t kFirstShadeCounter = 15;

// What a load keeps to blend shades; all of it starts afresh with each load.
struct ShadeTables {
  // DAC entries 0-15 as they stood when the load began: the 16 colours the
  // page's indexes 0-15 show.
  std::array<display::Rgb, 16> BaseColors{};
  // One cache a shade kind, indexed by effective foreground + 16 x
  // background: 0 while no entry holds that blend, else the DAC entry that
  // does.
  std::array<std::array<uint8_t, 256>, kShadeKinds> Cache{};
  // The last DAC entry given to a blend; 0 once all of 16-255 are taken
  // (exhausted), and then it stays 0 until the next load.
  uint8_t NextShadeEntry = kFirstShadeCounter;
};

// The blended colour of one kind over the base colours of a foreground and
// a background, component by component. Each share is divided before it is
// multiplied, in integer steps that truncate, so the result is what the
// program has always shown, not the exact mixture.
display::Rgb BlendShade(ShadeKind kind, const display::Rgb& foreground, const display::Rgb& background);

// The DAC a load reads its base colours from and programs its blends into:
// the adapter's in the viewer, a plain image in tapestry-render and tests.
class ShadeDac {
 public:
  virtual ~ShadeDac() = default;
  virtual display::Rgb Get(uint8_t entry) = 0;
  virtual void Set(uint8_t entry, const display::Rgb& rgb) = 0;
};

// A DAC held as 768 bytes (red, green, blue per entry, 6 bits each).
class DacImageShadeDac : public ShadeDac {
 public:
  explicit DacImageShadeDac(display::DacImage& image) : image_(image) {}
  display::Rgb Get(uint8_t entry) override;
  void Set(uint8_t entry, const display::Rgb& rgb) override;

 private:
  display::DacImage& image_;
};

// Takes the next free DAC entry for the blend of a shade character (B0h,
// B1h, B2h, DDh, DEh) in the given colours and programs it. Returns the
// entry, or 0 without programming anything once 240 blends are taken.
uint8_t AllocateShade(ShadeTables& shades, ShadeDac& dac, uint8_t character, uint8_t effectiveForeground,
                      uint8_t background);

// ---------------------------------------------------------------------------
// The pixel page as the parser's store.

struct PixelStore {
  PixelPage& Page;
  ShadeTables& Shades;
  ShadeDac& Dac;

  // Stores the two pixels of one cell at the cursor and advances it,
  // wrapping after column 80.
  void PutCell(AnsiState& s, uint8_t character) { PutPixelPair(s, character); }
  inline void PutPixelPair(AnsiState& s, uint8_t character);

  // A run of printed bytes within one row (the fast path's store). The pen
  // is the attribute byte's low four bits, the effective foreground, and
  // its bits 4-6, the background.
  // The pen also holds the pixel pair of each class that is not a shade, by
  // its upper and lower ink bits, so that most cells take a pair without
  // working it out.
  struct Pen {
    uint8_t ink;
    uint8_t paper;
    std::array<std::array<uint8_t, 2>, 4> pairs;
  };
  static Pen MakePen(uint8_t attribute) {
    const auto ink = static_cast<uint8_t>(attribute & 0x0F);
    const auto paper = static_cast<uint8_t>((attribute >> 4) & 0x07);
    return Pen{ink, paper, {{{paper, paper}, {ink, paper}, {paper, ink}, {ink, ink}}}};
  }
  inline void PutCells(int row, int column, const Pen& pen, const uint8_t* bytes, size_t count);

  // ED - erase display: the whole page back to entry 0. The shade caches,
  // the next shade entry and the DAC stay, so a blend met again later
  // reuses its entry.
  void EraseDisplay(AnsiState&) { Page.Bytes.fill(0); }

  // EL - erase to end of line: the pixel pair of a space (background over
  // background) in every cell from the cursor through column 80 of the
  // cursor's row; the cursor stays where it was.
  inline void EraseToEndOfLine(AnsiState& s);

  // Blink changes nothing here: the miniature has neither blinking nor
  // bright backgrounds, and the background is always one of colours 0-7.
};

// A cell's pixel lies outside the page when a column past 80 (after H, f or
// u) reaches beyond the last line. Each of the two pixels is tested on its
// own: on row 399 the upper pixel of column 81 is line 799, x = 1, while its
// lower pixel would be past the end.
inline bool PixelInPage(int32_t offset) { return offset >= 0 && offset < kPageBytes; }

// The two pixels of a cell, by the character's class, in the colours of an
// effective foreground (ink) and a background (paper).
struct PixelPair {
  uint8_t upper;
  uint8_t lower;
};
inline PixelPair PairOf(PixelStore& store, uint8_t character, uint8_t ink, uint8_t paper) {
  const auto shape = static_cast<uint8_t>(kPixelClasses[character]);
  if (shape < static_cast<uint8_t>(PixelClass::kLightShade)) {
    return {(shape & kUpperInk) ? ink : paper, (shape & kLowerInk) ? ink : paper};
  }
  const int kind = shape - static_cast<uint8_t>(PixelClass::kLightShade);
  uint8_t& cached = store.Shades.Cache[kind][static_cast<uint8_t>(ink + 16 * paper)];
  // An exhausted palette leaves the cache at 0, so the next cell of these
  // colours asks again and gets 0 again. The blend is taken even when the
  // cell's pixels fall outside the page.
  if (cached == 0) cached = AllocateShade(store.Shades, store.Dac, character, ink, paper);
  return {cached, cached};
}

inline void PixelStore::PutPixelPair(AnsiState& s, uint8_t character) {
  // The effective foreground, the foreground plus 8 while bold, is the
  // colour index a cell's ink takes; it is worked out afresh for every cell.
  const auto ink = static_cast<uint8_t>(s.Foreground + (s.Bold ? 8 : 0));
  const auto [upper, lower] = PairOf(*this, character, ink, s.Background);
  const int32_t offset = int32_t{kRowBytes} * s.Row + s.Column - 1;
  uint8_t* const bytes = Page.Bytes.data();
  if (offset >= 0 && offset < kPageBytes - kLineWidth) [[likely]] {
    bytes[offset] = upper;
    bytes[offset + kLineWidth] = lower;
  } else {
    if (PixelInPage(offset)) bytes[offset] = upper;
    if (PixelInPage(offset + kLineWidth)) bytes[offset + kLineWidth] = lower;
  }
  ++s.Column;
  if (s.Column > ansi::kPageColumns) {
    s.Column = 1;
    ++s.Row;
  }
}

inline void PixelStore::PutCells(int row, int column, const Pen& pen, const uint8_t* bytes, size_t count) {
  // Cells of columns 1-80 of rows 0-399 are always inside the page.
  uint8_t* upper = Page.Bytes.data() + kRowBytes * row + column - 1;
  for (size_t i = 0; i < count; ++i) {
    const auto shape = static_cast<uint8_t>(kPixelClasses[bytes[i]]);
    if (shape < static_cast<uint8_t>(PixelClass::kLightShade)) [[likely]] {
      upper[i] = pen.pairs[shape][0];
      upper[i + kLineWidth] = pen.pairs[shape][1];
    } else {
      const PixelPair pair = PairOf(*this, bytes[i], pen.ink, pen.paper);
      upper[i] = pair.upper;
      upper[i + kLineWidth] = pair.lower;
    }
  }
}

// Defined here, beside PutPixelPair, so that the parser's loop sees all of
// the store: a call it cannot see into would be handed the state, which
// then could no longer stay in registers while the page is written.
inline void PixelStore::EraseToEndOfLine(AnsiState& s) {
  // Spaces through PutPixelPair would wrap to the next row after column 80;
  // the column is put back afterwards and the row never moves.
  const int16_t column = s.Column;
  const int16_t row = s.Row;
  while (s.Column <= ansi::kPageColumns && s.Row == row) PutPixelPair(s, ' ');
  s.Column = column;
  s.Row = row;
}

// Feeds one byte of a file to the interpreter.
void InterpretPixelByte(AnsiState& s, PixelStore& store, uint8_t byte);

// ---------------------------------------------------------------------------
// Loading.

// The page line the scrolling window may start at, at most: 2 x last row -
// 200, not clamped (0 or less when the picture fits the screen).
inline int16_t MaxScrollPosition(int16_t lastRow) { return static_cast<int16_t>(2 * lastRow - 200); }

// Interprets a whole file into the page: reads DAC entries 0-15 as the base
// colours, clears the shade caches, resets the cursor to row 1, column 1,
// the foreground to 7, the escape flag and the shade counter (background,
// bold, blink and the saved cursor carry over), clears the page, feeds bytes
// until the physical end, a 1Ah byte or row 400, and leaves the final row in
// LastRow. Returns the number of bytes interpreted. A file with Unix line
// ends is read with each LF acting as CR LF (ansi/line_ends.h), exactly as
// the text page reads it.
//
// This is the core of the program's LoadPixelPage, which also reads the file
// through DOS; that belongs to the caller that has the PC.
//
// A page known to be all zero already (fresh memory, before its first
// load) can be passed as such: it is then not cleared again, and a short
// process touches only the memory of the lines the file writes.
size_t LoadPixelPageFromBytes(AnsiState& s, PixelPage& page, ShadeTables& shades, ShadeDac& dac, ByteReader& reader,
                              bool pageIsClear = false);

// The same for bytes in memory.
size_t LoadPixelPageFromMemory(AnsiState& s, PixelPage& page, ShadeTables& shades, ShadeDac& dac,
                               std::span<const uint8_t> bytes);

}  // namespace miniview
