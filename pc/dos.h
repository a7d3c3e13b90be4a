// The DOS file layer: what a DOS program sees of the host's files through
// INT 21h. Drive letters stand on host folders, names appear as 8.3 names
// (with NAME~N.EXT aliases for the rest), directory searches follow DOS's
// wildcard and attribute rules, files are read and written by handle, and
// every failure comes back as a DOS error code.
//
// The layer knows nothing of the rest of the PC or of the program: each
// method mirrors one INT 21h function with typed arguments, and everything
// it starts from is in a DosConfig, so a test can make a fresh one.
//
// Choices where DOS and a POSIX host part ways:
// - C: is the host's root folder; more letters come from the configuration.
//   The number of drive letters reported by select disk is LASTDRIVE as DOS
//   computes it: max(5, highest letter in use).
// - The program starts in the host's current directory, on the mapped drive
//   whose folder holds it (the deepest such folder), else on C:.
// - Plain files carry the archive bit (20h), as on a DOS disk where nothing
//   has been backed up; files without write permission add read-only (01h).
//   Directories are exactly 10h whatever their permissions. Names starting
//   with a dot are hidden (02h). Sockets, FIFOs and devices are listed as
//   plain files of size 0; opening one for reading gives a handle that reads
//   0 bytes without the host object ever being opened, and opening one for
//   writing is refused (access denied). Nothing can block.
// - Searches deliver "." and ".." first (except in a drive's root), then the
//   entries in byte order of their host names, so every run lists a folder
//   the same way. Entries whose stat fails (dangling or looping links, files
//   removed since the folder was read) are left out.
// - A search reads its folder's names once (no stat), then stats only the
//   entries whose name matches the pattern, each once, as it delivers them;
//   hidden entries a search does not want are passed over by name alone.
// - A folder that cannot be read lists as empty apart from "." and "..", so
//   a program that walked into it can walk out again; plain names inside it
//   can still be opened.
// - Aliases: see dos_names.h. Within a run an alias stays with its file even
//   when other files come and go; a fresh run names the same folder contents
//   the same way.
// - Read-only files cannot be opened for writing or deleted, even by a host
//   user (root) whom the host would let do so, because DOS refuses both.
//   Files of the kernel's pseudo file systems (/proc, /sys and their like)
//   are read-only whatever their permissions: they look like empty files but
//   hold live settings of the running system.
// - A handle knows its file's size from the moment it was opened, updated by
//   what is written through it, as DOS keeps it in its file table; a seek
//   from the end uses that size, and reads and writes go to the handle's own
//   position (pread and pwrite), so seeking costs no host call.
// - A current directory that has gone (removed or renamed by another
//   program) gives way to its nearest ancestor that still exists when the
//   current directory is next asked for or searched.
// - A file size limit (SIGXFSZ) never ends the program: the write that
//   crosses it fails like a write to a full disk.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/dos_names.h"
#include "pc/file_rewrite.h"

namespace pc {

// DOS error codes (AX after a call that set the carry flag).
enum class DosError : uint16_t {
  kNone = 0,
  kInvalidFunction = 1,    // also: an unknown seek method
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,    // also: no terminal could be made for a child program
  kBadFormat = 11,         // a program file the host cannot execute
  kInvalidAccessCode = 12,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kSeekError = 25,         // a seek that would move before the start of the file
};

// The DOS error for a failed host call on a file: ENOENT, ELOOP and
// ENAMETOOLONG give `missing` (file not found when its folder exists, path
// not found when the folder itself was missing), ENOTDIR path not found,
// EMFILE and ENFILE too many open files, anything else access denied.
DosError FromErrno(int error, DosError missing);

// DOS file attribute bits.
namespace dosattr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace dosattr

// Access codes of open (3Dh), in AL's low bits.
namespace dosaccess {
constexpr uint8_t kRead = 0;
constexpr uint8_t kWrite = 1;
constexpr uint8_t kReadWrite = 2;
}  // namespace dosaccess

// Methods of seek (42h), in AL.
namespace dosseek {
constexpr uint8_t kFromStart = 0;
constexpr uint8_t kFromCurrent = 1;
constexpr uint8_t kFromEnd = 2;
}  // namespace dosseek

// A calendar date as function 2Ah gives it.
struct DosDate {
  uint16_t year = 1980;   // CX, 1980-2099
  uint8_t month = 1;      // DH
  uint8_t day = 1;        // DL
  uint8_t weekday = 2;    // AL, 0 = Sunday
  friend bool operator==(const DosDate&, const DosDate&) = default;
};

// One drive letter on a host folder.
struct DriveMapping {
  char letter = 'D';      // 'A'-'Z'
  std::string hostRoot;   // absolute host path
};

// Everything a Dos starts from.
struct DosConfig {
  // The host calls through which files are rewritten (RewriteEnd); null for
  // the host's own. Tests hand in calls that fail on purpose.
  std::shared_ptr<HostFileCalls> fileCalls;
  std::string startDirectory;          // host path of the program's current directory
  std::vector<DriveMapping> drives;    // letters besides C:, which is always the host root
  std::optional<DosDate> date;         // a fixed date instead of the host's (weekday ignored)
  // The environment as the program sees it, in order; names are matched
  // exactly, and DOS programs look them up in upper case.
  std::vector<std::pair<std::string, std::string>> environment;
  int maxHandles = 20;                 // handles 0-4 belong to the standard devices
};

// Builds a configuration from environment entries ("NAME=value") and a host
// current directory: TAPESTRY_DRIVES ("D=/media/art;E=/mnt/cd") maps more
// letters, TAPESTRY_DATE ("YYYY-MM-DD") fixes the date, and the environment
// is passed on with PATH turned into DOS paths and COMSPEC set to the DOS
// path of the host shell ($SHELL, else /bin/sh) when it is not set. Entries
// that cannot be used are skipped and described in `problems`, each naming
// its variable; Tapestry refuses to start when there is any.
DosConfig DosConfigFromEnvironment(const std::vector<std::string>& entries,
                                   const std::string& currentDirectory,
                                   std::vector<std::string>* problems = nullptr);
// The same from this process's environment and current directory.
DosConfig DosConfigFromProcess(std::vector<std::string>* problems = nullptr);

// "YYYY-MM-DD" as a date with its weekday; nullopt unless it is a real date
// in DOS's range 1980-2099.
std::optional<DosDate> ParseDosDate(std::string_view text);

// Which host file a name led to: its device and inode. A name whose
// identity differs from the one it had when it was listed now leads to
// another file (replaced, or renamed over by another program).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The search record that find first and find next fill, laid out like the
// disk transfer area: 21 bytes of search state, then what DOS shows.
struct SearchRecord {
  std::array<uint8_t, 21> state{};
  uint8_t attribute = 0;
  uint16_t time = 0;   // hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;   // (year - 1980) << 9 | month << 5 | day
  int32_t size = 0;    // clamped to 7FFFFFFFh for larger files
  std::array<char, 13> name{};  // ASCIZ, up to 12 characters
  // Not part of DOS's 43 bytes: the host file the search found under this
  // name, for the check before the file is deleted or rewritten.
  FileIdentity identity;

