// The source of the program's icon: pixel grids drawn in the sixteen colours
// of the VGA's text mode.
//
//   # a comment
//   @16            opens a grid of 16 x 16 pixels
//   .88888888888.  one row: '.' is transparent, 0-9 and A-F a text colour
//
// Every grid is square; its size is its name. Larger icons are made from
// the largest grid that divides their size, enlarged by whole numbers, so
// every pixel stays a crisp square.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios_tables.h"
#include "pc/raster.h"

namespace tapestry_tools {

// A square picture, 0xAARRGGBB per pixel, row by row.
struct IconImage {
  int size = 0;
  std::vector<uint32_t> pixels;
};

// The sixteen text colours as the BIOS sets them for text mode 3: through
// the attribute controller's palette to the DAC's EGA table.
inline std::array<uint32_t, 16> TextColours() {
  std::array<uint32_t, 16> colours{};
  const pc::ModeTable& mode = pc::Mode3Table();
  for (int i = 0; i < 16; ++i) {
    const pc::DacColor dac = pc::EgaDacColor(mode.attr[static_cast<size_t>(i)]);
    colours[static_cast<size_t>(i)] = 0xFF000000u | uint32_t{pc::Expand6(dac.r)} << 16 |
                                      uint32_t{pc::Expand6(dac.g)} << 8 | pc::Expand6(dac.b);
  }
  return colours;
}

// Reads every grid of the source, by size. Throws std::runtime_error naming
// the line for anything malformed.
inline std::map<int, IconImage> ParseIconSource(std::string_view text) {
  const std::array<uint32_t, 16> colours = TextColours();
  std::map<int, IconImage> grids;
  IconImage* current = nullptr;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + what);
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      if (current != nullptr && static_cast<int>(current->pixels.size()) != current->size * current->size) {
        fail("the grid before this one is not square");
      }
      const int size = std::atoi(std::string(line.substr(1)).c_str());
      if (size < 1 || size > 1024 || grids.count(size) != 0) fail("a grid needs a new size from 1 to 1024");
      current = &grids[size];
      current->size = size;
      continue;
    }
    if (current == nullptr) fail("pixels before the first @SIZE");
    if (static_cast<int>(line.size()) != current->size) fail("a row of " + std::to_string(line.size()) + " pixels");
    if (static_cast<int>(current->pixels.size()) >= current->size * current->size) fail("too many rows");
    for (const char c : line) {
      if (c == '.') {
        current->pixels.push_back(0);
      } else if (c >= '0' && c <= '9') {
        current->pixels.push_back(colours[static_cast<size_t>(c - '0')]);
      } else if (c >= 'A' && c <= 'F') {
        current->pixels.push_back(colours[static_cast<size_t>(c - 'A' + 10)]);
      } else {
        fail(std::string("'") + c + "' is not a colour");
      }
    }
  }
  for (const auto& [size, grid] : grids) {
    if (static_cast<int>(grid.pixels.size()) != size * size) {
      throw std::runtime_error("the grid @" + std::to_string(size) + " is not square");
    }
  }
  if (grids.empty()) throw std::runtime_error("no grid");
  return grids;
}

// The icon at `size` pixels: the largest grid that divides it, enlarged.
inline IconImage IconAt(const std::map<int, IconImage>& grids, int size) {
  for (auto it = grids.rbegin(); it != grids.rend(); ++it) {
    const IconImage& grid = it->second;
    if (size % grid.size != 0) continue;
    const int factor = size / grid.size;
    IconImage out;
    out.size = size;
    out.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        out.pixels[static_cast<size_t>(y * size + x)] = grid.pixels[static_cast<size_t>((y / factor) * grid.size + x / factor)];
      }
    }
    return out;
  }
  throw std::runtime_error("no grid divides " + std::to_string(size));
}

}  // namespace tapestry_tools
