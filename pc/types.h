// Small value types shared by the PC's devices and the program.
#pragma once

#include <cstdint>

namespace pc {

// A real-mode segment:offset address.
struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint32_t Physical() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
  bool IsNull() const { return segment == 0 && offset == 0; }
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

constexpr uint16_t kTextSegment = 0xB800;      // colour text memory
constexpr uint16_t kGraphicsSegment = 0xA000;  // mode 13h picture, font plane in planar access

// The registers a software interrupt takes and returns.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;
  bool zero = false;
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  static uint16_t Word(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }
};

// Thrown to end the program with an exit code (the DOS terminate call).
struct ProgramExit {
  int code = 0;
};

// Thrown out of a device query when the host asks the program to close (the
// window was closed, or a script said quit). The program's entry catches it
// and runs its normal shutdown.
struct QuitRequest {};

}  // namespace pc
