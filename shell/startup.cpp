// Start-up and shutdown: the lines that announce the program and report its
// environment, the mouse test, and the exit screen left above the prompt.
#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/program.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "input/mouse.h"
#include "pc/dos.h"
#include "pc/pc.h"

namespace shell {

namespace {

constexpr std::string_view kBanner = "\xFE Tapestry version 1.21";
constexpr std::string_view kCredit = "  a text-mode art browser by the tapestry crew";
constexpr std::string_view kWindowsStandard = "\xFE Windows running in standard mode.";
constexpr std::string_view kWindowsEnhanced = "\xFE Windows running in enhanced mode.";
constexpr std::string_view kArchiverName = "unzip";
constexpr std::string_view kNoMouse = "!! Mouse not detected..exiting !!";
constexpr std::string_view kMouseFound = "\xFE Mouse detected..loading.";
constexpr uint32_t kStartupPauseMs = 500;
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kExitScreenRows = 8;
constexpr int kScreenColumns = 80;

// The attribute of the cell under the cursor, as the program found the
// screen, without its blink bit.
uint8_t AttributeUnderCursor(pc::Pc& pc) {
  const auto offset = static_cast<uint16_t>((pc.video.cursorRow * kScreenColumns + pc.video.cursorColumn) * 2 + 1);
  return static_cast<uint8_t>(pc.Peek(pc::FarPtr{pc::kTextSegment, offset}) & ~kBlinkBit);
}

bool IsExecutableFile(const std::string& hostPath) {
  struct stat st{};
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(hostPath.c_str(), X_OK) == 0;
}

// The archiver on this platform is Info-ZIP's unzip, whose -v option gives
// the same verbose listing. It is looked for along the program's PATH
// (the DOS environment, whose folders the DOS layer translated from the
// host's PATH) and each folder is mapped back to its host folder, since
// the archiver is a host program. Two departures, both for the user's
// safety or benefit:
// - The current directory is never tried, neither as the bare name nor
//   through a relative PATH entry: the user browses folders of downloaded
//   files, and running a program that happens to lie in one of them is
//   not what anybody wants. Only absolute entries ("C:\...") count.
// - The PATH value is not cut at 255 characters; a host PATH is commonly
//   longer, and cutting it would only lose folders or mangle the last one.
// A candidate counts when it is a regular file the user may execute, so a
// folder called unzip is passed over and the search goes on.
std::string FindArchiver(pc::Pc& pc) {
  if (!pc.dos) return {};
  const std::optional<std::string> path = pc.dos->GetEnvironment("PATH");
  if (!path) return {};
  std::string_view rest(*path);
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    const std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    const bool absolute = entry.size() >= 3 && entry[1] == ':' && entry[2] == '\\';
    if (!absolute) continue;
    std::string folder;
    if (pc.dos->HostPath(entry, folder) != pc::DosError::kNone || folder.empty()) continue;
    std::string candidate = folder;
    if (candidate.back() != '/') candidate += '/';
    candidate += kArchiverName;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// Sends rows 1 to 8 of the text screen to the host terminal in colour, so
// the exit screen stays above the shell prompt as it stayed above the DOS
// prompt. Blank cells on a black background at the end of a row are left
// out: they show nothing, and a terminal narrower than 80 columns would
// otherwise wrap them onto a line of their own.
void EchoExitScreen(pc::Pc& pc) {
  for (int row = 0; row < kExitScreenRows; ++row) {
    uint8_t chars[kScreenColumns];
    uint8_t attrs[kScreenColumns];
    int length = 0;
    for (int column = 0; column < kScreenColumns; ++column) {
      const auto offset = static_cast<uint16_t>((row * kScreenColumns + column) * 2);
      chars[column] = pc.Peek(pc::FarPtr{pc::kTextSegment, offset});
      attrs[column] = pc.Peek(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>(offset + 1)});
      const bool blank = (chars[column] == ' ' || chars[column] == 0 || chars[column] == 0xFF) &&
                         (attrs[column] & 0x70) == 0;
      if (!blank) length = column + 1;
    }
    int start = 0;
    while (start < length) {
      int end = start;
      while (end < length && attrs[end] == attrs[start]) ++end;
      pc.console.EchoToTerminal(
          std::string_view(reinterpret_cast<const char*>(chars + start), static_cast<size_t>(end - start)),
          attrs[start]);
      start = end;
    }
    pc.console.EndTerminalLine();
  }
}

}  // namespace

uint8_t DetectWindows(pc::Pc& pc) {
  // On this platform the multiplex interrupt answers neither check, so
  // this gives 0; the checks are made all the same, as on DOS.
  pc::Regs r;
  r.ax = 0x1600;
  pc.Int2F(r);
  const uint8_t al = r.al();
  if (al != 0x00 && al != 0x01 && al < 0x80) return 2;
  r = pc::Regs{};
  r.ax = 0x4680;
  pc.Int2F(r);
  return r.ax == 0 ? 1 : 0;
}

void CheckEnvironment(core::Program& program) {
  pc::Pc& pc = program.pc;
  auto& console = pc.console;
  // Nothing has been written yet, so the cell under the cursor still shows
  // the attribute the user's screen had when the program started.
  program.StartupAttribute = AttributeUnderCursor(pc);
  console.textAttr = program.StartupAttribute;
  // The start-up lines also go to the host terminal, where they stay after
  // the window has closed, as they stayed on the DOS screen.
  console.echo = true;

  console.WriteLine(kBanner);
  console.WriteLine(kCredit);
  if (DetectWindows(pc) == 1) console.WriteLine(kWindowsStandard);
  if (DetectWindows(pc) == 2) console.WriteLine(kWindowsEnhanced);

  program.Browser.ArchiverPath = FindArchiver(pc);
  if (program.Browser.ArchiverPath.empty()) {
    console.WriteLine("\xFE " + std::string(kArchiverName) + " not found.");
  } else {
    console.WriteLine("\xFE " + program.Browser.ArchiverPath + " found.");
  }

  if (!input::MousePresent(pc)) {
    console.WriteLine(kNoMouse);
    console.echo = false;
    throw pc::ProgramExit{0};
  }
  console.WriteLine(kMouseFound);
  // Only the start-up lines belong on the terminal; the browser owns the
  // screen from here on.
  console.echo = false;

  input::MouseReset(pc);
  // The colours as the user's screen had them, before the browser changes
  // any: the text viewer restores these after greyscale.
  display::SaveColors(pc, program.Colors);
  console.Delay(kStartupPauseMs);
}

void Shutdown(core::Program& program) {
  pc::Pc& pc = program.pc;
  display::SetCursorShape(pc, true);
  display::SetVideoMode(pc, 0x03);
  pc.console.textAttr = program.StartupAttribute;
  pc.console.GotoXY(1, 9);
  display::DecodeCrunched(pc.vga, display::kExitScreen, display::kExitScreenLength, 0);
  EchoExitScreen(pc);
}

}  // namespace shell
