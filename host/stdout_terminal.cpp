/*
 * Decides whether standard output should get colour sequences, and writes text there flushed at
 * once so each line shows immediately.
 */
#include "host/stdout_terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace host {

bool StdoutWantsColour() {
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset and falls through to the terminal check.
  if (noColour != nullptr && *noColour != '\0') return false;
  return isatty(STDOUT_FILENO) == 1;
}

void WriteStdout(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

}  // namespace host
