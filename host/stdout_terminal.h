// Standard output, where the start-up lines and the exit screen go so that
// they stay above the shell prompt: written through at once, and with
// colour sequences only where they belong.
#pragma once

#include <string_view>

#include "pc/pc.h"

namespace host {

// Colour only when standard output is a terminal and NO_COLOR is not set
// (set to an empty value counts as not set, as the NO_COLOR convention
// says). Piped or logged output is plain text.
bool StdoutWantsColour();
void WriteStdout(std::string_view utf8);

// A host whose console lines go to standard output as they are written
// (the window and the headless host; the terminal host keeps them until it
// gives the terminal back). Whether they are in colour is asked once.
class StdoutTerminalHost : public pc::Host {
 public:
  void Terminal(std::string_view utf8) override { WriteStdout(utf8); }
  bool TerminalColour() const override { return terminalColour_; }

 private:
  bool terminalColour_ = StdoutWantsColour();
};

}  // namespace host
