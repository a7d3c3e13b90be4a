// Fuzzes DOS wildcard matching. The input holds a file mask, a 0 byte and
// a name. Against a fixture folder of awkward names, the directory scan's
// way of picking files (one search of every entry, filtered by the mask as
// DOS matches patterns) must find exactly the files DOS's own search with
// the mask finds, for every mask the mask dialog accepts. And for any name:
// "*.*" and "????????.???" match it, a name without wildcards matches
// itself, and a mask matches the same whatever its letter case.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "filelist/dialogs.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace {

using namespace pc::dosname;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_wildcard: %s\n", what);
    std::abort();
  }
}

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-fuzz-wild-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    for (const char* name : {"a.ans", "README.TXT", "readme.txt", "long file name.ansi", "noext", "x.y.z", "ab",
                             "abc.d", "ABCDEFGH.IJK", "abcdefghi.jklm", ".hidden", "caf\xC3\xA9.ans", "a b.c",
                             "~1.ans", "LONGFI~1.ANS", "trailing.", "-.-"}) {
      std::ofstream(path + "/" + name) << name;
    }
    for (const char* name : {"acid-96.10", "DIR", "pack.v2"}) std::filesystem::create_directory(path + "/" + name);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

std::string Cased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string mask(input.substr(0, zero));
  const std::string_view name = zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);

  // The pure rules.
  if (auto dosName = NormalizeComponent(name)) {
    const Fields fields = ToFields(*dosName);
    Check(Matches(PatternToFields("*.*"), fields), "*.* missed a name");
    Check(Matches(PatternToFields("????????.???"), fields), "????????.??? missed a name");
    Check(Matches(PatternToFields(*dosName), fields), "a name does not match itself");
    Check(Matches(PatternToFields(Cased(mask, true)), fields) == Matches(PatternToFields(Cased(mask, false)), fields),
          "a mask's letter case changed what it matches");
  }

  // The scan's filter against DOS's own search.
  if (mask.find('\0') != std::string::npos || !filelist::IsNamePattern(mask)) return 0;
  static Folder folder;
  static pc::Dos dos([] {
    pc::DosConfig config;
    config.startDirectory = folder.path;
    return config;
  }());
  std::multiset<std::string> bySearch;
  pc::SearchRecord record;
  for (auto e = dos.FindFirst(mask, pc::dosattr::kArchive, record); e == pc::DosError::kNone; e = dos.FindNext(record)) {
    bySearch.emplace(record.Name());
  }
  std::multiset<std::string> byFilter;
  const Fields pattern = PatternToFields(mask);
  for (auto e = dos.FindFirst("*.*", pc::dosattr::kDirectory, record); e == pc::DosError::kNone;
       e = dos.FindNext(record)) {
    if ((record.attribute & pc::dosattr::kDirectory) == 0 && Matches(pattern, ToFields(record.Name()))) {
      byFilter.emplace(record.Name());
    }
  }
  Check(bySearch == byFilter, "the scan's filter and DOS's search found different files");
  return 0;
}
