// The PC's devices as the program sees them through ports, memory and
// software interrupts.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

using pc::FarPtr;
using pc::Regs;

uint8_t SeqRead(pc::Pc& machine, uint8_t index) {
  machine.Out8(0x3C4, index);
  return machine.In8(0x3C5);
}

TEST(Vga, DacIndexesAutoIncrementEveryThirdByte) {
  pc::Pc machine;
  machine.Out8(0x3C8, 0xFF);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) machine.Out8(0x3C9, v);
  // Entry 255 then wraps to entry 0.
  EXPECT_EQ(machine.vga.dac.rgb[255 * 3 + 2], 3);
  EXPECT_EQ(machine.vga.dac.rgb[0], 4);
  machine.Out8(0x3C7, 0xFF);
  uint8_t read[6];
  for (uint8_t& v : read) v = machine.In8(0x3C9);
  EXPECT_EQ(read[0], 1);
  EXPECT_EQ(read[5], 6);
  // Only six bits reach the DAC.
  machine.Out8(0x3C8, 7);
  for (int i = 0; i < 3; ++i) machine.Out8(0x3C9, 0xFF);
  EXPECT_EQ(machine.vga.dac.rgb[21], 63);
}

TEST(Vga, AttributeFlipFlopIsResetByInputStatusRead) {
  pc::Pc machine;
  machine.In8(0x3DA);
  machine.Out8(0x3C0, 0x33);  // index 13h with the palette left on the display
  machine.Out8(0x3C0, 0x00);
  EXPECT_EQ(machine.vga.attr.panning, 0);
  EXPECT_TRUE(machine.vga.attr.index & 0x20);
  // A stray data write leaves the flip-flop expecting data; 3DAh resets it.
  machine.Out8(0x3C0, 0x31);
  machine.In8(0x3DA);
  machine.Out8(0x3C0, 0x30);
  machine.Out8(0x3C0, 0x04);
  EXPECT_EQ(machine.vga.attr.modeControl, 0x04);
}

TEST(Vga, ModeThreeDefaults) {
  pc::Pc machine;
  auto& vga = machine.vga;
  EXPECT_EQ(vga.crtc.CharHeight(), 16);
  EXPECT_EQ(vga.crtc.VerticalDisplayEnd(), 400);
  EXPECT_EQ(vga.crtc.VerticalTotal(), 449);
  EXPECT_NEAR(vga.RefreshHz(), 70.0866, 0.001);
  EXPECT_FALSE(vga.EightDot());
  EXPECT_EQ(vga.TextByte(0), 0x20);
  EXPECT_EQ(vga.TextByte(1), 0x07);
  // The text colours 6 and 8 use DAC registers 20 and 56.
  EXPECT_EQ(vga.attr.palette[6], 20);
  EXPECT_EQ(vga.attr.palette[8], 56);
  EXPECT_EQ(vga.dac.rgb[20 * 3 + 0], 42);
  EXPECT_EQ(vga.dac.rgb[20 * 3 + 1], 21);
  EXPECT_EQ(vga.dac.rgb[20 * 3 + 2], 0);
  EXPECT_TRUE(vga.attr.modeControl & 0x08) << "blinking is on after a mode set";
}

TEST(Vga, EightDotClockKeepsTheRefreshRate) {
  pc::Pc machine;
  // The viewer's 8-dot switch: clock select 00 and the sequencer's 8-dot bit.
  machine.Out8(0x3C2, machine.In8(0x3CC) & 0xF3);
  machine.Out8(0x3C4, 0x01);
  machine.Out8(0x3C5, machine.In8(0x3C5) | 0x01);
  EXPECT_TRUE(machine.vga.EightDot());
  EXPECT_NEAR(machine.vga.RefreshHz(), 70.0863, 0.001);
  // Only one of the two changed gives the odd 62 Hz.
  machine.Out8(0x3C4, 0x01);
  machine.Out8(0x3C5, machine.In8(0x3C5) & ~0x01);
  EXPECT_NEAR(machine.vga.RefreshHz(), 62.30, 0.01);
}

TEST(Vga, FontPlaneIsReachedThroughSequentialAccess) {
  pc::Pc machine;
  // Open plane 2 at A000h as a font loader does.
  machine.Out16(0x3C4, 0x0100);
  machine.Out16(0x3C4, 0x0402);
  machine.Out16(0x3C4, 0x0704);
  machine.Out16(0x3C4, 0x0300);
  machine.Out16(0x3CE, 0x0204);
  machine.Out16(0x3CE, 0x0005);
  machine.Out16(0x3CE, 0x0006);
  machine.Poke(FarPtr{0xA000, 32 * 'A' + 3}, 0x5A);
  EXPECT_EQ(machine.vga.planes[2][32 * 'A' + 3], 0x5A);
  EXPECT_EQ(machine.Peek(FarPtr{0xA000, 32 * 'A' + 3}), 0x5A);
  // The text window is not decoded while the 128 KB map is selected... it
  // is: A0000h-BFFFFh covers B800h too, but in planar form.
  EXPECT_EQ(SeqRead(machine, 0x02), 0x04);
  // Back to text addressing.
  machine.Out16(0x3C4, 0x0100);
  machine.Out16(0x3C4, 0x0302);
  machine.Out16(0x3C4, 0x0304);
  machine.Out16(0x3C4, 0x0300);
  machine.Out16(0x3CE, 0x0004);
  machine.Out16(0x3CE, 0x1005);
  machine.Out16(0x3CE, 0x0E06);
  machine.Poke(FarPtr{0xB800, 2}, 'x');
  machine.Poke(FarPtr{0xB800, 3}, 0x1E);
  EXPECT_EQ(machine.vga.TextByte(2), 'x');
  EXPECT_EQ(machine.vga.TextByte(3), 0x1E);
  EXPECT_EQ(machine.vga.planes[2][32 * 'A' + 3], 0x5A) << "text writes must not touch the font";
  // A000h is outside the 32 KB text window now.
  machine.Poke(FarPtr{0xA000, 0}, 0x77);
  EXPECT_EQ(machine.Peek(FarPtr{0xA000, 0}), 0xFF);
}

