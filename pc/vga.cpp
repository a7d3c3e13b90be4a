#include "pc/vga.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pc {

// calloc hands out large blocks as fresh pages from the system, which are
// zero without being cleared.
VideoMemory::VideoMemory() : planes_(static_cast<Plane*>(std::calloc(kPlanes, sizeof(Plane)))) {
  if (planes_ == nullptr) throw std::bad_alloc();
}

VideoMemory::~VideoMemory() { std::free(planes_); }

VideoMemory::VideoMemory(const VideoMemory& other) : VideoMemory() {
  std::memcpy(planes_, other.planes_, kPlanes * sizeof(Plane));
  knownZero_ = other.knownZero_;
}

VideoMemory& VideoMemory::operator=(const VideoMemory& other) {
  if (this != &other) {
    std::memcpy(planes_, other.planes_, kPlanes * sizeof(Plane));
    knownZero_ = other.knownZero_;
  }
  return *this;
}

void VideoMemory::Clear() {
  if (knownZero_) return;
  std::memset(planes_, 0, kPlanes * sizeof(Plane));
  knownZero_ = true;
}

namespace {
constexpr double kClock25 = 25'175'000.0;
constexpr double kClock28 = 28'322'000.0;
}  // namespace

int Crtc::VerticalTotal() const {
  const uint8_t ovf = reg[kOverflow];
  return (reg[kVerticalTotal] | ((ovf & 0x01) << 8) | ((ovf & 0x20) << 4)) + 2;
}

int Crtc::VerticalDisplayEnd() const {
  const uint8_t ovf = reg[kOverflow];
  return (reg[kVerticalDisplayEnd] | ((ovf & 0x02) << 7) | ((ovf & 0x40) << 3)) + 1;
}

double Vga::DotClockHz() const {
  // Clock selects 2 and 3 are external clocks on a real card; treat them as
  // the 28 MHz one rather than stopping time.
  return misc.ClockSelect() == 0 ? kClock25 : kClock28;
}

double Vga::RefreshHz() const {
  const int dots = EightDot() ? 8 : 9;
  const double line = static_cast<double>(crtc.HorizontalTotal()) * dots;
  return DotClockHz() / line / crtc.VerticalTotal();
}

void Vga::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value & 0xFF));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Vga::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case vgaport::kAttribute:
      WriteAttr(value);
      break;
    case vgaport::kMiscWrite:
      misc.value = value;
      break;
    case vgaport::kSeqIndex:
      seq.index = value;
      break;
    case vgaport::kSeqData:
      WriteSeq(value);
      break;
    case vgaport::kPelMask:
      dac.pelMask = value;
      break;
    case vgaport::kDacReadIndex:
      dac.readIndex = value;
      dac.readComponent = 0;
      dac.lastWasRead = true;
      break;
    case vgaport::kDacWriteIndex:
      dac.writeIndex = value;
      dac.writeComponent = 0;
      dac.lastWasRead = false;
      break;
    case vgaport::kDacData:
      WriteDacData(value);
      break;
    case vgaport::kGcIndex:
      gc.index = value;
      break;
    case vgaport::kGcData:
      WriteGc(value);
      break;
    case vgaport::kCrtcIndex:
      crtc.index = value;
      break;
    case vgaport::kCrtcData:
      // Registers 00h-07h are write-protected by bit 7 of 11h, except the
      // line compare bit 4 of 07h; the BIOS clears it around a mode set.
      if (crtc.index < crtc.reg.size()) {
        const bool locked = (crtc.reg[0x11] & 0x80) != 0;
        if (locked && crtc.index <= 0x07) {
          if (crtc.index == Crtc::kOverflow) {
            crtc.reg[Crtc::kOverflow] = static_cast<uint8_t>((crtc.reg[Crtc::kOverflow] & ~0x10) | (value & 0x10));
          }
        } else {
          crtc.reg[crtc.index] = value;
        }
      }
      break;
    default:
      return;  // not one of ours: ignored, as an unused port would be
  }
  ++version;
}

