// The DOS layer's way into the all-or-nothing rewrite of file_rewrite.h:
// the name is resolved as DOS resolves it, the file must be the very one
// the caller saw and one DOS would let it write, and only then is it
// rewritten.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "pc/dos.h"
#include "pc/pseudo_fs.h"

namespace pc {

DosError Dos::RewriteEnd(std::string_view path, const FileIdentity& expected, size_t lookBack,
                         const EndDecision& decide, FileIdentity* written) {
  std::string host, hostName, folder;
  if (DosError e = ResolveFile(path, host, hostName, folder); e != DosError::kNone) return e;
  delivered_.valid = false;

  // The file itself rather than a link to it: the new copy takes the file's
  // place, and the link goes on leading to it.
  char* resolved = realpath(host.c_str(), nullptr);
  if (resolved == nullptr) return errno == ENOENT ? DosError::kFileNotFound : DosError::kAccessDenied;
  const std::string real(resolved);
  std::free(resolved);

  // Nothing but a regular file is ever opened for this, and only the one
  // the caller saw.
  struct stat st{};
  if (stat(real.c_str(), &st) != 0) return DosError::kFileNotFound;
  if (FileIdentity::Of(st) != expected) return DosError::kFileNotFound;
  if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  if ((AttributesAt(real, hostName, st) & dosattr::kReadOnly) != 0) return DosError::kAccessDenied;

  const int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? DosError::kFileNotFound : DosError::kAccessDenied;
  struct stat opened{};
  DosError result = DosError::kNone;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || FileIdentity::Of(opened) != expected) {
    result = DosError::kFileNotFound;
  } else if (OnPseudoFileSystem(fd) || opened.st_size > int64_t{UINT32_MAX}) {
    result = DosError::kAccessDenied;
  }

  if (result == DosError::kNone) {
    const auto size = static_cast<uint64_t>(opened.st_size);
    std::vector<uint8_t> last(static_cast<size_t>(std::min<uint64_t>(lookBack, size)));
    if (!ReadAll(fd, last, static_cast<off_t>(size - last.size()))) {
      result = DosError::kAccessDenied;
    } else {
      const EndEdit edit = decide(size, last);
      const RewriteOutcome outcome = RewriteFileEnd(*fileCalls_, real, fd, opened, edit);
      if (outcome.error == ESTALE) {
        result = DosError::kFileNotFound;
      } else if (outcome.error != 0) {
        result = DosError::kAccessDenied;
      } else if (written != nullptr) {
        *written = FileIdentity{static_cast<uint64_t>(outcome.device), static_cast<uint64_t>(outcome.inode)};
      }
    }
  }
  close(fd);
  // The folder has a new file in it (or had a temporary for a moment).
  Forget(folder);
  Forget(FolderOf(real));
  return result;
}

}  // namespace pc