TEST(Vga, Mode13hIsChainedAndModeThreeComesBack) {
  pc::Pc machine;
  Regs r;
  r.ax = 0x0013;
  machine.Int10(r);
  EXPECT_TRUE(machine.vga.GraphicsMode());
  machine.Poke(FarPtr{0xA000, 321}, 42);
  EXPECT_EQ(machine.vga.ChainedByte(321), 42);
  EXPECT_EQ(machine.mouse.granularityX, 2);
  r.ax = 0x0F00;
  machine.Int10(r);
  EXPECT_EQ(r.al(), 0x13);
  r.ax = 0x0003;
  machine.Int10(r);
  EXPECT_FALSE(machine.vga.GraphicsMode());
  EXPECT_EQ(machine.vga.TextByte(0), 0x20);
}

// The planes start out clear without being written, so a mode set must
// still clear whatever any way of writing left in them: through the memory
// window, or straight into a plane.
TEST(Vga, EveryModeSetClearsWhatWasWritten) {
  struct Case {
    const char* name;
    void (*write)(pc::Pc&);
  };
  const Case cases[] = {
      // Chain-4: offset 4001 is byte 4000 of plane 1.
      {"through the memory window", [](pc::Pc& m) { m.Poke(FarPtr{0xA000, 4001}, 7); }},
      {"straight into plane 3", [](pc::Pc& m) { m.vga.planes[3][0xFFFF] = 9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Pc machine;
    Regs r;
    r.ax = 0x0013;
    machine.Int10(r);
    c.write(machine);
    const pc::VideoMemory before = machine.vga.planes;
    machine.Int10(r);
    for (int plane = 0; plane < 4; ++plane) {
      for (uint32_t i = 0; i < pc::Vga::kPlaneSize; ++i) ASSERT_EQ(machine.vga.planes[plane][i], 0) << plane << ":" << i;
    }
    EXPECT_TRUE(before[1][4000] == 7 || before[3][0xFFFF] == 9) << "a copy keeps what it copied";
  }
}

TEST(Bios, CursorShapeEmulation) {
  struct Case {
    uint16_t cx;
    uint8_t start, end;
  } cases[] = {
      {0x0506, 0x0D, 0x0E},  // the program's visible cursor
      {0x0607, 0x0D, 0x0E},  // the BIOS default
      {0x2607, 0x1E, 0x00},  // bit 5: hidden
      {0x000F, 0x00, 0x0F},  // a full block given in cell lines stays
  };
  for (const Case& c : cases) {
    pc::Pc machine;
    Regs r;
    r.ax = 0x0100;
    r.cx = c.cx;
    machine.Int10(r);
    EXPECT_EQ(machine.vga.crtc.reg[0x0A], c.start) << std::hex << c.cx;
    EXPECT_EQ(machine.vga.crtc.reg[0x0B], c.end) << std::hex << c.cx;
  }
}

TEST(Bios, BlinkToggle) {
  pc::Pc machine;
  Regs r;
  r.ax = 0x1003;
  r.bx = 0;
  machine.Int10(r);
  EXPECT_FALSE(machine.vga.attr.modeControl & 0x08);
  EXPECT_TRUE(machine.vga.attr.index & 0x20) << "the display must stay on";
  r.ax = 0x1003;
  r.bx = 1;
  machine.Int10(r);
  EXPECT_TRUE(machine.vga.attr.modeControl & 0x08);
}

TEST(Retrace, WaitingForTheBitAlwaysTakesAFreshFrame) {
  pc::Pc machine;
  auto waitRetrace = [&] {
    while (machine.In8(0x3DA) & 0x08) {
    }
    while (!(machine.In8(0x3DA) & 0x08)) {
    }
  };
  const uint64_t start = machine.Frame();
  waitRetrace();
  EXPECT_EQ(machine.Frame(), start + 1);
  waitRetrace();
  EXPECT_EQ(machine.Frame(), start + 2);
  // A single read between frames does not wait.
  machine.In8(0x3DA);
  machine.Out8(0x3D4, 0x08);
  machine.In8(0x3DA);
  EXPECT_EQ(machine.Frame(), start + 2);
}

TEST(Retrace, PauseCountsVirtualMilliseconds) {
  pc::Pc machine;
  machine.Pause(500);
  // 500 ms at 70.0866 Hz is 35.04 frames: the pause ends at the 36th.
  EXPECT_EQ(machine.Frame(), 36u);
}

}  // namespace
