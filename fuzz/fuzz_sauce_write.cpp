// Fuzzes the SAUCE editor's decision where a record goes, on arbitrary file
// tails, and carries it out through the DOS layer. The first input byte
// steers: bit 0 says whether the list's entry had a record, bit 1 puts
// "SAUCE" at the start of the file's last 128 bytes (when it has that
// many), so that both ways are reached at once. The rest is the file.
// Whatever the bytes, the new record must end the file behind an
// end-of-file mark or in place of the file's own record, and no byte of
// the file before it may change; the file on disk must then hold exactly
// that.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "pc/dos.h"
#include "sauce/editor.h"
#include "sauce/sauce.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_sauce_write: %s\n", what);
    std::abort();
  }
}

// The host's calls, but without waiting for the disk: what is fuzzed is
// what ends up in the file, not how durable it is.
class NoSync : public pc::HostFileCalls {
 public:
  int Sync(int) override { return 0; }
};

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-fuzz-write-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    pc::DosConfig config;
    config.startDirectory = folder;
    config.fileCalls = std::make_shared<NoSync>();
    dos = std::make_unique<pc::Dos>(config);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::unique_ptr<pc::Dos> dos;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  if (inputSize == 0 || inputSize > 20000) return 0;
  const bool hadRecord = (input[0] & 1) != 0;
  std::string file(reinterpret_cast<const char*>(input) + 1, inputSize - 1);
  if ((input[0] & 2) != 0 && file.size() >= 128) file.replace(file.size() - 128, 5, "SAUCE");

  sauce::SauceRecord record;
  for (size_t i = 0; i < record.Bytes.size(); ++i) record.Bytes[i] = static_cast<uint8_t>(i * 7 + input[0]);
  std::memcpy(record.Bytes.data(), "SAUCE00", 7);

  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const size_t lastLength = std::min<size_t>(file.size(), 128);
  const pc::EndEdit edit = sauce::PlanRecordWrite(file.size(), {bytes + file.size() - lastLength, lastLength}, record, hadRecord);

  Check(edit.keep <= file.size(), "the edit keeps more than the file has");
  Check(edit.tail.size() == 128 || edit.tail.size() == 129, "the tail is not a record with at most a mark");
  Check(std::equal(record.Bytes.begin(), record.Bytes.end(), edit.tail.end() - 128), "the file does not end in the record");
  const bool endsInRecord = file.size() >= 128 && file.compare(file.size() - 128, 5, "SAUCE") == 0;
  std::string expected = file.substr(0, edit.keep);
  expected.append(edit.tail.begin(), edit.tail.end());
  if (hadRecord && endsInRecord) {
    Check(edit.keep == file.size() - 128 && edit.tail.size() == 128, "a record was not replaced in place");
  } else {
    // Nothing of the file is lost, and a mark stands before the record.
    Check(edit.keep == file.size(), "bytes of a file without a record were cut");
    Check(expected[expected.size() - 129] == '\x1A', "no end-of-file mark before the record");
    const bool endsInMark = !file.empty() && file.back() == '\x1A';
    Check((edit.tail.size() == 129) != endsInMark, "a mark was left out or doubled");
  }

  // Carried out on a real file.
  static Fixture fixture;
  const std::string path = fixture.folder + "/art.ans";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return 0;
  const pc::EndDecision decide = [&](uint64_t size, std::span<const uint8_t> last) {
    return sauce::PlanRecordWrite(size, last, record, hadRecord);
  };
  pc::FileIdentity written;
  Check(fixture.dos->RewriteEnd("ART.ANS", pc::FileIdentity::Of(st), sauce::SauceRecord::kSize, decide, &written) ==
            pc::DosError::kNone,
        "the rewrite failed");
  std::ifstream in(path, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Check(after == expected, "the file does not hold what was decided");
  Check(stat(path.c_str(), &st) == 0 && pc::FileIdentity::Of(st) == written, "the identity handed back is not the file's");
  return 0;
}
