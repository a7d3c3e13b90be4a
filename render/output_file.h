// Writing a finished picture so that no one ever sees half of it.
//
// Every output is written to a fresh temporary name in its folder and then
// renamed over its real name in one step, so an interrupted run (Ctrl-C, a
// full disk, a crash) leaves either the old file or the whole new one,
// never a half-written picture under the real name. Renaming over an
// existing picture costs about 0.1 ms more on ext4, which then writes the
// new data out so that a power cut cannot leave an empty file in place of
// the old picture; exchanging the names would skip that, and is not worth
// the picture a user had.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace render {

// Ctrl-C and SIGTERM only raise a flag: a picture being written is then
// thrown away instead of renamed into place, and the run stops before the
// next file. A second Ctrl-C ends the process at once.
void CatchInterrupts();
bool Interrupted();

// Writes bytes as `name` in the folder open as dirFd, through a temporary
// name in the same folder. Nothing outside that folder is touched: the name
// must be a plain file name (no '/'), and a symbolic link already there is
// replaced, not followed. Returns false with the reason in `error`.
bool WriteReplacing(int dirFd, const std::string& name, std::span<const uint8_t> bytes, std::string& error);

// Whether a file can be made in the folder open as dirFd: a temporary one
// is made and removed again.
bool ProbeWritable(int dirFd, std::string& error);

// Writes an output given by path. A new or regular file is written through
// a temporary name as above; anything else that is already there (standard
// output as /dev/stdout, a pipe, a symbolic link) is written in place, as
// the user pointed there on purpose, and so is a file in a folder where no
// new file can be made.
bool WriteOutputPath(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// A name as it can be shown on one line of a terminal: control characters,
// bytes that are not UTF-8 and backslashes as \xNN escapes.
std::string PrintableName(const std::string& name);

}  // namespace render
