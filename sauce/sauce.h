// The SAUCE record at the end of an art file, and the reader that fetches
// it (with its comment block) without ever stopping the program.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pc {
class Dos;
}

namespace sauce {

// The record: 128 bytes, handled whole in exactly the file's layout.
struct SauceRecord {
  static constexpr size_t kSize = 128;
  // Field offsets and lengths.
  static constexpr size_t kId = 0, kIdLength = 5;
  static constexpr size_t kVersion = 5, kVersionLength = 2;
  static constexpr size_t kTitle = 7, kTitleLength = 35;
  static constexpr size_t kAuthor = 42, kAuthorLength = 20;
  static constexpr size_t kGroup = 62, kGroupLength = 20;
  static constexpr size_t kDate = 82, kDateLength = 8;
  static constexpr size_t kFileSize = 90;
  static constexpr size_t kDataType = 94;
  static constexpr size_t kFileType = 95;
  static constexpr size_t kComments = 104;
  static constexpr size_t kFlags = 105;

  std::array<uint8_t, kSize> Bytes{};

  std::string_view Field(size_t offset, size_t length) const {
    return std::string_view(reinterpret_cast<const char*>(Bytes.data()) + offset, length);
  }
  std::string_view Id() const { return Field(kId, kIdLength); }
  std::string_view Title() const { return Field(kTitle, kTitleLength); }
  std::string_view Author() const { return Field(kAuthor, kAuthorLength); }
  std::string_view Group() const { return Field(kGroup, kGroupLength); }
  bool HasId() const { return Id() == kSauceId; }

  static constexpr std::string_view kSauceId = "SAUCE";
  static constexpr std::string_view kSauceVersion = "00";
};

// The comment block as read: "COMNT" and up to ten 64-byte lines.
struct SauceComments {
  static constexpr size_t kSize = 645;
  std::array<uint8_t, kSize> Bytes{};
};

// The reader's buffers; they describe the last file read.
struct SauceReader {
  SauceRecord Record;
  SauceComments Comments;
};

// Fills both buffers with zero bytes.
void ClearSauce(SauceReader& reader);

// True when the named file (relative to DOS's current directory) ends in a
// SAUCE record; the record is then in reader.Record and its comment block,
// if any, in reader.Comments. Every failure means "no record".
bool ReadSauce(pc::Dos& dos, SauceReader& reader, std::string_view name);

}  // namespace sauce
