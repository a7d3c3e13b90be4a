// The VGA adapter: its registers, its four 64 KB memory planes, the DAC and
// the CPU's view of them through the ports and the A0000h-BFFFFh window.
//
// Only what a DOS program of ours can observe is modelled: the state the
// BIOS mode sets load, every register the program writes, and the memory
// mappings of text mode (odd/even), mode 13h (chain-4) and the sequential
// plane access used to load fonts. Pixels are made from this state by the
// rasteriser (raster.h); nothing here knows about time except the retrace
// bit, which the PC feeds in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// I/O ports of the adapter (colour addressing, 3Dxh).
namespace vgaport {
constexpr uint16_t kAttribute = 0x3C0;       // attribute controller index/data (write), flip-flop
constexpr uint16_t kAttributeRead = 0x3C1;   // attribute controller data (read)
constexpr uint16_t kMiscWrite = 0x3C2;       // miscellaneous output (write)
constexpr uint16_t kInputStatus0 = 0x3C2;    // input status 0 (read)
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kPelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;    // write: read index; read: DAC state
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;    // read: retrace bits, resets the attribute flip-flop
}  // namespace vgaport

// Miscellaneous output register (3C2h write, 3CCh read).
struct MiscOutput {
  uint8_t value = 0x67;
  static constexpr uint8_t kColorIo = 0x01;     // I/O address select: CRTC at 3Dxh
  static constexpr uint8_t kRamEnable = 0x02;
  static constexpr uint8_t kClockMask = 0x0C;   // clock select, bits 2-3: 0 = 25.175 MHz, 1 = 28.322 MHz
  static constexpr int kClockShift = 2;
  int ClockSelect() const { return (value & kClockMask) >> kClockShift; }
};

// Sequencer registers (3C4h index, 3C5h data).
struct Sequencer {
  uint8_t index = 0;
  uint8_t reset = 0x03;         // 00h reset: bit 0 asynchronous, bit 1 synchronous (1 = running)
  uint8_t clocking = 0x00;      // 01h clocking mode: bit 0 = 8-dot characters, bit 5 = screen off
  uint8_t mapMask = 0x03;       // 02h map mask: planes the CPU writes
  uint8_t charMap = 0x00;       // 03h character map select
  uint8_t memoryMode = 0x02;    // 04h memory mode: bit 1 extended memory, bit 2 odd/even off, bit 3 chain-4
  static constexpr uint8_t kEightDot = 0x01;
  static constexpr uint8_t kScreenOff = 0x20;
  static constexpr uint8_t kOddEvenOff = 0x04;
  static constexpr uint8_t kChain4 = 0x08;
};

// Graphics controller registers (3CEh index, 3CFh data).
struct GraphicsController {
  uint8_t index = 0;
  uint8_t setReset = 0;         // 00h
  uint8_t enableSetReset = 0;   // 01h
  uint8_t colorCompare = 0;     // 02h
  uint8_t dataRotate = 0;       // 03h
  uint8_t readMapSelect = 0;    // 04h read map select: plane the CPU reads in planar access
  uint8_t mode = 0x10;          // 05h graphics mode: bits 0-1 write mode, bit 4 odd/even, bit 6 256-colour shift
  uint8_t misc = 0x0E;          // 06h miscellaneous: bit 0 graphics, bit 1 chain odd/even, bits 2-3 memory map
  uint8_t colorDontCare = 0;    // 07h
  uint8_t bitMask = 0xFF;       // 08h
  static constexpr uint8_t kGraphicsMode = 0x01;
  static constexpr uint8_t kMemoryMapMask = 0x0C;
  static constexpr int kMemoryMapShift = 2;
};

// Attribute controller (3C0h index/data with a flip-flop, 3C1h read).
struct AttributeController {
  uint8_t index = 0x20;         // last index written, with bit 5 (palette address source)
  bool expectData = false;      // the flip-flop: false = next 3C0h write is an index
  std::array<uint8_t, 16> palette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};  // 00h-0Fh
  uint8_t modeControl = 0x0C;   // 10h: bit 0 graphics, bit 2 line graphics enable, bit 3 blink, bit 6 8-bit colour, bit 7 P54S
  uint8_t overscan = 0x00;      // 11h
  uint8_t planeEnable = 0x0F;   // 12h
  uint8_t panning = 0x08;       // 13h horizontal pixel panning
  uint8_t colorSelect = 0x00;   // 14h
  static constexpr uint8_t kPaletteSource = 0x20;   // index bit 5: 1 = the display uses the palette (screen on)
  static constexpr uint8_t kGraphics = 0x01;
  static constexpr uint8_t kLineGraphics = 0x04;
  static constexpr uint8_t kBlink = 0x08;
  static constexpr uint8_t kColor8Bit = 0x40;
  static constexpr uint8_t kP54Select = 0x80;
};

