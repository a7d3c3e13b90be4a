#include "pc/file_rewrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace pc {

namespace {

// The temporary copy's name: hidden, so that no directory search lists it
// should it ever stay behind.
constexpr std::string_view kTemporaryPrefix = ".tapestry-";
constexpr size_t kCopyChunk = 1 << 16;

void SignalDoesNothing(int) {}

// Writes all of `data` at `offset`, going on after short writes; false with
// errno set when a write fails or makes no progress.
bool WriteAll(HostFileCalls& calls, int fd, std::span<const uint8_t> data, off_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = calls.WriteAt(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the process may give a new file this owner and group: root may
// give any; others keep their own user and may choose one of their groups.
bool CanKeepOwnership(const struct stat& st) {
  if (geteuid() == 0) return true;
  if (st.st_uid != geteuid()) return false;
  if (st.st_gid == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), st.st_gid) != groups.begin() + std::max(got, 0);
}

enum class CopyResult { kDone, kFailed, kImpossible };

// The new copy beside the file, renamed over it. kImpossible: no copy could
// be made that keeps what the file has (the folder refuses new files, or
// the owner or the extended attributes cannot be carried over); the file
// is untouched and may still be written in place.
CopyResult ReplaceByCopy(HostFileCalls& calls, const std::string& hostPath, int fd, const struct stat& st,
                         const EndEdit& edit, RewriteOutcome& outcome) {
  if (!CanKeepOwnership(st)) return CopyResult::kImpossible;
  std::string temporary;
  const int out = calls.CreateTemporary(FolderOf(hostPath), std::string(kTemporaryPrefix), temporary);
  if (out < 0) {
    outcome.error = errno;
    return (errno == EACCES || errno == EPERM) ? CopyResult::kImpossible : CopyResult::kFailed;
  }
  CopyResult result = CopyResult::kFailed;
  auto fail = [&](CopyResult why) {
    outcome.error = errno;
    result = why;
  };
  do {
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && calls.ChangeOwner(out, st.st_uid, st.st_gid) != 0) {
      fail(CopyResult::kImpossible);
      break;
    }
    // After the owner: changing the owner clears the set-id bits.
    if (calls.ChangeMode(out, st.st_mode & 07777) != 0) {
      fail(CopyResult::kFailed);
      break;
    }
    if (calls.CopyExtendedAttributes(fd, out) != 0) {
      fail(CopyResult::kImpossible);
      break;
    }
    bool copied = true;
    for (uint64_t at = 0; at < edit.keep;) {
      const ssize_t n = calls.CopyRange(fd, static_cast<off_t>(at), out, static_cast<off_t>(at),
                                        static_cast<size_t>(std::min<uint64_t>(edit.keep - at, SSIZE_MAX)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ESTALE;  // the file got shorter since it was looked at
        copied = false;
        break;
      }
      at += static_cast<uint64_t>(n);
    }
    if (!copied || !WriteAll(calls, out, edit.tail, static_cast<off_t>(edit.keep)) || calls.Sync(out) != 0) {
      fail(CopyResult::kFailed);
      break;
    }
    // The last look: another program may have put a different file under
    // the name since it was opened; that file is not ours to replace.
    struct stat now{};
    if (lstat(hostPath.c_str(), &now) != 0 || !SameFile(now, st)) {
      errno = ESTALE;
      fail(CopyResult::kFailed);
      break;
    }
    if (calls.Rename(temporary, hostPath) != 0) {
      fail(CopyResult::kFailed);
      break;
    }
    result = CopyResult::kDone;
  } while (false);

  if (result == CopyResult::kDone) {
    struct stat written{};
    if (fstat(out, &written) == 0) {
      outcome.device = written.st_dev;
      outcome.inode = written.st_ino;
    }
    close(out);
    // The rename lives in the folder: sync it too, so that after a crash
    // the name holds either file whole. The file is complete either way,
    // so a failure here is no failure of the rewrite.
    const int folder = open(FolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      (void)calls.Sync(folder);
      close(folder);
    }
    outcome.error = 0;
    return result;
  }
  const int error = outcome.error;
  (void)calls.Unlink(temporary);
  close(out);
  outcome.error = error;
  return result;
}

// Puts the old bytes back and the old size: the repair after a failed
// in-place write. Tried twice, since a failure may be passing.
bool Repair(HostFileCalls& calls, int fd, std::span<const uint8_t> old, off_t at, off_t size) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (WriteAll(calls, fd, old, at) && calls.Truncate(fd, size) == 0 && calls.Sync(fd) == 0) return true;
  }
  return false;
}

