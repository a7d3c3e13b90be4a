#include "pc/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <string_view>
#include <thread>

#include "pc/child_keys.h"
#include "pc/child_terminal.h"
#include "pc/pc.h"

extern char** environ;

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the child is told it runs on. libvterm stands for an xterm well
// enough for shells, pagers and editors.
constexpr std::string_view kTerminalType = "xterm";
constexpr size_t kReadChunk = 16 * 1024;
// The most output taken in one pass of the run loop, so that a child that
// writes without pause still lets keys (Ctrl-C) and frames through.
constexpr size_t kMaxReadPerPass = 256 * 1024;
// After the child ended: how long its last output may take to come through
// the terminal, and how long the terminal may stay quiet before the run
// stops waiting for more (a program the child left behind can keep the
// terminal open).
constexpr milliseconds kDrainLimit{500};
constexpr milliseconds kDrainQuiet{50};
constexpr int kDrainPollMs = 10;
// A hung-up child gets this long to end before it is killed.
constexpr milliseconds kHangUpGrace{1000};
constexpr milliseconds kHangUpPoll{10};
// Key interrupts delivered in one go before the loop moves on.
constexpr int kMaxKeyEventsPerPass = 64;
// The descriptor number an open file handed to the child has there.
constexpr int kPassedFd = 3;

// The process and its terminal. Destroying it hangs the child up, so a
// QuitRequest (or any other exception) leaves no child behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { HangUp(); }

  DosError Start(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& folder, int passedFile);
  // True once the child has ended (it is reaped then).
  bool Ended();
  // Closes the terminal and makes sure the child is gone.
  void HangUp();

  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  // Readable once the child has ended; -1 where the host has no such
  // descriptor (then the wait for the end goes a frame at a time).
  int endFd() const { return endFd_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int endFd_ = -1;
  bool reaped_ = false;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's attribute and file-action objects, released however the
// start ends.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

DosError ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, const std::string& folder,
                             int passedFile) {
  struct stat place{};
  if (stat(folder.c_str(), &place) != 0 || !S_ISDIR(place.st_mode)) return DosError::kPathNotFound;

  int slave = -1;
  winsize size{};
  size.ws_row = ChildTerminal::kRows;
  size.ws_col = ChildTerminal::kColumns;
  char slaveName[128];
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    // No terminal could be made: the host is out of terminals or files.
    const int error = errno;
    master_ = -1;
    return error == EMFILE || error == ENFILE ? DosError::kTooManyOpenFiles : DosError::kNotEnoughMemory;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  const bool named = ptsname_r(master_, slaveName, sizeof slaveName) == 0;
  if (!named) {
    close(slave);
    HangUp();
    return DosError::kNotEnoughMemory;
  }

  // The child starts a session of its own and opens the terminal by name,
  // which makes it the session's controlling terminal; the terminal is its
  // standard input, output and error. The file handed over becomes its
  // descriptor 3; no other file of ours reaches it. Signals start at their
  // defaults, none blocked. posix_spawn reports a failed exec (or folder
  // change) as its result, so nothing of ours runs in the child.
  SpawnSetup spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, slaveName, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, STDIN_FILENO, STDERR_FILENO);
  if (passedFile >= 0) posix_spawn_file_actions_adddup2(&spawn.actions, passedFile, kPassedFd);
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, passedFile >= 0 ? kPassedFd + 1 : kPassedFd);
  posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStrings = arguments;
  std::vector<std::string> envStrings = environment;
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);
  const int error = posix_spawn(&pid_, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  close(slave);
  if (error != 0) {
    pid_ = -1;
    HangUp();
    return DosErrorForStart(error);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The system call itself: glibc's wrapper is missing from some versions
  // (and its header from C++ in others). The child is not reaped yet, so
  // its number cannot have passed to another process.
  endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return DosError::kNone;
}

bool ChildProcess::Ended() {
  if (reaped_) return true;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  // ECHILD: someone else reaped it; it is gone all the same.
  if (done == pid_ || (done < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

void ChildProcess::HangUp() {
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  if (endFd_ >= 0) {
    close(endFd_);
    endFd_ = -1;
  }
  if (pid_ <= 0 || Ended()) return;
  // Closing the terminal already hangs up the child's session; the signal
  // reaches a child that has let go of its terminal too.
  kill(-pid_, SIGHUP);
  kill(-pid_, SIGCONT);
  const auto deadline = Clock::now() + kHangUpGrace;
  while (Clock::now() < deadline) {
    if (Ended()) return;
    std::this_thread::sleep_for(kHangUpPoll);
  }
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

// The child's environment: the host's, with the terminal's type and size
// settled and the request's variables over it.
std::vector<std::string> ChildEnvironment(const ChildRequest& request) {
  auto replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "COLUMNS" || name == "LINES") return true;
    for (const auto& [own, value] : request.environment) {
      if (name == own) return true;
    }
    return false;
  };
  std::vector<std::string> environment;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!replaced(*e)) environment.emplace_back(*e);
  }
  environment.push_back("TERM=" + std::string(kTerminalType));
  for (const auto& [name, value] : request.environment) environment.push_back(name + "=" + value);
  return environment;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bytes read from the child's terminal in one go. `open` turns false when
// the terminal hung up: every process that had it open has closed it.
struct ReadResult {
  size_t bytes = 0;
  bool open = true;
};

ReadResult ReadOutput(int fd, ChildTerminal& terminal) {
  ReadResult result;
  char buffer[kReadChunk];
  while (result.bytes < kMaxReadPerPass) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      terminal.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      result.bytes += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      result.open = false;  // EIO (or end of file): the other side is closed
      break;
    }
  }
  return result;
}

