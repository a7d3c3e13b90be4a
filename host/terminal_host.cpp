#include "host/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/half_blocks.h"
#include "pc/printable.h"
#include "host/screenshot.h"
#include "host/stdout_terminal.h"
#include "host/terminal_images.h"
#include "host/text_cells.h"

namespace host {

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

constexpr int kMaxCatchUpFrames = FrameClock::kMaxCatchUpFrames;
// An idle program sleeps through up to half a second of frames when
// nothing on the screen depends on time (nothing blinks, no key is held),
// and to the next change of the blink phase when something blinks; input,
// a signal or a resize wakes it at once. The frames that passed are
// all counted when it wakes, so the clock stays right. Each wake-up costs
// the kernel's work of waking a process, which on its own was most of an
// idle program's CPU at the window's few frames.
constexpr int kIdleFrames = 35;
// The terminal is looked at this often while the program is busy.
constexpr double kPollIntervalMs = 1.0;
// How long a pasted character waits for the program to read the last.
constexpr double kPasteWaitMs = 500;
// How long a passing message (a screenshot saved) stays.
constexpr double kMessageMs = 4000;
// The program's text for the normal screen is the start-up lines and the
// exit screen; more than this is not kept.
constexpr size_t kMaxTerminalText = 1 << 20;
// The keyboard protocol's flags: disambiguate, event types, alternate
// keys, all keys as escape codes, associated text.
constexpr int kKeyboardFlags = 31;
constexpr int kReportEvents = 2, kReportAllKeys = 8;
// The kitty graphics protocol's id for the picture.
constexpr uint32_t kImageId = 1;
constexpr const char* kTitle = "Tapestry";

bool Truecolour() {
  const char* colourterm = std::getenv("COLORTERM");
  if (colourterm == nullptr) return false;
  return std::strcmp(colourterm, "truecolor") == 0 || std::strcmp(colourterm, "24bit") == 0;
}

void AppendTitle(std::string& out, const std::string& title) {
  out += "\x1b]2;";
  out += pc::Printable(title);
  out += "\x1b\\";
}

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::Create(std::string& error) {
  // Asked before the terminal is touched: standard output goes on being
  // the terminal that started Tapestry.
  const bool colour = StdoutWantsColour();
  auto session = TerminalSession::Begin(error);
  if (!session) return nullptr;
  std::unique_ptr<TerminalHost> host(new TerminalHost());
  host->session_ = std::move(session);
  host->terminalColour_ = colour;
  // NO_COLOR asks programs not to colour their own messages; it says
  // nothing against showing a picture, whose colours are what it is made
  // of. It governs the start-up lines and the exit screen only.
  host->screen_.SetColourMode(Truecolour() ? ColourMode::TrueColour : ColourMode::Palette256);
  if (const char* mode = std::getenv("TAPESTRY_TERMINAL"); mode != nullptr && mode[0] != '\0') {
    if (std::strcmp(mode, "pixels") == 0) {
      host->pixelsWanted_ = true;
    } else if (std::strcmp(mode, "cells") != 0) {
      host->ShowMessage("TAPESTRY_TERMINAL is cells or pixels, not '" + std::string(mode) + "'");
    }
  }
  host->UpdateSize();
  std::string start = CapabilityQueries();
  AppendTitle(start, kTitle);
  host->Write(start);
  return host;
}

TerminalHost::~TerminalHost() { Finish(); }

void TerminalHost::Finish() {
  if (finished_) return;
  finished_ = true;
  // The session's restoration removes the images shown, if any.
  session_->End();
  if (!gone_ && !forTerminal_.empty()) WriteStdout(forTerminal_);
  forTerminal_.clear();
}

// ---- time ----

double TerminalHost::NowMs() const {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TerminalHost::StartClock(pc::Pc& pc) {
  if (clock_.Started()) return;
  clock_.Start(pc, NowMs());
}

int TerminalHost::FramesToSleep(const pc::Pc& pc) const {
  if (pc.keyboard.Repeating() || !actions_.empty() || keyboard_.NextExpiry().has_value() || decoder_.Waiting() ||
      !message_.empty() || redraw_) {
    return 1;
  }
  // Something blinks: the screen changes only where the blink phase does,
  // every 16 frames.
  if (usesBlink_) return static_cast<int>(pc::kBlinkFrames - (pc.Frame() & (pc::kBlinkFrames - 1)));
  return kIdleFrames;
}

// ---- the Host interface ----

void TerminalHost::Poll(pc::Pc& pc) {
  StartClock(pc);
  const double now = NowMs();
  if (lastPollMs_ < 0 || now - lastPollMs_ >= kPollIntervalMs) {
    lastPollMs_ = now;
    WaitForInput(pc, 0);
  } else {
    FeedKeyboard(pc);
  }
  AdvanceDueFrames(pc);
}

void TerminalHost::WaitFrame(pc::Pc& pc) {
  StartClock(pc);
  for (;;) {
    const double now = NowMs();
    if (now >= clock_.NextMs()) break;
    WaitForInput(pc, static_cast<int>(std::ceil(clock_.NextMs() - now)));
  }
  lastPollMs_ = NowMs();
  AdvanceDueFrames(pc);
}

void TerminalHost::Idle(pc::Pc& pc) {
  StartClock(pc);
  if (AdvanceDueFrames(pc)) return;
  const double now = NowMs();
  const int frames = FramesToSleep(pc);
  double wake = clock_.NextMs() + (frames - 1) * pc.FramePeriodMs();
  if (const auto expiry = keyboard_.NextExpiry()) wake = std::min(wake, *expiry);
  if (decoder_.Waiting()) wake = std::min(wake, lastInputMs_ + decoder_.FlushDelayMs());
  Ready ready = WaitReady(static_cast<int>(std::ceil(std::max(0.0, wake - now))));
  // The frames that went by while asleep went by before the input that
  // woke it: a key pressed now must not find its typematic clock already
  // half a second on.
  lastPollMs_ = NowMs();
  AdvanceDueFrames(pc, frames + kMaxCatchUpFrames);
  TakeReady(pc, ready);
}

void TerminalHost::WaitChild(pc::Pc& pc, int fd) {
  StartClock(pc);
  for (;;) {
    if (AdvanceDueFrames(pc)) return;
    const double remaining = clock_.NextMs() - NowMs();
    if (WaitForInput(pc, static_cast<int>(std::ceil(std::max(0.0, remaining))), fd)) return;
    // Keys for the child go to it at once.
    if (!actions_.empty()) return;
  }
}

void TerminalHost::Terminal(std::string_view utf8) {
  if (forTerminal_.size() + utf8.size() <= kMaxTerminalText) forTerminal_.append(utf8);
}

// ---- input ----

TerminalHost::Ready TerminalHost::WaitReady(int timeoutMs, int childFd) {
  pollfd fds[3] = {{gone_ ? -1 : kIn, POLLIN, 0}, {session_->WakeFd(), POLLIN, 0}, {childFd, POLLIN, 0}};
  Ready ready;
  if (poll(fds, 3, std::max(0, timeoutMs)) > 0) {
    ready.signal = (fds[1].revents & POLLIN) != 0;
    ready.terminal = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ready.child = childFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  return ready;
}

void TerminalHost::TakeReady(pc::Pc& pc, const Ready& ready) {
  if (ready.signal) {
    const TerminalSession::Signals signals = session_->TakeSignals();
    if (signals.quit != 0 && !quitSent_) {
      quitSignal_ = signals.quit;
      quitSent_ = true;
      pc.RequestQuit();
    }
    if (signals.resumed) {
      // The terminal was given back while stopped; take it again.
      screen_.Forget();
      if (keyboardPushed_) Write("\x1b[>" + std::to_string(kKeyboardFlags) + "u");
      redraw_ = true;
    }
    if (signals.resized) UpdateSize();
  }
  if (ready.terminal) ReadTerminal(pc);
  Service(pc);
}

bool TerminalHost::WaitForInput(pc::Pc& pc, int timeoutMs, int childFd) {
  const Ready ready = WaitReady(timeoutMs, childFd);
  TakeReady(pc, ready);
  return ready.child;
}

void TerminalHost::ReadTerminal(pc::Pc& pc) {
  char buffer[4096];
  const ssize_t n = read(kIn, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // Readable but nothing there, or an error: the terminal hung up.
    Lost(pc);
    return;
  }
  lastInputMs_ = NowMs();
  std::vector<InputEvent> events;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), events);
  for (const InputEvent& event : events) HandleEvent(pc, event);
}

void TerminalHost::Service(pc::Pc& pc) {
  const double now = NowMs();
  if (decoder_.Waiting() && now - lastInputMs_ >= decoder_.FlushDelayMs()) {
    std::vector<InputEvent> events;
    decoder_.Flush(events);
    for (const InputEvent& event : events) HandleEvent(pc, event);
  }
  std::vector<KeyAction> released;
  keyboard_.Expire(now, released);
  Queue(released);
  FeedKeyboard(pc);
  if (!message_.empty() && now >= messageUntilMs_) {
    message_.clear();
    redraw_ = true;
  }
}

void TerminalHost::Queue(const std::vector<KeyAction>& actions, bool afterRead) {
  for (size_t i = 0; i < actions.size(); ++i) actions_.push_back({actions[i], afterRead && i == 0});
}

void TerminalHost::FeedKeyboard(pc::Pc& pc) {
  // A key's bytes at a time, so the keyboard controller's small buffer
  // never overflows however fast the terminal sends keys; and a paste a
  // character at a time, each once the program has read the last, so the
  // BIOS's buffer of 15 keys does not overflow either.
  // A program that stops reading keys altogether does not hold up the
  // keys after the paste for long: then the BIOS drops what does not fit,
  // as it would.
  while (!actions_.empty() && !pc.keyboard.InterruptPending()) {
    if (actions_.front().afterRead && !pc.keyboard.BufferEmpty()) {
      const double now = NowMs();
      if (pasteBlockedSinceMs_ < 0) pasteBlockedSinceMs_ = now;
      if (now - pasteBlockedSinceMs_ < kPasteWaitMs) break;
    }
    pasteBlockedSinceMs_ = -1;
    ApplyKeyAction(actions_.front().action, pc.keyboard);
    actions_.pop_front();
  }
}

void TerminalHost::HandleEvent(pc::Pc& pc, const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::Key:
      HandleKey(pc, event.key);
      break;
    case InputEvent::Kind::Mouse: {
      const MouseUpdate update = mouse_.Report(event.mouse, area_, pc.mouse);
      if (update.dxMickeys != 0 || update.dyMickeys != 0) pc.mouse.Move(update.dxMickeys, update.dyMickeys);
      if (update.button >= 0) pc.mouse.SetButton(update.button, update.down);
      break;
    }
    case InputEvent::Kind::Paste: {
      // Typed with no key held: not the last key (a legacy key is held a
      // moment after it came), nor the modifiers of the terminal's paste
      // shortcut, which the keyboard protocol reported going down.
      std::vector<KeyAction> released;
      keyboard_.ReleaseAll(released);
      Queue(released);
      std::vector<std::vector<KeyAction>> groups;
      PasteActions(event.paste, groups);
      for (const auto& group : groups) Queue(group, true);
      break;
    }
    case InputEvent::Kind::FocusOut: {
      // Keys and buttons held when the terminal loses the keyboard would
      // otherwise stay down in the PC.
      std::vector<KeyAction> released;
      keyboard_.ReleaseAll(released);
      Queue(released);
      for (int button = 0; button < 3; ++button) pc.mouse.SetButton(button, false);
      break;
    }
    case InputEvent::Kind::FocusIn:
      break;
    case InputEvent::Kind::Reply:
      HandleReply(event.reply);
      break;
  }
}

