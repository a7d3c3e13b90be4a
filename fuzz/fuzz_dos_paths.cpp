// Fuzzes DOS path resolution: drives, "." and "..", aliases, wildcards and
// masks with paths in them, on drive D: (a fixture folder) so that the
// fuzzer never walks the host's own file system. The input is a series of
// paths separated by 0 bytes, each used in turn to change directory, look a
// name up, search and open for reading (nothing is ever written). However
// the paths look, nothing on D: may resolve outside D:'s folder, the
// current directory must stay a folder that D: can name again, a search
// may only deliver names its pattern matches, and a mask the mask dialog
// accepts may only find entries of the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "filelist/dialogs.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace {

constexpr uint8_t kDriveD = 3;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_dos_paths: %s\n", what);
    std::abort();
  }
}

struct Tree {
  Tree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-fuzz-paths-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = std::filesystem::canonical(pattern).string();
    for (const char* folder : {"ART/NEW", "ART/OLD.V2", "acid-96.10", "Long Folder Name/inner", ".hidden"}) {
      std::filesystem::create_directories(root + "/" + folder);
    }
    for (const char* file : {"a.ans", "README.TXT", "readme.txt", "long file name.ans", "ART/x.ans",
                             "ART/NEW/y.ans", "Long Folder Name/inner/z.ans", "acid-96.10/file"}) {
      std::ofstream(root + "/" + file) << file;
    }
    std::filesystem::create_directory_symlink("..", root + "/ART/up");
    std::filesystem::create_symlink("loop", root + "/loop");
    mkfifo((root + "/pipe").c_str(), 0644);
  }
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

bool Inside(const std::string& path, const std::string& root) {
  return path == root || (path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  static Tree tree;
  static pc::Dos dos([] {
    pc::DosConfig config;
    config.startDirectory = tree.root;
    config.drives.push_back({'D', tree.root});
    return config;
  }());
  // Every input starts at the root of D:, as a fresh run would.
  Check(dos.ChangeDirectory("D:\\") == pc::DosError::kNone, "the root of D: cannot be entered");

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at <= input.size();) {
    const size_t end = std::min(input.find('\0', at), input.size());
    const std::string tail(input.substr(at, end - at));
    at = end + 1;
    // Every path is taken on D:, with or without its drive letter.
    const std::string path = (tail.size() >= 2 && tail[1] == ':') ? "D:" + tail.substr(2) : tail;

    std::string host;
    if (dos.HostPath(path, host) == pc::DosError::kNone) {
      Check(Inside(host, tree.root), "a path on D: resolved outside D:'s folder");
    }
    uint8_t attributes = 0;
    (void)dos.GetAttributes(path, attributes);
    uint16_t handle = 0;
    if (dos.Open(path, pc::dosaccess::kRead, handle) == pc::DosError::kNone) {
      Check(dos.Close(handle) == pc::DosError::kNone, "a handle could not be closed");
    }

    pc::SearchRecord record;
    // The pattern part as find first takes it: behind the last separator,
    // or behind the drive.
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
    const pc::dosname::Fields pattern =
        pc::dosname::PatternToFields(cut == std::string::npos ? path : path.substr(cut + 1));
    int delivered = 0;
    for (auto e = dos.FindFirst(path, 0x16, record); e == pc::DosError::kNone && delivered < 64;
         e = dos.FindNext(record), ++delivered) {
      Check(pc::dosname::Matches(pattern, pc::dosname::ToFields(record.Name())), "a search delivered a name its pattern does not match");
      // A mask the dialog accepts names entries of the current directory.
      if (filelist::IsNamePattern(path) && record.Name() != "." && record.Name() != "..") {
        Check(dos.GetAttributes(std::string(record.Name()), attributes) == pc::DosError::kNone,
              "a name-only mask found something outside the current directory");
      }
    }

    if (dos.ChangeDirectory(path) == pc::DosError::kNone) {
      Check(dos.CurrentDrive() == kDriveD, "changing directory changed the drive");
      Check(Inside(dos.CurrentHostDirectory(), tree.root), "the current directory left D:'s folder");
      std::string current;
      Check(dos.GetCurrentDirectory(0, current) == pc::DosError::kNone, "no current directory");
      Check(dos.ChangeDirectory("D:\\" + current) == pc::DosError::kNone, "the current directory cannot be named again");
    }
  }
  return 0;
}