// Writes what the terminal has for the child, as much as the child's side
// takes now; the rest waits for the next pass.
void WritePending(int fd, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = write(fd, pending.data(), pending.size());
    if (n > 0) {
      pending.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      pending.clear();  // nobody will read it any more
      return;
    }
  }
}

// Puts the terminal back to 80 x 25 when the child changed its size.
void KeepTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return;
  if (size.ws_row == ChildTerminal::kRows && size.ws_col == ChildTerminal::kColumns) return;
  size = winsize{};
  size.ws_row = ChildTerminal::kRows;
  size.ws_col = ChildTerminal::kColumns;
  ioctl(fd, TIOCSWINSZ, &size);
}

// The keys typed since the last pass go to the child, as the terminal
// sends them. The keyboard interrupt runs as usual and fills the BIOS
// buffer; the buffer is emptied after each key event, while the shift keys
// are still as they were for it.
void ForwardKeys(Pc& pc, ChildTerminal& terminal) {
  Keyboard& keyboard = pc.keyboard;
  for (int event = 0; event < kMaxKeyEventsPerPass; ++event) {
    pc.Pump();
    while (!keyboard.BufferEmpty()) {
      const ShiftKeys shifts{keyboard.shiftLeft || keyboard.shiftRight, keyboard.ctrl, keyboard.alt};
      terminal.SendKey(TerminalKeyFor(keyboard.PopBuffer(), shifts));
    }
    if (!keyboard.InterruptPending()) break;
  }
  // Ctrl-Break went to the child as ^C; it must not end the program later.
  keyboard.breakFlag = false;
}

// The child's working folder as the host's process table shows it, or
// nothing when it cannot be read (the child is ending, or the host has no
// such table).
std::string WorkingFolder(pid_t pid) {
  char path[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<size_t>(n));
}

// Makes a host folder the DOS layer's current drive and folder, when a DOS
// drive holds it.
void FollowFolder(Dos& dos, const std::string& hostFolder) {
  if (hostFolder.empty()) return;
  const std::optional<std::string> dosPath = dos.DosPathFromHost(hostFolder);
  if (!dosPath || dosPath->size() < 2 || (*dosPath)[1] != ':') return;
  const auto drive = static_cast<uint8_t>((*dosPath)[0] - 'A');
  const uint8_t previousDrive = dos.CurrentDrive();
  dos.SelectDrive(drive);
  if (dos.CurrentDrive() != drive || dos.ChangeDirectory(*dosPath) != DosError::kNone) {
    dos.SelectDrive(previousDrive);
  }
}

