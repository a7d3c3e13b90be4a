// Running a child program: DOS function 4B00h on this PC.
//
// A child here is a host program (the archiver, the user's program, the
// command interpreter). It runs in a pseudo-terminal of 80 x 25 whose
// screen libvterm keeps and the VGA text memory shows as it changes (see
// child_terminal.h); the keys the user types reach it through the BIOS
// keyboard, as they reach a DOS program, and leave as the keys a terminal
// sends (child_keys.h). The run returns when the child has ended and its
// last output has been drawn; its exit code is not looked at.
//
// How it is started:
// - From an argument vector (posix_spawn, execve underneath): no shell
//   reads the names, so blanks, quotes, "$()" and ";" in them are only
//   characters, and no PATH search happens. A file argument is passed as
//   an absolute host path, which cannot be mistaken for an option even
//   when the file's name begins with "-".
// - In a session of its own whose controlling terminal is the
//   pseudo-terminal, in the DOS layer's current folder, with the host's
//   environment, TERM set to a terminal libvterm can stand for, COLUMNS
//   and LINES removed (the terminal's size is the one to believe), and the
//   request's own variables on top.
// - All the PC's other open files are closed for it.
//
// While it runs:
// - Time is real: the host's WaitChild lets real time pass, so frames keep
//   coming (the window keeps being drawn, a script's waits see output).
// - The terminal stays 80 x 25: a child that sets another size on it gets
//   80 x 25 back at once.
// - A close request from the host (the window closed) hangs the child up:
//   its terminal is closed and its process group gets SIGHUP; one still
//   there a second later gets SIGKILL. The QuitRequest then goes on to the
//   program, which shuts down normally.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pc/dos.h"

namespace pc {

class Pc;

// One item of a child's argument vector.
struct ChildArgument {
  enum class Kind : uint8_t {
    kText,  // passed as it stands
    // A DOS path; the child gets the file's host path. A host name with
    // the pattern characters * ? [ in it is handed over as the open file
    // ("/dev/fd/3"; the first such argument of a run), since archivers
    // read such a name as a pattern and would list whatever other files it
    // matches.
    kFile,
  };
  Kind kind = Kind::kText;
  std::string value;

  static ChildArgument Text(std::string text) { return {Kind::kText, std::move(text)}; }
  static ChildArgument File(std::string dosPath) { return {Kind::kFile, std::move(dosPath)}; }
};

struct ChildRequest {
  // The program file: a DOS path, resolved like any file name of the
  // program's (relative ones in the current folder), or, with hostProgram,
  // a host path found some other way (the archiver along the PATH).
  std::string program;
  bool hostProgram = false;
  std::vector<ChildArgument> arguments;  // after argv[0], which is the file's own name
  // Variables set for the child over the host's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // For a command interpreter: when the child ends, the DOS layer's current
  // drive and folder follow the child's last working folder (read from the
  // host's process table while it runs), when that folder lies on a DOS
  // drive; otherwise they stay as they were.
  bool followDirectory = false;
};

// Runs the child to its end. kNone when it ran; otherwise the DOS error of
// a start that failed (see DosErrorForStart).
DosError RunChild(Pc& pc, const ChildRequest& request);

// The DOS error for the host's errno when a program cannot be started.
DosError DosErrorForStart(int error);

}  // namespace pc
