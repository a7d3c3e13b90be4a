// Fixture folders for tests: a fresh temporary folder per test, with
// helpers to fill and read it, removed again afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // The real path, so that what the DOS layer reports (it resolves links)
    // compares equal to what the test builds.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    // Give back the permissions a test took away, or the removal fails.
    std::error_code ignored;
    chmod(path_.c_str(), 0755);
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_symlink(ignored)) continue;
      chmod(it->path().c_str(), it->is_directory(ignored) ? 0755 : 0644);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  void File(const std::string& relative, const std::string& contents = "") const {
    std::ofstream(*this / relative, std::ios::binary) << contents;
  }
  void Folder(const std::string& relative) const { std::filesystem::create_directories(*this / relative); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(*this / relative); }
  std::string Read(const std::string& relative) const { return ReadHostFile(*this / relative); }

 private:
  std::string path_;
};

}  // namespace testsupport
