// The browser's small dialogs: options, delete, file mask, drive.
#pragma once

#include <string_view>

namespace core {
struct Program;
}
namespace pc {
struct FileIdentity;
}

namespace filelist {

void OptionsMenu(core::Program& program);
void ConfirmDelete(core::Program& program);
void EditFileMask(core::Program& program);
void SelectDrive(core::Program& program);
// Deletes one file of the current directory. With `expected`, only when the
// name still leads to that very file (the one the list showed).
void DeleteFile(core::Program& program, std::string_view name, const pc::FileIdentity* expected = nullptr);
// True when a file mask is a name pattern alone: no folder, no drive.
bool IsNamePattern(std::string_view mask);
bool DriveExists(core::Program& program, char letter);

}  // namespace filelist
