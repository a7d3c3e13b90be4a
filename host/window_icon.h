// The window's icon: the program's 32x32 icon, compiled at build time from
// assets/icon/tapestry.icon by tools/iconc (the same picture the desktop
// entry's icons are made from).
#pragma once

#include <array>
#include <cstdint>

namespace host {

constexpr int kWindowIconSize = 32;
// 0xAARRGGBB per pixel, row by row.
extern const std::array<uint32_t, kWindowIconSize * kWindowIconSize> kWindowIcon;

}  // namespace host
