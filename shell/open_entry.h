// Opening the selected entry, and the viewing cycle.
#pragma once

#include <string>
#include <string_view>

namespace shell {

struct Program;

void OpenEntry(Program& program);
// Up to three characters after the first "." of a name.
std::string FileExtension(std::string_view name);
bool IsViewable(const Program& program, int entry);
void ListArchive(Program& program, std::string_view name);
void RunProgram(Program& program, std::string_view name);

}  // namespace shell
