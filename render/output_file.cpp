#include "render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "pc/printable.h"

namespace render {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnInterrupt(int) { gInterrupted.store(true); }

bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// A temporary name no other writer uses: the process, a counter shared by
// all threads, and O_EXCL to be sure.
int CreateTemporary(int dirFd, std::string& name, std::string& error) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".tapestry-render-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  return -1;
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return gInterrupted.load(std::memory_order_relaxed); }

namespace {

// WriteReplacing, saying whether a temporary file could be made at all.
bool WriteThroughTemporary(int dirFd, const std::string& name, std::span<const uint8_t> bytes, std::string& error,
                           bool& madeTemporary) {
  madeTemporary = false;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    error = "not a plain file name";
    return false;
  }
  std::string temporary;
  const int fd = CreateTemporary(dirFd, temporary, error);
  if (fd < 0) return false;
  madeTemporary = true;
  const bool written = WriteAll(fd, bytes, error);
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = std::strerror(errno);
  // An interrupt while writing throws the picture away rather than rename
  // a picture the user asked to stop.
  if (!written || !closed || Interrupted()) {
    if (written && closed) error = "interrupted";
    ::unlinkat(dirFd, temporary.c_str(), 0);
    return false;
  }
  if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlinkat(dirFd, temporary.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

bool WriteReplacing(int dirFd, const std::string& name, std::span<const uint8_t> bytes, std::string& error) {
  bool madeTemporary = false;
  return WriteThroughTemporary(dirFd, name, bytes, error, madeTemporary);
}

bool ProbeWritable(int dirFd, std::string& error) {
  std::string temporary;
  const int fd = CreateTemporary(dirFd, temporary, error);
  if (fd < 0) return false;
  ::close(fd);
  ::unlinkat(dirFd, temporary.c_str(), 0);
  return true;
}

namespace {

// Writes over what the path names, following links, as a plain open would.
bool WriteInPlace(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes, error);
  if (::close(fd) != 0 && written) {
    error = std::strerror(errno);
    return false;
  }
  return written;
}

}  // namespace

bool WriteOutputPath(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, bytes, error);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    if (exists) return WriteInPlace(path, bytes, error);
    error = std::strerror(errno);
    return false;
  }
  bool madeTemporary = false;
  bool written = WriteThroughTemporary(dirFd, name, bytes, error, madeTemporary);
  ::close(dirFd);
  // A file the user may write, in a folder where no new file can be made,
  // is written in place as a plain open would.
  if (!written && !madeTemporary && exists) written = WriteInPlace(path, bytes, error);
  return written;
}

std::string PrintableName(const std::string& name) {
  // A backslash is shown escaped as well, so that a name that holds the
  // text "\x0A" cannot pass for one with a line feed in it.
  std::string escaped;
  for (char ch : name) {
    if (ch == '\\') {
      escaped += "\\x5C";
    } else {
      escaped += ch;
    }
  }
  return pc::Printable(escaped);
}

}  // namespace render