void TerminalHost::HandleKey(pc::Pc& pc, const KeyEvent& key) {
  const TerminalCommand command = TerminalKeyCommand(key);
  if (command != TerminalCommand::None) {
    if (key.action == KeyEvent::Action::Press) RunCommand(pc, command);
    return;
  }
  std::vector<KeyAction> actions;
  keyboard_.Key(key, NowMs(), actions);
  Queue(actions);
}

void TerminalHost::HandleReply(const TerminalReply& reply) {
  const bool wasKeyboard = caps_.keyboardProtocol;
  const bool round = ApplyReply(reply, caps_);
  if (reply.kind == TerminalReply::Kind::KeyboardFlags) {
    if (!wasKeyboard && !keyboardPushed_) {
      // The terminal has the keyboard protocol: ask for everything it
      // offers, and ask again what it took.
      keyboardPushed_ = true;
      session_->SetKeyboardPushed(true);
      Write("\x1b[>" + std::to_string(kKeyboardFlags) + "u\x1b[?u");
    } else if (keyboardPushed_) {
      keyboard_.SetReportsReleases((caps_.keyboardFlags & (kReportEvents | kReportAllKeys)) ==
                                   (kReportEvents | kReportAllKeys));
    }
  }
  if (reply.kind == TerminalReply::Kind::CellSize || reply.kind == TerminalReply::Kind::TextAreaPixels) redraw_ = true;
  if (round && pixelsWanted_) {
    if (!caps_.Images()) {
      pixelsWanted_ = false;
      ShowMessage("this terminal shows no images (it answers no kitty graphics or sixel query)");
    }
    redraw_ = true;
  }
}