  static constexpr size_t kBytes = 43;
  std::string_view Name() const;
  // The 43 bytes as DOS lays them out in memory (little-endian).
  std::array<uint8_t, kBytes> ToBytes() const;
  static SearchRecord FromBytes(std::span<const uint8_t, kBytes> bytes);
};

// What get disk free space (36h) returns.
struct DiskFree {
  uint16_t ax = 0xFFFF;  // sectors per cluster; FFFFh: no such drive
  uint16_t bx = 0;       // free clusters
  uint16_t cx = 0;       // bytes per sector
  uint16_t dx = 0;       // clusters on the drive
  bool Valid() const { return ax != 0xFFFF; }
};

class Dos {
 public:
  explicit Dos(DosConfig config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // ---- drives ----
  // 19h: the current drive, 0 = A.
  uint8_t CurrentDrive() const { return currentDrive_; }
  // 0Eh: makes `drive` (0 = A) current when a folder stands behind it (any
  // other number is ignored) and returns the number of drive letters.
  uint8_t SelectDrive(uint8_t drive);
  uint8_t DriveLetterCount() const;
  // 36h: `drive` 0 = the current drive, 1 = A. The made-up geometry keeps
  // AX * CX * DX within a signed 32-bit number however big the host disk is.
  DiskFree GetDiskFree(uint8_t drive) const;

  // ---- directories ----
  // 47h: `drive` 0 = current, 1 = A. Upper case, no drive and no leading
  // backslash; "" for a root. May be longer than DOS's 64-byte buffer. A
  // current directory that has gone falls back to its nearest existing
  // ancestor first.
  DosError GetCurrentDirectory(uint8_t drive, std::string& path);
  // 3Bh: a drive letter in the path changes that drive's directory without
  // making it current.
  DosError ChangeDirectory(std::string_view path);

  // ---- directory search ----
  // 4Eh and 4Fh. The pattern may carry a drive and a path.
  DosError FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record);
  DosError FindNext(SearchRecord& record);

  // ---- files by name ----
  DosError GetAttributes(std::string_view path, uint8_t& attributes);  // 4300h
  // 41h. With `expected`, only when the name still leads to that very
  // file; otherwise nothing is deleted and the result is file not found.
  DosError Delete(std::string_view path, const FileIdentity* expected = nullptr);

  // Not a DOS function: rewrites the end of an existing file all or
  // nothing (file_rewrite.h), after checking that the name still leads to
  // `expected` (file not found when it does not). `decide` sees the file's
  // size and its last `lookBack` bytes (all of it when shorter). Read-only
  // files give access denied; any failure leaves the file as it was.
  // `written` receives the identity of the file as it now is.
  DosError RewriteEnd(std::string_view path, const FileIdentity& expected, size_t lookBack,
                      const EndDecision& decide, FileIdentity* written = nullptr);

