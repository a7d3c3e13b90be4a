// PNG files of frames: snapshots from the headless host and golden images
// for tests. RGB, 8 bits per channel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/raster.h"

namespace pc {

// Frames are RGB; a picture with transparency (an icon) keeps its alpha in
// each pixel's top byte.
enum class PngAlpha : uint8_t { None, FromTopByte };

// Writes the frame as an 8-bit RGB (or RGBA) PNG. Returns false (and leaves
// no partial file behind) if the file cannot be written or the frame is
// empty.
bool WritePng(const std::string& path, const Frame& frame, PngAlpha alpha = PngAlpha::None);
// The same into a file the caller has opened for writing (and closes);
// written out of the stdio buffer, not synced. False when the frame is
// empty or the file cannot be written.
bool WritePng(std::FILE* file, const Frame& frame, PngAlpha alpha = PngAlpha::None);

// Reads a PNG of any common layout (palette, grey, with or without alpha,
// 8 or 16 bits) into a frame, dropping alpha. Returns false if the file is
// missing or not a PNG.
bool ReadPng(const std::string& path, Frame& frame);

}  // namespace pc
