// The browser's data: the entry table of the current directory and the
// state of the list on screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/dos.h"
#include "sauce/sauce.h"

namespace core {

constexpr int kMaxEntries = 320;
constexpr uint8_t kDirectoryAttribute = 0x10;

// The DOS search record of an entry, stored whole; the name is lower case
// for files and as DOS gives it for directories.
using DirEntry = pc::SearchRecord;

struct Entry {
  DirEntry Dir;
  sauce::SauceRecord Sauce;
  std::string_view Name() const { return Dir.Name(); }
  bool IsDirectory() const { return Dir.attribute == kDirectoryAttribute; }
};

// Entries 1 to 320; entry i is Entries[i - 1]. A scan rewrites entries 1 to
// Count and leaves the rest as they were.
struct EntryTable {
  std::array<Entry, kMaxEntries> Entries{};
  Entry& operator[](int number) { return Entries[static_cast<size_t>(number - 1)]; }
  const Entry& operator[](int number) const { return Entries[static_cast<size_t>(number - 1)]; }
};

struct BrowserState {
  uint16_t Top = 0;         // first entry shown on the list
  int16_t Selected = 0;     // the selected entry
  uint16_t Count = 0;       // entries filled by the last scan
  uint32_t LeftOut = 0;     // entries the last scan found but had no room for
  uint8_t LastKey = 0;      // last key code read by the browser loop
  std::string CurrentDir;   // as the status line shows it, at most 23 characters
  std::string ArchiverPath; // where the archiver was found at start-up, or empty
};

}  // namespace core
