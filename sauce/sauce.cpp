// The SAUCE reader. It talks to the DOS handle functions directly and never
// lets a failure stop the program: a file that cannot be opened, sought or
// read, or whose last 128 bytes do not begin with "SAUCE", simply has no
// record.
#include "sauce/sauce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "pc/dos.h"

namespace sauce {

namespace {

// The reader copies the name into a zero-terminated buffer of this size,
// as the DOS open call wants it (names of up to 79 characters).
constexpr size_t kNameBufferSize = 80;

constexpr int32_t kRecordSize = static_cast<int32_t>(SauceRecord::kSize);
constexpr uint16_t kCommentLineSize = 64;
constexpr uint16_t kCommentIdSize = 5;  // "COMNT"

}  // namespace

void ClearSauce(SauceReader& reader) {
  reader.Record.Bytes.fill(0);
  reader.Comments.Bytes.fill(0);
}

bool ReadSauce(pc::Dos& dos, SauceReader& reader, std::string_view name) {
  ClearSauce(reader);
  if (name.empty()) return false;

  // A name that does not fit the buffer, or that carries a zero byte, would
  // reach DOS cut short and could name a different file; such a name has
  // no record rather than someone else's.
  if (name.size() >= kNameBufferSize || name.find('\0') != std::string_view::npos) return false;
  std::array<char, kNameBufferSize> nameBuffer{};
  std::memcpy(nameBuffer.data(), name.data(), name.size());
  const std::string_view zeroTerminated(nameBuffer.data(), name.size());

  // Opening is the only test of what the name is: a folder cannot be
  // opened, and the DOS layer hands out a handle that reads nothing for a
  // FIFO, socket or device without ever opening the host object, so no
  // read below can wait. Such a handle fails the seek or the 128-byte read.
  uint16_t handle = 0;
  if (dos.Open(zeroTerminated, pc::dosaccess::kRead, handle) != pc::DosError::kNone) return false;

  bool found = false;
  uint32_t position = 0;
  uint16_t count = 0;
  if (dos.Seek(handle, -kRecordSize, pc::dosseek::kFromEnd, position) == pc::DosError::kNone &&
      dos.Read(handle, std::span<uint8_t>(reader.Record.Bytes), count) == pc::DosError::kNone &&
      count == SauceRecord::kSize &&
      std::memcmp(reader.Record.Bytes.data(), SauceRecord::kSauceId.data(), SauceRecord::kIdLength) == 0) {
    // The file has a record now, whatever happens to the comment block.
    found = true;
    const uint16_t lines = reader.Record.Bytes[SauceRecord::kComments];
    if (lines != 0) {
      // At most 255 * 64 + 133 = 16453 bytes back from the end.
      const uint16_t back = static_cast<uint16_t>(lines * kCommentLineSize + kCommentIdSize + kRecordSize);
      if (dos.Seek(handle, -static_cast<int32_t>(back), pc::dosseek::kFromEnd, position) ==
          pc::DosError::kNone) {
        const size_t length = std::min<size_t>(back, SauceComments::kSize);
        // Whatever this read delivers (or fails to) stays in the buffer.
        dos.Read(handle, std::span<uint8_t>(reader.Comments.Bytes.data(), length), count);
      }
    }
  }
  dos.Close(handle);
  return found;
}

}  // namespace sauce
