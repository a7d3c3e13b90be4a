// The terminal host in a real terminal (tmux): the browser's cells and
// colours against the headless host's dump of the same state, headings as
// words, a held key that scrolls and stops, the miniature's half blocks,
// resizing, child programs kept inside the picture, pastes, and the
// terminal as it was after every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <iterator>
#include <set>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/raster.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_folder.h"
#include "tests/terminal_runs/tmux_support.h"

namespace {

using testsupport::PaneCell;
using testsupport::Tmux;

const std::string kBinaryDir = TAPESTRY_BINARY_DIR;
const std::string kExitScreenText = std::string("v") + TAPESTRY_TEST_VERSION;
// A crash restores the terminal and goes on to the signal's previous
// handler: the default, which ends the process by the signal, or in a
// sanitizer build the sanitizer's, which reports it and exits with 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kCrashExit = "EXIT=1";
#else
constexpr const char* kCrashExit = "EXIT=139";
#endif

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class TerminalHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    scratch.Folder("art");
  }

  // The art folder is drive D:, so the path the browser shows is the same
  // whatever aliases the temporary folder's long name gets.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"TAPESTRY_DRIVES=D=" + Art(), "TAPESTRY_DATE=2026-12-12", "PATH=/usr/bin:/bin",
                                    "SHELL=/bin/sh",
                                    "HOME=" + scratch.path(), "XDG_PICTURES_DIR=" + scratch / "pictures"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // A pane that runs Tapestry in the art folder and, once it has ended,
  // says how and how it left the terminal, then waits.
  std::unique_ptr<Tmux> Start(int columns, int rows, const std::vector<std::string>& extra = {}) {
    std::string run = "#!/bin/sh\ncd '" + Art() + "' || exit 1\n";
    run += "sh -c 'echo $$ > \"" + scratch / "pid" + "\"; exec env -u DISPLAY -u WAYLAND_DISPLAY";
    for (const std::string& e : Environment({"TAPESTRY_HOST=terminal", "COLORTERM=truecolor"})) run += " " + e;
    for (const std::string& e : extra) run += " " + e;
    run += " \"" + kBinaryDir + "/tapestry\"'\n";
    run += "echo \"EXIT=$?\"\nstty -a > '" + scratch / "stty" + "'\necho DONE\nexec sleep 600\n";
    scratch.File("pane.sh", run);
    auto tmux = std::make_unique<Tmux>(columns, rows, std::vector<std::string>{"sh", scratch / "pane.sh"});
    EXPECT_TRUE(tmux->Started());
    return tmux;
  }

  pid_t ProgramPid() const {
    for (int i = 0; i < 200 && scratch.Read("pid").empty(); ++i) Sleep(0.05);
    return static_cast<pid_t>(std::stoi(scratch.Read("pid")));
  }

  std::string Art() const { return scratch / "art"; }
  void ArtFile(const std::string& name, const std::string& contents, mode_t mode = 0644) const {
    scratch.File("art/" + name, contents);
    chmod((scratch / ("art/" + name)).c_str(), mode);
  }

  testsupport::TempFolder scratch;
};

// What the pane shows, cell by cell: a blank's foreground is not seen.
std::string Looks(const std::string& capture) {
  std::string out;
  for (const auto& row : testsupport::ParseCapture(capture)) {
    for (const PaneCell& cell : row) {
      char text[64];
      std::snprintf(text, sizeof text, "%X/%06X/%06X ", static_cast<unsigned>(cell.character),
                    cell.character == U' ' || cell.defaultForeground ? 0u : cell.foreground,
                    cell.defaultBackground ? 0xFFFFFFFFu : cell.background);
      out += text;
    }
    out += "\n";
  }
  return out;
}

// The rows of a headless run's `text` dump, as code points.
std::vector<std::vector<char32_t>> TextRows(const std::string& dump) {
  std::vector<std::vector<char32_t>> rows;
  size_t start = 0;
  while (start < dump.size()) {
    const size_t end = dump.find('\n', start);
    rows.emplace_back();
    pc::DecodeUtf8(dump.substr(start, end - start), rows.back());
    start = end == std::string::npos ? dump.size() : end + 1;
  }
  return rows;
}

