#include "pc/pc.h"

#if __has_include("pc/dos.h")
#include "pc/dos.h"
#endif

namespace pc {

namespace {
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kSystemServicesVector = 0x15;
constexpr uint8_t kKeyboardIntercept = 0x4F;  // INT 15h function: a key byte for a hook to see
constexpr uint8_t kMouseVector = 0x33;
constexpr uint8_t kIret = 0xCF;
// A program that polls a device this often within one frame without ever
// waiting is given the next frame, as time would pass on a real machine.
constexpr uint32_t kQueriesPerFrame = 20000;

bool IsVgaPort(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }
bool InVideoWindow(uint32_t physical) { return physical >= Vga::kWindowStart && physical < Vga::kWindowEnd; }
}  // namespace

void NullHost::WaitFrame(Pc& pc) { pc.AdvanceFrame(); }
void NullHost::Idle(Pc& pc) { pc.AdvanceFrame(); }

Pc::Pc(Host* host) {
  SetHost(host);
  vectors_[kKeyboardVector] = kBiosKeyboardHandler;
  vectors_[kSystemServicesVector] = kBiosSystemServices;
  vectors_[kMouseVector] = kMouseDriverEntry;
  video.SetMode(0x03);
}

Pc::~Pc() = default;

void Pc::SetHost(Host* host) { host_ = host != nullptr ? host : &nullHost_; }

void Pc::InstallMouseDriver(bool installed) {
  mouse.installed = installed;
  vectors_[kMouseVector] = installed ? kMouseDriverEntry : FarPtr{};
}

double Pc::FramePeriodMs() const { return 1000.0 / vga.RefreshHz(); }

void Pc::AdvanceFrame() {
  const double period = FramePeriodMs();
  ++frame_;
  milliseconds_ += period;
  keyboard.Tick(period);
  queriesThisFrame_ = 0;
}

bool Pc::Pump() {
  if (inInterrupt_) return false;
  host_->Poll(*this);
  const bool delivered = DeliverKeyboardInterrupts();
  if (quitRequested_ && !quitDelivered_) {
    quitDelivered_ = true;
    throw QuitRequest{};
  }
  if (++queriesThisFrame_ > kQueriesPerFrame) host_->WaitFrame(*this);
  return delivered;
}

void Pc::EnableInterrupts() {
  interruptsEnabled_ = true;
}

// One key event a call: a prefix byte and the code it belongs to come
// together, as they do from a real keyboard within a millisecond, but the
// next key's bytes wait for the next query. A program that watches the key
// state between interrupts (a release, then the next press) therefore sees
// each step, as it would on a machine where keys arrive apart.
bool Pc::DeliverKeyboardInterrupts() {
  if (!interruptsEnabled_ || inInterrupt_) return false;
  bool delivered = false;
  while (keyboard.LatchNextByte()) {
    delivered = true;
    inInterrupt_ = true;
    const FarPtr handler = vectors_[kKeyboardVector];
    const bool character = keyboard.LatchedIsCharacter();
    if (character && !(handler == kBiosKeyboardHandler)) {
      // Typed text without a key never reaches a program's own handler.
    } else {
      Regs unused;
      CallHandler(handler, unused);
    }
    inInterrupt_ = false;
    const uint8_t byte = keyboard.DataPort();
    if (character || (byte != 0xE0 && byte != 0xE1)) break;
  }
  return delivered;
}

// The BIOS's interrupt 9. Before it looks at a key byte it offers the byte
// to the keyboard intercept, INT 15h function 4Fh with the byte in AL and
// the carry set, as AT-class BIOSes do; a hook that clears the carry
// consumes the byte. A consumed byte ends the sequence it belonged to: an
// E0h prefix the BIOS had noted is forgotten, as after any byte it handled
// itself, so that it cannot attach to the next key. (A hook may also change
// AL to remap a key; nothing on this PC does, so that is not modelled.)
// Characters typed without a key are no key bytes and go to the buffer.
void Pc::BiosKeyboardInterrupt() {
  if (keyboard.LatchedIsCharacter()) {
    keyboard.BiosInterrupt9();
    return;
  }
  Regs r;
  r.ax = Regs::Word(kKeyboardIntercept, keyboard.DataPort());
  r.carry = true;
  CallHandler(vectors_[kSystemServicesVector], r);
  if (r.carry) {
    keyboard.BiosInterrupt9();
  } else {
    keyboard.ForgetPrefix();
  }
}

FarPtr Pc::RegisterHandler(std::function<void()> handler) {
  return RegisterHandler([handler = std::move(handler)](Regs&) { handler(); });
}

FarPtr Pc::RegisterHandler(std::function<void(Regs&)> handler) {
  handlers_.push_back(std::move(handler));
  return FarPtr{kProgramHandlerSegment, static_cast<uint16_t>(handlers_.size() - 1)};
}

void Pc::CallHandler(FarPtr address, Regs& r) {
  if (address == kBiosKeyboardHandler) {
    BiosKeyboardInterrupt();
    return;
  }
  // The BIOS's INT 15h answers function 4Fh by returning with the carry
  // still set (the byte is the BIOS's to handle), which is leaving r alone.
  if (address.segment == kProgramHandlerSegment && address.offset < handlers_.size()) {
    handlers_[address.offset](r);
  }
}

uint8_t Pc::CodeByte(FarPtr address) const {
  if (address.IsNull()) return 0x00;  // the interrupt table itself
  if (address == kMouseDriverEntry && mouse.installed) return 0xEB;  // the driver starts with a jump
  if (address == kBiosKeyboardHandler || address == kBiosSystemServices) return 0xFB;  // STI
  if (address.segment == kProgramHandlerSegment && address.offset < handlers_.size()) return 0x50;  // PUSH AX
  return kIret;  // an unhooked vector points at a bare IRET
}

uint8_t Pc::In8(uint16_t port) {
  Pump();
  if (port == vgaport::kInputStatus1) {
    // Polling loops on the retrace bit: the first read after a frame
    // boundary sees the retrace; a read that finds no new boundary sees the
    // display period; a second such read in a row is a program spinning on
    // the bit, so it waits for the next boundary instead of burning time.
    // WaitRetrace (bit clear, then bit set) therefore always returns at the
    // start of a fresh retrace.
    if (frame_ != retraceSeenFrame_) {
      retraceSeenFrame_ = frame_;
      statusPolled_ = false;
      vga.inRetrace = true;
    } else if (statusPolled_) {
      host_->WaitFrame(*this);
      DeliverKeyboardInterrupts();
      retraceSeenFrame_ = frame_;
      statusPolled_ = false;
      vga.inRetrace = true;
    } else {
      statusPolled_ = true;
      vga.inRetrace = false;
    }
    return vga.In8(port);
  }
  statusPolled_ = false;
  if (port == kKeyboardData) return keyboard.DataPort();
  if (IsVgaPort(port)) return vga.In8(port);
  return 0xFF;
}

void Pc::Out8(uint16_t port, uint8_t value) {
  statusPolled_ = false;
  if (port == kPicCommand) {
    ++picCommands_;  // end of interrupt; interrupts are not nested here
    return;
  }
  if (IsVgaPort(port)) vga.Out8(port, value);
}

void Pc::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value & 0xFF));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Pc::Poke(FarPtr address, uint8_t value) {
  const uint32_t physical = address.Physical();
  if (!InVideoWindow(physical)) return;
  vga.WriteMem(physical, value);
  // A bus cycle every two bytes. Only time passes here: polling the host
  // for every byte would cost more than the write itself, so input reaches
  // the program at its next query.
  if ((++videoBytesWritten_ & 1) == 0 && ++queriesThisFrame_ > kQueriesPerFrame) host_->WaitFrame(*this);
}

