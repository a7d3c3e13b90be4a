// The terminal while Tapestry runs in it, and the terminal as it was on
// every way out.
//
// Begin puts the terminal in raw mode (no echo, no line editing, no signal
// keys: Ctrl-C and Ctrl-Z reach the program as keys) and switches to the
// alternate screen with the cursor hidden, autowrap off, and mouse (SGR,
// with motion), focus and bracketed paste reports on. End undoes all of it,
// in reverse, and is what the destructor does: a normal end, an exception,
// a failed start all pass through it.
//
// Signals: SIGINT, SIGTERM and SIGHUP set a flag and wake the host, which
// asks the program to close as a window's close button does, so it ends
// normally and its exit screen lands on the normal screen; a second one
// while it is still closing restores the terminal at once and ends the
// process. SIGWINCH sets a flag. SIGTSTP restores the terminal before the
// process stops and SIGCONT takes it back. A crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) restores the terminal and goes on to the signal's
// previous handler. The handlers only set flags, write to a pipe, and
// restore the terminal with write() and tcsetattr(), which are safe to call
// there; the bytes they write are made in advance.
#pragma once

#include <memory>
#include <string>

namespace host {

class TerminalSession {
 public:
  // Fails (null, `error` set to one line) when standard input and output
  // are not both the same kind of thing a terminal is.
  static std::unique_ptr<TerminalSession> Begin(std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Restores the terminal; later calls do nothing.
  void End();

  // The terminal took on more that must be undone: the keyboard protocol's
  // flags were pushed, images were shown (the graphics protocol's images
  // are removed at the end).
  void SetKeyboardPushed(bool pushed);
  void SetImagesShown(bool shown);

  // Readable when a signal came; the host waits on it with the terminal.
  int WakeFd() const;
  struct Signals {
    int quit = 0;        // SIGINT, SIGTERM or SIGHUP: the first that came
    bool resized = false;
    bool resumed = false;  // continued after a stop: the modes were set again
  };
  Signals TakeSignals();

 private:
  TerminalSession() = default;
  void Resume();
};

// Writes every byte to `fd`, through interruptions; false when the
// terminal is gone and takes nothing more. Safe in a signal handler.
bool WriteAll(int fd, const char* bytes, size_t length);

// Whether standard input and output both are terminals.
bool StandardStreamsAreTerminals();

}  // namespace host
