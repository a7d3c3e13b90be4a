// The directory scan against fixture folders: what is listed, in what
// order, with which SAUCE records, how the current directory is shown, and
// that strange or huge folders neither crash nor overflow the table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "tests/dos/test_support.h"

namespace {

using dostest::TempFolder;

// Builds a 136-byte file: 8 bytes of art, then a 128-byte record whose first seven bytes are the
// ID and version "SAUCE00", with the title from offset 7 and the author from offset 42. The
// comment count stays zero, so no comment block is looked for.
std::string SauceFile(std::string_view title, std::string_view author) {
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, title.size(), title);
  record.replace(42, author.size(), author);
  return "\x1b[0mart\x1a" + record;
}

// Cuts a record field at its first NUL. A field with no NUL makes find return npos, and substr
// then keeps the whole field.
std::string Trimmed(std::string_view field) { return std::string(field.substr(0, field.find('\0'))); }

class ScanTest : public ::testing::Test {
 protected:
  // A PC whose D: is the fixture folder, started in `start` below it.
  core::Program& Start(const std::string& start = "") {
    pc::DosConfig config;
    config.startDirectory = start.empty() ? tmp.path() : tmp / start;
    config.drives.push_back({'D', tmp.path()});
    machine.dos = std::make_unique<pc::Dos>(config);
    program = std::make_unique<core::Program>(machine);
    return *program;
  }
  // The table is 1-based, so entries 1 to Count are the listed ones.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 1; i <= program->Browser.Count; ++i) names.emplace_back(program->Table[i].Name());
    return names;
  }
  // What the DOS layer delivers, in its order, for the two passes.
  std::vector<std::string> DosOrder() const {
    std::vector<std::string> files, directories;
    pc::SearchRecord r;
    // The first pass asks for archive files under "*.*" and stops at the first search that does
    // not return kNone.
    for (auto e = machine.dos->FindFirst("*.*", 0x20, r); e == pc::DosError::kNone; e = machine.dos->FindNext(r)) {
      files.push_back(filelist::LowerCaseName(r.Name()));
    }
    // A search with the directory attribute can also return plain files, so only an attribute of
    // exactly 0x10 counts. "." is dropped, while ".." is kept as the scan keeps it.
    for (auto e = machine.dos->FindFirst("*", 0x10, r); e == pc::DosError::kNone; e = machine.dos->FindNext(r)) {
      if (r.attribute == 0x10 && r.Name() != ".") directories.emplace_back(r.Name());
    }
    files.insert(files.end(), directories.begin(), directories.end());
    return files;
  }
  // Makes `count` empty files named by printf `format` applied to 0, 1, 2 and so on. A failed open
  // stops this helper through ASSERT_GE.
  void MakeFiles(const std::string& folder, int count, const char* format) {
    char name[64];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof(name), format, i);
      const int fd = open((tmp / folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }

  TempFolder tmp;
  pc::Pc machine;
  std::unique_ptr<core::Program> program;
};

