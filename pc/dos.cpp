#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "pc/pseudo_fs.h"

namespace pc {

namespace {

// How many folder namings and open searches are kept. DOS searches are
// never closed, so the oldest ones are dropped; a find next on a dropped
// search reports no more files.
constexpr size_t kMaxListings = 64;
// Namings of more names than this in all are not kept either, so a walk
// through several huge folders does not pile up memory; the folder being
// named is always kept.
constexpr size_t kMaxListedNames = 400'000;
constexpr size_t kMaxSearches = 16;
constexpr uint16_t kFirstFileHandle = 5;  // 0-4: standard input, output, error, AUX, PRN

// The made-up disk geometry of function 36h: 32 KB clusters of 512-byte
// sectors, at most 65535 of them, so AX * CX * DX never exceeds
// 64 * 512 * 65535 = 2 147 450 880, which a program may still hold in a
// signed 32-bit number.
constexpr uint64_t kSectorsPerCluster = 64;
constexpr uint64_t kBytesPerSector = 512;
constexpr uint64_t kClusterBytes = kSectorsPerCluster * kBytesPerSector;
constexpr uint64_t kMaxClusters = 65535;

// A listing is trusted only when its folder's last change lies clearly
// before the moment it was read: file systems keep folder times with a
// granularity from a few milliseconds (ext4) to two seconds (FAT), and a
// file created within that granularity after the read would otherwise stay
// invisible until the folder changed again.
constexpr int64_t kRacyNanoseconds = 2'000'000'000;

// How long the stat a search took of the entry it delivered may stand in
// for a fresh look when that entry is opened: long enough for the scan,
// which opens each file right after the search found it, and short enough
// that nothing the user does later relies on it.
constexpr int64_t kDeliveryTrustNanoseconds = 100'000'000;

// Search state bytes of the record, laid out like DOS's own: the drive, the
// pattern in field form, the search attribute, then our search number and
// the position of the next entry.
constexpr size_t kStateDrive = 0;
constexpr size_t kStatePattern = 1;
constexpr size_t kStateAttribute = 12;
constexpr size_t kStateId = 13;
constexpr size_t kStateIndex = 17;

constexpr char kAnySeparator[] = "\\/";

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

int64_t Monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return Nanoseconds(t);
}

void PutU32(std::array<uint8_t, 21>& state, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) state[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const std::array<uint8_t, 21>& state, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{state[at + i]} << (8 * i);
  return value;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DosError FromErrno(int error, DosError missing) {
  switch (error) {
    case ENOENT:
    case ELOOP:
    case ENAMETOOLONG:
      return missing;
    case ENOTDIR:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    default:  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, ENXIO, EBUSY, ...
      return DosError::kAccessDenied;
  }
}

namespace {

// The offset of local time from UTC at `when`, in seconds.
long UtcOffset(time_t when) {
  tm local{};
  return localtime_r(&when, &local) != nullptr ? local.tm_gmtoff : 0;
}

// Packs a host time into DOS's time and date words, in local time, clamped
// to the dates DOS can hold. A search packs the time of every entry it
// delivers, and localtime_r costs several hundred instructions a call;
// the offset from UTC changes only at daylight-saving switches, at most a
// few times a year, so it is looked up once per UTC day and used for
// every time of a day that starts and ends with the same offset. A day
// with a switch in it goes through localtime_r for each time.
// (The zone is what the process had when a day was first packed; Tapestry
// never changes it while it runs.)
std::pair<uint16_t, uint16_t> PackTime(time_t when) {
  constexpr int64_t kDay = 86400;
  constexpr long kMixedDay = LONG_MIN;
  constexpr size_t kMaxDays = 4096;
  constexpr std::pair<uint16_t, uint16_t> kEarliest = {0, (1 << 5) | 1};  // 1 January 1980, midnight
  constexpr std::pair<uint16_t, uint16_t> kLatest = {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  // Times two days or more outside DOS's dates (1980-2107) are outside them
  // in every zone, and are clamped before any arithmetic that could
  // overflow with a file's wildest time.
  constexpr int64_t kFirstDosSecond = 315532800;   // 1980-01-01 00:00 UTC
  constexpr int64_t kPastLastDosSecond = 4354819200;  // 2108-01-01 00:00 UTC
  if (int64_t{when} < kFirstDosSecond - 2 * kDay) return kEarliest;
  if (int64_t{when} > kPastLastDosSecond + 2 * kDay) return kLatest;
  thread_local std::unordered_map<int64_t, long> offsetOfDay;

  const int64_t day = (when >= 0 ? when : when - (kDay - 1)) / kDay;
  auto known = offsetOfDay.find(day);
  if (known == offsetOfDay.end()) {
    if (offsetOfDay.size() >= kMaxDays) offsetOfDay.clear();
    const long first = UtcOffset(static_cast<time_t>(day * kDay));
    const long last = UtcOffset(static_cast<time_t>(day * kDay + kDay - 1));
    known = offsetOfDay.emplace(day, first == last ? first : kMixedDay).first;
  }
  const int64_t local = int64_t{when} + (known->second != kMixedDay ? known->second : UtcOffset(when));

  namespace chr = std::chrono;
  const int64_t localDay = (local >= 0 ? local : local - (kDay - 1)) / kDay;
  const int64_t seconds = local - localDay * kDay;
  const chr::year_month_day date{chr::sys_days{chr::days{localDay}}};
  const int year = static_cast<int>(date.year());
  if (year < 1980) return kEarliest;
  if (year > 2107) return kLatest;
  const auto hour = static_cast<int>(seconds / 3600);
  const auto minute = static_cast<int>(seconds / 60 % 60);
  const auto second = static_cast<int>(seconds % 60);
  const auto time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  const auto packedDate = static_cast<uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(date.month()) << 5) |
                                                static_cast<unsigned>(date.day()));
  return {time, packedDate};
}

DosDate MakeDate(int year, unsigned month, unsigned day) {
  namespace chr = std::chrono;
  const chr::year_month_day ymd{chr::year{year}, chr::month{month}, chr::day{day}};
  const chr::weekday weekday{chr::sys_days{ymd}};
  return DosDate{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                 static_cast<uint8_t>(weekday.c_encoding())};
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st{};
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Private record types

struct Dos::Listing {
  dosname::FolderNaming naming;
  std::vector<dosname::Fields> fields;  // the DOS names in field form, for matching
  std::unordered_map<std::string, uint32_t> byDos;  // DOS name -> index into naming
  bool readable = true;
  bool pseudo = false;  // the folder lies on a kernel pseudo file system
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  int64_t readAt = 0;
};

struct Dos::Search {
  Search() = default;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() { CloseFolder(); }
  void CloseFolder() {
    if (folderFd >= 0) close(folderFd);
    folderFd = -1;
  }

  uint32_t id = 0;
  std::string hostFolder;
  // The folder itself, held while the search runs, so that each entry is
  // looked at by its name in the folder and not by its whole path again.
  int folderFd = -1;
  uint64_t generation = 0;  // of the current directory it searches, 0 for any other folder
  std::shared_ptr<const Listing> listing;
  dosname::Fields pattern{};
  uint8_t attributes = 0;
  bool atRoot = false;
  std::pair<uint16_t, uint16_t> folderTime;  // for "." and ".."
};

struct Dos::OpenFile {
  int fd = -1;             // -1: a file that is not a regular file, read as empty
  uint8_t access = 0;
  int64_t position = 0;
  int64_t size = 0;        // as DOS's file table keeps it: from the open, then our own writes
};

struct Dos::Resolved {
  uint8_t drive = 0;
  std::vector<Component> folder;  // the folder holding the leaf
  std::string hostFolder;         // its host path
  bool hasLeaf = false;           // false: the path names `folder` itself
  bool leafFound = false;
  bool leafValid = true;          // false: the leaf holds bytes no DOS name can hold
  Component leaf;                 // when not found: dos = the name asked for
};

// ---------------------------------------------------------------------------
// Search record

std::string_view SearchRecord::Name() const {
  return std::string_view(name.data(), strnlen(name.data(), name.size()));
}

std::array<uint8_t, SearchRecord::kBytes> SearchRecord::ToBytes() const {
  std::array<uint8_t, kBytes> bytes{};
  std::copy(state.begin(), state.end(), bytes.begin());
  bytes[21] = attribute;
  bytes[22] = static_cast<uint8_t>(time);
  bytes[23] = static_cast<uint8_t>(time >> 8);
  bytes[24] = static_cast<uint8_t>(date);
  bytes[25] = static_cast<uint8_t>(date >> 8);
  const auto unsignedSize = static_cast<uint32_t>(size);
  for (size_t i = 0; i < 4; ++i) bytes[26 + i] = static_cast<uint8_t>(unsignedSize >> (8 * i));
  std::copy(name.begin(), name.end(), bytes.begin() + 30);
  return bytes;
}

SearchRecord SearchRecord::FromBytes(std::span<const uint8_t, kBytes> bytes) {
  SearchRecord r;
  std::copy(bytes.begin(), bytes.begin() + 21, r.state.begin());
  r.attribute = bytes[21];
  r.time = static_cast<uint16_t>(bytes[22] | (bytes[23] << 8));
  r.date = static_cast<uint16_t>(bytes[24] | (bytes[25] << 8));
  uint32_t unsignedSize = 0;
  for (size_t i = 0; i < 4; ++i) unsignedSize |= uint32_t{bytes[26 + i]} << (8 * i);
  r.size = static_cast<int32_t>(unsignedSize);
  std::copy(bytes.begin() + 30, bytes.end(), r.name.begin());
  r.name.back() = 0;
  return r;
}

// ---------------------------------------------------------------------------
// Configuration

std::optional<DosDate> ParseDosDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  if (year < 1980 || year > 2099 || month < 1 || day < 1) return std::nullopt;
  namespace chr = std::chrono;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  return MakeDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

DosConfig DosConfigFromEnvironment(const std::vector<std::string>& entries,
                                   const std::string& currentDirectory,
                                   std::vector<std::string>* problems) {
  auto complain = [&](std::string text) {
    if (problems != nullptr) problems->push_back(std::move(text));
  };
  DosConfig config;
  config.startDirectory = currentDirectory;
  for (const std::string& entry : entries) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    config.environment.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  auto find = [&](std::string_view name) -> std::string* {
    for (auto& [key, value] : config.environment) {
      if (key == name) return &value;
    }
    return nullptr;
  };

  if (const std::string* drives = find("TAPESTRY_DRIVES")) {
    std::string_view rest(*drives);
    while (!rest.empty()) {
      const size_t semicolon = rest.find(';');
      std::string_view item = rest.substr(0, semicolon);
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      std::string_view letterPart = item.substr(0, eq);
      if (letterPart.size() == 2 && letterPart[1] == ':') letterPart.remove_suffix(1);
      const char letter = letterPart.size() == 1 ? Upper(letterPart)[0] : 0;
      const std::string_view path =
          eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
      if (letter < 'A' || letter > 'Z' || path.empty() || path[0] != '/') {
        complain("TAPESTRY_DRIVES: \"" + std::string(item) +
                 "\" is not a drive letter, \"=\" and an absolute folder");
      } else if (letter == 'C') {
        complain("TAPESTRY_DRIVES: C: is always the root folder and cannot be moved");
      } else {
        std::erase_if(config.drives, [&](const DriveMapping& d) { return d.letter == letter; });
        config.drives.push_back(DriveMapping{letter, std::string(path)});
      }
    }
  }
  // An empty value counts as not set, as with TAPESTRY_DRIVES.
  if (const std::string* date = find("TAPESTRY_DATE"); date != nullptr && !date->empty()) {
    config.date = ParseDosDate(*date);
    if (!config.date) complain("TAPESTRY_DATE: \"" + *date + "\" is not a date YYYY-MM-DD in 1980-2099");
  }

  // The program reads PATH and COMSPEC as DOS paths, so the host's are
  // translated through the drive map. Folders that do not exist are dropped.
  DosConfig probeConfig = config;
  probeConfig.environment.clear();
  Dos probe(probeConfig);
  if (std::string* path = find("PATH")) {
    std::string translated;
    std::string_view rest(*path);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
      if (folder.empty() || folder[0] != '/') continue;
      if (auto dosPath = probe.DosPathFromHost(folder)) {
        if (!translated.empty()) translated += ';';
        translated += *dosPath;
      }
    }
    *path = translated;
  }
  if (find("COMSPEC") == nullptr) {
    const std::string* shell = find("SHELL");
    const std::string hostShell = (shell != nullptr && !shell->empty()) ? *shell : "/bin/sh";
    if (auto dosShell = probe.DosPathFromHost(hostShell)) {
      config.environment.emplace_back("COMSPEC", *dosShell);
    }
  }
  return config;
}

DosConfig DosConfigFromProcess(std::vector<std::string>* problems) {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  std::string cwd;
  if (char* here = getcwd(nullptr, 0)) {
    cwd = here;
    std::free(here);
  } else {
    cwd = "/";
  }
  return DosConfigFromEnvironment(entries, cwd, problems);
}

// ---------------------------------------------------------------------------
// Construction

Dos::Dos(DosConfig config) : config_(std::move(config)) {
  fileCalls_ = config_.fileCalls ? config_.fileCalls : std::make_shared<HostFileCalls>();
  KeepFileSizeSignalHarmless();
  drives_[2] = Drive{"/", {}};
  for (const DriveMapping& mapping : config_.drives) {
    const char letter = Upper(std::string(1, mapping.letter))[0];
    if (letter < 'A' || letter > 'Z' || letter == 'C' || mapping.hostRoot.empty()) continue;
    std::string root = mapping.hostRoot;
    if (char* real = realpath(root.c_str(), nullptr)) {
      root = real;
      std::free(real);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    drives_[static_cast<size_t>(letter - 'A')] = Drive{root, {}};
  }

  euid_ = geteuid();
  groups_.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> list(static_cast<size_t>(count));
    const int got = getgroups(count, list.data());
    for (int i = 0; i < got; ++i) groups_.push_back(list[static_cast<size_t>(i)]);
  }

  files_.resize(static_cast<size_t>(std::max(config_.maxHandles, int{kFirstFileHandle})));

  if (!config_.startDirectory.empty()) {
    if (auto place = Locate(config_.startDirectory)) {
      currentDrive_ = place->first;
      drives_[place->first]->current = std::move(place->second);
      // C: holds every host folder, so its own current directory is the
      // start folder too when that lies on a mapped drive.
      if (place->first != 2) {
        if (auto onC = Locate(config_.startDirectory, false)) {
          drives_[2]->current = std::move(onC->second);
        }
      }
    }
  }
}

Dos::~Dos() {
  for (auto& file : files_) {
    if (file && file->fd >= 0) close(file->fd);
  }
}

// ---------------------------------------------------------------------------
// Drives

const Dos::Drive* Dos::DriveAt(uint8_t index) const {
  if (index >= drives_.size() || !drives_[index]) return nullptr;
  return &*drives_[index];
}

uint8_t Dos::DriveLetterCount() const {
  uint8_t highest = 0;
  for (uint8_t i = 0; i < drives_.size(); ++i) {
    if (drives_[i]) highest = static_cast<uint8_t>(i + 1);
  }
  return std::max<uint8_t>(5, highest);
}

uint8_t Dos::SelectDrive(uint8_t drive) {
  if (const Drive* d = DriveAt(drive); d != nullptr && IsDirectory(d->root) && drive != currentDrive_) {
    currentDrive_ = drive;
    ++currentGeneration_;
  }
  return DriveLetterCount();
}

DiskFree Dos::GetDiskFree(uint8_t drive) const {
  const uint8_t index = drive == 0 ? currentDrive_ : static_cast<uint8_t>(drive - 1);
  const Drive* d = DriveAt(index);
  if (d == nullptr || !IsDirectory(d->root)) return DiskFree{};
  uint64_t total = 1;
  uint64_t free = 0;
  struct statvfs vfs{};
  if (statvfs(d->root.c_str(), &vfs) == 0) {
    total = uint64_t{vfs.f_blocks} * vfs.f_frsize / kClusterBytes;
    free = uint64_t{vfs.f_bavail} * vfs.f_frsize / kClusterBytes;
  }
  // Pseudo file systems report no blocks at all; they still hold folders a
  // program can walk, so they count as a drive of one cluster.
  total = std::clamp<uint64_t>(total, 1, kMaxClusters);
  free = std::min(free, total);
  return DiskFree{static_cast<uint16_t>(kSectorsPerCluster), static_cast<uint16_t>(free),
                  static_cast<uint16_t>(kBytesPerSector), static_cast<uint16_t>(total)};
}

std::string Dos::HostPathOf(uint8_t drive, const std::vector<Component>& folder) const {
  std::string path = drives_[drive]->root;
  for (const Component& c : folder) path = JoinHost(path, c.host);
  return path;
}

// ---------------------------------------------------------------------------
// Folder namings

DosError Dos::ListFolder(const std::string& hostFolder, Freshness freshness,
                         std::shared_ptr<const Listing>& listing, bool* justRead) {
  struct stat st{};
  if (stat(hostFolder.c_str(), &st) != 0) return FromErrno(errno, DosError::kPathNotFound);
  if (!S_ISDIR(st.st_mode)) return DosError::kPathNotFound;

  auto cached = std::find_if(listings_.begin(), listings_.end(),
                             [&](const CachedListing& c) { return c.hostFolder == hostFolder; });
  const Listing* previous = nullptr;
  if (cached != listings_.end()) {
    const Listing& old = *cached->listing;
    const bool sameFolder = old.device == st.st_dev && old.inode == st.st_ino;
    // A listing read soon after the folder changed may miss a name created
    // in the same tick of the folder's clock. A lookup that finds its name
    // in it can still use it (the name is there, and a miss reads the folder
    // again); a search, which must show every name, cannot. Without this a
    // scan right after a delete would read the folder once per file opened.
    const bool settled = old.readAt - std::max(old.modified, old.changed) > kRacyNanoseconds;
    const bool unchanged = sameFolder && old.modified == Nanoseconds(st.st_mtim) &&
                           old.changed == Nanoseconds(st.st_ctim) &&
                           (settled || freshness == Freshness::kAnyRead);
    if (freshness != Freshness::kReread && !cached->stale && unchanged) {
      listing = cached->listing;
      // Keep the most recently used namings at the back.
      std::rotate(cached, cached + 1, listings_.end());
      if (justRead != nullptr) *justRead = false;
      return DosError::kNone;
    }
    if (sameFolder) previous = &old;
  }

  auto fresh = std::make_shared<Listing>();
  fresh->device = st.st_dev;
  fresh->inode = st.st_ino;
  fresh->modified = Nanoseconds(st.st_mtim);
  fresh->changed = Nanoseconds(st.st_ctim);
  fresh->readAt = Now();
  fresh->pseudo = OnPseudoFileSystem(hostFolder);
  std::vector<std::string> names;
  if (DIR* dir = opendir(hostFolder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
  } else {
    fresh->readable = false;
  }
  fresh->naming = dosname::NameFolder(std::move(names), previous != nullptr ? &previous->naming : nullptr,
                                     nameMemory_[hostFolder]);
  fresh->byDos.reserve(fresh->naming.dos.size());
  fresh->fields.reserve(fresh->naming.dos.size());
  for (uint32_t i = 0; i < fresh->naming.dos.size(); ++i) {
    fresh->fields.push_back(dosname::ToFields(fresh->naming.dos[i]));
    if (!fresh->naming.dos[i].empty()) fresh->byDos.emplace(fresh->naming.dos[i], i);
  }

  if (cached != listings_.end()) listings_.erase(cached);
  listings_.push_back(CachedListing{hostFolder, fresh, false});
  size_t kept = 0;
  for (const CachedListing& c : listings_) kept += c.listing->naming.host.size();
  while (listings_.size() > 1 && (listings_.size() > kMaxListings || kept > kMaxListedNames)) {
    kept -= listings_.front().listing->naming.host.size();
    listings_.erase(listings_.begin());
  }
  listing = std::move(fresh);
  if (justRead != nullptr) *justRead = true;
  return DosError::kNone;
}

void Dos::Forget(const std::string& hostFolder) {
  for (CachedListing& c : listings_) {
    if (c.hostFolder == hostFolder) c.stale = true;
  }
  if (delivered_.hostFolder == hostFolder) delivered_.valid = false;
}

const Dos::Delivered* Dos::RecentDelivery(std::string_view path) const {
  if (!delivered_.valid || delivered_.generation != currentGeneration_ || path.size() != delivered_.dos.size()) {
    return nullptr;
  }
  // The name as DOS reads it: upper case. A DOS name holds no drive colon
  // and no separator, so an equal path is that bare name in the current
  // directory.
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] >= 'a' && path[i] <= 'z' ? static_cast<char>(path[i] - 'a' + 'A') : path[i];
    if (c != delivered_.dos[i]) return nullptr;
  }
  if (Monotonic() - delivered_.at > kDeliveryTrustNanoseconds) return nullptr;
  return &delivered_;
}

void Dos::FallBackToExistingFolder(uint8_t drive) {
  Drive& d = *drives_[drive];
  while (!d.current.empty() && !IsDirectory(HostPathOf(drive, d.current))) {
    d.current.pop_back();
    ++currentGeneration_;
  }
}

DosError Dos::Lookup(const std::string& hostFolder, const std::string& dosName,
                     std::optional<Component>& found) {
  found.reset();
  std::shared_ptr<const Listing> listing;
  bool justRead = false;
  if (DosError e = ListFolder(hostFolder, Freshness::kAnyRead, listing, &justRead); e != DosError::kNone) return e;
  if (!listing->readable) {
    // Without the folder's names only a plain name can be found, under the
    // spellings a host user would most likely have given it.
    for (const std::string& candidate : {Lower(dosName), dosName}) {
      struct stat st{};
      if (lstat(JoinHost(hostFolder, candidate).c_str(), &st) == 0) {
        found = Component{candidate, dosName};
        return DosError::kNone;
      }
    }
    return DosError::kNone;
  }
  auto hit = listing->byDos.find(dosName);
  if (hit == listing->byDos.end() && !justRead) {
    if (DosError e = ListFolder(hostFolder, Freshness::kReread, listing); e != DosError::kNone) return e;
    hit = listing->byDos.find(dosName);
  }
  if (hit != listing->byDos.end()) found = Component{listing->naming.host[hit->second], dosName};
  return DosError::kNone;
}

std::optional<std::pair<uint8_t, std::vector<Dos::Component>>> Dos::Locate(std::string_view hostPath, bool useMappedDrives) {
  char* real = realpath(std::string(hostPath).c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  const std::string path(real);
  std::free(real);

  // The deepest mapped folder that holds the path; C: holds everything.
  uint8_t drive = 2;
  size_t rootLength = 1;
  for (uint8_t i = 0; i < drives_.size(); ++i) {
    if (!useMappedDrives || !drives_[i] || i == 2) continue;
    const std::string& root = drives_[i]->root;
    const bool inside = path.compare(0, root.size(), root) == 0 &&
                        (path.size() == root.size() || path[root.size()] == '/' || root == "/");
    if (inside && (drive == 2 || root.size() > rootLength)) {
      drive = i;
      rootLength = root.size();
    }
  }

  std::vector<Component> components;
  std::string folder = drives_[drive]->root;
  size_t at = rootLength;
  while (at < path.size()) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, end - at);
    at = end;
    std::shared_ptr<const Listing> listing;
    if (ListFolder(folder, Freshness::kSettled, listing) != DosError::kNone) return std::nullopt;
    std::string dos;
    const auto& hosts = listing->naming.host;
    const auto it = std::lower_bound(hosts.begin(), hosts.end(), name);
    if (it != hosts.end() && *it == name) {
      dos = listing->naming.dos[static_cast<size_t>(it - hosts.begin())];
    } else if (!listing->readable) {
      // A folder we may pass through but not read: its plain names are
      // still known, and any other gets the first alias of its stem.
      auto plain = dosname::PlainName(name);
      dos = plain ? *plain : dosname::AliasName(dosname::MakeAliasStem(name), 1);
    }
    if (dos.empty()) return std::nullopt;
    components.push_back(Component{name, dos});
    folder = JoinHost(folder, name);
  }
  return std::make_pair(drive, std::move(components));
}

