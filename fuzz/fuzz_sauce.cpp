// Fuzzes the SAUCE reader with random file tails. The input is written to a
// file that the reader then reads through the DOS layer; whatever the bytes
// (a record or not, any comment count, any length), the reader must find a
// record exactly when the last 128 bytes begin with "SAUCE", copy those
// bytes, fill the comment buffer as the comment count says, and give its
// handle back every time. The first input byte steers: when it is odd and
// the rest is long enough, the rest gets "SAUCE" at the start of its last
// 128 bytes, so that the comment-block paths are reached at once.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/dos.h"
#include "sauce/sauce.h"

namespace {

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-fuzz-sauce-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    pc::DosConfig config;
    config.startDirectory = folder;
    dos = std::make_unique<pc::Dos>(config);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::unique_ptr<pc::Dos> dos;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_sauce: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  if (inputSize == 0 || inputSize > 40000) return 0;
  std::string tail(reinterpret_cast<const char*>(input) + 1, inputSize - 1);
  if ((input[0] & 1) != 0 && tail.size() >= 128) tail.replace(tail.size() - 128, 5, "SAUCE");
  const auto* data = reinterpret_cast<const uint8_t*>(tail.data());
  const size_t size = tail.size();
  static Fixture fixture;
  const std::string path = fixture.folder + "/tail.ans";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  static sauce::SauceReader reader;
  const bool found = sauce::ReadSauce(*fixture.dos, reader, "tail.ans");
  const bool expected = size >= 128 && std::memcmp(data + size - 128, "SAUCE", 5) == 0;
  Check(found == expected, "result differs from the file's last 128 bytes");
  if (found) {
    Check(std::memcmp(reader.Record.Bytes.data(), data + size - 128, 128) == 0, "record bytes differ");
    const size_t lines = data[size - 128 + 104];
    std::array<uint8_t, sauce::SauceComments::kSize> comments{};
    const size_t back = lines * 64 + 133;
    if (lines != 0 && back <= size) {
      std::memcpy(comments.data(), data + size - back, std::min(back, comments.size()));
    }
    Check(comments == reader.Comments.Bytes, "comment buffer differs");
  } else {
    const std::array<uint8_t, sauce::SauceComments::kSize> zero{};
    Check(reader.Comments.Bytes == zero, "comment buffer filled without a record");
  }

  // Every handle the reader took was given back.
  uint16_t handle = 0;
  Check(fixture.dos->Open("tail.ans", pc::dosaccess::kRead, handle) == pc::DosError::kNone, "handle leaked");
  fixture.dos->Close(handle);
  return 0;
}
