// Rewriting the end of a file all or nothing: the SAUCE editor's way of
// putting a record into a file without ever leaving half of one there.
//
// The technique: a complete new copy is written beside the file (a hidden
// temporary in the same folder: the kept bytes copied, then the new tail),
// given the file's owner, group, permissions and extended attributes,
// synced to the disk, and renamed over the file once a last look shows the
// name still leads to the file that was copied. Until the rename the file
// itself is never touched, and the rename replaces it whole; any failure
// before it (a short or failing write, a full disk, the file size limit, a
// failing sync) removes the copy and leaves the file exactly as it was.
// Should even the removal fail, a hidden temporary stays beside an intact
// file.
//
// What this means for the file: it becomes a new inode. Other hard links to
// it keep the old contents (the edited name stops sharing them, as with any
// editor that saves by renaming), programs that have it open go on reading
// the old bytes, and its device and inode change (the new ones are handed
// back). Owner, group, permission bits and extended attributes are carried
// over; timestamps are new, as after any write.
//
// Where no such copy can be made, the file is written in place instead:
// when the folder cannot take a new file (no write permission on it), and
// when the copy could not keep the file's owner or group (a file of another
// user that this one may write) or its extended attributes. In place, the
// space is reserved first and a write the file size limit would stop is not
// begun; a failing write is repaired by putting the old bytes back and
// cutting the file to its old size. Only if that repair fails as well can
// the file keep part of the new bytes: in-place writing cannot promise more,
// and it is used only where the copy is impossible.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pc {

// What to make of a file's end: keep its first `keep` bytes and write
// `tail` behind them, so that the file ends with the tail.
struct EndEdit {
  uint64_t keep = 0;
  std::vector<uint8_t> tail;
};

// Decides the edit from the file's size and its last bytes.
using EndDecision = std::function<EndEdit(uint64_t size, std::span<const uint8_t> last)>;

// The host calls through which a file is rewritten, each returning what the
// system call returns (errno set on failure). The DOS layer uses these, the
// host's own; a test hands in a subclass that makes any of them fail.
class HostFileCalls {
 public:
  virtual ~HostFileCalls() = default;
  // Creates and opens a new file with a unique name starting with `prefix`
  // in `folder`, readable and writable by its owner only; `path` receives
  // its name.
  virtual int CreateTemporary(const std::string& folder, const std::string& prefix, std::string& path);
  virtual ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset);
  // Copies up to `size` bytes from one file to another at the given
  // offsets; returns how many (0 at the end of the source).
  virtual ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size);
  // Reserves room for `size` bytes from `offset` without changing the
  // file's size.
  virtual int Reserve(int fd, off_t offset, off_t size);
  virtual int Truncate(int fd, off_t size);
  virtual int Sync(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
  virtual int ChangeMode(int fd, mode_t mode);
  virtual int CopyExtendedAttributes(int from, int to);
};

// How a rewrite went.
struct RewriteOutcome {
  int error = 0;          // 0, or the errno of the failure
  dev_t device = 0;       // the file as it now is
  ino_t inode = 0;
};

// Reads `buffer.size()` bytes from `offset` on, through interruptions and
// short reads; false with errno set when it cannot (ESTALE: the file ended
// first).
bool ReadAll(int fd, std::span<uint8_t> buffer, off_t offset);

// The folder of a host path: "." for a bare name, "/" for a name in the
// root.
std::string FolderOf(const std::string& path);

// Rewrites the regular file at `hostPath` (no link), open for reading as
// `fd` and described by `st`, by `edit`. A file whose name no longer leads
// to `st`'s inode when the copy is renamed over it gives ESTALE, and is left
// alone.
RewriteOutcome RewriteFileEnd(HostFileCalls& calls, const std::string& hostPath, int fd,
                              const struct stat& st, const EndEdit& edit);

// Makes sure that a write crossing the file size limit fails with EFBIG
// instead of ending the process with SIGXFSZ. A handler that does nothing
// is installed (unless the signal is already ignored or handled); unlike
// ignoring it, a handler does not pass on to child programs.
void KeepFileSizeSignalHarmless();

}  // namespace pc
