#include "pc/pseudo_fs.h"

#include <sys/statfs.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace pc {

namespace {

// Their magic numbers (linux/magic.h), listed here so that the list does not
// depend on how recent the build machine's kernel headers are.
constexpr std::array<uint32_t, 18> kPseudoTypes = {
    0x00009FA0,  // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0xF97CFF8C,  // selinuxfs
    0x43415D53,  // smackfs
    0x0027E0EB,  // cgroup
    0x63677270,  // cgroup2
    0xCAFE4A11,  // bpf
    0xDE5E81E4,  // efivarfs
    0x6165676C,  // pstore
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x42494E4D,  // binfmt_misc
    0x6E736673,  // nsfs
    0x07655821,  // resctrl
    0x19800202,  // mqueue
};

}  // namespace

bool IsPseudoFileSystemType(long type) {
  const auto magic = static_cast<uint32_t>(type);
  return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), magic) != kPseudoTypes.end();
}

bool OnPseudoFileSystem(const std::string& hostPath) {
  struct statfs fs{};
  return statfs(hostPath.c_str(), &fs) == 0 && IsPseudoFileSystemType(static_cast<long>(fs.f_type));
}

bool OnPseudoFileSystem(int fd) {
  struct statfs fs{};
  return fstatfs(fd, &fs) == 0 && IsPseudoFileSystemType(static_cast<long>(fs.f_type));
}

}  // namespace pc
