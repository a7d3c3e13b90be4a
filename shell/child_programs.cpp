// The browser's three child programs: the archiver's listing of a .zip
// entry, the user's .exe and .com programs, and the DOS shell of Alt-S.
#include <string>
#include <string_view>

#include "core/program.h"
#include "display/vga_ops.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "input/mouse.h"
#include "pc/child.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "shell/browser_loop.h"
#include "shell/open_entry.h"

namespace shell {

namespace {

constexpr uint16_t kTextMode = 0x03;
constexpr uint8_t kLightBlue = 0x09;  // on black
constexpr std::string_view kShellBanner = "Tapestry shelling to DOS...";
constexpr std::string_view kArchiverListOption = "-v";
// Where neither COMSPEC nor the host's SHELL names a command interpreter.
constexpr std::string_view kFallbackShell = "/bin/sh";

void ReportDosError(pc::Pc& pc, pc::DosError error) {
  pc.console.WriteLine("DOS Error:" + std::to_string(static_cast<int>(error)));
}

// The last part of a DOS or host path, in lower case: the interpreter's name.
std::string ProgramName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return filelist::LowerCaseName(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The prompt "TS!" in bright blue, a blank, the current folder and ">", for
// interpreters that take their prompt from the environment. Each spells it
// its own way; the colour changes are marked as taking no room on the line
// where the interpreter's line editor needs to know. The POSIX form (dash,
// ksh, busybox) works wherever parameters are expanded in the prompt.
std::string ShellPrompt(std::string_view interpreter) {
  const std::string blue = "\x1b[1;34m";
  const std::string plain = "\x1b[0m";
  if (interpreter == "bash") return "\\[" + blue + "\\]TS!\\[" + plain + "\\] $PWD>";
  if (interpreter == "zsh") return "%{" + blue + "%}TS!%{" + plain + "%} %/>";
  return blue + "TS!" + plain + " $PWD>";
}

}  // namespace

void ListArchive(core::Program& program, std::string_view name) {
  pc::Pc& pc = program.pc;
  // The screen is cleared without a mode set: the listing shows in the
  // browser's font and colours.
  pc.console.ClrScr();
  pc::ChildRequest request;
  request.program = program.Browser.ArchiverPath;  // found on the host at start-up
  request.hostProgram = true;
  request.arguments = {pc::ChildArgument::Text(std::string(kArchiverListOption)),
                       pc::ChildArgument::File(std::string(name))};
  const pc::DosError error = pc::RunChild(pc, request);
  if (error != pc::DosError::kNone) ReportDosError(pc, error);
  // The listing stays until a key or the right button. An extended key's
  // scan code stays waiting for the browser, as after the help screen.
  while (!pc.console.KeyPressed() && !input::MouseRight(pc)) pc.Idle();
  if (pc.console.KeyPressed()) {
    pc.console.ReadKey();
  } else {
    while (input::MouseRight(pc)) pc.Idle();
  }
  filelist::DrawBrowser(program);
}

void RunProgram(core::Program& program, std::string_view name) {
  pc::Pc& pc = program.pc;
  display::SetVideoMode(pc, kTextMode);
  pc.console.textAttr = program.StartupAttribute;
  pc::ChildRequest request;
  request.program = std::string(name);  // in the current folder
  const pc::DosError error = pc::RunChild(pc, request);
  if (error != pc::DosError::kNone) {
    ReportDosError(pc, error);
    pc.console.ReadKey();
  }
  filelist::DrawBrowser(program);
}

void DosShell(core::Program& program) {
  pc::Pc& pc = program.pc;
  display::SetVideoMode(pc, kTextMode);
  pc.console.textAttr = kLightBlue;
  pc.console.WriteLine(kShellBanner);

  // COMSPEC is a DOS path; the fallbacks are host paths.
  pc::ChildRequest request;
  if (std::optional<std::string> comspec = program.dos().GetEnvironment("COMSPEC"); comspec && !comspec->empty()) {
    request.program = *comspec;
  } else {
    const std::optional<std::string> shell = program.dos().GetEnvironment("SHELL");
    request.program = shell && !shell->empty() ? *shell : std::string(kFallbackShell);
    request.hostProgram = true;
  }
  const std::string interpreter = ProgramName(request.program);
  const std::string prompt = ShellPrompt(interpreter);
  request.environment = {{"PS1", prompt}};
  // A DOS interpreter set the prompt after its own start-up. bash reads the
  // user's start-up file after the environment, and that file usually sets
  // PS1 again; PROMPT_COMMAND runs before every prompt, so it has the last
  // word. The prompt holds no single quote, so it can stand quoted in it.
  if (interpreter == "bash") request.environment.emplace_back("PROMPT_COMMAND", "PS1='" + prompt + "'");
  // The user may change folders in the shell; the browser shows the one
  // the shell was in when it ended.
  request.followDirectory = true;
  // An interpreter that cannot be started returns at once, silently.
  pc::RunChild(pc, request);

  filelist::ScanDirectory(program);
  program.Browser.Selected = 1;
  filelist::DrawBrowser(program);
  filelist::DrawList(program);
}

}  // namespace shell
