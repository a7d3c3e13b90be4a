// The emulated PC: the devices a DOS program of ours talks to, and the one
// place where the program's requests meet the host's time and input.
//
// One thread runs everything. Whenever the program asks the PC something
// (reads a port, calls the keyboard, mouse or video BIOS, waits or idles),
// the PC first lets the host deliver its input and then runs the keyboard
// interrupt for every byte the controller has ready: that is when a real
// interrupt would have arrived. Time moves in frames of the VGA's refresh
// (about 70 Hz); the host decides whether a frame takes real or virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios_video.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/types.h"
#include "pc/vga.h"

namespace pc {

class Dos;
class Pc;

// What the PC needs from whatever shows it: a real window or a script.
class Host {
 public:
  virtual ~Host() = default;
  // Deliver input that has arrived, without waiting.
  virtual void Poll(Pc& pc) = 0;
  // Wait for the next frame boundary (the start of the next vertical
  // retrace), show the frame, and call pc.AdvanceFrame().
  virtual void WaitFrame(Pc& pc) = 0;
  // Wait until input arrives or the next frame boundary, whichever comes
  // first. Must call pc.AdvanceFrame() if a frame boundary passed.
  virtual void Idle(Pc& pc) = 0;
  // Text for the terminal that started the program: UTF-8, with SGR colours
  // only when TerminalColour() says so.
  virtual void Terminal(std::string_view utf8) = 0;
  // Whether that terminal takes colour sequences. Plain text unless a host
  // knows better.
  virtual bool TerminalColour() const { return false; }
};

// A host that does nothing but let time pass: for unit tests that drive
// the PC directly.
class NullHost : public Host {
 public:
  void Poll(Pc&) override {}
  void WaitFrame(Pc& pc) override;
  void Idle(Pc& pc) override;
  void Terminal(std::string_view utf8) override { terminal += utf8; }
  bool TerminalColour() const override { return colour; }
  std::string terminal;
  bool colour = true;
};

class Pc {
 public:
  explicit Pc(Host* host = nullptr);
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Vga vga;
  Keyboard keyboard;
  Mouse mouse;
  BiosVideo video{*this};
  Console console{*this};
  // The DOS file layer; made by whoever builds the PC (it needs the host's
  // folders), absent in tests that do not touch files.
  std::unique_ptr<Dos> dos;

  Host& host() { return *host_; }
  void SetHost(Host* host);
  // Whether a mouse driver hooked interrupt 33h.
  void InstallMouseDriver(bool installed);

  // ---- I/O ports ----
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  // A 16-bit OUT: the low byte to the port, the high byte to port + 1.
  void Out16(uint16_t port, uint16_t value);

  // ---- memory: only the video window A0000h-BFFFFh is decoded ----
  // Video memory sits on the adapter's 16-bit bus: every two bytes written
  // there take a bus cycle, which counts against the frame like a device
  // query does, so copying a picture takes time as it did on the machine
  // the program was written for.
  void Poke(FarPtr address, uint8_t value);
  uint8_t Peek(FarPtr address) const;

  // ---- software interrupts the program issues ----
  void Int10(Regs& r);  // video BIOS
  void Int16(Regs& r);  // keyboard BIOS: functions 00h and 01h
  void Int2F(Regs& r);  // multiplex: no Windows answers here
  void Int33(Regs& r);  // mouse driver

  // ---- interrupt vectors ----
  FarPtr GetVector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, FarPtr address) { vectors_[number] = address; }
  // Gives program code an address so it can be installed as an interrupt
  // handler. A hardware interrupt's handler runs from the pump; one that
  // takes registers serves a software interrupt (the keyboard intercept).
  FarPtr RegisterHandler(std::function<void()> handler);
  FarPtr RegisterHandler(std::function<void(Regs&)> handler);
  // Runs the code at an interrupt vector's address with these registers, as
  // a hook does when it chains to the vector's previous owner: a program's
  // handler, or the BIOS's keyboard interrupt. The BIOS's INT 15h and
  // unhooked vectors (a bare IRET) leave the registers alone.
  void CallHandler(FarPtr address, Regs& r);
  // The first byte of the code at an address (0CFh is a bare IRET).
  uint8_t CodeByte(FarPtr address) const;
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts();

  // ---- time ----
  uint64_t Frame() const { return frame_; }
  double Milliseconds() const { return milliseconds_; }
  double FramePeriodMs() const;
  // Wait for the start of the next vertical retrace.
  void WaitRetrace();
  // Give up the time slice: sleep until input or the next retrace.
  void Idle();
  // Wait the given time, letting frames pass.
  void Pause(uint32_t ms);
  // Called by the host at every frame boundary.
  void AdvanceFrame();

  // ---- ending ----
  // The host asks the program to close; the next device query throws
  // QuitRequest once. Further requests are ignored while shutting down.
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }
  bool quitDelivered() const { return quitDelivered_; }
  // The program has begun its shutdown: a close request now changes nothing.
  void BeginShutdown() { quitDelivered_ = true; }

  // Lets the host deliver input and runs the next keyboard interrupt.
  // Every device query calls it. True when an interrupt ran.
  bool Pump();

 private:
  bool DeliverKeyboardInterrupts();
  void BiosKeyboardInterrupt();

  Host* host_ = nullptr;
  NullHost nullHost_;
  std::vector<FarPtr> vectors_ = std::vector<FarPtr>(256);
  std::vector<std::function<void(Regs&)>> handlers_;
  bool interruptsEnabled_ = true;
  bool inInterrupt_ = false;
  uint64_t frame_ = 0;
  double milliseconds_ = 0;
  // Retrace detection for polling loops on port 3DAh (see In8).
  uint64_t retraceSeenFrame_ = 0;
  bool statusPolled_ = false;
  // A program that polls without ever waiting still lets time pass: after
  // this many queries within one frame the PC waits for the next one.
  uint32_t queriesThisFrame_ = 0;
  // Bytes written to video memory, for the bus cycles they take.
  uint32_t videoBytesWritten_ = 0;
  bool quitRequested_ = false;
  bool quitDelivered_ = false;
  uint8_t picCommands_ = 0;
};

// Where the BIOS and the drivers live in our memory map.
constexpr FarPtr kBiosKeyboardHandler{0xF000, 0xE987};
constexpr FarPtr kBiosSystemServices{0xF000, 0xF859};  // INT 15h
constexpr FarPtr kMouseDriverEntry{0xC800, 0x0010};
constexpr uint16_t kProgramHandlerSegment = 0x1000;

}  // namespace pc