// Only A to Z change. '@' and '[' sit just outside the capitals, and '`' and '{' just outside the
// small letters. Bytes from 0x80 up, an embedded NUL and the empty string pass through unchanged.
TEST(LowerCaseName, OnlyAsciiCapitalsChange) {
  EXPECT_EQ(filelist::LowerCaseName("README.TXT"), "readme.txt");
  EXPECT_EQ(filelist::LowerCaseName("@[Z`a{~"), "@[z`a{~");
  EXPECT_EQ(filelist::LowerCaseName("\x80\x8E\x9A\xC9\xFF"), "\x80\x8E\x9A\xC9\xFF");
  EXPECT_EQ(filelist::LowerCaseName(std::string("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_EQ(filelist::LowerCaseName(""), "");
}

TEST(SortEntries, ExchangesWholeEntriesInUnsignedByteOrder) {
  core::EntryTable table;
  // "B" (0x42) sorts before "a" (0x61), and a prefix sorts before its longer forms. If chars
  // compared as signed, "\xE9t\xE9" would go first; in unsigned order it goes after "zz".
  const std::vector<std::string> names = {"zz", "\xE9t\xE9", "ab", "a", "ab.c", "B", "keep"};
  for (size_t i = 0; i < names.size(); ++i) {
    auto& entry = table[static_cast<int>(i + 1)];
    std::copy(names[i].begin(), names[i].end(), entry.Dir.name.begin());
    entry.Dir.size = static_cast<int32_t>(i);
    // Title byte 7 and Dir.size both hold the original index, so a sort that moved only the names
    // would fail the checks below.
    entry.Sauce.Bytes[7] = static_cast<uint8_t>('0' + i);  // follows its entry
  }
  // Entries 1 to 6 only; "keep" stays where it is.
  filelist::SortEntries(table, 1, 6);
  // Position 7 keeps "keep", which shows the range 1 to 6 is inclusive and that nothing outside it
  // moves.
  const std::vector<std::string> expected = {"B", "a", "ab", "ab.c", "zz", "\xE9t\xE9", "keep"};
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& entry = table[static_cast<int>(i + 1)];
    EXPECT_EQ(entry.Name(), expected[i]);
    // Finds the index each expected name had before the sort, to check that its size and record
    // byte moved with it.
    const size_t original = static_cast<size_t>(std::find(names.begin(), names.end(), expected[i]) - names.begin());
    EXPECT_EQ(entry.Dir.size, static_cast<int32_t>(original));
    EXPECT_EQ(entry.Sauce.Bytes[7], '0' + original);
  }
}

TEST_F(ScanTest, SortOrderKeepsFilesAndDirectoriesApart) {
  tmp.Folder("SUB/ZED");
  tmp.Folder("SUB/ART");
  tmp.File("SUB/B.ANS", "b");
  tmp.File("SUB/A.ANS", "a");
  // Lower-casing changes the order: "Z" < "_" but "z" > "_".
  tmp.File("SUB/Z.ANS", "z");
  tmp.File("SUB/_.ANS", "_");
  core::Program& p = Start("SUB");

  filelist::ScanDirectory(p);
  // Unsorted: 4 files, "..", and 2 directories make 7 entries, in the order the DOS layer
  // delivered them.
  EXPECT_EQ(Names(), DosOrder());
  EXPECT_EQ(p.Browser.Count, 7);

  // With sorting on, files stay ahead of directories and are compared by their lower-cased names.
  // "_.ans" leads because "_" (0x5F) is below "a", although "Z" (0x5A) is below "_". Among the
  // directories, ".." leads because '.' is below 'A'.
  p.Options.Sort = true;
  filelist::ScanDirectory(p);
  EXPECT_EQ(Names(), (std::vector<std::string>{"_.ans", "a.ans", "b.ans", "z.ans", "..", "ART", "ZED"}));
  EXPECT_EQ(p.Table[5].Dir.attribute, 0x10);
  EXPECT_EQ(Trimmed(p.Table[6].Sauce.Title()), "(directory)");
}

TEST_F(ScanTest, SortWithOneFileOrOnlyDirectories) {
  tmp.Folder("ONE/ZED");
  tmp.File("ONE/only.ans", "x");
  tmp.Folder("DIRS/B");
  tmp.Folder("DIRS/A");
  core::Program& p = Start("ONE");
  p.Options.Sort = true;
  filelist::ScanDirectory(p);
  EXPECT_EQ(Names(), (std::vector<std::string>{"only.ans", "..", "ZED"}));
  // A rescan lists whatever directory the Dos is in now, not the one given to Start.
  ASSERT_EQ(p.dos().ChangeDirectory("D:\\DIRS"), pc::DosError::kNone);
  filelist::ScanDirectory(p);
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "A", "B"}));
}

TEST_F(ScanTest, EntryContents) {
  tmp.Folder("SUB/ANSI");
  tmp.Folder("SUB/ART.OLD");  // a dot in a folder's name does not hide it
  tmp.File("SUB/README.TXT", SauceFile("Read me", "Someone"));
  // Host names beginning with a dot are not listed, whether file or folder.
  tmp.File("SUB/.hidden.ans", SauceFile("Hidden", "x"));
  tmp.Folder("SUB/.dotdir");
  tmp.File("SUB/noext", "plain");
  core::Program& p = Start("SUB");
  // These values are deliberately out of range, to show that a scan leaves the cursor and scroll
  // position alone.
  p.Browser.Top = 40;
  p.Browser.Selected = 77;
  filelist::ScanDirectory(p);

  // The DOS layer delivers host names in byte order: "README.TXT" first.
  EXPECT_EQ(Names(), (std::vector<std::string>{"readme.txt", "noext", "..", "ANSI", "ART.OLD"}));
  EXPECT_EQ(p.Browser.Top, 40);
  EXPECT_EQ(p.Browser.Selected, 77);
  EXPECT_EQ(p.Browser.CurrentDir, "D:\\SUB");

  const auto& readme = p.Table[1];
  EXPECT_EQ(readme.Dir.attribute & 0x10, 0);
  // The size is the whole file: 8 art bytes plus the 128-byte record, 136 in all.
  EXPECT_EQ(readme.Dir.size, static_cast<int32_t>(SauceFile("Read me", "Someone").size()));
  EXPECT_EQ(Trimmed(readme.Sauce.Title()), "Read me");
  EXPECT_EQ(Trimmed(readme.Sauce.Author()), "Someone");
  // "noext" has only 5 bytes, too short for a record, so its record is all zero.
  EXPECT_EQ(p.Table[2].Sauce.Bytes, sauce::SauceRecord{}.Bytes);

  // A directory: 128 zero bytes but "(directory)" in the title.
  sauce::SauceRecord directory;
  std::string_view text = "(directory)";
  std::copy(text.begin(), text.end(), directory.Bytes.begin() + 7);
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(p.Table[i].Sauce.Bytes, directory.Bytes) << i;
}

