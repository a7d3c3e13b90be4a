#include "host/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a terminal that is gone takes nothing more
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// What Begin writes, and what End writes to undo it, in reverse.
constexpr const char kEnter[] =
    "\x1b[?1049h"                                 // alternate screen (the cursor saved)
    "\x1b[?25l"                                   // cursor hidden
    "\x1b[?7l"                                    // no autowrap
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"  // mouse: buttons, motion, SGR reports
    "\x1b[?1004h"                                 // focus reports
    "\x1b[?2004h"                                 // bracketed paste
    "\x1b[22;0t"                                  // the window title saved
    "\x1b[2J";
constexpr const char kDeleteImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr const char kPopKeyboard[] = "\x1b[<u";
constexpr const char kLeave[] =
    "\x1b[?8452l"                                // sixel's cursor back to its default
    "\x1b[?2004l\x1b[?1004l"
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
    "\x1b[0m\x1b[r"                               // colours, scrolling region
    "\x1b[0 q"                                    // the cursor's own shape
    "\x1b[?7h\x1b[?25h"
    "\x1b[?1049l"                                 // the normal screen, the cursor back
    "\x1b[23;0t";                                 // the window title back

// ---- what the signal handlers use: made in advance, read only there ----

struct RestoreBytes {
  char bytes[256];
  size_t length;
};
RestoreBytes gRestore[2];
std::atomic<int> gRestoreIndex{0};
termios gSaved{};
std::atomic<bool> gActive{false};  // the terminal is in our modes
int gWakePipe[2] = {-1, -1};
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPrevious[NSIG];

// Safe in a signal handler.
void RestoreTerminal() {
  if (!gActive.exchange(false)) return;
  const RestoreBytes& restore = gRestore[gRestoreIndex.load()];
  WriteAll(kOut, restore.bytes, restore.length);
  tcsetattr(kIn, TCSANOW, &gSaved);
}

void Wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &byte, 1);
  errno = saved;
}

void OnQuit(int signal) {
  if (gQuitSignal != 0) {
    // Asked again while closing: the user will not wait.
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  gQuitSignal = signal;
  Wake();
}

void OnResize(int) {
  gResized = 1;
  Wake();
}

void OnStop(int);

void OnContinue(int) {
  gResumed = 1;
  Wake();
}

void OnStop(int signal) {
  const int saved = errno;
  const bool active = gActive.load();
  RestoreTerminal();
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs; unblocked, the raise
  // stops the process here, until SIGCONT.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(signal);
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  sigaction(signal, &again, nullptr);
  if (active) {
    gResumed = 1;
    Wake();
  }
  errno = saved;
}

void OnFatal(int signal) {
  RestoreTerminal();
  // On to whoever handled it before (a sanitizer's report), or the default.
  sigaction(signal, &gPrevious[signal], nullptr);
  raise(signal);
}

void Install(int signal, void (*handler)(int), bool keepPrevious) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, keepPrevious ? &gPrevious[signal] : nullptr);
}

void BuildRestore(bool keyboardPushed, bool imagesShown) {
  const int next = 1 - gRestoreIndex.load();
  RestoreBytes& r = gRestore[next];
  r.length = 0;
  const auto add = [&r](const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(r.bytes + r.length, text, n);
    r.length += n;
  };
  if (imagesShown) add(kDeleteImages);
  if (keyboardPushed) add(kPopKeyboard);
  add(kLeave);
  gRestoreIndex.store(next);
}

bool keyboardPushed = false;
bool imagesShown = false;

termios RawMode(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // Reads return what is there, at once: the host polls before it reads.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

bool EnterModes() {
  const termios raw = RawMode(gSaved);
  if (tcsetattr(kIn, TCSANOW, &raw) != 0) return false;
  gActive = true;
  WriteAll(kOut, kEnter, sizeof kEnter - 1);
  return true;
}

}  // namespace

bool StandardStreamsAreTerminals() { return isatty(kIn) == 1 && isatty(kOut) == 1; }

std::unique_ptr<TerminalSession> TerminalSession::Begin(std::string& error) {
  if (!StandardStreamsAreTerminals()) {
    error = "tapestry: the terminal host needs a terminal on standard input and output";
    return nullptr;
  }
  if (tcgetattr(kIn, &gSaved) != 0) {
    error = std::string("tapestry: cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("tapestry: cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  keyboardPushed = imagesShown = false;
  gQuitSignal = 0;
  gResized = 0;
  gResumed = 0;
  BuildRestore(false, false);
  // A terminal that goes away must not kill the process on a write: it
  // shows as an error, and the program is asked to close.
  Install(SIGPIPE, SIG_IGN, true);
  for (int s : kQuitSignals) Install(s, OnQuit, true);
  for (int s : kFatalSignals) Install(s, OnFatal, true);
  Install(SIGWINCH, OnResize, true);
  Install(SIGTSTP, OnStop, true);
  Install(SIGCONT, OnContinue, true);
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  if (!EnterModes()) {
    error = std::string("tapestry: cannot set the terminal's modes: ") + std::strerror(errno);
    session->End();
    return nullptr;
  }
  return session;
}

TerminalSession::~TerminalSession() { End(); }

void TerminalSession::End() {
  if (gWakePipe[0] < 0) return;
  RestoreTerminal();
  for (int s : {SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT}) sigaction(s, &gPrevious[s], nullptr);
  for (int s : kQuitSignals) sigaction(s, &gPrevious[s], nullptr);
  for (int s : kFatalSignals) sigaction(s, &gPrevious[s], nullptr);
  close(gWakePipe[0]);
  close(gWakePipe[1]);
  gWakePipe[0] = gWakePipe[1] = -1;
}

void TerminalSession::SetKeyboardPushed(bool pushed) {
  keyboardPushed = pushed;
  BuildRestore(keyboardPushed, imagesShown);
}

void TerminalSession::SetImagesShown(bool shown) {
  imagesShown = shown;
  BuildRestore(keyboardPushed, imagesShown);
}

int TerminalSession::WakeFd() const { return gWakePipe[0]; }

TerminalSession::Signals TerminalSession::TakeSignals() {
  char drain[64];
  while (read(gWakePipe[0], drain, sizeof drain) > 0) {
  }
  Signals s;
  s.quit = gQuitSignal;
  if (gResized != 0) {
    gResized = 0;
    s.resized = true;
  }
  if (gResumed != 0) {
    gResumed = 0;
    Resume();
    s.resumed = true;
    s.resized = true;  // the size may have changed while stopped
  }
  return s;
}

void TerminalSession::Resume() {
  if (gActive.load()) return;  // a SIGCONT without a stop before it
  tcgetattr(kIn, &gSaved);
  EnterModes();
}

}  // namespace host