// CRT controller (3D4h index, 3D5h data), registers 00h-18h.
struct Crtc {
  uint8_t index = 0;
  std::array<uint8_t, 0x19> reg{0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  static constexpr uint8_t kHorizontalTotal = 0x00;
  static constexpr uint8_t kHorizontalDisplayEnd = 0x01;
  static constexpr uint8_t kVerticalTotal = 0x06;
  static constexpr uint8_t kOverflow = 0x07;
  static constexpr uint8_t kPresetRowScan = 0x08;
  static constexpr uint8_t kMaxScanLine = 0x09;
  static constexpr uint8_t kCursorStart = 0x0A;
  static constexpr uint8_t kCursorEnd = 0x0B;
  static constexpr uint8_t kStartAddressHigh = 0x0C;
  static constexpr uint8_t kStartAddressLow = 0x0D;
  static constexpr uint8_t kCursorLocationHigh = 0x0E;
  static constexpr uint8_t kCursorLocationLow = 0x0F;
  static constexpr uint8_t kVerticalDisplayEnd = 0x12;
  static constexpr uint8_t kOffset = 0x13;
  static constexpr uint8_t kUnderline = 0x14;
  static constexpr uint8_t kModeControl = 0x17;
  static constexpr uint8_t kCursorOff = 0x20;  // cursor start bit 5
  // Derived values the rasteriser and the clock use.
  int CharHeight() const { return (reg[kMaxScanLine] & 0x1F) + 1; }
  bool DoubleScan() const { return (reg[kMaxScanLine] & 0x80) != 0; }
  int PresetRowScan() const { return reg[kPresetRowScan] & 0x1F; }
  int StartAddress() const { return (reg[kStartAddressHigh] << 8) | reg[kStartAddressLow]; }
  int CursorLocation() const { return (reg[kCursorLocationHigh] << 8) | reg[kCursorLocationLow]; }
  int VerticalTotal() const;        // scan lines per frame
  int VerticalDisplayEnd() const;   // scan lines shown
  int HorizontalTotal() const { return reg[kHorizontalTotal] + 5; }     // character clocks per line
  int HorizontalDisplay() const { return reg[kHorizontalDisplayEnd] + 1; }
};

// The DAC: 256 entries of 6-bit red, green, blue, with separate read and
// write indexes; every third data byte advances the index.
struct Dac {
  std::array<uint8_t, 768> rgb{};
  uint8_t writeIndex = 0;
  uint8_t writeComponent = 0;  // 0 red, 1 green, 2 blue
  std::array<uint8_t, 3> pending{};
  uint8_t readIndex = 0;
  uint8_t readComponent = 0;
  uint8_t pelMask = 0xFF;
  bool lastWasRead = false;    // what 3C7h reads back (DAC state)
};

// The adapter's four 64 KB memory planes. They live in memory fresh from
// the system, whose pages read as zero and cost nothing until written: a
// short-lived adapter (one picture of tapestry-render) touches only the
// pages it uses. Clear() leaves memory that is known to be zero untouched;
// any access through a non-const reference may write, so it forgets that.
class VideoMemory {
 public:
  static constexpr uint32_t kPlaneSize = 0x10000;
  static constexpr int kPlanes = 4;
  using Plane = std::array<uint8_t, kPlaneSize>;

  VideoMemory();
  ~VideoMemory();
  VideoMemory(const VideoMemory& other);
  VideoMemory& operator=(const VideoMemory& other);

  Plane& operator[](size_t plane) {
    knownZero_ = false;
    return planes_[plane];
  }
  const Plane& operator[](size_t plane) const { return planes_[plane]; }
  Plane* begin() {
    knownZero_ = false;
    return planes_;
  }
  Plane* end() { return planes_ + kPlanes; }
  const Plane* begin() const { return planes_; }
  const Plane* end() const { return planes_ + kPlanes; }

  // Every byte of every plane 0.
  void Clear();

 private:
  Plane* planes_;
  bool knownZero_ = true;
};

class Vga {
 public:
  static constexpr uint32_t kPlaneSize = VideoMemory::kPlaneSize;
  static constexpr uint32_t kWindowStart = 0xA0000;
  static constexpr uint32_t kWindowEnd = 0xC0000;

  MiscOutput misc;
  Sequencer seq;
  GraphicsController gc;
  AttributeController attr;
  Crtc crtc;
  Dac dac;
  VideoMemory planes;

  // Set by the PC from its clock: true during the vertical retrace interval.
  bool inRetrace = false;

  // Port access, byte-wide. A 16-bit OUT to an index port is two byte
  // writes, index first (Out16 does that).
  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);
  uint8_t In8(uint16_t port);

  // CPU access to the memory window at physical address A0000h-BFFFFh,
  // decoded by the memory map, memory mode and map mask as the adapter does.
  // Addresses outside the selected window are not decoded: writes are lost
  // and reads give FFh.
  void WriteMem(uint32_t physical, uint8_t value);
  uint8_t ReadMem(uint32_t physical) const;

  // The text page as the CPU sees it at B800:0000 in odd/even mode: byte
  // 2n is the character of cell n (plane 0), byte 2n + 1 its attribute
  // (plane 1). Offsets wrap at 32 KB, the size of the text window.
  uint8_t TextByte(uint32_t offset) const {
    offset &= 0x7FFF;
    return planes[offset & 1][offset & ~1u];
  }
  void SetTextByte(uint32_t offset, uint8_t value) {
    offset &= 0x7FFF;
    planes[offset & 1][offset & ~1u] = value;
    ++version;
  }

  // Mode 13h pixel at linear offset (chain-4: the low two bits pick the plane).
  uint8_t ChainedByte(uint32_t offset) const { return planes[offset & 3][offset & ~3u]; }

  // Mode and timing, as the registers say.
  bool GraphicsMode() const { return (attr.modeControl & AttributeController::kGraphics) != 0; }
  bool EightDot() const { return (seq.clocking & Sequencer::kEightDot) != 0; }
  double DotClockHz() const;
  double RefreshHz() const;

  // Bumped on every change that can alter a frame; hosts use it to skip
  // redrawing a picture that has not changed.
  uint64_t version = 0;

 private:
  bool DecodeWindow(uint32_t physical, uint32_t& offset) const;
  void WriteSeq(uint8_t value);
  uint8_t ReadSeq() const;
  void WriteGc(uint8_t value);
  uint8_t ReadGc() const;
  void WriteAttr(uint8_t value);
  uint8_t ReadAttr() const;
  void WriteDacData(uint8_t value);
  uint8_t ReadDacData();
};

}  // namespace pc