// ---------------------------------------------------------------------------
// Paths

DosError Dos::Resolve(std::string_view path, Resolved& out) {
  out = Resolved{};
  if (path.empty()) return DosError::kPathNotFound;
  uint8_t drive = currentDrive_;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = Upper(path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z' || !drives_[static_cast<size_t>(letter - 'A')]) {
      return DosError::kInvalidDrive;
    }
    drive = static_cast<uint8_t>(letter - 'A');
    path.remove_prefix(2);
  }
  out.drive = drive;
  const bool absolute = !path.empty() && IsSeparator(path[0]);
  out.folder = absolute ? std::vector<Component>{} : drives_[drive]->current;
  out.hostFolder = HostPathOf(drive, out.folder);

  std::vector<std::string_view> parts;
  for (size_t at = 0; at < path.size();) {
    const size_t end = std::min(path.find_first_of(kAnySeparator, at), path.size());
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  const bool endsInFolder = path.empty() || IsSeparator(path.back());
  const size_t folderParts = endsInFolder ? parts.size() : parts.size() - 1;

  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool isLeaf = i >= folderParts;
    if (part == ".") continue;
    if (part == "..") {
      if (out.folder.empty()) return DosError::kPathNotFound;
      out.folder.pop_back();
      out.hostFolder = HostPathOf(drive, out.folder);
      continue;
    }
    const std::optional<std::string> name = dosname::NormalizeComponent(part);
    if (!name && !isLeaf) return DosError::kPathNotFound;
    if (!name) {
      out.hasLeaf = true;
      out.leafValid = false;
      out.leaf.dos = Upper(part);
      return DosError::kNone;
    }
    std::optional<Component> found;
    if (DosError e = Lookup(out.hostFolder, *name, found); e != DosError::kNone) {
      return e == DosError::kAccessDenied ? e : DosError::kPathNotFound;
    }
    if (isLeaf) {
      out.hasLeaf = true;
      out.leafFound = found.has_value();
      out.leaf = found ? *found : Component{{}, *name};
    } else {
      if (!found) return DosError::kPathNotFound;
      out.hostFolder = JoinHost(out.hostFolder, found->host);
      out.folder.push_back(std::move(*found));
    }
  }
  return DosError::kNone;
}

