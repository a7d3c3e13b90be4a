// The browser's small dialogs: options, delete, file mask, drive.
#pragma once

#include <string_view>

namespace shell {
struct Program;
}

namespace filelist {

void OptionsMenu(shell::Program& program);
void ConfirmDelete(shell::Program& program);
void EditFileMask(shell::Program& program);
void SelectDrive(shell::Program& program);
void DeleteFile(shell::Program& program, std::string_view name);
bool DriveExists(shell::Program& program, char letter);

}  // namespace filelist
