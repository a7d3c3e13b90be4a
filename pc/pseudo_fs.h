// The kernel's pseudo file systems: /proc, /sys and their like. Their files
// look like empty regular files, yet writing one changes a setting of the
// running system (the host name, a kernel parameter), and some cannot even
// be read without side effects. The DOS layer never writes or deletes them.
#pragma once

#include <string>

namespace pc {

// True for the type (statfs's f_type) of a kernel pseudo file system.
bool IsPseudoFileSystemType(long type);
// True when the file or folder at `hostPath`, or open as `fd`, lies on one.
// A path that cannot be examined counts as not on one; it cannot be opened
// either.
bool OnPseudoFileSystem(const std::string& hostPath);
bool OnPseudoFileSystem(int fd);

}  // namespace pc