uint8_t Pc::Peek(FarPtr address) const {
  const uint32_t physical = address.Physical();
  return InVideoWindow(physical) ? vga.ReadMem(physical) : 0xFF;
}

void Pc::WaitRetrace() {
  Pump();
  host_->WaitFrame(*this);
  DeliverKeyboardInterrupts();
}

void Pc::Idle() {
  // An interrupt that just came in, or keyboard bytes still waiting (they
  // are interrupts about to arrive), are news: the program gets to see them
  // before any time passes.
  if (Pump() || keyboard.InterruptPending()) return;
  host_->Idle(*this);
  DeliverKeyboardInterrupts();
}

void Pc::Pause(uint32_t ms) {
  const double until = milliseconds_ + ms;
  Pump();
  while (milliseconds_ < until) {
    host_->WaitFrame(*this);
    Pump();
  }
}

void Pc::Int10(Regs& r) {
  Pump();
  video.Interrupt(r);
}

void Pc::Int16(Regs& r) {
  Pump();
  // The BIOS buffer keeps every code in order, so nothing is gained by
  // pacing its interrupts: all waiting bytes are taken in before it answers.
  while (keyboard.InterruptPending() && interruptsEnabled_) DeliverKeyboardInterrupts();
  switch (r.ah()) {
    case 0x00:  // wait for a key and read it
      for (;;) {
        while (keyboard.BufferEmpty()) Idle();
        uint16_t code = keyboard.PopBuffer();
        if (Keyboard::TranslateForFunction00(code)) {
          r.ax = code;
          return;
        }
      }
    case 0x01:  // is a key waiting? (ZF clear when one is)
      while (!keyboard.BufferEmpty()) {
        uint16_t code = keyboard.PeekBuffer();
        if (Keyboard::TranslateForFunction00(code)) {
          r.ax = code;
          r.zero = false;
          return;
        }
        keyboard.PopBuffer();  // a key this function does not know is skipped
      }
      r.zero = true;
      return;
    default:
      return;
  }
}

void Pc::Int2F(Regs& r) {
  // No Windows runs on this PC: the enhanced-mode check (1600h) returns
  // AL = 0 and the standard-mode check (4680h) leaves AX non-zero.
  if (r.ax == 0x1600) r.ax = 0x0000;
}

void Pc::Int33(Regs& r) {
  Pump();
  if (vectors_[kMouseVector] == kMouseDriverEntry) mouse.Interrupt(r);
}

}  // namespace pc