void RewriteInPlace(HostFileCalls& calls, const std::string& hostPath, const struct stat& st, const EndEdit& edit,
                    RewriteOutcome& outcome) {
  const int fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    outcome.error = errno;
    return;
  }
  auto finish = [&](int error) {
    outcome.error = error;
    close(fd);
  };
  struct stat opened{};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, st)) return finish(ESTALE);
  const auto oldSize = static_cast<uint64_t>(opened.st_size);
  const uint64_t newSize = edit.keep + edit.tail.size();
  if (edit.keep > oldSize) return finish(ESTALE);

  // The bytes the tail will cover, to put back should the write fail.
  std::vector<uint8_t> old(static_cast<size_t>(std::min(oldSize, newSize) - edit.keep));
  if (!ReadAll(fd, old, static_cast<off_t>(edit.keep))) return finish(errno);

  // A write the size limit would stop part way is not begun, and the room
  // for a longer file is taken before anything is written, so that a full
  // disk stops the edit before it starts.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && newSize > limit.rlim_cur) {
    return finish(EFBIG);
  }
  if (newSize > oldSize &&
      calls.Reserve(fd, static_cast<off_t>(oldSize), static_cast<off_t>(newSize - oldSize)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return finish(errno);
  }

  const bool written = WriteAll(calls, fd, edit.tail, static_cast<off_t>(edit.keep)) &&
                       (newSize >= oldSize || calls.Truncate(fd, static_cast<off_t>(newSize)) == 0) &&
                       calls.Sync(fd) == 0;
  if (!written) {
    const int error = errno;
    (void)Repair(calls, fd, old, static_cast<off_t>(edit.keep), static_cast<off_t>(oldSize));
    return finish(error);
  }
  outcome.device = opened.st_dev;
  outcome.inode = opened.st_ino;
  finish(0);
}

}  // namespace

bool ReadAll(int fd, std::span<uint8_t> buffer, off_t offset) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = pread(fd, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ESTALE;  // the file got shorter under us
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int HostFileCalls::CreateTemporary(const std::string& folder, const std::string& prefix, std::string& path) {
  path = folder + (folder.ends_with('/') ? "" : "/") + prefix + "XXXXXX";
  return mkostemp(path.data(), O_CLOEXEC);
}

ssize_t HostFileCalls::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}

ssize_t HostFileCalls::CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  loff_t in = fromOffset;
  loff_t out = toOffset;
  const ssize_t n = copy_file_range(from, &in, to, &out, size, 0);
  if (n >= 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return n;
  // File systems that cannot copy between themselves: through a buffer.
  std::vector<uint8_t> buffer(std::min(size, kCopyChunk));
  const ssize_t got = pread(from, buffer.data(), buffer.size(), fromOffset);
  if (got <= 0) return got;
  return WriteAt(to, buffer.data(), static_cast<size_t>(got), toOffset);
}

int HostFileCalls::Reserve(int fd, off_t offset, off_t size) { return fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, size); }

int HostFileCalls::Truncate(int fd, off_t size) { return ftruncate(fd, size); }

int HostFileCalls::Sync(int fd) { return fsync(fd); }

int HostFileCalls::Rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()); }

int HostFileCalls::Unlink(const std::string& path) { return unlink(path.c_str()); }

int HostFileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int HostFileCalls::ChangeMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int HostFileCalls::CopyExtendedAttributes(int from, int to) {
  const ssize_t length = flistxattr(from, nullptr, 0);
  if (length == 0 || (length < 0 && (errno == ENOTSUP || errno == ENOSYS))) return 0;
  if (length < 0) return -1;
  std::vector<char> names(static_cast<size_t>(length));
  const ssize_t got = flistxattr(from, names.data(), names.size());
  if (got < 0) return -1;
  for (size_t at = 0; at < static_cast<size_t>(got);) {
    const char* name = names.data() + at;
    at += std::string_view(name).size() + 1;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return -1;
    std::vector<char> value(static_cast<size_t>(size));
    const ssize_t read = fgetxattr(from, name, value.data(), value.size());
    if (read < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0) != 0) return -1;
  }
  return 0;
}

RewriteOutcome RewriteFileEnd(HostFileCalls& calls, const std::string& hostPath, int fd, const struct stat& st,
                              const EndEdit& edit) {
  KeepFileSizeSignalHarmless();
  RewriteOutcome outcome;
  if (edit.keep > static_cast<uint64_t>(st.st_size)) {
    outcome.error = ESTALE;
    return outcome;
  }
  if (ReplaceByCopy(calls, hostPath, fd, st, edit, outcome) == CopyResult::kImpossible) {
    RewriteInPlace(calls, hostPath, st, edit, outcome);
  }
  return outcome;
}

void KeepFileSizeSignalHarmless() {
  struct sigaction current{};
  if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction quiet{};
  quiet.sa_handler = SignalDoesNothing;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGXFSZ, &quiet, nullptr);
}

}  // namespace pc