  // ---- files by handle ----
  DosError Create(std::string_view path, uint8_t attributes, uint16_t& handle);  // 3Ch
  DosError Open(std::string_view path, uint8_t access, uint16_t& handle);        // 3Dh
  DosError Close(uint16_t handle);                                               // 3Eh
  DosError Read(uint16_t handle, std::span<uint8_t> buffer, uint16_t& count);    // 3Fh
  // 40h. Writing 0 bytes cuts (or extends) the file at the current position.
  DosError Write(uint16_t handle, std::span<const uint8_t> data, uint16_t& count);
  DosError Seek(uint16_t handle, int32_t offset, uint8_t method, uint32_t& position);  // 42h

  // ---- date and environment ----
  DosDate GetDate() const;  // 2Ah
  std::optional<std::string> GetEnvironment(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Environment() const {
    return config_.environment;
  }

  // ---- for running child programs ----
  // The host path a DOS path names; for a name that does not exist yet, the
  // path a file created under that name would get.
  DosError HostPath(std::string_view dosPath, std::string& hostPath);
  std::string CurrentHostDirectory() const;
  // The DOS path ("D:\ART\LONGNA~1") of an existing host path, nullopt when
  // some part of it cannot be named.
  std::optional<std::string> DosPathFromHost(std::string_view hostPath);

 private:
  struct Component {
    std::string host;
    std::string dos;
  };
  struct Drive {
    std::string root;                 // host folder, without a trailing slash except "/"
    std::vector<Component> current;   // current directory below the root
  };
  struct Listing;
  struct Search;
  struct OpenFile;
  struct Resolved;
  // The entry a search delivered last, with what its stat found. The scan
  // opens each file right after the search found it; that open takes the
  // name's host file and kind from here instead of resolving the name and
  // looking at the folder and the file again.
  struct Delivered {
    bool valid = false;
    uint64_t generation = 0;  // the current directory it lies in (currentGeneration_), 0 for another
    std::string hostFolder;
    std::string dos;
    std::string host;
    bool regular = false;  // a regular file, not reached through a link
    FileIdentity identity;
    int64_t at = 0;        // monotonic nanoseconds of the stat
  };

  const Drive* DriveAt(uint8_t index) const;
  std::string HostPathOf(uint8_t drive, const std::vector<Component>& folder) const;
  // How much a cached listing may be trusted.
  enum class Freshness {
    kSettled,  // only a listing read well after the folder last changed
    kAnyRead,  // any listing of the folder as it still is (a lookup that re-reads on a miss)
    kReread,   // read the folder again whatever is cached
  };
  DosError ListFolder(const std::string& hostFolder, Freshness freshness,
                      std::shared_ptr<const Listing>& listing, bool* justRead = nullptr);
  DosError Lookup(const std::string& hostFolder, const std::string& dosName,
                  std::optional<Component>& found);
  DosError Resolve(std::string_view path, Resolved& out);
  DosError ResolveExisting(std::string_view path, Resolved& out, std::string& hostPath);
  // An existing file (not a folder): its host path, its host name and the
  // host path of its folder.
  DosError ResolveFile(std::string_view path, std::string& hostPath, std::string& hostName, std::string& hostFolder);
  void Forget(const std::string& hostFolder);
  void FallBackToExistingFolder(uint8_t drive);
  // The last delivered entry when `path` is its bare name in the current
  // directory and it was delivered a moment ago.
  const Delivered* RecentDelivery(std::string_view path) const;
  DosError Continue(Search& search, SearchRecord& record);
  OpenFile* FileAt(uint16_t handle);
  DosError NewHandle(uint16_t& handle);
  bool Writable(uint32_t mode, uint32_t uid, uint32_t gid) const;
  uint8_t Attributes(std::string_view hostName, uint32_t mode, uint32_t uid, uint32_t gid, bool pseudo) const;
  // The attributes of a file found at `hostPath`, looking up its file
  // system only for a regular file.
  uint8_t AttributesAt(const std::string& hostPath, std::string_view hostName, const struct stat& st) const;
  std::optional<std::pair<uint8_t, std::vector<Component>>> Locate(std::string_view hostPath, bool useMappedDrives = true);

  DosConfig config_;
  std::array<std::optional<Drive>, 26> drives_;
  uint8_t currentDrive_ = 2;
  // Counts the changes of the current drive and directory, so that "the
  // current directory" of a moment ago can be told from today's cheaply.
  uint64_t currentGeneration_ = 1;
  uint32_t euid_ = 0;
  std::vector<uint32_t> groups_;

  // Folder namings read this run, most recently used last.
  struct CachedListing {
    std::string hostFolder;
    std::shared_ptr<const Listing> listing;
    bool stale = false;  // changed by this layer: read again before the next use
  };
  std::vector<CachedListing> listings_;
  // The aliases and contested names handed out this run, by host folder.
  // Kept for the whole run, also for folders whose listing was dropped.
  std::unordered_map<std::string, dosname::NameMemory> nameMemory_;
  Delivered delivered_;
  std::shared_ptr<HostFileCalls> fileCalls_;
  std::vector<std::unique_ptr<Search>> searches_;
  uint32_t nextSearchId_ = 1;
  std::vector<std::unique_ptr<OpenFile>> files_;
};

}  // namespace pc