TEST_F(ScanTest, SauceOptionOffAndOnAgain) {
  tmp.File("a.ans", SauceFile("Alpha", "Ann"));
  tmp.File("b.ans", SauceFile("Beta", "Bob"));
  tmp.File("short.ans", std::string(100, 's'));
  core::Program& p = Start();
  p.Options.Sauce = false;
  filelist::ScanDirectory(p);
  ASSERT_EQ(p.Browser.Count, 3);
  // With the option off, every record is zero, even for files that carry one.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(p.Table[i].Sauce.Bytes, sauce::SauceRecord{}.Bytes);

  p.Options.Sauce = true;
  filelist::ScanDirectory(p);
  EXPECT_EQ(Trimmed(p.Table[1].Sauce.Title()), "Alpha");
  EXPECT_EQ(Trimmed(p.Table[2].Sauce.Author()), "Bob");
  // Turning the option back on reads the records again. "short.ans" has 100 bytes, fewer than 128,
  // so it stays zero.
  EXPECT_EQ(p.Table[3].Sauce.Bytes, sauce::SauceRecord{}.Bytes);
}

TEST_F(ScanTest, FileMaskSelectsTheFiles) {
  tmp.File("a.ans", "a");
  tmp.File("b.asc", "b");
  tmp.Folder("DIR");
  core::Program& p = Start();
  p.FileMask = "*.ASC";
  filelist::ScanDirectory(p);
  // The mask filters files only, and the fixture root is D:\, so no ".." is listed here.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.asc", "DIR"}));
  p.FileMask = "???";  // matches no file; directories are still listed
  filelist::ScanDirectory(p);
  EXPECT_EQ(Names(), (std::vector<std::string>{"DIR"}));
}

TEST_F(ScanTest, CurrentDirectoryIsShortenedPast23Characters) {
  // D:\ + 20 characters = 23, shown whole; one more and it is shortened.
  tmp.Folder("abcdefgh/ijklmnop/qr/s");
  tmp.Folder("abcdefgh/ijklmnop/qrs");
  core::Program& p = Start("abcdefgh/ijklmnop/qr");
  filelist::ScanDirectory(p);
  // "D:\" plus 20 characters is 23, which is shown whole. Folder names appear in capitals even
  // though the host folders are lower-case.
  EXPECT_EQ(p.Browser.CurrentDir, "D:\\ABCDEFGH\\IJKLMNOP\\QR");
  ASSERT_EQ(p.dos().ChangeDirectory("D:\\ABCDEFGH\\IJKLMNOP\\QRS"), pc::DosError::kNone);
  filelist::ScanDirectory(p);
  // The 24-character path keeps its last 21 characters behind "..": "D:\" is dropped, and 2 + 21 =
  // 23.
  EXPECT_EQ(p.Browser.CurrentDir, "..ABCDEFGH\\IJKLMNOP\\QRS");
  EXPECT_EQ(p.Browser.CurrentDir.size(), 23u);
  ASSERT_EQ(p.dos().ChangeDirectory("D:\\ABCDEFGH\\IJKLMNOP\\QR\\S"), pc::DosError::kNone);
  filelist::ScanDirectory(p);
  // The 25-character path loses its first four characters, "D:\A", and the result is 23 again.
  EXPECT_EQ(p.Browser.CurrentDir, "..BCDEFGH\\IJKLMNOP\\QR\\S");
  ASSERT_EQ(p.dos().ChangeDirectory("D:\\"), pc::DosError::kNone);
  filelist::ScanDirectory(p);
  EXPECT_EQ(p.Browser.CurrentDir, "D:\\");
}

