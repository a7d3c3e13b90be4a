#include "host/screenshot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/printable.h"
#include "pc/png.h"

namespace host {

namespace {

namespace fs = std::filesystem;

bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

// The pictures folder named in the desktop's user-dirs.dirs, a shell-style
// file of lines like XDG_PICTURES_DIR="$HOME/Bilder". Empty when the file or
// the line is missing, or when the entry is the home folder itself, which
// is how that file says the folder is not wanted.
std::string FromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) != 0) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      const std::string rest = value.substr(5);
      if (rest.find_first_not_of('/') == std::string::npos) return {};
      if (rest[0] != '/') return {};
      value = home + rest;
    } else if (value.empty() || value[0] != '/') {
      return {};
    }
    return value;
  }
  return {};
}

std::string Reason(int error) { return std::strerror(error != 0 ? error : EIO); }

// Moves the finished picture to `target` unless a file of that name exists.
// 0 when moved, else an errno value (EEXIST: try another name).
int MoveIntoPlace(const std::string& from, const std::string& target) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link fails on an
  // existing name just the same; one without hard links (FAT on a memory
  // card) gets a look before the plain rename.
  if (link(from.c_str(), target.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat existing {};
  if (lstat(target.c_str(), &existing) == 0) return EEXIST;
  return std::rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string PicturesFolder(const char* xdgPicturesDir, const char* xdgConfigHome, const char* home) {
  if (Set(xdgPicturesDir) && xdgPicturesDir[0] == '/') return xdgPicturesDir;
  if (!Set(home)) return {};
  const std::string homeFolder = home;
  const std::string config = (Set(xdgConfigHome) && xdgConfigHome[0] == '/') ? std::string(xdgConfigHome)
                                                                                : homeFolder + "/.config";
  std::string named = FromUserDirs(config + "/user-dirs.dirs", homeFolder);
  if (!named.empty()) return named;
  return homeFolder + "/Pictures";
}

std::string PicturesFolderFromEnvironment() {
  const char* home = std::getenv("HOME");
  std::string fromPasswd;
  if (!Set(home)) {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && Set(entry->pw_dir)) {
      fromPasswd = entry->pw_dir;
      home = fromPasswd.c_str();
    }
  }
  return PicturesFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), home);
}

std::string ScreenshotName(const std::tm& when, int attempt) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &when);
  std::string name = std::string("tapestry-") + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

ScreenshotResult SaveScreenshot(const pc::Frame& frame, const std::string& folder, const std::tm& when) {
  ScreenshotResult result;
  if (folder.empty()) {
    result.error = "no pictures folder (HOME is not set)";
    return result;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    result.error = "cannot create " + pc::Printable(folder) + ": " + error.message();
    return result;
  }

  // The temporary name is hidden, so a file manager showing the folder does
  // not flash it, and made with O_EXCL, so nothing of anyone else's is
  // written over; the picture goes into the file so made, never through
  // its name again. 0666 lets the user's umask decide, as for any new file.
  std::string partial;
  std::FILE* file = nullptr;
  for (int n = 0; file == nullptr; ++n) {
    const std::string candidate = folder + "/.tapestry-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".png.part";
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      partial = candidate;
      file = fdopen(fd, "wb");
      if (file == nullptr) {
        result.error = "cannot write in " + pc::Printable(folder) + ": " + Reason(errno);
        close(fd);
        unlink(partial.c_str());
        return result;
      }
    } else if (errno != EEXIST || n == 100) {
      result.error = "cannot write in " + pc::Printable(folder) + ": " + Reason(errno);
      return result;
    }
  }
  errno = 0;
  // On the disk before it gets its name, so a crash leaves either the whole
  // picture or none under that name.
  const bool written = pc::WritePng(file, frame);
  const int writeError = errno;
  if (written) fsync(fileno(file));
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    result.error = "cannot write in " + pc::Printable(folder) + ": " + Reason(written ? errno : writeError);
    unlink(partial.c_str());
    return result;
  }
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string target = folder + "/" + ScreenshotName(when, attempt);
    const int moved = MoveIntoPlace(partial, target);
    if (moved == 0) {
      result.saved = true;
      result.path = target;
      return result;
    }
    if (moved != EEXIST) {
      result.error = "cannot name the picture in " + pc::Printable(folder) + ": " + Reason(moved);
      break;
    }
  }
  if (result.error.empty()) result.error = "too many pictures of this second in " + pc::Printable(folder);
  unlink(partial.c_str());
  return result;
}

ScreenshotResult SaveScreenshotNow(const pc::Pc& pc) {
  pc::Frame shot;
  pc::Rasterise(pc.vga, pc.Frame(), shot);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SaveScreenshot(shot, PicturesFolderFromEnvironment(), local);
}

std::string ScreenshotMessage(const ScreenshotResult& result) {
  return result.saved ? "saved " + pc::Printable(result.path) : "screenshot failed: " + result.error;
}

}  // namespace host
