// Small zip archives for tests: stored (uncompressed) files, which any
// archiver lists.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An archive of the files given as (name, contents), dated 2 January 2026.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
  constexpr uint32_t kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 2;
  constexpr uint32_t kDosTime = 12 << 11;
  std::string archive;
  std::string directory;
  for (const auto& [name, contents] : files) {
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(contents.data()), static_cast<uInt>(contents.size())));
    const auto offset = static_cast<uint32_t>(archive.size());
    const auto size = static_cast<uint32_t>(contents.size());
    const auto nameLength = static_cast<uint32_t>(name.size());
    // local file header
    PutLe(archive, 0x04034B50, 4);
    PutLe(archive, 10, 2);  // version needed
    PutLe(archive, 0, 2);   // flags
    PutLe(archive, 0, 2);   // stored
    PutLe(archive, kDosTime, 2);
    PutLe(archive, kDosDate, 2);
    PutLe(archive, crc, 4);
    PutLe(archive, size, 4);
    PutLe(archive, size, 4);
    PutLe(archive, nameLength, 2);
    PutLe(archive, 0, 2);   // extra field
    archive += name;
    archive += contents;
    // central directory entry
    PutLe(directory, 0x02014B50, 4);
    PutLe(directory, 20, 2);  // made by
    PutLe(directory, 10, 2);  // needed
    PutLe(directory, 0, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, kDosTime, 2);
    PutLe(directory, kDosDate, 2);
    PutLe(directory, crc, 4);
    PutLe(directory, size, 4);
    PutLe(directory, size, 4);
    PutLe(directory, nameLength, 2);
    PutLe(directory, 0, 2);   // extra field
    PutLe(directory, 0, 2);   // comment
    PutLe(directory, 0, 2);   // disk
    PutLe(directory, 0, 2);   // internal attributes
    PutLe(directory, 0, 4);   // external attributes
    PutLe(directory, offset, 4);
    directory += name;
  }
  const auto directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  PutLe(archive, 0x06054B50, 4);
  PutLe(archive, 0, 2);
  PutLe(archive, 0, 2);
  PutLe(archive, static_cast<uint32_t>(files.size()), 2);
  PutLe(archive, static_cast<uint32_t>(files.size()), 2);
  PutLe(archive, static_cast<uint32_t>(directory.size()), 4);
  PutLe(archive, directoryOffset, 4);
  PutLe(archive, 0, 2);  // comment
  return archive;
}

}  // namespace testsupport