TEST_F(ScanTest, StrangeNamesAreListedUnderLowerCaseAliases) {
  tmp.Folder("SUB");
  const std::vector<std::string> hostNames = {"my picture.ans", "caf\xC3\xA9.ans", "ctl\x01name.ans",
                                              "Long Name With Spaces.ANSI", "tab\there.ans"};
  for (const std::string& name : hostNames) tmp.File("SUB/" + name, SauceFile(name.substr(0, 3), "x"));
  core::Program& p = Start("SUB");
  filelist::ScanDirectory(p);
  // Each host name gets exactly one entry; the extra one is "..".
  ASSERT_EQ(p.Browser.Count, hostNames.size() + 1);
  std::vector<std::string> titles;
  for (int i = 1; i <= static_cast<int>(hostNames.size()); ++i) {
    const std::string_view name = p.Table[i].Name();
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(name, filelist::LowerCaseName(name));
    // Aliases fit eight characters, a dot and three more.
    EXPECT_LE(name.size(), 12u);
    // The record was read through the lower-cased alias.
    titles.push_back(Trimmed(p.Table[i].Sauce.Title()));
  }
  // The fixture gives each file's title as the first three characters of its host name. Comparing
  // the two lists sorted shows that each alias opened its own file, whatever order the aliases
  // came in.
  std::vector<std::string> expected;
  for (const std::string& name : hostNames) expected.push_back(name.substr(0, 3));
  std::sort(titles.begin(), titles.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(titles, expected);
}

TEST_F(ScanTest, BrokenLinksPipesAndVanishedFiles) {
  tmp.File("real.ans", SauceFile("Real", "r"));
  tmp.File("gone.ans", SauceFile("Gone", "g"));
  ASSERT_EQ(symlink("nowhere", (tmp / "dangle.ans").c_str()), 0);
  ASSERT_EQ(symlink("loop.ans", (tmp / "loop.ans").c_str()), 0);
  // A folder link to itself must not make the scan recurse or hang. Its listing is not checked.
  ASSERT_EQ(symlink(".", (tmp / "SELF").c_str()), 0);  // a folder link that loops
  ASSERT_EQ(mkfifo((tmp / "pipe.ans").c_str(), 0644), 0);
  core::Program& p = Start();
  filelist::ScanDirectory(p);
  std::vector<std::string> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "real.ans"), 1);
  // The FIFO is listed by name, and reading its record must not wait for a writer.
  EXPECT_EQ(std::count(names.begin(), names.end(), "pipe.ans"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "dangle.ans"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "loop.ans"), 0);

  // A file deleted between scans disappears on the next scan, and the entries it leaves behind are
  // still there.
  ASSERT_EQ(std::remove((tmp / "gone.ans").c_str()), 0);
  filelist::ScanDirectory(p);
  names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "gone.ans"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "real.ans"), 1);
}

TEST_F(ScanTest, UnreadableFolderStillListsTheWayOut) {
  tmp.Folder("LOCKED");
  tmp.File("LOCKED/inside.ans", "x");
  core::Program& p = Start("LOCKED");
  // Access is removed only after Start, so the program begins inside the folder and only the scan
  // itself meets the locked folder.
  chmod((tmp / "LOCKED").c_str(), 0);
  filelist::ScanDirectory(p);
  const std::vector<std::string> names = Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "..");
  // Root reads the folder anyway; everybody else sees only the way out.
  if (geteuid() != 0) {
    EXPECT_EQ(names, std::vector<std::string>{".."});
  }
}

TEST_F(ScanTest, FullTableKeepsTheDirectories) {
  tmp.Folder("MANY");
  MakeFiles("MANY", 400, "f%04d.ans");
  for (const char* d : {"ZED", "ART", "MORE"}) tmp.Folder(std::string("MANY/") + d);
  core::Program& p = Start("MANY");
  for (bool sort : {false, true}) {
    SCOPED_TRACE(sort);
    p.Options.Sort = sort;
    filelist::ScanDirectory(p);
    // 400 files, 3 directories and ".." make 404 entries for a 320-entry table. The 4 directory
    // entries keep their place at the end, so only 316 files fit.
    ASSERT_EQ(p.Browser.Count, 320);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"..", "ART", "MORE", "ZED"}));
    // In both modes the files kept are the first 316 delivered, f0000 to f0315.
    EXPECT_EQ(names[0], "f0000.ans");
    EXPECT_EQ(names[315], "f0315.ans");
  }
}

TEST_F(ScanTest, FolderOfDirectoriesOnlyFillsTheTableWithThem) {
  tmp.Folder("DIRS");
  for (int i = 0; i < 330; ++i) tmp.Folder("DIRS/D" + std::to_string(1000 + i));
  MakeFiles("DIRS", 5, "f%d.ans");
  core::Program& p = Start("DIRS");
  filelist::ScanDirectory(p);
  // 330 directories and ".." overflow the table by themselves. The 5 files are all dropped, and
  // ".." is first.
  ASSERT_EQ(p.Browser.Count, 320);
  EXPECT_EQ(p.Table[1].Name(), "..");
  for (int i = 1; i <= 320; ++i) EXPECT_TRUE(p.Table[i].IsDirectory()) << i;
}

