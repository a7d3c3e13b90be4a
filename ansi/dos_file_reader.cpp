#include "ansi/dos_file_reader.h"

#include <algorithm>

#include "pc/dos.h"

namespace ansi {

DosFileReader::DosFileReader(pc::Dos* dos, std::string_view name) : dos_(dos) {
  opened_ = dos_ != nullptr && dos_->Open(name, pc::dosaccess::kRead, handle_) == pc::DosError::kNone;
}

DosFileReader::~DosFileReader() {
  // A failing close changes nothing for a file that was only read.
  if (opened_) dos_->Close(handle_);
}

size_t DosFileReader::Read(std::span<uint8_t> buffer) {
  if (!opened_ || failed_) return 0;
  // DOS reads at most 65535 bytes at a time.
  const size_t want = std::min<size_t>(buffer.size(), 0xFFFF);
  uint16_t count = 0;
  if (dos_->Read(handle_, buffer.first(want), count) != pc::DosError::kNone) {
    failed_ = true;
    return 0;
  }
  return count;
}

}  // namespace ansi
