// The terminal: the PC shown in the terminal Tapestry was started from, for
// SSH and machines without a display. TAPESTRY_HOST=terminal selects it;
// it is also chosen when there is no display and standard input and output
// are a terminal.
//
// Each frame the host reads the adapter's state and writes what changed:
// the text modes as character cells (text_cells.h), mode 13h as half
// blocks (half_blocks.h), or, in pixel mode, the rasterised frame as an
// image where the terminal shows images (kitty graphics or sixel, found by
// asking; terminal_caps.h). Keys and the mouse go to the PC as set-1 codes
// and mickeys (terminal_keys.h, terminal_mouse.h). Frames follow the
// VGA's clock in real time, as in the window; an idle screen writes nothing
// and the host sleeps until input comes or a few frames have passed.
//
// Host keys, which never reach the PC:
//   F12         pixel mode on and off (TAPESTRY_TERMINAL=pixels starts in it)
//   Shift-F12   a screenshot, as the window saves it
// A terminal smaller than 80 x 25 shows a message saying so until it is
// made larger. Text for the terminal that started Tapestry (the start-up
// lines and the exit screen) is kept until the terminal is restored and
// then written to the normal screen, where it stays.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/cell_grid.h"
#include "host/font_characters.h"
#include "host/frame_clock.h"
#include "host/key_actions.h"
#include "host/terminal_caps.h"
#include "host/terminal_input.h"
#include "host/terminal_keys.h"
#include "host/terminal_mouse.h"
#include "host/terminal_output.h"
#include "host/terminal_session.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace host {

class TerminalHost : public pc::Host {
 public:
  // The smallest terminal the picture fits in.
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 25;

  // Takes over the terminal. Null, with `error` set to one line for the
  // user, when standard input and output are not a terminal.
  static std::unique_ptr<TerminalHost> Create(std::string& error);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void Poll(pc::Pc& pc) override;
  void WaitFrame(pc::Pc& pc) override;
  void Idle(pc::Pc& pc) override;
  void Terminal(std::string_view utf8) override;
  bool TerminalColour() const override { return terminalColour_; }
  void WaitChild(pc::Pc& pc, int fd) override;

  // Gives the terminal back and writes what the program had for it.
  void Finish();
  // The signal (SIGINT, SIGTERM, SIGHUP) that asked the program to close, or 0.
  int QuitSignal() const { return quitSignal_; }

 private:
  TerminalHost() = default;

  double NowMs() const;
  void StartClock(pc::Pc& pc);
  // Waits up to `timeoutMs` for the terminal, a signal or `childFd`; then
  // takes in what came. True when the child's descriptor is readable.
  bool WaitForInput(pc::Pc& pc, int timeoutMs, int childFd = -1);
  struct Ready {
    bool terminal = false, signal = false, child = false;
  };
  Ready WaitReady(int timeoutMs, int childFd = -1);
  void TakeReady(pc::Pc& pc, const Ready& ready);
  void Service(pc::Pc& pc);
  void ReadTerminal(pc::Pc& pc);
  void HandleEvent(pc::Pc& pc, const InputEvent& event);
  void HandleKey(pc::Pc& pc, const KeyEvent& key);
  void HandleReply(const TerminalReply& reply);
  void RunCommand(pc::Pc& pc, TerminalCommand command);
  void FeedKeyboard(pc::Pc& pc);
  void UpdateSize();
  void Lost(pc::Pc& pc);
  // Runs the frame boundaries that have passed, at most `maxFrames` (the
  // clock skips the rest), and shows the newest frame. False if none had.
  bool AdvanceDueFrames(pc::Pc& pc, int maxFrames = FrameClock::kMaxCatchUpFrames);
  void Present(pc::Pc& pc);
  void PresentCells(pc::Pc& pc, std::string& out);
  void PresentPixels(pc::Pc& pc, std::string& out);
  void LeavePixels(std::string& out);
  void ShowMessage(const std::string& message);
  void Write(std::string_view bytes);
  // How many frames an idle program may sleep through: one while time
  // matters (a key held, input half read, a message showing), to the next
  // blink phase while something blinks, else kIdleFrames.
  int FramesToSleep(const pc::Pc& pc) const;

  std::unique_ptr<TerminalSession> session_;
  InputDecoder decoder_;
  TerminalKeyboard keyboard_;
  TerminalMouse mouse_;
  TerminalCapabilities caps_;
  TerminalScreen screen_;
  FontCharacters fonts_;
  CellGrid grid_;
  pc::Frame frame_;
  pc::Frame scaled_;
  PictureArea area_;

  // What the PC's keyboard is to do, in order. A pasted character waits
  // until the program has read the one before it.
  struct Queued {
    KeyAction action;
    bool afterRead = false;
  };
  std::deque<Queued> actions_;
  double pasteBlockedSinceMs_ = -1;
  void Queue(const std::vector<KeyAction>& actions, bool afterRead = false);
  double lastInputMs_ = 0;

  // The terminal.
  int rows_ = 0, columns_ = 0;
  int pixelWidth_ = 0, pixelHeight_ = 0;  // the text area, as the kernel knows it; 0 unknown
  bool tooSmall_ = false;
  bool gone_ = false;  // hung up: nothing more is read or written
  bool keyboardPushed_ = false;
  bool pixelsWanted_ = false;
  bool pixelsShown_ = false;
  bool kittyShown_ = false;

  // Time and frames.
  FrameClock clock_;
  double lastPollMs_ = -1;
  uint64_t presentedVersion_ = 0;
  uint64_t presentedFrame_ = 0;
  bool usesBlink_ = false;
  bool redraw_ = true;

  std::string message_;
  double messageUntilMs_ = 0;
  bool messageShown_ = false;

  std::string forTerminal_;  // the program's text for the normal screen
  bool terminalColour_ = false;
  bool quitSent_ = false;
  int quitSignal_ = 0;
  bool finished_ = false;
};

}  // namespace host