DosError Dos::ResolveExisting(std::string_view path, Resolved& out, std::string& hostPath) {
  if (DosError e = Resolve(path, out); e != DosError::kNone) return e;
  if (out.hasLeaf && !out.leafFound) return DosError::kFileNotFound;
  hostPath = out.hasLeaf ? JoinHost(out.hostFolder, out.leaf.host) : out.hostFolder;
  return DosError::kNone;
}

DosError Dos::ResolveFile(std::string_view path, std::string& hostPath, std::string& hostName,
                          std::string& hostFolder) {
  Resolved r;
  if (DosError e = ResolveExisting(path, r, hostPath); e != DosError::kNone) return e;
  if (!r.hasLeaf) return DosError::kAccessDenied;
  hostName = r.leaf.host;
  hostFolder = std::move(r.hostFolder);
  return DosError::kNone;
}

DosError Dos::HostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved r;
  if (DosError e = Resolve(dosPath, r); e != DosError::kNone) return e;
  if (!r.leafValid) return DosError::kPathNotFound;
  hostPath = r.hostFolder;
  if (r.hasLeaf) hostPath = JoinHost(hostPath, r.leafFound ? r.leaf.host : Lower(r.leaf.dos));
  return DosError::kNone;
}

std::string Dos::CurrentHostDirectory() const {
  return HostPathOf(currentDrive_, drives_[currentDrive_]->current);
}

