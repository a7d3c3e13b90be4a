// Reading the current directory into the entry table.
#pragma once

#include <string>
#include <string_view>

#include "core/entries.h"

namespace core {
struct Program;
}

namespace filelist {

// Reads the current directory of the current drive: first the files that
// match the file mask (with their SAUCE records when that option is on),
// then the subdirectories; sorts both groups by name when Sort is on. Sets
// Count and CurrentDir; leaves Top and Selected alone.
void ScanDirectory(core::Program& program);
// Exchange sort of entries first to last (entry numbers) by name.
void SortEntries(core::EntryTable& table, int first, int last);
// "A"-"Z" become "a"-"z"; every other byte stays.
std::string LowerCaseName(std::string_view text);

}  // namespace filelist