void TerminalHost::RunCommand(pc::Pc& pc, TerminalCommand command) {
  switch (command) {
    case TerminalCommand::TogglePixels:
      if (!pixelsWanted_ && !caps_.Images()) {
        ShowMessage(caps_.answered ? "this terminal shows no images" : "no answer yet from the terminal about images");
        break;
      }
      pixelsWanted_ = !pixelsWanted_;
      ShowMessage(pixelsWanted_ ? "pixels" : "cells");
      redraw_ = true;
      break;
    case TerminalCommand::Screenshot: {
      ShowMessage(ScreenshotMessage(SaveScreenshotNow(pc)));
      break;
    }
    case TerminalCommand::None:
      break;
  }
}

void TerminalHost::UpdateSize() {
  winsize size{};
  if (ioctl(kOut, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    // A terminal that does not say its size is taken to be the smallest
    // one the picture fits.
    size.ws_row = kMinRows;
    size.ws_col = kMinColumns;
  }
  rows_ = size.ws_row;
  columns_ = size.ws_col;
  pixelWidth_ = size.ws_xpixel;
  pixelHeight_ = size.ws_ypixel;
  screen_.Resize(rows_, columns_);
  if (pixelsShown_) {
    // The picture is drawn again at the new size; the old image goes
    // first, whatever takes its place.
    std::string out;
    LeavePixels(out);
    Write(out);
  }
  redraw_ = true;
}

void TerminalHost::Lost(pc::Pc& pc) {
  if (gone_) return;
  gone_ = true;
  if (!quitSent_) {
    quitSent_ = true;
    pc.RequestQuit();
  }
}

void TerminalHost::Write(std::string_view bytes) {
  // A terminal that is gone asks the program to close at the next input check.
  if (!gone_ && !WriteAll(kOut, bytes.data(), bytes.size())) gone_ = true;
}

void TerminalHost::ShowMessage(const std::string& message) {
  message_ = message;
  messageUntilMs_ = NowMs() + kMessageMs;
  redraw_ = true;
}

// ---- frames ----

bool TerminalHost::AdvanceDueFrames(pc::Pc& pc, int maxFrames) {
  if (gone_ && !quitSent_) Lost(pc);
  if (clock_.Advance(pc, NowMs(), maxFrames) == 0) return false;
  Present(pc);
  return true;
}

void TerminalHost::Present(pc::Pc& pc) {
  if (gone_) return;
  const uint64_t frame = pc.Frame();
  const bool changed = redraw_ || pc.vga.version != presentedVersion_ ||
                       (usesBlink_ && pc::BlinkPhaseOn(frame) != pc::BlinkPhaseOn(presentedFrame_));
  if (!changed) return;
  const bool wasRedraw = redraw_;
  redraw_ = false;
  presentedVersion_ = pc.vga.version;
  presentedFrame_ = frame;

  std::string out;
  const bool tooSmall = rows_ < kMinRows || columns_ < kMinColumns;
  if (tooSmall) {
    if (!tooSmall_ || wasRedraw) {
      if (pixelsShown_) LeavePixels(out);
      screen_.DrawMessage({"Tapestry needs a terminal of at least " + std::to_string(kMinColumns) + " x " +
                               std::to_string(kMinRows) + ";",
                           "this one is " + std::to_string(columns_) + " x " + std::to_string(rows_) + ".",
                           "Make it larger and the picture comes back."},
                          out);
    }
    tooSmall_ = true;
    usesBlink_ = false;
    Write(out);
    return;
  }
  tooSmall_ = false;
  if (pixelsWanted_ && caps_.Images()) {
    PresentPixels(pc, out);
  } else {
    if (pixelsShown_) LeavePixels(out);
    PresentCells(pc, out);
  }
  // A passing message goes on the row below the picture when there is
  // one, and in the title in any case.
  const int below = area_.top + area_.rows;
  screen_.SetStatus(below < rows_ ? below : -1, message_.empty() ? std::string() : pc::Printable(message_));
  screen_.DrawStatus(out);
  if (message_.empty() != !messageShown_ || wasRedraw) {
    AppendTitle(out, message_.empty() ? std::string(kTitle) : std::string(kTitle) + " \u2014 " + message_);
    messageShown_ = !message_.empty();
  }
  Write(out);
}

void TerminalHost::PresentCells(pc::Pc& pc, std::string& out) {
  const pc::Vga& vga = pc.vga;
  if (!vga.GraphicsMode()) {
    fonts_.Update(vga);
    TextModeCells(vga, pc.Frame(), fonts_, grid_);
  } else {
    pc::Rasterise(vga, pc.Frame(), frame_);
    HalfBlockCells(frame_, columns_, rows_, grid_);
  }
  usesBlink_ = grid_.usesBlink;
  area_ = PictureArea{(rows_ - grid_.rows) / 2, (columns_ - grid_.columns) / 2, grid_.rows, grid_.columns,
                      !vga.GraphicsMode()};
  screen_.Draw(grid_, area_.top, area_.left, out);
}

void TerminalHost::PresentPixels(pc::Pc& pc, std::string& out) {
  pc::Rasterise(pc.vga, pc.Frame(), frame_);
  usesBlink_ = frame_.usesBlink;
  // The picture takes the cells an 80 x 25 text screen takes.
  area_ = PictureArea{(rows_ - kMinRows) / 2, (columns_ - kMinColumns) / 2, kMinRows, kMinColumns,
                      !pc.vga.GraphicsMode()};
  if (!pixelsShown_) {
    screen_.Forget();
    out += "\x1b[0m\x1b[2J\x1b[?25l";
    // After a sixel image the cursor stays on the image's last row instead
    // of going to the row below: a picture on the terminal's last row would
    // otherwise scroll the screen.
    if (!caps_.kittyGraphics) out += "\x1b[?8452h";
  }
  out += "\x1b[" + std::to_string(area_.top + 1) + ";" + std::to_string(area_.left + 1) + "H";
  if (caps_.kittyGraphics) {
    out += KittyImage(frame_, area_.columns, area_.rows, kImageId);
    if (!kittyShown_) {
      kittyShown_ = true;
      session_->SetImagesShown(true);
    }
  } else {
    // Sixel draws pixels: the cells' size in pixels says how many.
    int cellWidth = pixelWidth_ > 0 ? pixelWidth_ / columns_ : 0;
    int cellHeight = pixelHeight_ > 0 ? pixelHeight_ / rows_ : 0;
    if (cellWidth == 0 || cellHeight == 0) {
      cellWidth = caps_.cellWidth;
      cellHeight = caps_.cellHeight;
    }
    if ((cellWidth == 0 || cellHeight == 0) && caps_.areaWidth > 0) {
      cellWidth = caps_.areaWidth / columns_;
      cellHeight = caps_.areaHeight / rows_;
    }
    if (cellWidth > 0 && cellHeight > 0) {
      ScaleFrame(frame_, cellWidth * area_.columns, cellHeight * area_.rows, scaled_);
      out += SixelImage(scaled_, caps_.sixelRegisters > 0 ? caps_.sixelRegisters : 256);
    } else {
      out += SixelImage(frame_, caps_.sixelRegisters > 0 ? caps_.sixelRegisters : 256);
    }
  }
  pixelsShown_ = true;
}

void TerminalHost::LeavePixels(std::string& out) {
  if (kittyShown_) out += KittyDeleteImage(kImageId);
  pixelsShown_ = false;
  screen_.Forget();
}

}  // namespace host
