// Screen sources of the program's pictures: binary screen files (.bin), the
// raw text-memory image that art editors open and save. Every 80-column row
// is 160 bytes, character then attribute for each cell. An editor may append
// a SAUCE record (and its comment block, after an end-of-file byte 1Ah); it
// is not part of the picture and is cut off here.
//
// A cell whose character and attribute are both 00h is "unpainted": the
// picture leaves whatever the screen held there. Only the right end of a
// row may be unpainted, because the crunched encoding has no way to skip a
// cell; an unpainted cell followed by painted ones in the same row is an
// error in the source. A black blank that must be painted is a space (20h)
// with attribute 00h.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tapestry_tools {

constexpr int kScreenColumns = 80;
constexpr int kBytesPerRow = kScreenColumns * 2;

struct Cell {
  uint8_t character = 0;
  uint8_t attribute = 0;
  bool Unpainted() const { return character == 0 && attribute == 0; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Rows of 80 cells, top to bottom.
struct Screen {
  std::vector<Cell> cells;
  int Rows() const { return static_cast<int>(cells.size()) / kScreenColumns; }
  const Cell& At(int row, int column) const { return cells[row * kScreenColumns + column]; }
  Cell& At(int row, int column) { return cells[row * kScreenColumns + column]; }
};

// Drops a trailing SAUCE record: 128 bytes beginning "SAUCE00", preceded by
// an optional comment block ("COMNT" and 64 bytes per line) and an optional
// 1Ah end-of-file byte.
inline std::vector<uint8_t> StripSauce(std::vector<uint8_t> bytes) {
  constexpr size_t kRecord = 128;
  if (bytes.size() < kRecord || std::memcmp(&bytes[bytes.size() - kRecord], "SAUCE00", 7) != 0) {
    return bytes;
  }
  const uint8_t comments = bytes[bytes.size() - kRecord + 104];
  size_t end = bytes.size() - kRecord;
  const size_t commentBlock = 5 + 64 * static_cast<size_t>(comments);
  if (comments > 0 && end >= commentBlock && std::memcmp(&bytes[end - commentBlock], "COMNT", 5) == 0) {
    end -= commentBlock;
  }
  if (end > 0 && bytes[end - 1] == 0x1A) --end;
  bytes.resize(end);
  return bytes;
}

inline Screen ScreenFromBin(const std::vector<uint8_t>& raw) {
  const std::vector<uint8_t> bytes = StripSauce(raw);
  if (bytes.size() % kBytesPerRow != 0) {
    throw std::runtime_error("a binary screen must be whole rows of 160 bytes, got " +
                             std::to_string(bytes.size()) + " bytes");
  }
  Screen screen;
  screen.cells.resize(bytes.size() / 2);
  for (size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  }
  return screen;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline Screen LoadBinScreen(const std::string& path) { return ScreenFromBin(ReadFileBytes(path)); }

}  // namespace tapestry_tools
