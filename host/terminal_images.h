// The frame as an image in the terminal, for terminals that show images:
// the kitty graphics protocol (the terminal scales the image to the cells
// it is placed on) and sixel (the image is scaled here, to the cells'
// pixels, nearest neighbour, so every scan line of the adapter stays
// sharp and equally tall within a pixel).
#pragma once

#include <cstdint>
#include <string>

#include "pc/raster.h"

namespace host {

// The frame as raw 24-bit RGB, compressed, placed at the cursor over
// `columns` x `rows` cells; image `id` replaces the last one of that id.
// The terminal is asked to answer nothing, so it never talks back.
std::string KittyImage(const pc::Frame& frame, int columns, int rows, uint32_t id);
// Removes the image `id` and its placements.
std::string KittyDeleteImage(uint32_t id);

// The frame scaled to width x height, nearest neighbour.
void ScaleFrame(const pc::Frame& in, int width, int height, pc::Frame& out);

// The frame as a sixel image at the cursor, in at most `registers` colours
// (the frames of the text modes have 16 at most, mode 13h 256; a colour past
// the registers takes the nearest one that has a register).
std::string SixelImage(const pc::Frame& frame, int registers);

}  // namespace host
