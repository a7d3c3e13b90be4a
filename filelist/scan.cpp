// Reading the current directory into the entry table: the files that match
// the file mask, each with its SAUCE record, then the subdirectories, each
// group optionally sorted by name.
#include "filelist/scan.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/program.h"
#include "pc/dos.h"
#include "pc/dos_names.h"
#include "sauce/sauce.h"

namespace filelist {

namespace {

// Plain files and directories (a search with the directory bit delivers
// both; hidden and system entries stay out).
constexpr uint8_t kSearchAttribute = pc::dosattr::kDirectory;
constexpr size_t kShownDirectoryLength = 23;
constexpr size_t kShownDirectoryTail = 21;
constexpr std::string_view kDirectoryTitle = "(directory)";

// The current directory of the current drive as DOS spells it: drive
// letter, colon, backslash and path ("C:\" for a root).
std::string CurrentDirectoryText(pc::Dos& dos) {
  const uint8_t drive = dos.CurrentDrive();
  std::string text;
  text += static_cast<char>('A' + drive);
  text += ":\\";
  std::string path;
  if (dos.GetCurrentDirectory(0, path) == pc::DosError::kNone) text += path;
  return text;
}

sauce::SauceRecord DirectoryRecord() {
  sauce::SauceRecord record;
  std::memcpy(record.Bytes.data() + sauce::SauceRecord::kTitle, kDirectoryTitle.data(), kDirectoryTitle.size());
  return record;
}

// Byte-wise unsigned comparison; a name that is the beginning of the other
// is the smaller one.
bool NameGreater(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<uint8_t>(a[i]);
    const auto y = static_cast<uint8_t>(b[i]);
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

}  // namespace

std::string LowerCaseName(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

void SortEntries(core::EntryTable& table, int first, int last) {
  // Callers pass entry numbers within the table; anything outside it is
  // left alone rather than read or written.
  first = std::max(first, 1);
  last = std::min(last, core::kMaxEntries);
  for (int i = first; i < last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      if (NameGreater(table[i].Name(), table[j].Name())) std::swap(table[i], table[j]);
    }
  }
}

void ScanDirectory(core::Program& program) {
  auto& browser = program.Browser;
  if (!program.pc.dos) {
    // A PC without a file layer has no directory to show.
    browser.CurrentDir.clear();
    browser.Count = 0;
    browser.LeftOut = 0;
    return;
  }
  pc::Dos& dos = program.dos();

  browser.CurrentDir = CurrentDirectoryText(dos);
  if (browser.CurrentDir.size() > kShownDirectoryLength) {
    browser.CurrentDir = ".." + browser.CurrentDir.substr(browser.CurrentDir.size() - kShownDirectoryTail);
  }

  // One search of every name ("*.*" with the directory bit) delivers the
  // plain files and the directories together, each looked at once; a file
  // is listed when its name matches the file mask as DOS matches patterns,
  // which gives exactly the entries that a search with the mask and the
  // file attribute would deliver, in the same order. The directory pattern
  // is "*.*", not DOS's "*", whose blank extension would leave out every
  // folder with a dot in its name ("acid-96.10"), so common here that such
  // folders must be reachable. The mask is only ever a name pattern (the
  // mask dialog refuses a folder or drive in it), and the search runs in
  // the current directory, so every entry, and whatever Del or the SAUCE
  // editor does to it, is a file of the folder the status line shows.
  //
  // The table has room for 320 entries. A folder with more files than that
  // must still list ".." and its subfolders, or the user could never leave
  // it with the mouse: the directories are kept first (up to the whole
  // table), and the files fill only the slots the directories leave. What
  // does not fit is counted, so that the browser can say how much the list
  // leaves out. Files are read for their records as they come (the scan
  // opens each right after the search found it), only while there is room.
  const pc::dosname::Fields mask = pc::dosname::PatternToFields(program.FileMask);
  std::vector<pc::SearchRecord> directories;
  uint32_t directoriesFound = 0;
  uint32_t filesFound = 0;
  auto& table = program.Table;
  int n = 0;
  pc::SearchRecord record;
  for (pc::DosError e = dos.FindFirst("*.*", kSearchAttribute, record); e == pc::DosError::kNone;
       e = dos.FindNext(record)) {
    if ((record.attribute & pc::dosattr::kDirectory) != 0) {
      // Only entries that are exactly a directory count: directories with
      // further attribute bits are passed over.
      if (record.attribute != core::kDirectoryAttribute || record.Name() == ".") continue;
      ++directoriesFound;
      if (directories.size() < static_cast<size_t>(core::kMaxEntries)) directories.push_back(record);
      continue;
    }
    if (!pc::dosname::Matches(mask, pc::dosname::ToFields(record.Name()))) continue;
    ++filesFound;
    // The room the directories leave only shrinks as more turn up, so a
    // file that finds none now would be dropped in the end anyway: it is
    // not opened for its record.
    if (n >= core::kMaxEntries - static_cast<int>(directories.size())) continue;
    ++n;
    core::Entry& entry = table[n];
    entry.Sauce = sauce::SauceRecord{};
    entry.Dir = record;
    const std::string lower = LowerCaseName(record.Name());
    entry.Dir.name.fill(0);
    std::memcpy(entry.Dir.name.data(), lower.data(), std::min(lower.size(), entry.Dir.name.size() - 1));
    if (program.Options.Sauce && sauce::ReadSauce(dos, program.Sauce, entry.Name())) {
      entry.Sauce = program.Sauce.Record;
    }
  }
  const int files = std::min(n, core::kMaxEntries - static_cast<int>(directories.size()));
  n = files;

  const sauce::SauceRecord directoryRecord = DirectoryRecord();
  for (const pc::SearchRecord& directory : directories) {
    ++n;
    table[n].Sauce = directoryRecord;
    table[n].Dir = directory;
  }
  browser.Count = static_cast<uint16_t>(n);
  browser.LeftOut = (filesFound - static_cast<uint32_t>(files)) +
                    (directoriesFound - static_cast<uint32_t>(directories.size()));

  if (program.Options.Sort && n > 1) {
    if (files >= 2) SortEntries(table, 1, files);
    if (n - files >= 2) SortEntries(table, files + 1, n);
  }
}

}  // namespace filelist
