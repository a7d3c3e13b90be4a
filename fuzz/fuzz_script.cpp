// Random text through the headless host's script parser, and what parses
// through the host itself for a few hundred frames of a bare PC (keys into
// the keyboard, motion into the mouse driver; the commands that write files
// are left out). A script either parses into commands that the host can
// carry out, every argument within its range, or is refused with a
// message naming one of its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless.h"
#include "pc/pc.h"

namespace {

using Kind = host::ScriptCommand::Kind;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_script: %s\n", what);
    std::abort();
  }
}

constexpr int kFrames = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (char c : text) lines += c == '\n';

  std::string error;
  const auto script = host::ParseScript(text, error);
  if (!script) {
    Check(error.starts_with("script line "), "a refusal that names no line");
    const int line = std::atoi(error.c_str() + 12);
    Check(line >= 1 && line <= lines, "a refusal naming a line the script does not have");
    return 0;
  }

  std::vector<host::ScriptCommand> runnable;
  int lastLine = 0;
  for (const host::ScriptCommand& command : *script) {
    Check(command.line > lastLine && command.line <= lines, "commands out of line order");
    lastLine = command.line;
    switch (command.kind) {
      case Kind::Wait:
        Check(command.number >= 0, "a negative wait");
        break;
      case Kind::Move:
        Check(command.number >= -32768 && command.number <= 32767, "motion the mouse driver cannot hold");
        break;
      case Kind::Key:
      case Kind::Down:
      case Kind::Up:
        Check(host::ParseKeyName(command.argument).has_value(), "a key that has no name");
        break;
      case Kind::Type:
        Check(!command.argument.empty(), "nothing to type");
        break;
      case Kind::Press:
      case Kind::Release:
      case Kind::Click:
        Check(command.number == 0 || command.number == 1, "a button that is neither left nor right");
        break;
      case Kind::Snap:
      case Kind::Screen:
      case Kind::Text:
      case Kind::Dac:
        Check(!command.argument.empty(), "a file command without a file");
        continue;  // never write files named by random input
      case Kind::Quit:
        break;
    }
    runnable.push_back(command);
  }

  host::HeadlessHost headless(std::move(runnable));
  pc::Pc machine(&headless);
  try {
    for (int i = 0; i < kFrames; ++i) {
      machine.Idle();
      // Keep the BIOS buffer from filling, as a program reading keys would.
      while (!machine.keyboard.BufferEmpty()) machine.keyboard.PopBuffer();
    }
  } catch (const pc::QuitRequest&) {
    // The script said quit, or ran out: the run ends as a closed window.
  }
  return 0;
}