// The browser in the terminal is the browser the headless host dumps: every
// cell's character (through the program's font: the headings read as
// words) and its colours, from the DAC through the mode's palette.
TEST_F(TerminalHost, BrowserCellsAndColoursAreTheScreensOwn) {
  ArtFile("alpha.ans", "\x1b[1;33mHello\r\n");
  ArtFile("beta.ans", "\x1b[44m  blue  \r\n");
  const std::string text = scratch / "browser.txt", screen = scratch / "browser.bin", dac = scratch / "browser.dac";
  const auto headless = testsupport::RunHeadless(kBinaryDir + "/tapestry", Art(), scratch.path(),
                                                 "wait 80\ntext " + text + "\nscreen " + screen + "\ndac " + dac +
                                                     "\nquit\n",
                                                 Environment());
  ASSERT_EQ(headless.exitCode, 0) << headless.output;
  const auto rows = TextRows(scratch.Read("browser.txt"));
  const std::string memory = scratch.Read("browser.bin");
  const std::string dacBytes = scratch.Read("browser.dac");
  ASSERT_EQ(rows.size(), 25u);
  ASSERT_EQ(memory.size(), 4000u);
  ASSERT_EQ(dacBytes.size(), 768u);

  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  for (const char* heading : {"FILENAME", "AUTHOR", "TEXT MODE ART BROWSER", "F1 HELP", "VIEW MODE"}) {
    EXPECT_NE(tmux->Text().find(heading), std::string::npos) << "the heading reads as a word: " << heading;
  }
  const auto pane = testsupport::ParseCapture(tmux->Settled(), 80);
  // The attribute controller's palette after a mode set, which the browser
  // keeps: it changes the DAC only.
  constexpr std::array<uint8_t, 16> kPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  const auto colour = [&](int index) {
    const auto c = [&](int k) { return static_cast<uint32_t>(pc::Expand6(static_cast<uint8_t>(dacBytes[3 * kPalette[index] + k]))); };
    return (c(0) << 16) | (c(1) << 8) | c(2);
  };
  int compared = 0;
  for (int r = 0; r < 25; ++r) {
    ASSERT_GE(pane.size(), 25u);
    ASSERT_GE(pane[r].size(), 80u) << "row " << r;
    for (int c = 0; c < 80; ++c) {
      const auto attr = static_cast<uint8_t>(memory[static_cast<size_t>(r * 160 + c * 2 + 1)]);
      const uint32_t fg = colour(attr & 0x0F), bg = colour(attr >> 4);
      char32_t want = rows[r][static_cast<size_t>(c)];
      if (want == U'\u00A0' || fg == bg) want = U' ';
      const PaneCell& got = pane[r][static_cast<size_t>(c)];
      ASSERT_EQ(got.character, want) << "row " << r << " column " << c;
      ASSERT_FALSE(got.defaultBackground) << "row " << r << " column " << c;
      ASSERT_EQ(got.background, bg) << "row " << r << " column " << c;
      if (want != U' ') {
        ASSERT_EQ(got.foreground, fg) << "row " << r << " column " << c;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2000);
  tmux->Keys({"Escape"});
  EXPECT_TRUE(tmux->WaitForText("DONE"));
}

// Holding Down scrolls the text viewer; letting go stops it. A single Enter
// after the program sat idle opens the file and the viewer stays: the idle
// wait's frames are counted before the key, not while it is held.
TEST_F(TerminalHost, HeldKeyScrollsAndStops) {
  std::string lines;
  for (int i = 1; i <= 120; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "row %03d\r\n", i);
    lines += line;
  }
  ArtFile("long.ans", lines);
  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  Sleep(1.5);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("row 001")) << tmux->Text();
  Sleep(1.5);
  EXPECT_NE(tmux->Text().find("row 001"), std::string::npos) << "the viewer stays where it opened\n" << tmux->Text();

  // The desktop's repeats of a held key, about 30 a second.
  for (int i = 0; i < 30; ++i) {
    tmux->Keys({"Down"});
    Sleep(0.03);
  }
  const std::string stopped = tmux->Settled(0.5);
  const std::string text = tmux->Text();
  EXPECT_EQ(text.find("row 001"), std::string::npos) << "it scrolled\n" << text;
  Sleep(1.0);
  EXPECT_EQ(tmux->Colours(), stopped) << "and stopped once the repeats stopped";
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE"));
  tmux->Keys({"Escape"});
  EXPECT_TRUE(tmux->WaitForText("EXIT=0"));
}

