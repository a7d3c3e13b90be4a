// Running real child programs: starts that fail, output and colours on the
// screen while the child runs, keys reaching it, its arguments arriving as
// they were given, and the ways a child can misbehave.
//
// Children run in real time. The steps of these tests wait for what the
// screen shows, never for a fixed time; the frame limit is only there so a
// broken run ends instead of hanging.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pc/child.h"
#include "pc/keyboard.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

using pc::ChildArgument;
using pc::DosError;
using viewertest::Press;
using viewertest::Release;
namespace keys = pc::keys;

// About 70 seconds of real time.
constexpr uint64_t kFrameLimit = 5000;

bool ScreenShows(pc::Pc& pc, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (viewertest::ScreenRow(pc, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A machine whose disk is a fresh folder (drive D:, current), with the
// program state the helpers need.
struct ChildRig : viewertest::Rig {
  ChildRig() : Rig(true) { host.frameLimit = kFrameLimit; }

  // A child that is a few lines of POSIX shell.
  static pc::ChildRequest Script(const std::string& script, std::vector<ChildArgument> extra = {}) {
    pc::ChildRequest request;
    request.program = "/bin/sh";
    request.hostProgram = true;
    request.arguments = {ChildArgument::Text("-c"), ChildArgument::Text(script), ChildArgument::Text("sh")};
    for (auto& a : extra) request.arguments.push_back(std::move(a));
    return request;
  }

  DosError Run(const pc::ChildRequest& request) {
    const DosError result = pc::RunChild(pc, request);
    EXPECT_FALSE(host.timedOut) << "the run did not end in time";
    return result;
  }

  // Steps that type `text` once the screen shows `when`.
  void TypeWhenShown(const std::string& when, const std::string& text) {
    bool first = true;
    for (char c : text) {
      pc::KeyCode key;
      bool shifted = false;
      if (c == '\r') {
        key = keys::kEnter;
      } else {
        ASSERT_TRUE(pc::FindUsKey(c, key, shifted));
      }
      viewertest::Condition condition;
      if (first) condition = [when](pc::Pc& p) { return ScreenShows(p, when); };
      first = false;
      if (shifted) {
        host.Then(0, Press(keys::kLeftShift), condition);
        condition = {};
      }
      host.Then(0, Press(key), condition);
      host.Then(1, Release(key));
      if (shifted) host.Then(0, Release(keys::kLeftShift));
    }
  }

  std::string CurrentDirectory() {
    std::string path = "?";
    pc.dos->GetCurrentDirectory(0, path);
    return path;
  }
};

TEST(RunChild, StartsThatFailGiveTheirDosError) {
  struct Case {
    const char* what;
    const char* program;  // a DOS path
    DosError error;
  } cases[] = {
      {"no such file", "MISSING.EXE", DosError::kFileNotFound},
      {"no such folder", "NOWHERE\\TOOL.EXE", DosError::kPathNotFound},
      {"not executable", "PLAIN.EXE", DosError::kAccessDenied},
      {"a folder", "FOLDER.EXE", DosError::kAccessDenied},
      {"a DOS program", "DOS.EXE", DosError::kBadFormat},
      {"a script without #!", "SCRIPT.COM", DosError::kBadFormat},
  };
  ChildRig rig;
  rig.folder.File("plain.exe", "#!/bin/sh\necho hi\n");
  rig.folder.Folder("folder.exe");
  rig.folder.File("dos.exe", std::string("MZ\x90\x00\x03\x00\x00\x00", 8));
  rig.folder.File("script.com", "echo hi\n");
  chmod((rig.folder / "dos.exe").c_str(), 0755);
  chmod((rig.folder / "script.com").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < 4000; ++i) rig.pc.vga.SetTextByte(i, 'Z');
    pc::ChildRequest request;
    request.program = c.program;
    EXPECT_EQ(rig.Run(request), c.error);
    EXPECT_EQ(rig.pc.vga.TextByte(0), 'Z') << "a child that never started drew nothing";
  }
}

TEST(RunChild, ShowsItsColoursWhileItRunsAndReadsTheKeys) {
  ChildRig rig;
  std::vector<uint8_t> seen;
  rig.host.Then(0, [&](pc::Pc& p) {
    for (uint32_t i = 0; i < 20; ++i) seen.push_back(p.vga.TextByte(i));
  }, [](pc::Pc& p) { return ScreenShows(p, "blue"); });
  rig.TypeWhenShown("blue", "Abc\r");
  const auto request = ChildRig::Script(
      "printf '\\033[31mred\\033[0m \\033[1;34mblue\\033[0m\\n'; read line; printf 'got:%s.' \"$line\"");
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  ASSERT_EQ(seen.size(), 20u);
  const std::vector<uint8_t> expected = {'r', 0x04, 'e', 0x04, 'd', 0x04, ' ', 0x07, 'b', 0x09,
                                         'l', 0x09, 'u', 0x09, 'e', 0x09, ' ', 0x07, ' ', 0x07};
  EXPECT_EQ(seen, expected);
  // The last output is on the screen when the run returns.
  EXPECT_TRUE(ScreenShows(rig.pc, "got:Abc.")) << viewertest::ScreenRow(rig.pc, 3);
}

TEST(RunChild, OutputWrittenJustBeforeTheEndIsDrawn) {
  ChildRig rig;
  for (int i = 0; i < 10; ++i) {
    const std::string words = "last words " + std::to_string(i);
    rig.pc.console.ClrScr();
    EXPECT_EQ(rig.Run(ChildRig::Script("printf '" + words + "'")), DosError::kNone);
    EXPECT_TRUE(ScreenShows(rig.pc, words)) << "run " << i;
  }
}

TEST(RunChild, ArgumentsArriveAsGivenAndNoShellReadsThem) {
  ChildRig rig;
  const std::string nasty = "a b;$(touch pwned)'q\"`touch pwned`.txt";
  rig.folder.File(nasty, "nasty");
  rig.folder.File("-rf.txt", "dash");
  rig.folder.File("[x].zip", "pattern");
  auto dosName = [&](const std::string& host) {
    const auto path = rig.pc.dos->DosPathFromHost(rig.folder / host);
    EXPECT_TRUE(path.has_value()) << host;
    return path.value_or("");
  };
  const auto request = ChildRig::Script(
      "for a; do printf '<%s>' \"$a\"; done > args.out; cat \"$1\" \"$2\" \"$3\" > contents.out",
      {ChildArgument::File(dosName(nasty)), ChildArgument::File(dosName("-rf.txt")),
       ChildArgument::File(dosName("[x].zip")), ChildArgument::Text("$(touch pwned); rm -rf x")});
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  const std::string args = rig.folder.Read("args.out");
  const std::string expectedStart = "<" + (rig.folder / nasty) + "><" + (rig.folder / "-rf.txt") + "></dev/fd/";
  EXPECT_EQ(args.substr(0, expectedStart.size()), expectedStart);
  EXPECT_NE(args.find("><$(touch pwned); rm -rf x>"), std::string::npos) << args;
  // The name with pattern characters came as the open file itself.
  EXPECT_EQ(rig.folder.Read("contents.out"), "nastydashpattern");
  EXPECT_FALSE(rig.folder.Exists("pwned"));
}

TEST(RunChild, WritingMegabytesEndsWithTheLastLineShown) {
  ChildRig rig;
  const auto request =
      ChildRig::Script("head -c 3000000 /dev/zero | tr '\\000' x; printf '\\n'; seq 1 20000; printf 'end'");
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  EXPECT_EQ(viewertest::ScreenRow(rig.pc, 24).substr(0, 6), "20000 ");
  EXPECT_EQ(viewertest::ScreenRow(rig.pc, 25).substr(0, 4), "end ");
}

TEST(RunChild, EscapeSequencesOfEveryKindLeaveAWorkingTerminal) {
  ChildRig rig;
  const std::string soup =
      "\\033[?1049h\\033[2J"         // alternate screen
      "\\033]0;a title\\007"          // window title
      "\\033P1;2|junk\\033\\\\"        // a device control string
      "\\033[8;50;200t\\033[?3h"      // asks for another size, 132 columns
      "\\033[?1000h\\033[?1006h"      // mouse reports
      "\\033[5;10r\\033[99999;99999H" // a scroll region, a far cursor
      "\\033[999999999999999999m"     // a huge parameter
      "\\033(0lqk\\033(B"             // line drawing
      "\\033[6n\\033[c\\033[>c"       // queries
      "\\377\\376\\300\\200"          // bytes that are no UTF-8
      "\\033[?1049l\\033[r\\033[?3l\\033[?1000l";
  const auto request = ChildRig::Script("printf '" + soup + "'; stty size; printf 'still here'");
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  EXPECT_TRUE(ScreenShows(rig.pc, "25 80"));
  EXPECT_TRUE(ScreenShows(rig.pc, "still here"));
}

TEST(RunChild, TerminalSizeChangedByTheChildComesBack) {
  ChildRig rig;
  const auto request = ChildRig::Script(
      "stty rows 50 cols 100; i=0; "
      "while [ \"$(stty size)\" != '25 80' ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done; "
      "echo size $(stty size)");
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  EXPECT_TRUE(ScreenShows(rig.pc, "size 25 80"));
}

TEST(RunChild, CommandInterpreterLeavesTheDosLayerInItsFolder) {
  struct Case {
    bool follow;
    const char* script;
    const char* folderAfter;
  } cases[] = {
      {true, "cd sub && echo ready && read x", "SUB"},
      {true, "cd sub/deeper && echo ready && read x", "SUB\\DEEPER"},
      {false, "cd sub && echo ready && read x", ""},
      // A folder that is gone when the child ends: the DOS layer keeps its own.
      {true, "mkdir gone && cd gone && rmdir ../gone && echo ready && read x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildRig rig;
    rig.folder.Folder("sub/deeper");
    rig.TypeWhenShown("ready", "\r");
    auto request = ChildRig::Script(c.script);
    request.followDirectory = c.follow;
    EXPECT_EQ(rig.Run(request), DosError::kNone);
    EXPECT_EQ(rig.CurrentDirectory(), c.folderAfter);
    EXPECT_EQ(rig.pc.dos->CurrentDrive(), 3);
  }
}

TEST(RunChild, CtrlBreakInterruptsTheChildOnly) {
  ChildRig rig;
  rig.host.Then(0, Press(keys::kLeftCtrl), [](pc::Pc& p) { return ScreenShows(p, "ready"); });
  rig.host.Then(1, Press(keys::kPause));
  rig.host.Then(1, Release(keys::kLeftCtrl));
  const auto request = ChildRig::Script("trap 'echo caught; exit 0' INT; echo ready; while :; do sleep 0.05; done");
  EXPECT_EQ(rig.Run(request), DosError::kNone);
  EXPECT_TRUE(ScreenShows(rig.pc, "caught"));
  EXPECT_FALSE(rig.pc.keyboard.breakFlag) << "the break went to the child, not to the program";
}

TEST(RunChild, ClosingTheWindowHangsUpEvenAChildThatIgnoresIt) {
  ChildRig rig;
  rig.host.Then(0, [](pc::Pc& p) { p.RequestQuit(); }, [](pc::Pc& p) { return ScreenShows(p, "ready"); });
  const auto request = ChildRig::Script("trap '' HUP TERM; echo $$ > pid; echo ready; exec sleep 60");
  EXPECT_THROW(pc::RunChild(rig.pc, request), pc::QuitRequest);
  const int pid = std::stoi(rig.folder.Read("pid"));
  ASSERT_GT(pid, 0);
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the child is still there";
}

TEST(RunChild, ProgramLeftBehindDoesNotHoldTheRun) {
  ChildRig rig;
  // The program in the background ignores the hang-up and keeps the
  // terminal open after the child ended.
  EXPECT_EQ(rig.Run(ChildRig::Script("(trap '' HUP; sleep 3) & echo bye")), DosError::kNone);
  EXPECT_TRUE(ScreenShows(rig.pc, "bye"));
}

}  // namespace
