// The headless host: no window, virtual time, input from a script, and
// snapshots of what the screen shows. A run takes no wall-clock time of its
// own and gives the same frames every time.
//
// Script language, one command a line, '#' starts a comment:
//   wait N            let N frames of virtual time pass
//   waitfor N TEXT    wait until a row of the screen shows TEXT, at most N
//                     frames; if it never does, the run fails (exit code 3)
//                     and the script goes on
//   waitchild N       wait until no child program runs, at most N frames
//                     (failing the same way)
//   key NAME          press, release 2 frames later (the script waits for it)
//   down NAME         press and hold
//   up NAME           release
//   type TEXT         type the rest of the line (trailing blanks too), a key a character
//   move DY           vertical mouse motion in mickeys, positive downwards
//   press left|right / release left|right / click left|right
//   snap FILE.png     the current frame as a picture
//   screen FILE       the 4000 bytes of text memory of rows 1-25
//   text FILE         rows 1-25 as UTF-8 lines, the characters as the font
//                     the adapter holds shows them (host/font_characters.h):
//                     the program's display alphabet as letters
//   dac FILE          the 768 bytes of the DAC
//   quit              end the program as closing its window does
// Key names: one printable character, Enter Esc Space Backspace Tab Up Down
// Left Right Home End PgUp PgDn Ins Del F1-F12 KP+ KP- Alt-A..Alt-Z
// Ctrl-Break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/stdout_terminal.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace host {

struct ScriptCommand {
  enum class Kind { Wait, WaitFor, WaitChild, Key, Down, Up, Type, Move, Press, Release, Click, Snap, Screen, Text, Dac, Quit };
  Kind kind = Kind::Wait;
  int line = 0;
  int number = 0;            // frames for wait, waitfor and waitchild, mickeys for move, button for press/release/click
  std::string argument;      // key name, text (UTF-8 for waitfor), or file name
};

// Parses a script; on a bad line returns nothing and sets `error` to a
// message naming the line.
std::optional<std::vector<ScriptCommand>> ParseScript(std::string_view text, std::string& error);

// One key of the script, as the keys and modifiers to press in order.
struct ScriptKey {
  std::vector<pc::KeyCode> keys;  // modifiers first, the key last
  uint8_t character = 0;          // for characters no US key produces
};
std::optional<ScriptKey> ParseKeyName(std::string_view name);

class HeadlessHost : public StdoutTerminalHost {
 public:
  explicit HeadlessHost(std::vector<ScriptCommand> script);

  void Poll(pc::Pc& pc) override;
  void WaitFrame(pc::Pc& pc) override;
  void Idle(pc::Pc& pc) override;

  // Set when a snapshot could not be written or a waitfor timed out; the
  // run then exits non-zero.
  bool failed = false;

 private:
  // Whether a row of the text screen shows `utf8`.
  static bool ScreenShows(const pc::Pc& pc, std::string_view utf8);

  struct Pending {
    uint64_t frame;
    ScriptCommand command;
  };
  void RunDue(pc::Pc& pc);
  // False while a waitfor or waitchild still waits.
  bool ConditionWaitOver(const pc::Pc& pc, uint64_t now);
  void Execute(pc::Pc& pc, const ScriptCommand& command);
  void PressKey(pc::Pc& pc, const std::string& name);
  void ReleaseKey(pc::Pc& pc, const std::string& name);
  bool WriteFile(const std::string& path, std::string_view bytes, int line);

  std::vector<ScriptCommand> script_;
  size_t next_ = 0;
  uint64_t resumeFrame_ = 0;
  std::vector<Pending> pending_;
  bool running_ = false;
  // The waitfor or waitchild being waited on, if any.
  const ScriptCommand* conditionWait_ = nullptr;
  uint64_t conditionDeadline_ = 0;
};

}  // namespace host