std::optional<std::string> Dos::DosPathFromHost(std::string_view hostPath) {
  auto place = Locate(hostPath);
  if (!place) return std::nullopt;
  std::string path = std::string(1, static_cast<char>('A' + place->first)) + ":\\";
  for (size_t i = 0; i < place->second.size(); ++i) {
    if (i > 0) path += '\\';
    path += place->second[i].dos;
  }
  return path;
}

// ---------------------------------------------------------------------------
// Directories

DosError Dos::GetCurrentDirectory(uint8_t drive, std::string& path) {
  const uint8_t index = drive == 0 ? currentDrive_ : static_cast<uint8_t>(drive - 1);
  const Drive* d = DriveAt(index);
  if (d == nullptr) return DosError::kInvalidDrive;
  FallBackToExistingFolder(index);
  path.clear();
  for (const Component& c : d->current) {
    if (!path.empty()) path += '\\';
    path += c.dos;
  }
  return DosError::kNone;
}

DosError Dos::ChangeDirectory(std::string_view path) {
  Resolved r;
  if (DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (r.hasLeaf) {
    if (!r.leafFound) return DosError::kPathNotFound;
    r.folder.push_back(r.leaf);
  }
  if (!IsDirectory(HostPathOf(r.drive, r.folder))) return DosError::kPathNotFound;
  drives_[r.drive]->current = std::move(r.folder);
  ++currentGeneration_;
  return DosError::kNone;
}

// ---------------------------------------------------------------------------
// Attributes

bool Dos::Writable(uint32_t mode, uint32_t uid, uint32_t gid) const {
  // The superuser may write anything; a file still counts as read-only for
  // it when nobody at all has write permission, which is how a host user
  // marks a file "do not touch".
  if (euid_ == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (uid == euid_) return (mode & S_IWUSR) != 0;
  if (std::find(groups_.begin(), groups_.end(), gid) != groups_.end()) return (mode & S_IWGRP) != 0;
  return (mode & S_IWOTH) != 0;
}

uint8_t Dos::Attributes(std::string_view hostName, uint32_t mode, uint32_t uid, uint32_t gid, bool pseudo) const {
  uint8_t attributes = 0;
  if (S_ISDIR(mode)) {
    attributes = dosattr::kDirectory;
  } else {
    attributes = dosattr::kArchive;
    if (pseudo || !Writable(mode, uid, gid)) attributes |= dosattr::kReadOnly;
  }
  if (!hostName.empty() && hostName[0] == '.') attributes |= dosattr::kHidden;
  return attributes;
}

uint8_t Dos::AttributesAt(const std::string& hostPath, std::string_view hostName, const struct stat& st) const {
  const bool pseudo = S_ISREG(st.st_mode) && OnPseudoFileSystem(hostPath);
  return Attributes(hostName, st.st_mode, st.st_uid, st.st_gid, pseudo);
}

DosError Dos::GetAttributes(std::string_view path, uint8_t& attributes) {
  Resolved r;
  std::string host;
  if (DosError e = ResolveExisting(path, r, host); e != DosError::kNone) return e;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return FromErrno(errno, DosError::kFileNotFound);
  if (!r.hasLeaf) {
    attributes = dosattr::kDirectory;
    return DosError::kNone;
  }
  attributes = AttributesAt(host, r.leaf.host, st);
  return DosError::kNone;
}

DosError Dos::Delete(std::string_view path, const FileIdentity* expected) {
  Resolved r;
  std::string host;
  if (DosError e = ResolveExisting(path, r, host); e != DosError::kNone) return e;
  if (!r.hasLeaf) return DosError::kAccessDenied;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return FromErrno(errno, DosError::kFileNotFound);
  // The name must still lead to the file the caller saw under it; another
  // file that has taken the name since is not the one to delete.
  if (expected != nullptr && FileIdentity::Of(st) != *expected) return DosError::kFileNotFound;
  if ((AttributesAt(host, r.leaf.host, st) & (dosattr::kDirectory | dosattr::kReadOnly)) != 0) {
    return DosError::kAccessDenied;
  }
  if (unlink(host.c_str()) != 0) return FromErrno(errno, DosError::kFileNotFound);
  Forget(r.hostFolder);
  return DosError::kNone;
}

// ---------------------------------------------------------------------------
// Directory search

DosError Dos::FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  size_t cut = pattern.find_last_of(kAnySeparator);
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  const std::string_view folderPart =
      cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
  const std::string_view namePart =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

  delivered_.valid = false;
  Resolved r;
  uint64_t generation = 0;  // 0: not the current directory
  if (folderPart.empty()) {
    FallBackToExistingFolder(currentDrive_);
    r.drive = currentDrive_;
    r.folder = drives_[currentDrive_]->current;
    generation = currentGeneration_;
  } else if (DosError e = Resolve(folderPart, r); e != DosError::kNone) {
    return e;
  }

  // Read-only, archive and bit 6 never restrict a search; a search for the
  // volume label alone finds nothing, as these drives have none.
  const uint8_t wanted = attributes & ~(dosattr::kReadOnly | dosattr::kArchive | 0x40);
  if (wanted == dosattr::kVolume) return DosError::kNoMoreFiles;

  auto search = std::make_unique<Search>();
  search->hostFolder = HostPathOf(r.drive, r.folder);
  if (DosError e = ListFolder(search->hostFolder, Freshness::kSettled, search->listing); e != DosError::kNone) {
    return e;
  }
  struct stat folderStat{};
  if (stat(search->hostFolder.c_str(), &folderStat) == 0) search->folderTime = PackTime(folderStat.st_mtime);
  search->folderFd = open(search->hostFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  search->generation = generation;
  search->id = nextSearchId_++;
  if (nextSearchId_ == 0) nextSearchId_ = 1;
  search->pattern = dosname::PatternToFields(namePart);
  search->attributes = wanted;
  search->atRoot = r.folder.empty();

  record = SearchRecord{};
  record.state[kStateDrive] = static_cast<uint8_t>(r.drive + 1);
  std::copy(search->pattern.begin(), search->pattern.end(), record.state.begin() + kStatePattern);
  record.state[kStateAttribute] = wanted;
  PutU32(record.state, kStateId, search->id);
  PutU32(record.state, kStateIndex, search->atRoot ? 2 : 0);

  if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
  searches_.push_back(std::move(search));
  return Continue(*searches_.back(), record);
}

DosError Dos::FindNext(SearchRecord& record) {
  const uint32_t id = GetU32(record.state, kStateId);
  auto it = std::find_if(searches_.begin(), searches_.end(),
                         [&](const std::unique_ptr<Search>& s) { return s->id == id; });
  if (it == searches_.end()) return DosError::kNoMoreFiles;
  std::rotate(it, it + 1, searches_.end());
  return Continue(*searches_.back(), record);
}

DosError Dos::Continue(Search& search, SearchRecord& record) {
  const Listing& listing = *search.listing;
  const uint64_t total = uint64_t{2} + listing.naming.host.size();
  constexpr uint8_t kRestricting =
      dosattr::kDirectory | dosattr::kSystem | dosattr::kHidden | dosattr::kVolume;

  auto deliver = [&](std::string_view name, uint8_t attributes, std::pair<uint16_t, uint16_t> when,
                     int32_t size, uint64_t next) {
    record.attribute = attributes;
    record.time = when.first;
    record.date = when.second;
    record.size = size;
    record.name.fill(0);
    std::copy_n(name.begin(), std::min(name.size(), record.name.size() - 1), record.name.begin());
    PutU32(record.state, kStateIndex, static_cast<uint32_t>(next));
    return DosError::kNone;
  };

  for (uint64_t index = GetU32(record.state, kStateIndex); index < total; ++index) {
    if (index < 2) {
      if (search.atRoot) continue;
      const std::string_view name = index == 0 ? "." : "..";
      if (!dosname::Matches(search.pattern, dosname::ToFields(name))) continue;
      if ((dosattr::kDirectory & ~search.attributes & kRestricting) != 0) continue;
      record.identity = FileIdentity{};
      return deliver(name, dosattr::kDirectory, search.folderTime, 0, index + 1);
    }
    const size_t k = static_cast<size_t>(index - 2);
    const std::string& dos = listing.naming.dos[k];
    const std::string& host = listing.naming.host[k];
    if (dos.empty() || !dosname::Matches(search.pattern, listing.fields[k])) continue;
    // Hidden entries are known by their name alone, so they cost no stat
    // when the search does not want them.
    if (host[0] == '.' && (search.attributes & dosattr::kHidden) == 0) continue;
    // One look at the entry itself, and a second one only for a link, to
    // see what it leads to.
    struct stat st{};
    if (search.folderFd >= 0) {
      if (fstatat(search.folderFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    } else if (lstat(JoinHost(search.hostFolder, host).c_str(), &st) != 0) {
      continue;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && stat(JoinHost(search.hostFolder, host).c_str(), &st) != 0) continue;
    // Files of a folder lie on the folder's file system, unless one is a
    // mount point of its own.
    const bool pseudo = S_ISREG(st.st_mode) &&
                        (st.st_dev == listing.device ? listing.pseudo : OnPseudoFileSystem(JoinHost(search.hostFolder, host)));
    const uint8_t attributes = Attributes(host, st.st_mode, st.st_uid, st.st_gid, pseudo);
    if ((attributes & ~search.attributes & kRestricting) != 0) continue;
    int32_t size = 0;
    if (S_ISREG(st.st_mode)) size = static_cast<int32_t>(std::min<int64_t>(st.st_size, INT32_MAX));
    record.identity = FileIdentity::Of(st);
    delivered_.valid = true;
    delivered_.generation = search.generation;
    delivered_.hostFolder = search.hostFolder;
    delivered_.dos = dos;
    delivered_.host = host;
    delivered_.regular = !link && S_ISREG(st.st_mode);
    delivered_.identity = record.identity;
    delivered_.at = Monotonic();
    return deliver(dos, attributes, PackTime(st.st_mtime), size, index + 1);
  }
  PutU32(record.state, kStateIndex, static_cast<uint32_t>(total));
  search.CloseFolder();
  return DosError::kNoMoreFiles;
}

// ---------------------------------------------------------------------------
// Files by handle

Dos::OpenFile* Dos::FileAt(uint16_t handle) {
  if (handle >= files_.size()) return nullptr;
  return files_[handle].get();
}

DosError Dos::NewHandle(uint16_t& handle) {
  for (size_t i = kFirstFileHandle; i < files_.size(); ++i) {
    if (!files_[i]) {
      handle = static_cast<uint16_t>(i);
      return DosError::kNone;
    }
  }
  return DosError::kTooManyOpenFiles;
}

DosError Dos::Open(std::string_view path, uint8_t access, uint16_t& handle) {
  // Bits 4-7 carry sharing and inheritance modes, which a single program
  // on its own PC has no use for.
  access &= 0x07;
  if (access > dosaccess::kReadWrite) return DosError::kInvalidAccessCode;
  auto file = std::make_unique<OpenFile>();
  file->access = access;
  const int flags = access == dosaccess::kRead ? O_RDONLY : access == dosaccess::kWrite ? O_WRONLY : O_RDWR;
  uint16_t slot = 0;

  // The scan opens each file by its bare name right after the search of the
  // current directory delivered it: the name is resolved already, and the
  // search's look at it showed a regular file (not a link). Such a file is
  // opened straight away; one that has since become another file is no
  // longer the same inode, and O_NOFOLLOW keeps a link swapped in from
  // being followed. Whatever fails the check takes the careful way.
  if (const Delivered* seen = RecentDelivery(path); seen != nullptr && seen->regular && access == dosaccess::kRead) {
    if (DosError e = NewHandle(slot); e != DosError::kNone) return e;
    const std::string known = JoinHost(seen->hostFolder, seen->host);
    const int fd = open(known.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened{};
    if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && FileIdentity::Of(opened) == seen->identity) {
      file->fd = fd;
      file->size = opened.st_size;
      files_[slot] = std::move(file);
      handle = slot;
      return DosError::kNone;
    }
    if (fd >= 0) close(fd);
  }
  delivered_.valid = false;

  Resolved r;
  std::string host;
  if (DosError e = ResolveExisting(path, r, host); e != DosError::kNone) return e;
  if (!r.hasLeaf) return DosError::kAccessDenied;

  // The careful way: look at what the name is before opening anything.
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return FromErrno(errno, DosError::kFileNotFound);
  if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  if (access != dosaccess::kRead && (AttributesAt(host, r.leaf.host, st) & dosattr::kReadOnly) != 0) {
    return DosError::kAccessDenied;
  }
  if (DosError e = NewHandle(slot); e != DosError::kNone) return e;
  if (S_ISREG(st.st_mode)) {
    // O_NONBLOCK: should the name have been swapped for a FIFO since the
    // stat above, the open must still return at once.
    const int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FromErrno(errno, DosError::kFileNotFound);
    struct stat opened{};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      if (access != dosaccess::kRead) return DosError::kAccessDenied;
    } else {
      file->fd = fd;
      file->size = opened.st_size;
    }
  } else if (access != dosaccess::kRead) {
    return DosError::kAccessDenied;
  }
  // A FIFO, socket or device is never opened on the host: reading from one
  // could wait forever or change the device's state. It reads as empty.
  files_[slot] = std::move(file);
  handle = slot;
  return DosError::kNone;
}

DosError Dos::Create(std::string_view path, uint8_t attributes, uint16_t& handle) {
  Resolved r;
  if (DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (!r.hasLeaf || !r.leafValid) return DosError::kPathNotFound;
  const std::string folder = r.hostFolder;
  // New files get the lower-case form of their DOS name, the usual spelling
  // on the host, which names them back the same way.
  const std::string host = JoinHost(folder, r.leafFound ? r.leaf.host : Lower(r.leaf.dos));
  struct stat st{};
  if (stat(host.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
    if ((AttributesAt(host, r.leaf.host, st) & dosattr::kReadOnly) != 0) return DosError::kAccessDenied;
  }
  uint16_t slot = 0;
  if (DosError e = NewHandle(slot); e != DosError::kNone) return e;
  const mode_t mode = (attributes & dosattr::kReadOnly) != 0 ? 0444 : 0666;
  const int fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return FromErrno(errno, DosError::kPathNotFound);
  struct stat opened{};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return DosError::kAccessDenied;
  }
  Forget(folder);
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->access = dosaccess::kReadWrite;
  files_[slot] = std::move(file);
  handle = slot;
  return DosError::kNone;
}

DosError Dos::Close(uint16_t handle) {
  OpenFile* file = FileAt(handle);
  if (file == nullptr) return DosError::kInvalidHandle;
  if (file->fd >= 0) close(file->fd);
  files_[handle].reset();
  return DosError::kNone;
}

DosError Dos::Read(uint16_t handle, std::span<uint8_t> buffer, uint16_t& count) {
  count = 0;
  OpenFile* file = FileAt(handle);
  if (file == nullptr) return DosError::kInvalidHandle;
  if (file->access == dosaccess::kWrite) return DosError::kAccessDenied;
  if (file->fd < 0) return DosError::kNone;
  const size_t wanted = std::min<size_t>(buffer.size(), 0xFFFF);
  size_t got = 0;
  while (got < wanted) {
    const ssize_t n = pread(file->fd, buffer.data() + got, wanted - got, static_cast<off_t>(file->position + got));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      if (got == 0) return DosError::kAccessDenied;
      break;
    }
  }
  file->position += static_cast<int64_t>(got);
  count = static_cast<uint16_t>(got);
  return DosError::kNone;
}

DosError Dos::Write(uint16_t handle, std::span<const uint8_t> data, uint16_t& count) {
  count = 0;
  OpenFile* file = FileAt(handle);
  if (file == nullptr) return DosError::kInvalidHandle;
  if (file->access == dosaccess::kRead || file->fd < 0) return DosError::kAccessDenied;
  KeepFileSizeSignalHarmless();
  if (data.empty()) {
    if (ftruncate(file->fd, static_cast<off_t>(file->position)) != 0) return DosError::kAccessDenied;
    file->size = file->position;
    return DosError::kNone;
  }
  const size_t wanted = std::min<size_t>(data.size(), 0xFFFF);
  size_t put = 0;
  while (put < wanted) {
    const ssize_t n = pwrite(file->fd, data.data() + put, wanted - put, static_cast<off_t>(file->position + put));
    if (n > 0) {
      put += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk is no error to DOS: the call succeeds and reports fewer
      // bytes written than asked for.
      if (put == 0 && n < 0 && errno != ENOSPC && errno != EFBIG) return DosError::kAccessDenied;
      break;
    }
  }
  file->position += static_cast<int64_t>(put);
  file->size = std::max(file->size, file->position);
  count = static_cast<uint16_t>(put);
  return DosError::kNone;
}

DosError Dos::Seek(uint16_t handle, int32_t offset, uint8_t method, uint32_t& position) {
  OpenFile* file = FileAt(handle);
  if (file == nullptr) return DosError::kInvalidHandle;
  int64_t base = 0;
  switch (method) {
    case dosseek::kFromStart:
      break;
    case dosseek::kFromCurrent:
      base = file->position;
      break;
    case dosseek::kFromEnd:
      base = file->size;
      break;
    default:
      return DosError::kInvalidFunction;
  }
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t{UINT32_MAX}) return DosError::kSeekError;
  file->position = target;
  position = static_cast<uint32_t>(target);
  return DosError::kNone;
}

// ---------------------------------------------------------------------------
// Date and environment

DosDate Dos::GetDate() const {
  if (config_.date) return MakeDate(config_.date->year, config_.date->month, config_.date->day);
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const int year = std::clamp(local.tm_year + 1900, 1980, 2099);
  if (year != local.tm_year + 1900) return MakeDate(year, year == 1980 ? 1 : 12, year == 1980 ? 1 : 31);
  return MakeDate(year, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
}

std::optional<std::string> Dos::GetEnvironment(std::string_view name) const {
  const std::string wanted = Upper(name);
  for (const auto& [key, value] : config_.environment) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

}  // namespace pc
