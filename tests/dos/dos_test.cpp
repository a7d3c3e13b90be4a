// The DOS file layer against fixture folders: searches, attributes, paths,
// drives, handles and error codes as a DOS program observes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/pseudo_fs.h"
#include "tests/dos/test_support.h"

namespace pc {
// GoogleTest finds PrintTo in DosError's own namespace and uses it, so failure messages show the
// error code as a number.
void PrintTo(DosError e, std::ostream* os) { *os << "DOS error " << static_cast<int>(e); }
}  // namespace pc

namespace {

using pc::DosError;
using dostest::ReadHostFile;
using dostest::TempFolder;
namespace attr = pc::dosattr;

// Here A: is 0, as CurrentDrive and SelectDrive use it. GetCurrentDirectory and GetDiskFree count
// from 1 and take 0 as the current drive, which is why later calls pass kDriveC + 1 for C:.
constexpr uint8_t kDriveC = 2;
constexpr uint8_t kDriveD = 3;

// The defaulted equality lets whole result vectors be compared in one assertion. Printing as
// "NAME/attribute-in-hex" makes a mismatch show both fields.
struct Found {
  std::string name;
  uint8_t attribute = 0;
  friend bool operator==(const Found&, const Found&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.name << "/" << std::hex << int{f.attribute};
  }
};

// FindFirst fills the record, and each FindNext advances the same record until any error ends the
// loop, usually kNoMoreFiles. The results keep the search order.
std::vector<Found> Search(pc::Dos& dos, std::string_view pattern, uint8_t attributes) {
  std::vector<Found> found;
  pc::SearchRecord record;
  for (DosError e = dos.FindFirst(pattern, attributes, record); e == DosError::kNone;
       e = dos.FindNext(record)) {
    found.push_back({std::string(record.Name()), record.attribute});
    if (found.size() > 100000) break;  // a search that never ends is a fault too
  }
  return found;
}

// Only the names are kept, in search order, for tests where the attributes don't matter.
std::vector<std::string> Names(pc::Dos& dos, std::string_view pattern, uint8_t attributes) {
  std::vector<std::string> names;
  for (const Found& f : Search(dos, pattern, attributes)) names.push_back(f.name);
  return names;
}

// Drive 0 means the current drive. The path comes back without a drive letter or a leading
// backslash, so the root gives "". A failing call is recorded as a test failure, and whatever is
// in the path is returned.
std::string CurrentDirectory(pc::Dos& dos, uint8_t drive = 0) {
  std::string path;
  EXPECT_EQ(dos.GetCurrentDirectory(drive, path), DosError::kNone);
  return path;
}

// Most tests map D: onto a fresh temporary folder and start in it, so the
// root of D: is that folder and the root of C: is the host's root.
class DosTest : public ::testing::Test {
 protected:
  // D: is always mapped onto the test's temporary folder. The start directory decides which drive
  // and directory the new Dos begins on.
  pc::DosConfig Config(const std::string& start) const {
    pc::DosConfig config;
    config.startDirectory = start;
    config.drives.push_back({'D', tmp.path()});
    return config;
  }
  // The Dos starts at the root of D:, so the current directory is "".
  pc::Dos MakeDos() const { return pc::Dos(Config(tmp.path())); }

  // Reading in 7-byte chunks makes files longer than 7 bytes take several reads with a short last
  // one. The loop ends on an error or on a read of 0 bytes, which marks the end. "data", for
  // example, takes one read of 4 and then one of 0.
  std::string ReadAll(pc::Dos& dos, uint16_t handle) {
    std::string data;
    std::array<uint8_t, 7> chunk{};
    uint16_t count = 0;
    while (dos.Read(handle, chunk, count) == DosError::kNone && count > 0) {
      data.append(chunk.begin(), chunk.begin() + count);
    }
    return data;
  }