// A file the child gets open: its descriptor, closed when the run ends.
class PassedFile {
 public:
  PassedFile() = default;
  PassedFile(const PassedFile&) = delete;
  PassedFile& operator=(const PassedFile&) = delete;
  ~PassedFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open(const std::string& hostPath) {
    fd_ = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd_ >= 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

bool HasPatternCharacters(std::string_view name) { return name.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

DosError DosErrorForStart(int error) {
  // The host's reasons a program cannot be started, as DOS names them:
  //   ENOENT, ELOOP, ENAMETOOLONG      2  file not found
  //   ENOTDIR                          3  path not found
  //   EMFILE, ENFILE                   4  too many open files
  //   EACCES, EPERM, ETXTBSY           5  access denied: no permission to
  //                                       run it (also a folder), or the
  //                                       file is open for writing
  //   ENOMEM, E2BIG, EAGAIN            8  not enough memory
  //   ENOEXEC, ELIBBAD, EINVAL         11 bad format: nothing the host can
  //                                       execute, such as a DOS .exe or a
  //                                       script without a "#!" line
  //   anything else                    5  access denied
  switch (error) {
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return DosError::kNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL:
      return DosError::kBadFormat;
    default:  // as any other host call that fails on the file
      return FromErrno(error, DosError::kFileNotFound);
  }
}

DosError RunChild(Pc& pc, const ChildRequest& request) {
  if (!pc.dos) return DosError::kInvalidFunction;
  Dos& dos = *pc.dos;

  std::string program = request.program;
  if (!request.hostProgram) {
    if (DosError e = dos.HostPath(request.program, program); e != DosError::kNone) return e;
  }
  if (program.empty()) return DosError::kFileNotFound;
  std::vector<std::string> argv{BaseName(program)};
  PassedFile passed;
  for (const ChildArgument& argument : request.arguments) {
    if (argument.kind == ChildArgument::Kind::kText) {
      argv.push_back(argument.value);
      continue;
    }
    std::string hostPath;
    if (DosError e = dos.HostPath(argument.value, hostPath); e != DosError::kNone) return e;
    // Host paths from the DOS layer are absolute; this keeps any other
    // from ever reading as an option.
    if (hostPath.empty() || hostPath.front() != '/') hostPath = "./" + hostPath;
    if (HasPatternCharacters(hostPath) && passed.fd() < 0 && passed.Open(hostPath)) {
      hostPath = "/dev/fd/" + std::to_string(kPassedFd);
    }
    argv.push_back(hostPath);
  }

  ChildTerminal terminal;
  terminal.LoadScreen(pc);
  ChildProcess child;
  if (DosError e = child.Start(program, argv, ChildEnvironment(request), dos.CurrentHostDirectory(), passed.fd());
      e != DosError::kNone) {
    return e;
  }

  // The PC shows that a child runs for as long as the process is there.
  struct RunningFlag {
    Pc& pc;
    explicit RunningFlag(Pc& p) : pc(p) { pc.SetChildRunning(true); }
    ~RunningFlag() { pc.SetChildRunning(false); }
  } running(pc);

  std::string lastFolder;
  bool open = true;
  for (;;) {
    ForwardKeys(pc, terminal);
    WritePending(child.master(), terminal.PendingInput());
    if (open) open = ReadOutput(child.master(), terminal).open;
    terminal.Present(pc);
    // The folder is read after the output it printed was drawn, so a
    // prompt on the screen means the folder of that prompt is known.
    if (request.followDirectory) {
      if (std::string folder = WorkingFolder(child.pid()); !folder.empty()) lastFolder = std::move(folder);
    }
    if (open) KeepTerminalSize(child.master());
    if (child.Ended()) break;
    // Once the terminal hung up (the child closes it as it ends, a moment
    // before it can be reaped) the wait is for the child's end.
    pc.host().WaitChild(pc, open ? child.master() : child.endFd());
  }

  // The child has ended; what it wrote last may still be on its way
  // through the terminal.
  const auto start = Clock::now();
  auto lastOutput = start;
  while (open) {
    const ReadResult result = ReadOutput(child.master(), terminal);
    open = result.open;
    const auto now = Clock::now();
    if (result.bytes > 0) lastOutput = now;
    if (now - lastOutput >= kDrainQuiet || now - start >= kDrainLimit) break;
    pollfd wait{child.master(), POLLIN, 0};
    poll(&wait, 1, kDrainPollMs);
  }
  terminal.Present(pc);
  child.HangUp();
  if (request.followDirectory) FollowFolder(dos, lastFolder);
  return DosError::kNone;
}

}  // namespace pc
