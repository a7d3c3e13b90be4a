// Fixture folders for the DOS layer's tests: a fresh temporary folder per
// test, with helpers to fill it, removed again afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dostest {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tapestry-dos-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // The real path, so that what the layer reports (it resolves links)
    // compares equal to what the test builds.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    // Give back the permissions a test took away, or the removal fails.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
    }
    chmod(path_.c_str(), 0755);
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

 private:
  std::string path_;
};

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dostest
