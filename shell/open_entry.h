// Opening the selected entry, and the viewing cycle.
#pragma once

#include <string>
#include <string_view>

namespace core {
struct Program;
}

namespace shell {

void OpenEntry(core::Program& program);
// Up to three characters after the first "." of a name.
std::string FileExtension(std::string_view name);
bool IsViewable(const core::Program& program, int entry);
void ListArchive(core::Program& program, std::string_view name);
void RunProgram(core::Program& program, std::string_view name);

}  // namespace shell