// Mode 13h (the miniature) as upper half blocks, the picture's strip
// scaled to the terminal and centred.
TEST_F(TerminalHost, MiniatureAsHalfBlocks) {
  std::string blue;
  // 80 columns wrap to the next row by themselves.
  for (int i = 0; i < 25; ++i) blue += "\x1b[44m" + std::string(80, ' ');
  ArtFile("blue.ans", blue);
  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  tmux->Keys({"F3"});
  Sleep(0.5);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("\u2580\u2580\u2580\u2580")) << tmux->Text();
  const auto pane = testsupport::ParseCapture(tmux->Settled(), 80);
  // 320 x 200 in 25 rows: the 80-pixel strip is 20 cells wide, 25 tall,
  // from column 30.
  ASSERT_GE(pane.size(), 25u);
  ASSERT_GE(pane[12].size(), 51u);
  const PaneCell& middle = pane[12][40];
  EXPECT_EQ(middle.character, U'\u2580');
  EXPECT_EQ(middle.foreground, 0x0000AAu);
  EXPECT_EQ(middle.background, 0x0000AAu);
  EXPECT_EQ(pane[0][30].character, U'\u2580');
  EXPECT_EQ(pane[0][30].foreground, 0x000000u) << "above the short page, the screen's black";
  EXPECT_EQ(pane[12][29].character, U' ') << "left of the strip";
  EXPECT_TRUE(pane[12][29].defaultBackground);
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE"));
}

// A terminal too small for the picture says so; made larger again, the
// picture is back at once, whole.
TEST_F(TerminalHost, ResizeShowsAMessageAndRedraws) {
  ArtFile("alpha.ans", "hello\r\n");
  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  const std::string before = tmux->Settled();
  tmux->Resize(70, 20);
  ASSERT_TRUE(tmux->WaitForText("at least 80 x 25")) << tmux->Text();
  EXPECT_NE(tmux->Text().find("70 x 20"), std::string::npos);
  // A storm of sizes ends where it ends.
  for (int i = 0; i < 10; ++i) tmux->Resize(60 + i * 5, 20 + i);
  tmux->Resize(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  EXPECT_EQ(Looks(tmux->Settled()), Looks(before));
}

// Every way out leaves the terminal as it was: the normal screen with the
// cursor, no mouse reports, autowrap, and the line discipline's cooked mode;
// the exit screen lands there when the program ended normally.
TEST_F(TerminalHost, EveryWayOutRestoresTheTerminal) {
  ArtFile("alpha.ans", "hello\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int signal;
    std::vector<std::string> environment;
    const char* exitLine;
    bool exitScreen;
  } cases[] = {
      {"Esc", {"Escape"}, 0, {}, "EXIT=0", true},
      {"Ctrl-C (Ctrl-Break)", {"C-c"}, 0, {}, "EXIT=255", false},
      {"SIGINT", {}, SIGINT, {}, "EXIT=130", true},
      {"SIGTERM", {}, SIGTERM, {}, "EXIT=143", true},
      {"SIGHUP", {}, SIGHUP, {}, "EXIT=129", true},
      {"a crash", {}, SIGSEGV, {}, kCrashExit, false},
      {"a failed start: no mouse driver", {}, 0, {"TAPESTRY_MOUSE=none"}, "EXIT=0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((scratch / "pid").c_str());
    auto tmux = Start(80, 25, c.environment);
    if (c.environment.empty()) {
      ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
      EXPECT_EQ(tmux->Format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}"), "1 1 1\n");
    }
    if (!c.keys.empty()) tmux->Keys(c.keys);
    if (c.signal != 0) kill(ProgramPid(), c.signal);
    ASSERT_TRUE(tmux->WaitForText("DONE")) << tmux->Text();
    const std::string text = tmux->Text();
    EXPECT_NE(text.find(c.exitLine), std::string::npos) << text;
    EXPECT_EQ(text.find(kExitScreenText) != std::string::npos, c.exitScreen) << text;
    if (std::string(c.name) == "Ctrl-C (Ctrl-Break)") {
      EXPECT_NE(text.find("^C"), std::string::npos) << text;
    }
    if (!c.environment.empty()) {
      EXPECT_NE(text.find("Tapestry version"), std::string::npos) << "the start-up lines stay\n" << text;
    }
    EXPECT_EQ(tmux->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag}"),
              "0 1 0 0 1\n");
    // The line discipline's modes, on ("icanon") or off ("-icanon").
    std::istringstream stty(scratch.Read("stty"));
    std::set<std::string> modes{std::istream_iterator<std::string>(stty), std::istream_iterator<std::string>()};
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"}) {
      EXPECT_TRUE(modes.count(mode) == 1) << mode << " in\n" << scratch.Read("stty");
    }
  }
}

