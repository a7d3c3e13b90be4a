#include "render/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "render/output_file.h"

namespace render {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// The file name of a path: what follows the last '/', trailing slashes
// ignored. A path of slashes alone has none.
std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool valid = false;
  bool operator==(const FileId& other) const {
    return valid && other.valid && device == other.device && inode == other.inode;
  }
};

FileId IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return FileId{st.st_dev, st.st_ino, true};
}

// The lines on standard error: failures, and the progress line that each
// message must first clear.
class Reporter {
 public:
  Reporter(size_t total, bool progress) : total_(total), progress_(progress) {}

  void Failed(const std::string& file, const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++failed_;
    ClearLine();
    std::fprintf(stderr, "tapestry-render: %s: %s\n", PrintableName(file).c_str(), reason.c_str());
    shown_ = false;
  }
  void Progress(size_t done, bool last) {
    if (!progress_) return;
    std::lock_guard lock(mutex_);
    ClearLine();
    std::fprintf(stderr, "%zu of %zu files", done, total_);
    if (failed_ > 0) std::fprintf(stderr, ", %zu failed", failed_);
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
    shown_ = !last;
  }
  size_t FailedCount() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  void ClearLine() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

  std::mutex mutex_;
  size_t total_;
  bool progress_;
  size_t failed_ = 0;
  bool shown_ = false;
};

}  // namespace

std::string OutputName(const std::string& file, const std::string& extension, uint32_t suffix) {
  std::string name(BaseName(file));
  if (name.empty() || name == "/") name = "file";
  if (suffix != 0) name += "-" + std::to_string(suffix);
  return name + extension;
}

std::vector<uint32_t> OutputSuffixes(const std::vector<std::string>& files, const std::string& extension,
                                     const std::string& dir) {
  // Names already given, kept as hashes: two names with one hash only cost
  // a needless suffix, never a shared name.
  std::unordered_set<size_t> taken;
  const auto hash = [](const std::string& name) { return std::hash<std::string>{}(name); };
  // An input that lives in the output folder keeps its name out of reach.
  const FileId dirId = IdOf(dir);
  std::string lastFolder;
  bool lastInDir = false;
  for (const std::string& file : files) {
    const std::string folder(Folder(file));
    if (folder != lastFolder || &file == &files.front()) {
      lastFolder = folder;
      lastInDir = IdOf(folder) == dirId;
    }
    if (lastInDir) taken.insert(hash(std::string(BaseName(file))));
  }
  // Where the search for a free suffix goes on for each name, so that many
  // inputs of one name cost one step each, not one per earlier namesake.
  std::unordered_map<size_t, uint32_t> nextSuffix;
  std::vector<uint32_t> suffixes(files.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t base = hash(OutputName(files[i], extension, 0));
    const auto next = nextSuffix.try_emplace(base, 0).first;
    uint32_t suffix = next->second;
    while (!taken.insert(hash(OutputName(files[i], extension, suffix))).second) suffix = suffix == 0 ? 2 : suffix + 1;
    suffixes[i] = suffix;
    next->second = suffix == 0 ? 2 : suffix + 1;
  }
  return suffixes;
}

int RunBatch(const std::vector<std::string>& files, const BatchOptions& options, const RendererFactory& make) {
  if (::mkdir(options.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "tapestry-render: cannot make %s: %s\n", PrintableName(options.dir).c_str(),
                 std::strerror(errno));
    return kExitFailure;
  }
  const int dirFd = ::open(options.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string error;
  // A folder that cannot take a file fails once, not once per input.
  if (dirFd < 0 || !ProbeWritable(dirFd, error)) {
    if (dirFd < 0) error = std::strerror(errno);
    std::fprintf(stderr, "tapestry-render: cannot write to %s: %s\n", PrintableName(options.dir).c_str(),
                 error.c_str());
    if (dirFd >= 0) ::close(dirFd);
    return kExitFailure;
  }

  const std::vector<uint32_t> suffixes = OutputSuffixes(files, options.extension, options.dir);
  Reporter reporter(files.size(), ::isatty(STDERR_FILENO) == 1);
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex finishedMutex;
  std::condition_variable finished;
  unsigned running = 0;

  auto work = [&] {
    std::unique_ptr<FileRenderer> renderer = make();
    std::vector<uint8_t> out;
    std::string reason;
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= files.size() || Interrupted()) break;
      reason.clear();
      bool ok = false;
      try {
        ok = renderer->Render(files[i], out, reason) &&
             WriteReplacing(dirFd, OutputName(files[i], options.extension, suffixes[i]), out, reason);
      } catch (const std::exception& e) {
        reason = e.what();
      }
      if (!ok && !Interrupted()) reporter.Failed(files[i], reason);
      done.fetch_add(1);
      // A picture of a big file is not kept around for the next one.
      if (out.capacity() > (size_t{4} << 20)) out = {};
    }
    std::lock_guard lock(finishedMutex);
    --running;
    finished.notify_all();
  };

  unsigned workers = options.workers != 0 ? options.workers : std::max(1u, std::thread::hardware_concurrency());
  workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(files.size(), 1)));
  std::vector<std::thread> threads;
  running = workers;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  {
    std::unique_lock lock(finishedMutex);
    while (!finished.wait_for(lock, kProgressPeriod, [&] { return running == 0; })) {
      lock.unlock();
      reporter.Progress(done.load(), false);
      lock.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  ::close(dirFd);
  if (Interrupted()) {
    std::fprintf(stderr, "tapestry-render: interrupted after %zu of %zu files\n", done.load(), files.size());
    return kExitInterrupted;
  }
  reporter.Progress(done.load(), true);
  return reporter.FailedCount() > 0 ? kExitFailure : 0;
}

}  // namespace render