TEST_F(ScanTest, HundredThousandFiles) {
  tmp.Folder("HUGE/SUB");
  MakeFiles("HUGE", 100000, "f%07d.ans");
  core::Program& p = Start("HUGE");
  filelist::ScanDirectory(p);
  ASSERT_EQ(p.Browser.Count, 320);
  // 318 files fit ahead of ".." and SUB. Entry 318 holds file number 317, because the file names
  // count from zero.
  EXPECT_EQ(p.Table[319].Name(), "..");
  EXPECT_EQ(p.Table[320].Name(), "SUB");
  EXPECT_EQ(p.Table[318].Name(), "f0000317.ans");
}

// A cut list says so where the user sees it: on the frame line under the
// list, with how many entries it leaves out; a mask that lets the rest fit
// brings the frame back.
TEST_F(ScanTest, CutListIsReportedUnderIt) {
  tmp.Folder("MANY");
  MakeFiles("MANY", 400, "f%04d.ans");
  core::Program& p = Start("MANY");
  auto row24 = [&] {
    std::string text;
    // Reads the 24th screen row from text memory. Each cell is two bytes, the character followed
    // by its attribute, so the character in column c is at (23 * 80 + c) * 2.
    for (uint32_t column = 0; column < 80; ++column) text += static_cast<char>(machine.vga.TextByte((23 * 80 + column) * 2));
    return text;
  };
  filelist::ScanDirectory(p);
  ASSERT_EQ(p.Browser.Count, 320);
  // 401 entries minus the 320 that fit leave 81 out.
  EXPECT_EQ(p.Browser.LeftOut, 81u);  // 400 files and ".." make 401 entries
  filelist::DrawBrowser(p);
  const std::string report = filelist::ToDisplayAlphabet("81 MORE NOT LISTED - ALT-M");
  const size_t at = row24().find(report);
  ASSERT_NE(at, std::string::npos);
  // The attribute byte of the report's first cell is checked as well as its text.
  EXPECT_EQ(machine.vga.TextByte((23 * 80 + static_cast<uint32_t>(at)) * 2 + 1), 11);

  p.FileMask = "F00*.ANS";
  filelist::ScanDirectory(p);
  // f0000 to f0099 are 100 files, which with ".." make 101 entries and leave nothing out.
  EXPECT_EQ(p.Browser.Count, 101);
  EXPECT_EQ(p.Browser.LeftOut, 0u);
  filelist::DrawBrowser(p);
  // Once the report is gone, the 73 cells from column 4 hold the frame byte again.
  EXPECT_EQ(row24().substr(4, 73), std::string(73, '\xDC'));
}

// The current folder removed by another program while it is shown: the
// next scan lists its nearest ancestor that is still there.
TEST_F(ScanTest, FolderRemovedWhileShownGivesWayToItsAncestor) {
  struct Case {
    const char* removed;
    const char* shown;
    std::vector<std::string> names;
  } cases[] = {
      {"ART/NEW", "D:\\ART", {"old.ans", "..", "OLD"}},
      {"ART", "D:\\", {"top.ans"}},
  };
  // Each case rebuilds the fixture and calls Start afresh. Removing ART at the end clears the way
  // for the next case; top.ans is simply written again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    tmp.File("top.ans", "t");
    tmp.Folder("ART/NEW");
    tmp.Folder("ART/OLD");
    tmp.File("ART/old.ans", "o");
    tmp.File("ART/NEW/new.ans", "n");
    core::Program& p = Start("ART/NEW");
    filelist::ScanDirectory(p);
    ASSERT_EQ(p.Browser.CurrentDir, "D:\\ART\\NEW");
    std::filesystem::remove_all(tmp / c.removed);
    filelist::ScanDirectory(p);
    // Removing only NEW leaves D:\ART to list. Removing ART as well falls back to D:\, where there
    // is no "..".
    EXPECT_EQ(p.Browser.CurrentDir, c.shown);
    EXPECT_EQ(Names(), c.names);
    std::filesystem::remove_all(tmp / "ART");
  }
}

TEST_F(ScanTest, NoDosMeansAnEmptyList) {
  // No Start here, so machine.dos was never set. The stale count of 5 must then fall to zero
  // instead of surviving the scan.
  core::Program p(machine);
  p.Browser.Count = 5;
  filelist::ScanDirectory(p);
  EXPECT_EQ(p.Browser.Count, 0);
}

}  // namespace
