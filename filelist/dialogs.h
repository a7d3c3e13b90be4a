// The browser's small dialogs: options, delete, file mask, drive.
#pragma once

#include <string_view>

namespace core {
struct Program;
}

namespace filelist {

void OptionsMenu(core::Program& program);
void ConfirmDelete(core::Program& program);
void EditFileMask(core::Program& program);
void SelectDrive(core::Program& program);
void DeleteFile(core::Program& program, std::string_view name);
bool DriveExists(core::Program& program, char letter);

}  // namespace filelist