// Stopped (SIGTSTP, from a shell with job control), the terminal is the
// shell's again; `fg` gives it back to Tapestry, which draws afresh.
TEST_F(TerminalHost, StoppedAndContinued) {
  ArtFile("alpha.ans", "hello\r\n");
  scratch.File("run.sh", "cd '" + Art() + "' && echo $$ > '" + scratch / "pid" + "' && exec env TAPESTRY_HOST=terminal "
                             "TAPESTRY_DRIVES=D=" + Art() + " HOME=" + scratch.path() + " '" + kBinaryDir + "/tapestry'\n");
  Tmux tmux(80, 25, {"bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(tmux.Started());
  tmux.Keys({"sh '" + scratch / "run.sh" + "'", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("SAUCE TITLE")) << tmux.Text();
  const std::string before = tmux.Settled();
  kill(ProgramPid(), SIGTSTP);
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Text();
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0\n");
  tmux.Keys({"fg", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("SAUCE TITLE")) << tmux.Text();
  EXPECT_EQ(tmux.Format("#{alternate_on} #{mouse_any_flag}"), "1 1\n");
  EXPECT_EQ(Looks(tmux.Settled()), Looks(before));
  tmux.Keys({"Escape"});
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return tmux.Format("#{alternate_on}") == "0\n"; }));
}

// A child program's escape sequences reach the screen in the PC's text
// memory and go no further: the outer terminal's title, screen, modes and
// clipboard stay as Tapestry set them.
TEST_F(TerminalHost, ChildProgramsStayInsideThePicture) {
  ArtFile("evil.com",
          "#!/bin/sh\n"
          "printf '\\033]2;PWNED\\007\\033]52;c;cHduZWQ=\\007\\033[?1049l\\033[?1000l\\033[?1006l\\033[?7h'\n"
          "printf '\\033[31mred text\\033[0m\\n'\n"
          "echo child-done\n"
          "read line\n",
          0755);
  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("child-done")) << tmux->Text();
  EXPECT_NE(tmux->Text().find("red text"), std::string::npos);
  EXPECT_EQ(tmux->Format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag}"), "1 1 1 0\n");
  EXPECT_EQ(tmux->Format("#{pane_title}").find("PWNED"), std::string::npos);
  EXPECT_EQ(tmux->Run({"list-buffers"}).out, "") << "no clipboard write reached tmux";
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
}

// Pasted text is typed, a key at a time, into the DOS shell; the escape
// sequence in it stays text.
TEST_F(TerminalHost, PastedTextIsTyped) {
  ArtFile("alpha.ans", "hello\r\n");
  auto tmux = Start(80, 25);
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
  tmux->Keys({"M-s"});
  ASSERT_TRUE(tmux->WaitForText("TS!", 20)) << tmux->Text();
  // At once, while the Alt of Alt-S is still held: the paste is typed with
  // no key held.
  tmux->Run({"set-buffer", "echo pasted$((40+2)) \x1b[2J."});
  tmux->Run({"paste-buffer", "-p", "-d"});
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForText("pasted42 [2J.")) << tmux->Text();
  tmux->Run({"set-buffer", "exit\n"});
  tmux->Run({"paste-buffer", "-p", "-d"});
  ASSERT_TRUE(tmux->WaitForText("SAUCE TITLE")) << tmux->Text();
}

}  // namespace