uint8_t Vga::In8(uint16_t port) {
  switch (port) {
    case vgaport::kAttribute:
      return attr.index;
    case vgaport::kAttributeRead:
      return ReadAttr();
    case vgaport::kInputStatus0:
      return 0x00;
    case vgaport::kSeqIndex:
      return seq.index;
    case vgaport::kSeqData:
      return ReadSeq();
    case vgaport::kPelMask:
      return dac.pelMask;
    case vgaport::kDacReadIndex:
      return dac.lastWasRead ? 0x03 : 0x00;
    case vgaport::kDacWriteIndex:
      return dac.writeIndex;
    case vgaport::kDacData:
      return ReadDacData();
    case vgaport::kMiscRead:
      return misc.value;
    case vgaport::kGcIndex:
      return gc.index;
    case vgaport::kGcData:
      return ReadGc();
    case vgaport::kCrtcIndex:
      return crtc.index;
    case vgaport::kCrtcData:
      return crtc.index < crtc.reg.size() ? crtc.reg[crtc.index] : 0xFF;
    case vgaport::kInputStatus1:
      // Reading the status register resets the attribute flip-flop so that
      // the next write to 3C0h is taken as an index.
      attr.expectData = false;
      // Bit 3: vertical retrace. Bit 0: display disabled, which is also set
      // during the retrace.
      return inRetrace ? 0x09 : 0x00;
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void Vga::WriteSeq(uint8_t value) {
  switch (seq.index & 0x07) {
    case 0x00: seq.reset = value & 0x03; break;     // reset
    case 0x01: seq.clocking = value; break;         // clocking mode
    case 0x02: seq.mapMask = value & 0x0F; break;   // map mask
    case 0x03: seq.charMap = value & 0x3F; break;   // character map select
    case 0x04: seq.memoryMode = value & 0x0E; break;  // memory mode
    default: break;                                 // no such register
  }
}

uint8_t Vga::ReadSeq() const {
  switch (seq.index & 0x07) {
    case 0x00: return seq.reset;
    case 0x01: return seq.clocking;
    case 0x02: return seq.mapMask;
    case 0x03: return seq.charMap;
    case 0x04: return seq.memoryMode;
    default: return 0xFF;
  }
}

void Vga::WriteGc(uint8_t value) {
  switch (gc.index & 0x0F) {
    case 0x00: gc.setReset = value & 0x0F; break;        // set/reset
    case 0x01: gc.enableSetReset = value & 0x0F; break;  // enable set/reset
    case 0x02: gc.colorCompare = value & 0x0F; break;    // colour compare
    case 0x03: gc.dataRotate = value & 0x1F; break;      // data rotate
    case 0x04: gc.readMapSelect = value & 0x03; break;   // read map select
    case 0x05: gc.mode = value & 0x7B; break;            // graphics mode
    case 0x06: gc.misc = value & 0x0F; break;            // miscellaneous
    case 0x07: gc.colorDontCare = value & 0x0F; break;   // colour don't care
    case 0x08: gc.bitMask = value; break;                // bit mask
    default: break;
  }
}

uint8_t Vga::ReadGc() const {
  switch (gc.index & 0x0F) {
    case 0x00: return gc.setReset;
    case 0x01: return gc.enableSetReset;
    case 0x02: return gc.colorCompare;
    case 0x03: return gc.dataRotate;
    case 0x04: return gc.readMapSelect;
    case 0x05: return gc.mode;
    case 0x06: return gc.misc;
    case 0x07: return gc.colorDontCare;
    case 0x08: return gc.bitMask;
    default: return 0xFF;
  }
}

void Vga::WriteAttr(uint8_t value) {
  if (!attr.expectData) {
    attr.index = value & 0x3F;
    attr.expectData = true;
    return;
  }
  attr.expectData = false;
  const uint8_t reg = attr.index & 0x1F;
  if (reg < 0x10) {
    attr.palette[reg] = value & 0x3F;
    return;
  }
  switch (reg) {
    case 0x10: attr.modeControl = value; break;        // attribute mode control
    case 0x11: attr.overscan = value; break;           // overscan colour
    case 0x12: attr.planeEnable = value & 0x3F; break; // colour plane enable
    case 0x13: attr.panning = value & 0x0F; break;     // horizontal pixel panning
    case 0x14: attr.colorSelect = value & 0x0F; break; // colour select
    default: break;
  }
}

uint8_t Vga::ReadAttr() const {
  const uint8_t reg = attr.index & 0x1F;
  if (reg < 0x10) return attr.palette[reg];
  switch (reg) {
    case 0x10: return attr.modeControl;
    case 0x11: return attr.overscan;
    case 0x12: return attr.planeEnable;
    case 0x13: return attr.panning;
    case 0x14: return attr.colorSelect;
    default: return 0xFF;
  }
}

void Vga::WriteDacData(uint8_t value) {
  dac.pending[dac.writeComponent] = value & 0x3F;
  if (++dac.writeComponent == 3) {
    const size_t base = static_cast<size_t>(dac.writeIndex) * 3;
    dac.rgb[base] = dac.pending[0];
    dac.rgb[base + 1] = dac.pending[1];
    dac.rgb[base + 2] = dac.pending[2];
    dac.writeComponent = 0;
    ++dac.writeIndex;  // wraps from 255 to 0, as the 8-bit counter does
  }
}

uint8_t Vga::ReadDacData() {
  const uint8_t value = dac.rgb[static_cast<size_t>(dac.readIndex) * 3 + dac.readComponent];
  if (++dac.readComponent == 3) {
    dac.readComponent = 0;
    ++dac.readIndex;
  }
  return value;
}

bool Vga::DecodeWindow(uint32_t physical, uint32_t& offset) const {
  switch ((gc.misc & GraphicsController::kMemoryMapMask) >> GraphicsController::kMemoryMapShift) {
    case 0:  // A0000h-BFFFFh, 128 KB
      if (physical < 0xA0000 || physical >= 0xC0000) return false;
      offset = physical - 0xA0000;
      break;
    case 1:  // A0000h-AFFFFh, 64 KB
      if (physical < 0xA0000 || physical >= 0xB0000) return false;
      offset = physical - 0xA0000;
      break;
    case 2:  // B0000h-B7FFFh, 32 KB
      if (physical < 0xB0000 || physical >= 0xB8000) return false;
      offset = physical - 0xB0000;
      break;
    default:  // B8000h-BFFFFh, 32 KB
      if (physical < 0xB8000 || physical >= 0xC0000) return false;
      offset = physical - 0xB8000;
      break;
  }
  return true;
}

// Only write mode 0 without rotation or set/reset is decoded: it is what
// both BIOS modes and the font load leave programmed, and the program
// never changes it.
void Vga::WriteMem(uint32_t physical, uint8_t value) {
  uint32_t offset = 0;
  if (!DecodeWindow(physical, offset)) return;
  offset &= 0xFFFF;
  if (seq.memoryMode & Sequencer::kChain4) {
    const uint32_t plane = offset & 3;
    if (seq.mapMask & (1u << plane)) planes[plane][offset & ~3u] = value;
  } else if ((seq.memoryMode & Sequencer::kOddEvenOff) == 0) {
    const uint32_t plane = offset & 1;
    if (seq.mapMask & (1u << plane)) planes[plane][offset & ~1u] = value;
    // Planes 2 and 3 pair up the same way; the font plane is never written
    // in odd/even mode by anything we run, but the hardware would do it.
    if (seq.mapMask & (4u << plane)) planes[plane + 2][offset & ~1u] = value;
  } else {
    for (uint32_t plane = 0; plane < 4; ++plane) {
      if (seq.mapMask & (1u << plane)) planes[plane][offset] = value;
    }
  }
  ++version;
}

uint8_t Vga::ReadMem(uint32_t physical) const {
  uint32_t offset = 0;
  if (!DecodeWindow(physical, offset)) return 0xFF;
  offset &= 0xFFFF;
  if (seq.memoryMode & Sequencer::kChain4) return planes[offset & 3][offset & ~3u];
  if (gc.mode & 0x10) {  // odd/even read: address bit 0 picks the plane within the pair
    return planes[(gc.readMapSelect & 2) | (offset & 1)][offset & ~1u];
  }
  return planes[gc.readMapSelect][offset];
}

}  // namespace pc