  // Each test gets its own folder, which becomes the root of D:.
  TempFolder tmp;
};

// ---------------------------------------------------------------------------
// Directory search

TEST_F(DosTest, AttributesOfEachKindOfEntry) {
  tmp.File("plain.txt", "x");
  tmp.File("locked.txt", "x");
  chmod((tmp / "locked.txt").c_str(), 0444);
  tmp.File(".hidden");
  tmp.Folder(".config");
  tmp.Folder("sub");
  tmp.Folder("ro");
  chmod((tmp / "ro").c_str(), 0555);  // not writable, still exactly 10h
  pc::Dos dos = MakeDos();
  // The directory, hidden and system bits are set so that every kind of entry is listed. The
  // expected attributes show archive 0x20 on files, plus read-only 0x01 for mode 0444, and hidden
  // 0x02 for names that start with a dot. Those dot names appear only as ~1 aliases.
  const std::vector<Found> all = Search(dos, "*.*", attr::kDirectory | attr::kHidden | attr::kSystem);
  // D:\ is a root: no "." and "..". Entries come in byte order of their
  // host names.
  EXPECT_EQ(all, (std::vector<Found>{{"CONFIG~1", 0x12},
                                     {"HIDDEN~1", 0x22},
                                     {"LOCKED.TXT", 0x21},
                                     {"PLAIN.TXT", 0x20},
                                     {"RO", 0x10},
                                     {"SUB", 0x10}}));
}

// Directory "sub" holds a directory, a hidden directory, two plain files (one read-only) and a
// hidden file.
TEST_F(DosTest, SearchAttributeDecidesWhichEntriesCome) {
  tmp.Folder("sub/dir");
  tmp.Folder("sub/.hd");
  tmp.File("sub/a.txt");
  tmp.File("sub/b.txt");
  chmod((tmp / "sub/b.txt").c_str(), 0444);
  tmp.File("sub/.h");
  pc::Dos dos = MakeDos();
  ASSERT_EQ(dos.ChangeDirectory("SUB"), DosError::kNone);
  struct Case {
    uint8_t attributes;
    std::vector<std::string> names;
  };
  // Each case is the search attribute and the exact names it returns, in order. Dot entries come
  // before the others here because '.' sorts first in byte order.
  const std::vector<Case> cases = {
      // The file pass: plain files whatever their read-only and archive bits.
      {0x20, {"A.TXT", "B.TXT"}},
      {0x00, {"A.TXT", "B.TXT"}},
      {0x21, {"A.TXT", "B.TXT"}},
      {0x02, {"H~1", "A.TXT", "B.TXT"}},
      // Directories bring "." and ".." and still the plain files.
      {0x10, {".", "..", "A.TXT", "B.TXT", "DIR"}},
      {0x12, {".", "..", "H~1", "HD~1", "A.TXT", "B.TXT", "DIR"}},
      // The volume label alone: these drives have none.
      {0x08, {}},
      {0x28, {}},
  };
  for (const Case& c : cases) {
    // The failure message shows the attribute of the case that failed.
    EXPECT_EQ(Names(dos, "*.*", c.attributes), c.names) << "attribute " << int{c.attributes};
  }
}

// "*" has no extension part, so it matches only names without an extension.
TEST_F(DosTest, StarFindsOnlyNamesWithoutExtensionLikeTheDirectoryPass) {
  tmp.Folder("sub/ART");
  tmp.Folder("sub/art.old");
  tmp.File("sub/readme");
  tmp.File("sub/readme.txt");
  pc::Dos dos = MakeDos();
  ASSERT_EQ(dos.ChangeDirectory("SUB"), DosError::kNone);
  // The directory pass keeps entries of exactly 10h: ART.OLD is missed as
  // under DOS, and the extensionless file comes with 20h.
  EXPECT_EQ(Search(dos, "*", attr::kDirectory),
            (std::vector<Found>{{".", 0x10}, {"..", 0x10}, {"ART", 0x10}, {"README", 0x20}}));
  EXPECT_EQ(Names(dos, "*.TXT", attr::kArchive), (std::vector<std::string>{"README.TXT"}));
  EXPECT_EQ(Names(dos, "R?????.*", attr::kArchive), (std::vector<std::string>{"README", "README.TXT"}));
}

// Both '\\' and '/' are accepted as separators, and patterns are matched without regard to case.
TEST_F(DosTest, PatternsMayCarryDriveAndPath) {
  tmp.Folder("sub/deep");
  tmp.File("sub/one.ans");
  tmp.File("sub/two.asc");
  tmp.File("top.ans");
  pc::Dos dos = MakeDos();
  EXPECT_EQ(Names(dos, "SUB\\*.ANS", 0), (std::vector<std::string>{"ONE.ANS"}));
  EXPECT_EQ(Names(dos, "sub/*.a?c", 0), (std::vector<std::string>{"TWO.ASC"}));
  EXPECT_EQ(Names(dos, "D:\\*.ANS", 0), (std::vector<std::string>{"TOP.ANS"}));
  ASSERT_EQ(dos.ChangeDirectory("SUB\\DEEP"), DosError::kNone);
  EXPECT_EQ(Names(dos, "..\\*.*", 0), (std::vector<std::string>{"ONE.ANS", "TWO.ASC"}));
  // "D:" with no backslash uses D:'s current directory, SUB\DEEP, which is not a root. That is why
  // "." and ".." appear, and the folder has nothing else.
  EXPECT_EQ(Names(dos, "D:*.*", attr::kDirectory), (std::vector<std::string>{".", ".."}));
  pc::SearchRecord record;
  // A folder that is missing gives kPathNotFound, a drive that is not there gives kInvalidDrive,
  // and a pattern that matches nothing gives kNoMoreFiles.
  EXPECT_EQ(dos.FindFirst("NOPE\\*.*", 0, record), DosError::kPathNotFound);
  EXPECT_EQ(dos.FindFirst("Q:\\*.*", 0, record), DosError::kInvalidDrive);
  EXPECT_EQ(dos.FindFirst("*.XYZ", 0, record), DosError::kNoMoreFiles);
}

// All three files end in .BIN, and c.bin is enlarged to 5,000,000,000 bytes below.
TEST_F(DosTest, SearchRecordCarriesSizeTimeAndItsOwnState) {
  tmp.File("a.bin", std::string(1234, 'a'));
  tmp.File("b.bin");
  tmp.File("c.bin");
  tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  when.tm_isdst = -1;
  const timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimes((tmp / "a.bin").c_str(), times), 0);
  // A file beyond 2 GB still shows a positive signed size.
  ASSERT_EQ(truncate((tmp / "c.bin").c_str(), 5'000'000'000LL), 0);

  pc::Dos dos = MakeDos();
  pc::SearchRecord record;
  ASSERT_EQ(dos.FindFirst("*.BIN", 0, record), DosError::kNone);
  EXPECT_EQ(record.Name(), "A.BIN");
  EXPECT_EQ(record.size, 1234);
  // The DOS time packs hour << 11, minute << 5 and seconds / 2, so 13:45:31 gives (13 << 11) | (45
  // << 5) | 15.
  EXPECT_EQ(record.time, (13 << 11) | (45 << 5) | 15);
  // The DOS date packs (year - 1980) << 9, month << 5 and day. tm_mon 5 means June, which is month
  // 6.
  EXPECT_EQ(record.date, ((2021 - 1980) << 9) | (6 << 5) | 15);

  // The search goes on from the record's own bytes, as it would from a
  // disk transfer area in the PC's memory, even with another search run in
  // between.
  const auto bytes = record.ToBytes();
  EXPECT_EQ(Names(dos, "*.*", 0).size(), 3u);
  pc::SearchRecord copy = pc::SearchRecord::FromBytes(bytes);
  EXPECT_EQ(copy.Name(), "A.BIN");
  ASSERT_EQ(dos.FindNext(copy), DosError::kNone);
  EXPECT_EQ(copy.Name(), "B.BIN");
  ASSERT_EQ(dos.FindNext(copy), DosError::kNone);
  EXPECT_EQ(copy.Name(), "C.BIN");
  // The 5,000,000,000-byte file reports INT32_MAX, so a signed 32-bit size never turns negative.
  EXPECT_EQ(copy.size, INT32_MAX);
  EXPECT_EQ(dos.FindNext(copy), DosError::kNoMoreFiles);
  // Once the search has ended, further calls keep returning kNoMoreFiles.
  EXPECT_EQ(dos.FindNext(copy), DosError::kNoMoreFiles);
}

// File times are local times, also on the days the clocks change and in
// zones whose offset is not a whole hour; the DOS date range is clamped.
TEST_F(DosTest, FileTimesAreLocalAcrossClockChanges) {
  // The test changes TZ for each case, so the original value, or its absence, is saved here and
  // restored at the end.
  const char* saved = getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    time_t when;  // UTC
  } cases[] = {
      {"Europe/Berlin", 1616893199},  // 2021-03-28 00:59:59 UTC, the last second of winter time
      {"Europe/Berlin", 1616893200},  // 01:00:00 UTC, summer time
      {"Europe/Berlin", 1635641999},  // 2021-10-31 00:59:59 UTC, the last second of summer time
      {"Europe/Berlin", 1635642000},
      {"Europe/Berlin", 315529200},   // 1979-12-31 23:00 UTC: 1 January 1980 in Berlin
      {"America/St_Johns", 1615699799},  // 2021-03-14 05:29:59 UTC, a switch at a half hour
      {"America/St_Johns", 1615699800},
      {"America/St_Johns", 315532800},   // 1980-01-01 00:00 UTC: still 1979 there, clamped
      {"UTC", 4354819200},               // 2108-01-01: beyond DOS's dates, clamped
      {"UTC", 10000000000},              // far beyond
      {"Pacific/Kiritimati", 315496800},  // 1979-12-31 14:00 UTC: already 1980 at +14 hours
      {"UTC", 0},
  };
  // Each case gets its own file name t0.bin, t1.bin and so on, so files from earlier cases don't
  // get in the way.
  int i = 0;
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    const std::string name = "t" + std::to_string(i++) + ".bin";
    tmp.File(name);
    const timeval times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimes((tmp / name).c_str(), times), 0);
    tm local{};
    ASSERT_NE(localtime_r(&c.when, &local), nullptr);
    // The expected values use the same packing, worked out from localtime_r in the case's zone.
    // The seconds are halved, so 59 becomes 29.
    uint16_t time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    uint16_t date = static_cast<uint16_t>(((local.tm_year + 1900 - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // A local date before 1980 is clamped to 1980-01-01 at 00:00:00, which is year offset 0, month
    // 1, day 1.
    if (local.tm_year + 1900 < 1980) time = 0, date = (1 << 5) | 1;
    // A local date after 2107 is clamped to the last value DOS can hold: year offset 127 (2107),
    // December 31, at 23:59:58 (29 * 2 seconds).
    if (local.tm_year + 1900 > 2107) time = (23 << 11) | (59 << 5) | 29, date = (127 << 9) | (12 << 5) | 31;
    // A new Dos is built after tzset, so it reads its times in the zone of this case.
    pc::Dos dos = MakeDos();
    pc::SearchRecord record;
    ASSERT_EQ(dos.FindFirst(name, 0, record), DosError::kNone) << name;
    EXPECT_EQ(record.time, time) << c.zone << " " << c.when;
    EXPECT_EQ(record.date, date) << c.zone << " " << c.when;
  }
  // TZ goes back to its old value or is unset, and tzset applies the change.
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DosTest, LinksAreFollowedAndBrokenOnesLeftOut) {
  tmp.Folder("real");
  tmp.File("real/file.txt", "data");
  ASSERT_EQ(symlink("real", (tmp / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("real/file.txt", (tmp / "filelink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (tmp / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop2", (tmp / "loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (tmp / "loop2").c_str()), 0);
  ASSERT_EQ(symlink(".", (tmp / "self").c_str()), 0);
  pc::Dos dos = MakeDos();
  // Links are listed with the type of their target: 0x10 for a folder and 0x20 for a file.
  // Dangling links and the two links that point at each other are left out of the listing.
  EXPECT_EQ(Search(dos, "*.*", attr::kDirectory),
            (std::vector<Found>{{"DIRLINK", 0x10}, {"FILELINK", 0x20}, {"REAL", 0x10}, {"SELF", 0x10}}));
  uint16_t handle = 0;
  // Links that lead nowhere can't be opened and report kFileNotFound.
  EXPECT_EQ(dos.Open("LOOP1", pc::dosaccess::kRead, handle), DosError::kFileNotFound);
  EXPECT_EQ(dos.Open("DANGLING", pc::dosaccess::kRead, handle), DosError::kFileNotFound);
  ASSERT_EQ(dos.Open("DIRLINK\\FILE.TXT", pc::dosaccess::kRead, handle), DosError::kNone);
  EXPECT_EQ(ReadAll(dos, handle), "data");
  // A link to its own folder can be walked into again and again.
  ASSERT_EQ(dos.ChangeDirectory("SELF\\SELF\\SELF"), DosError::kNone);
  // The path keeps each SELF step as it was walked and does not collapse them.
  EXPECT_EQ(CurrentDirectory(dos), "SELF\\SELF\\SELF");
}

TEST_F(DosTest, AwkwardHostNamesGetAliasesThatReachTheirFiles) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"my art piece.ans", "MYARTP~1.ANS"},
      {"tab\there.txt", "TAB_HE~1.TXT"},
      {"new\nline", "NEW_LI~1"},
      {"\xE2\x96\x88 block.ans", "_BLOCK~1.ANS"},
      {"ver +1.2.text", "VER_12~1.TEX"},
  };
  // Each file holds its own host name as its contents. Reading a file through its alias therefore
  // proves which host file the alias reached.
  for (const auto& [host, dos] : files) tmp.File(host, host);
  pc::Dos dos = MakeDos();
  std::vector<std::string> listed = Names(dos, "*.*", 0);
  // Both lists are sorted because the search returns host byte order, not alias order.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected;
  for (const auto& [host, dosName] : files) expected.push_back(dosName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (const auto& [host, dosName] : files) {
    uint16_t handle = 0;
    ASSERT_EQ(dos.Open(dosName, pc::dosaccess::kRead, handle), DosError::kNone) << dosName;
    EXPECT_EQ(ReadAll(dos, handle), host);
    dos.Close(handle);
  }
}

TEST_F(DosTest, AliasesAreTheSameInEveryInstanceAndStayWithTheirFiles) {
  tmp.File("long name b.txt", "b");
  tmp.File("long name c.txt", "c");
  pc::Dos first = MakeDos();
  pc::Dos second = MakeDos();
  // Aliases are numbered in host name order, "b" getting ~1 and "c" getting ~2. Two separate Dos
  // instances give the same aliases.
  EXPECT_EQ(Names(first, "*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(Names(second, "*.*", 0), Names(first, "*.*", 0));

  // Another program adds a file that sorts first. Within this run the names
  // already handed out keep pointing where they did.
  tmp.File("long name a.txt", "a");
  // The new file sorts first but gets the next free number, ~3, while ~1 and ~2 stay with their
  // files.
  EXPECT_EQ(Names(first, "*.*", 0),
            (std::vector<std::string>{"LONGNA~3.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  uint16_t handle = 0;
  ASSERT_EQ(first.Open("LONGNA~1.TXT", pc::dosaccess::kRead, handle), DosError::kNone);
  EXPECT_EQ(ReadAll(first, handle), "b");
}

// ---------------------------------------------------------------------------
// Directories and drives

TEST_F(DosTest, ChangeDirectoryByAliasRelativeAbsoluteAndUp) {
  tmp.Folder("Long Folder Name/inner");
  tmp.Folder("sub");
  tmp.File("file.txt");
  pc::Dos dos = MakeDos();
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  EXPECT_EQ(CurrentDirectory(dos), "");
  // Host byte order puts "Long Folder Name" first because 'L' (0x4C) comes before 'f' (0x66) and
  // 's'.
  EXPECT_EQ(Names(dos, "*.*", attr::kDirectory), (std::vector<std::string>{"LONGFO~1", "FILE.TXT", "SUB"}));

  // An alias written in lower case still resolves, and the stored path is in upper case.
  ASSERT_EQ(dos.ChangeDirectory("longfo~1\\INNER"), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(dos), "LONGFO~1\\INNER");
  EXPECT_EQ(dos.CurrentHostDirectory(), tmp / "Long Folder Name/inner");
  ASSERT_EQ(dos.ChangeDirectory(".."), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(dos), "LONGFO~1");
  // A leading backslash starts from the drive's root, and a trailing backslash is accepted.
  ASSERT_EQ(dos.ChangeDirectory("\\SUB\\"), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(dos), "SUB");
  ASSERT_EQ(dos.ChangeDirectory("..\\LONGFO~1\\.\\INNER"), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(dos), "LONGFO~1\\INNER");
  ASSERT_EQ(dos.ChangeDirectory("\\"), DosError::kNone);
  EXPECT_EQ(CurrentDirectory(dos), "");

  // These cases run from the root: ".." has nowhere to go above the root, a file is not a
  // directory, wildcards are not matched and an empty path is refused. The failure message shows
  // the path of the failing case.
  struct Case {
    const char* path;
    DosError error;
  };
  for (const Case& c : std::vector<Case>{{"..", DosError::kPathNotFound},
                                         {"NOPE", DosError::kPathNotFound},
                                         {"NOPE\\SUB", DosError::kPathNotFound},
                                         {"FILE.TXT", DosError::kPathNotFound},
                                         {"S*", DosError::kPathNotFound},
                                         {"", DosError::kPathNotFound},
                                         {"Q:\\", DosError::kInvalidDrive}}) {
    EXPECT_EQ(dos.ChangeDirectory(c.path), c.error) << c.path;
    EXPECT_EQ(CurrentDirectory(dos), "") << "a failed change must leave the directory alone";
  }
}

TEST_F(DosTest, EachDriveKeepsItsOwnCurrentDirectory) {
  tmp.Folder("sub/deeper");
  pc::Dos dos = MakeDos();
  // A drive letter in the path changes that drive's directory only.
  ASSERT_EQ(dos.ChangeDirectory("C:\\"), DosError::kNone);
  ASSERT_EQ(dos.ChangeDirectory("D:SUB"), DosError::kNone);
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  EXPECT_EQ(CurrentDirectory(dos), "SUB");
  // "C:\\" set C:'s own directory to the root, and changing D: did not touch it.
  EXPECT_EQ(CurrentDirectory(dos, kDriveC + 1), "");

  dos.SelectDrive(kDriveC);
  EXPECT_EQ(dos.CurrentDrive(), kDriveC);
  // C: is the host's root, so selecting it makes "/" the current host directory.
  EXPECT_EQ(dos.CurrentHostDirectory(), "/");
  ASSERT_EQ(dos.ChangeDirectory("D:DEEPER"), DosError::kNone);  // relative to D:'s own directory
  EXPECT_EQ(CurrentDirectory(dos, kDriveD + 1), "SUB\\DEEPER");
  dos.SelectDrive(kDriveD);
  // Selecting D: again goes back to the directory that was set for it while C: was current.
  EXPECT_EQ(dos.CurrentHostDirectory(), tmp / "sub/deeper");

  std::string path;
  EXPECT_EQ(dos.GetCurrentDirectory(6, path), DosError::kInvalidDrive);  // F:
}

TEST_F(DosTest, StartsInTheHostDirectoryOnTheDriveThatHoldsIt) {
  tmp.Folder("art/Old Pieces");
  pc::Dos onD(Config(tmp / "art/Old Pieces"));
  EXPECT_EQ(onD.CurrentDrive(), kDriveD);
  // Each step of the start path is shown by its alias, so "Old Pieces" becomes OLDPIE~1.
  EXPECT_EQ(CurrentDirectory(onD), "ART\\OLDPIE~1");
  EXPECT_EQ(onD.CurrentHostDirectory(), tmp / "art/Old Pieces");

  // Without a drive mapped onto the start folder, the start is on C:, which is the host root. The
  // DOS path is then built from the full host path.
  pc::DosConfig unmapped;
  unmapped.startDirectory = tmp / "art";
  pc::Dos onC(unmapped);
  EXPECT_EQ(onC.CurrentDrive(), kDriveC);
  EXPECT_EQ(onC.CurrentHostDirectory(), tmp / "art");
  std::string path;
  ASSERT_EQ(onC.GetCurrentDirectory(0, path), DosError::kNone);
  // The path ends in \ART and has no lower-case letters, because every step is an upper-case DOS
  // name.
  EXPECT_EQ(path.substr(path.size() - 4), "\\ART");
  EXPECT_EQ(path.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << path;
  EXPECT_EQ(onC.DosPathFromHost(tmp / "art"), "C:\\" + path);
  EXPECT_EQ(onD.DosPathFromHost(tmp / "art/Old Pieces"), "D:\\ART\\OLDPIE~1");
}

TEST_F(DosTest, DriveLettersAndDiskFreeSpace) {
  pc::DosConfig config = Config(tmp.path());
  config.drives.push_back({'G', tmp / "missing"});
  pc::Dos dos(config);
  // LASTDRIVE is the highest letter configured, and at least E.
  EXPECT_EQ(dos.SelectDrive(kDriveD), 7);
  EXPECT_EQ(pc::Dos(Config(tmp.path())).SelectDrive(kDriveD), 5);
  // Letters with nothing behind them are not selected.
  EXPECT_EQ(dos.SelectDrive(5), 7);  // F: unmapped
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  dos.SelectDrive(6);  // G: mapped onto a folder that does not exist
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  // A drive number far outside the letters is ignored as well.
  dos.SelectDrive(200);
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);

  for (uint8_t drive : {uint8_t{0}, uint8_t{3}, uint8_t{4}}) {  // current, C:, D:
    // GetDiskFree takes 0 for the current drive and 1 for A:, so 3 is C: and 4 is D:.
    const pc::DiskFree free = dos.GetDiskFree(drive);
    ASSERT_TRUE(free.Valid()) << int{drive};
    // A program tests the size as a signed 32-bit product.
    const int64_t bytes = int64_t{free.ax} * free.cx * free.dx;
    EXPECT_GT(static_cast<int32_t>(bytes), 0);
    EXPECT_LE(bytes, INT32_MAX);
    // The value in bx never exceeds the one in dx.
    EXPECT_LE(free.bx, free.dx);
  }
  // A:, F: (unmapped), G: (a missing folder), 27 (beyond Z:) and 255 all report 0xFFFF in ax.
  for (uint8_t drive : {uint8_t{1}, uint8_t{6}, uint8_t{7}, uint8_t{27}, uint8_t{255}}) {
    EXPECT_EQ(dos.GetDiskFree(drive).ax, 0xFFFF) << int{drive};
  }
}

// ---------------------------------------------------------------------------
// Files by name

TEST_F(DosTest, AttributesAndDeleteByName) {
  tmp.Folder("dir");
  tmp.File("Some Long Name.ans", "x");
  tmp.File("keep.txt");
  chmod((tmp / "keep.txt").c_str(), 0444);
  tmp.File(".secret");
  pc::Dos dos = MakeDos();
  struct AttributeCase {
    const char* path;
    DosError error;
    uint8_t attributes;
  };
  // Each case gives the expected error and, on success, the expected attributes. The root of D:
  // counts as a directory (0x10), and the hidden file is reached through its SECRET~1 alias.
  for (const AttributeCase& c : std::vector<AttributeCase>{
           {"SOMELO~1.ANS", DosError::kNone, 0x20},
           {"somelo~1.ans", DosError::kNone, 0x20},
           {"KEEP.TXT", DosError::kNone, 0x21},
           {"SECRET~1", DosError::kNone, 0x22},
           {"DIR", DosError::kNone, 0x10},
           {"D:\\", DosError::kNone, 0x10},
           {"NOPE.TXT", DosError::kFileNotFound, 0},
           {"NOPE\\X.TXT", DosError::kPathNotFound, 0},
           {"Q:\\X.TXT", DosError::kInvalidDrive, 0}}) {
    uint8_t attributes = 0;
    EXPECT_EQ(dos.GetAttributes(c.path, attributes), c.error) << c.path;
    if (c.error == DosError::kNone) {
      EXPECT_EQ(attributes, c.attributes) << c.path;
    }
  }

  // Delete refuses directories and read-only files with kAccessDenied. A missing file and a
  // missing folder get different errors.
  EXPECT_EQ(dos.Delete("DIR"), DosError::kAccessDenied);
  EXPECT_EQ(dos.Delete("KEEP.TXT"), DosError::kAccessDenied);  // read-only, as DOS refuses
  EXPECT_EQ(dos.Delete("NOPE.TXT"), DosError::kFileNotFound);
  EXPECT_EQ(dos.Delete("NOPE\\X.TXT"), DosError::kPathNotFound);
  // Delete does not expand wildcards, so "*.*" is taken as a name that does not exist.
  EXPECT_EQ(dos.Delete("*.*"), DosError::kFileNotFound);
  EXPECT_EQ(dos.Delete("SOMELO~1.ANS"), DosError::kNone);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Some Long Name.ans"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "dir"));
  // The hidden file and the directory don't appear in a search with attribute 0, so KEEP.TXT is
  // the only name left.
  EXPECT_EQ(Names(dos, "*.*", 0), (std::vector<std::string>{"KEEP.TXT"}));
}

// Files of the kernel's pseudo file systems look like empty files and hold
// live settings: DOS sees them read-only, so they are never written or
// deleted, whatever their permissions (root may write /proc/self/comm).
TEST_F(DosTest, KernelPseudoFilesAreReadOnly) {
  EXPECT_TRUE(pc::OnPseudoFileSystem("/proc"));
  EXPECT_TRUE(pc::OnPseudoFileSystem("/proc/self/comm"));
  EXPECT_FALSE(pc::OnPseudoFileSystem(tmp.path()));

  pc::DosConfig config = Config(tmp.path());
  // /proc/self is mapped as drive P: so a pseudo file can be reached through DOS paths.
  config.drives.push_back({'P', "/proc/self"});
  pc::Dos dos(config);
  const std::string comm = ReadHostFile("/proc/self/comm");
  uint8_t attributes = 0;
  ASSERT_EQ(dos.GetAttributes("P:\\COMM", attributes), DosError::kNone);
  // The file is shown as archive plus read-only whatever its host permissions say.
  EXPECT_EQ(attributes, 0x21);
  pc::SearchRecord record;
  ASSERT_EQ(dos.FindFirst("P:\\COMM", 0x20, record), DosError::kNone);
  EXPECT_EQ(record.attribute, 0x21);
  uint16_t handle = 0;
  EXPECT_EQ(dos.Open("P:\\COMM", pc::dosaccess::kReadWrite, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Open("P:\\COMM", pc::dosaccess::kWrite, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Create("P:\\COMM", 0, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Delete("P:\\COMM"), DosError::kAccessDenied);
  // The callback would append one 'x'. The host file's contents are then checked unchanged.
  const pc::EndDecision append = [](uint64_t size, std::span<const uint8_t>) {
    return pc::EndEdit{size, {'x'}};
  };
  EXPECT_EQ(dos.RewriteEnd("P:\\COMM", record.identity, 128, append), DosError::kAccessDenied);
  EXPECT_EQ(ReadHostFile("/proc/self/comm"), comm);
  // Reading stays possible.
  ASSERT_EQ(dos.Open("P:\\COMM", pc::dosaccess::kRead, handle), DosError::kNone);
  dos.Close(handle);
}

// A delete that names the file it expects leaves any other file alone.
TEST_F(DosTest, DeleteOnlyTheExpectedFile) {
  tmp.File("art.ans", "mine");
  tmp.File("new.ans", "other");
  pc::Dos dos = MakeDos();
  pc::SearchRecord record;
  ASSERT_EQ(dos.FindFirst("ART.ANS", 0x20, record), DosError::kNone);
  // The identity is the one recorded when the search listed the file.
  const pc::FileIdentity listed = record.identity;
  // The rename puts a different file under the same name, so a name lookup alone would find the
  // wrong one.
  ASSERT_EQ(std::rename((tmp / "new.ans").c_str(), (tmp / "art.ans").c_str()), 0);
  // The identity does not match, so the delete reports kFileNotFound and the other file's contents
  // stay as they were.
  EXPECT_EQ(dos.Delete("ART.ANS", &listed), DosError::kFileNotFound);
  EXPECT_EQ(tmp.Read("art.ans"), "other");
  ASSERT_EQ(dos.FindFirst("ART.ANS", 0x20, record), DosError::kNone);
  // A new search gives the current identity, and the delete then goes ahead.
  EXPECT_EQ(dos.Delete("ART.ANS", &record.identity), DosError::kNone);
  EXPECT_FALSE(tmp.Exists("art.ans"));
}

TEST_F(DosTest, HostPathOfExistingAndNewNames) {
  tmp.Folder("Art Work");
  tmp.File("Art Work/Piece.ANS");
  pc::Dos dos = MakeDos();
  std::string host;
  ASSERT_EQ(dos.HostPath("ARTWOR~1\\PIECE.ANS", host), DosError::kNone);
  // An existing name resolves to its host spelling, with the folder's spaces and the file's case
  // kept.
  EXPECT_EQ(host, tmp / "Art Work/Piece.ANS");
  ASSERT_EQ(dos.HostPath("D:\\ARTWOR~1\\NEW.TXT", host), DosError::kNone);
  // A name that does not exist yet maps into the folder in lower case, "new.txt".
  EXPECT_EQ(host, tmp / "Art Work/new.txt");
  ASSERT_EQ(dos.HostPath("C:\\", host), DosError::kNone);
  EXPECT_EQ(host, "/");
  // Without an existing folder there is nowhere to put the new name, so the call fails.
  EXPECT_EQ(dos.HostPath("NOPE\\NEW.TXT", host), DosError::kPathNotFound);
}

// ---------------------------------------------------------------------------
// Files by handle

TEST_F(DosTest, ReadSeekAndWriteByHandle) {
  tmp.File("data.bin", "0123456789");
  pc::Dos dos = MakeDos();
  uint16_t handle = 0;
  ASSERT_EQ(dos.Open("DATA.BIN", pc::dosaccess::kReadWrite, handle), DosError::kNone);
  EXPECT_GE(handle, 5) << "handles 0-4 belong to the standard devices";

  std::array<uint8_t, 4> buffer{};
  uint16_t count = 0;
  uint32_t position = 0;
  ASSERT_EQ(dos.Read(handle, buffer, count), DosError::kNone);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), "0123");
  // After reading 4 bytes the position is 4, and +2 from there gives 6. Then -3 from the end of
  // the 10-byte file gives 7.
  ASSERT_EQ(dos.Seek(handle, 2, pc::dosseek::kFromCurrent, position), DosError::kNone);
  EXPECT_EQ(position, 6u);
  ASSERT_EQ(dos.Seek(handle, -3, pc::dosseek::kFromEnd, position), DosError::kNone);
  EXPECT_EQ(position, 7u);

  // Seeks before the start fail and leave the position where it was.
  EXPECT_EQ(dos.Seek(handle, -1, pc::dosseek::kFromStart, position), DosError::kSeekError);
  // From position 7, -8 would land at -1, and so would -11 from the end. Method 3 is not a seek
  // method, so it gets kInvalidFunction instead.
  EXPECT_EQ(dos.Seek(handle, -8, pc::dosseek::kFromCurrent, position), DosError::kSeekError);
  EXPECT_EQ(dos.Seek(handle, -11, pc::dosseek::kFromEnd, position), DosError::kSeekError);
  EXPECT_EQ(dos.Seek(handle, 0, 3, position), DosError::kInvalidFunction);
  // The position is still 7, so the read returns 3 bytes even though the buffer holds 4.
  ASSERT_EQ(dos.Read(handle, buffer, count), DosError::kNone);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), "789");
  ASSERT_EQ(dos.Read(handle, buffer, count), DosError::kNone);
  EXPECT_EQ(count, 0) << "reading at the end gives 0 bytes, no error";

  const std::array<uint8_t, 2> ab = {'A', 'B'};
  // Writing at position 1 overwrites "12" with "AB" and leaves the rest.
  ASSERT_EQ(dos.Seek(handle, 1, pc::dosseek::kFromStart, position), DosError::kNone);
  ASSERT_EQ(dos.Write(handle, ab, count), DosError::kNone);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(dos.Close(handle), DosError::kNone);
  EXPECT_EQ(ReadHostFile(tmp / "data.bin"), "0AB3456789");
  // A closed handle is invalid for both Close and Read.
  EXPECT_EQ(dos.Close(handle), DosError::kInvalidHandle);
  EXPECT_EQ(dos.Read(handle, buffer, count), DosError::kInvalidHandle);
}

TEST_F(DosTest, WritingZeroBytesCutsOrExtendsTheFileAtThePosition) {
  // The SAUCE editor relies on this to take back a half-made append.
  tmp.File("art.ans", "picture+partial");
  pc::Dos dos = MakeDos();
  uint16_t handle = 0;
  uint16_t count = 0;
  uint32_t position = 0;
  ASSERT_EQ(dos.Open("ART.ANS", pc::dosaccess::kWrite, handle), DosError::kNone);
  ASSERT_EQ(dos.Seek(handle, 7, pc::dosseek::kFromStart, position), DosError::kNone);
  // A zero-byte write at position 7 cuts the 15-byte file down to "picture".
  ASSERT_EQ(dos.Write(handle, {}, count), DosError::kNone);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ReadHostFile(tmp / "art.ans"), "picture");
  ASSERT_EQ(dos.Seek(handle, 10, pc::dosseek::kFromStart, position), DosError::kNone);
  ASSERT_EQ(dos.Write(handle, {}, count), DosError::kNone);
  // A zero-byte write past the end at position 10 extends the file with three zero bytes.
  EXPECT_EQ(ReadHostFile(tmp / "art.ans"), std::string("picture\0\0\0", 10));
  dos.Close(handle);
}

TEST_F(DosTest, AccessCodesAreEnforced) {
  tmp.File("data.bin", "abc");
  tmp.File("locked.bin", "abc");
  chmod((tmp / "locked.bin").c_str(), 0444);
  pc::Dos dos = MakeDos();
  std::array<uint8_t, 4> buffer{};
  const std::array<uint8_t, 1> one = {'x'};
  uint16_t count = 0;
  uint16_t reader = 0;
  uint16_t writer = 0;
  ASSERT_EQ(dos.Open("DATA.BIN", pc::dosaccess::kRead, reader), DosError::kNone);
  ASSERT_EQ(dos.Open("DATA.BIN", pc::dosaccess::kWrite, writer), DosError::kNone);
  EXPECT_NE(reader, writer);
  // A zero-byte write through a read-only handle is refused too, so it cannot cut the file.
  EXPECT_EQ(dos.Write(reader, one, count), DosError::kAccessDenied);
  EXPECT_EQ(dos.Write(reader, {}, count), DosError::kAccessDenied);
  EXPECT_EQ(dos.Read(writer, buffer, count), DosError::kAccessDenied);
  EXPECT_EQ(ReadHostFile(tmp / "data.bin"), "abc");

  uint16_t handle = 0;
  // Access code 3 is none of read, write or read-write.
  EXPECT_EQ(dos.Open("DATA.BIN", 3, handle), DosError::kInvalidAccessCode);
  EXPECT_EQ(dos.Open("LOCKED.BIN", pc::dosaccess::kReadWrite, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Open("LOCKED.BIN", pc::dosaccess::kRead, handle), DosError::kNone);
  // Handles 0 to 4 can't be read through this layer.
  for (uint16_t standard = 0; standard < 5; ++standard) {
    EXPECT_EQ(dos.Read(standard, buffer, count), DosError::kInvalidHandle);
  }
  EXPECT_EQ(dos.Close(999), DosError::kInvalidHandle);
}

TEST_F(DosTest, OpenErrors) {
  tmp.Folder("dir");
  tmp.File("file.txt");
  pc::Dos dos = MakeDos();
  struct Case {
    const char* path;
    DosError error;
  };
  // A directory opens with kAccessDenied, a wildcard name with kFileNotFound, and ".." or a path
  // through a file with kPathNotFound.
  for (const Case& c : std::vector<Case>{{"NOPE.TXT", DosError::kFileNotFound},
                                         {"NOPE\\FILE.TXT", DosError::kPathNotFound},
                                         {"FILE.TXT\\X", DosError::kPathNotFound},
                                         {"DIR", DosError::kAccessDenied},
                                         {"..", DosError::kPathNotFound},
                                         {"F*.TXT", DosError::kFileNotFound},
                                         {"Q:FILE.TXT", DosError::kInvalidDrive}}) {
    uint16_t handle = 0;
    EXPECT_EQ(dos.Open(c.path, pc::dosaccess::kRead, handle), c.error) << c.path;
  }
}

TEST_F(DosTest, TooManyOpenFiles) {
  tmp.File("a.txt");
  pc::DosConfig config = Config(tmp.path());
  // maxHandles counts the five standard handles, which leaves three for files.
  config.maxHandles = 8;  // handles 5, 6 and 7 for files
  pc::Dos dos(config);
  std::vector<uint16_t> handles(3);
  for (uint16_t& h : handles) ASSERT_EQ(dos.Open("A.TXT", pc::dosaccess::kRead, h), DosError::kNone);
  uint16_t extra = 0;
  EXPECT_EQ(dos.Open("A.TXT", pc::dosaccess::kRead, extra), DosError::kTooManyOpenFiles);
  EXPECT_EQ(dos.Create("B.TXT", 0, extra), DosError::kTooManyOpenFiles);
  ASSERT_EQ(dos.Close(handles[1]), DosError::kNone);
  EXPECT_EQ(dos.Open("A.TXT", pc::dosaccess::kRead, extra), DosError::kNone);
  // The number freed by Close is handed out again.
  EXPECT_EQ(extra, handles[1]);
}

TEST_F(DosTest, CreateMakesOrEmptiesAFile) {
  tmp.File("old.txt", "old contents");
  tmp.Folder("dir");
  pc::Dos dos = MakeDos();
  uint16_t handle = 0;
  uint16_t count = 0;
  const std::array<uint8_t, 3> abc = {'a', 'b', 'c'};
  ASSERT_EQ(dos.Create("NEW.TXT", 0, handle), DosError::kNone);
  ASSERT_EQ(dos.Write(handle, abc, count), DosError::kNone);
  dos.Close(handle);
  // A new file gets a lower-case host name, and it is listed in upper case.
  EXPECT_EQ(ReadHostFile(tmp / "new.txt"), "abc");
  EXPECT_EQ(Names(dos, "*.TXT", 0), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
  // Creating an existing file keeps it but empties it.
  ASSERT_EQ(dos.Create("old.txt", 0, handle), DosError::kNone);
  dos.Close(handle);
  EXPECT_EQ(ReadHostFile(tmp / "old.txt"), "");
  EXPECT_EQ(dos.Create("DIR", 0, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Create("NOPE\\NEW.TXT", 0, handle), DosError::kPathNotFound);
  // Create accepts no wildcards: "A?.TXT" gives kPathNotFound.
  EXPECT_EQ(dos.Create("A?.TXT", 0, handle), DosError::kPathNotFound);
}

TEST_F(DosTest, FifoIsListedAndNeverBlocks) {
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0666), 0);
  pc::Dos dos = MakeDos();
  pc::SearchRecord record;
  ASSERT_EQ(dos.FindFirst("*.*", 0, record), DosError::kNone);
  // A FIFO is listed like an ordinary empty file with the archive attribute.
  EXPECT_EQ(record.Name(), "PIPE");
  EXPECT_EQ(record.attribute, attr::kArchive);
  EXPECT_EQ(record.size, 0);

  // What the SAUCE reader does with every listed file: open, seek to 128
  // bytes before the end, read. With no writer on the FIFO a host read
  // would wait forever.
  uint16_t handle = 0;
  uint16_t count = 0;
  uint32_t position = 0;
  std::array<uint8_t, 128> buffer{};
  ASSERT_EQ(dos.Open("PIPE", pc::dosaccess::kRead, handle), DosError::kNone);
  // The FIFO reports size 0, so seeking 128 bytes before its end would land before the start and
  // fails.
  EXPECT_EQ(dos.Seek(handle, -128, pc::dosseek::kFromEnd, position), DosError::kSeekError);
  // The read returns 0 bytes at once instead of waiting for a writer.
  EXPECT_EQ(dos.Read(handle, buffer, count), DosError::kNone);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dos.Close(handle), DosError::kNone);
  // Opening the FIFO for writing and creating it are both refused.
  EXPECT_EQ(dos.Open("PIPE", pc::dosaccess::kWrite, handle), DosError::kAccessDenied);
  EXPECT_EQ(dos.Create("PIPE", 0, handle), DosError::kAccessDenied);
}

TEST_F(DosTest, UnreadableFolderListsOnlyTheWayOut) {
  tmp.Folder("closed");
  tmp.File("closed/inside.txt", "in");
  tmp.File("closed/Long Name.txt", "in");
  // The test folder is opened to others so that the child, once it is an ordinary user, can reach
  // it.
  chmod(tmp.path().c_str(), 0755);
  chmod((tmp / "closed").c_str(), 0311);  // may be entered, not read
  // The superuser reads every folder, so the check runs in a child process
  // that has become an ordinary user.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // When running as root, the child sets the group id before the user id, because once the user
    // id is dropped it could no longer change its group. If that fails it exits with 2.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    pc::Dos dos = MakeDos();
    uint16_t handle = 0;
    // Inside the unreadable folder, a search lists only "." and "..". A plain 8.3 name still
    // opens, but the alias of the long name is not found.
    const bool ok = dos.ChangeDirectory("CLOSED") == DosError::kNone &&
                    Names(dos, "*.*", attr::kDirectory) == std::vector<std::string>{".", ".."} &&
                    dos.Open("INSIDE.TXT", pc::dosaccess::kRead, handle) == DosError::kNone &&
                    ReadAll(dos, handle) == "in" &&
                    dos.Open("LONGNA~1.TXT", pc::dosaccess::kRead, handle) == DosError::kFileNotFound &&
                    dos.ChangeDirectory("..") == DosError::kNone;
    // _exit ends the child without running the test framework's exit handlers. Its status reports
    // the result to the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // The parent waits for the child and checks that it exited normally before reading its status.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a check failed; 2: could not become an ordinary user";
}

// ---------------------------------------------------------------------------
// Date, environment and configuration

TEST(DosDate, ParsedDatesAndWeekdays) {
  // Weekdays count from Sunday as 0, so 2024-02-29, a Thursday, gives 4 and 1980-01-01, a Tuesday,
  // gives 2. Accepted years run from 1980 to 2099.
  EXPECT_EQ(pc::ParseDosDate("2024-02-29"), (pc::DosDate{2024, 2, 29, 4}));
  EXPECT_EQ(pc::ParseDosDate("1980-01-01"), (pc::DosDate{1980, 1, 1, 2}));
  EXPECT_EQ(pc::ParseDosDate("2099-12-31"), (pc::DosDate{2099, 12, 31, 4}));
  // Each rejected text fails one rule: a day that does not exist, a year out of range, a month
  // above 12, a one-digit month, a two-digit year, a wrong separator, extra characters, or empty
  // text.
  for (const char* bad : {"2023-02-29", "1979-12-31", "2100-01-01", "2024-13-01", "2024-1-01",
                          "24-02-29", "2024/02/29", "2024-02-29x", ""}) {
    EXPECT_EQ(pc::ParseDosDate(bad), std::nullopt) << bad;
  }
}

TEST(DosDate, OverrideAndHostDate) {
  pc::DosConfig config;
  config.date = pc::DosDate{1997, 3, 5, 0};
  // The weekday given in the config (0) is not kept: it is worked out from the date, and
  // 1997-03-05 gives 3.
  EXPECT_EQ(pc::Dos(config).GetDate(), (pc::DosDate{1997, 3, 5, 3}));  // a Wednesday

  // The host date stays within DOS's range and goes through "YYYY-MM-DD" text and parsing without
  // change.
  const pc::DosDate today = pc::Dos(pc::DosConfig{}).GetDate();
  EXPECT_GE(today.year, 1980);
  EXPECT_LE(today.year, 2099);
  EXPECT_EQ(pc::ParseDosDate([&] {
              char text[16];
              std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year, today.month, today.day);
              return std::string(text);
            }()),
            today);
}

TEST(DosConfigTest, BuiltFromTheEnvironment) {
  TempFolder tmp;
  tmp.Folder("bin");
  tmp.Folder("Tool Box");
  tmp.File("bin/my shell");
  std::vector<std::string> problems;
  // The drive list accepts a lower-case letter and a colon after the letter, and skips empty
  // entries. C=, 7= and the relative path are reported as problems.
  const pc::DosConfig config = pc::DosConfigFromEnvironment(
      {"TAPESTRY_DRIVES=d=" + tmp.path() + ";E:=/;C=/usr;7=/x;F=relative;;",
       "TAPESTRY_DATE=2024-02-29",
       "PATH=" + tmp / "bin" + ":/no/such/folder::" + tmp / "Tool Box",
       "SHELL=" + tmp / "bin/my shell",
       "Mixed=case",
       "NOVALUE"},
      tmp / "bin", &problems);
  EXPECT_EQ(problems.size(), 3u);  // C=, 7= and F=relative
  ASSERT_EQ(config.drives.size(), 2u);
  EXPECT_EQ(config.drives[0].letter, 'D');
  EXPECT_EQ(config.drives[1].letter, 'E');
  EXPECT_EQ(config.date, (pc::DosDate{2024, 2, 29, 4}));
  // The start directory is the argument passed in, not a value from the environment.
  EXPECT_EQ(config.startDirectory, tmp / "bin");

  pc::Dos dos(config);
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  EXPECT_EQ(dos.GetDate().weekday, 4);
  // Names are looked up in upper case; PATH and COMSPEC are DOS paths.
  EXPECT_EQ(dos.GetEnvironment("path"), "D:\\BIN;D:\\TOOLBO~1");
  EXPECT_EQ(dos.GetEnvironment("COMSPEC"), "D:\\BIN\\MYSHEL~1");
  // A variable whose name has lower-case letters is not found by its upper-case name, and an entry
  // without '=' is not found either.
  EXPECT_EQ(dos.GetEnvironment("MIXED"), std::nullopt);
  EXPECT_EQ(dos.GetEnvironment("NOVALUE"), std::nullopt);

  problems.clear();
  const pc::DosConfig bad = pc::DosConfigFromEnvironment({"TAPESTRY_DATE=yesterday"}, "/", &problems);
  // A date that can't be parsed leaves the date unset and adds one problem.
  EXPECT_EQ(bad.date, std::nullopt);
  EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
