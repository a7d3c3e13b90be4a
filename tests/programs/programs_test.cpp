// The browser's child programs in whole runs of the tapestry binary: the
// archiver's listing of a .zip entry, the user's programs, and the DOS
// shell of Alt-S, with real children in the headless host.
//
// Children run in real time, so every script waits for what the screen
// shows (waitfor) or for the child's end (waitchild), never for a fixed
// time while a child runs; the frame bounds are generous and only end a
// broken run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace {

const std::string kBinaryDir = TAPESTRY_BINARY_DIR;

// The list's first row, and the column where its names start (1-based).
constexpr int kFirstListRow = 17;
constexpr int kNameColumn = 7;
constexpr uint8_t kSelectedAttribute = 7;

class ChildPrograms : public ::testing::Test {
 protected:
  ChildPrograms() { scratch.Folder("art"); }

  // Runs the program in the art folder (drive D:) with the host's archiver
  // on the PATH and /bin/sh as the shell.
  testsupport::HeadlessRun Run(const std::string& script, std::vector<std::string> environment = {}) {
    std::vector<std::string> base = {
        "TAPESTRY_DRIVES=D=" + Art(),
        "TAPESTRY_DATE=2026-12-12",
        "PATH=/usr/bin:/bin",
        "SHELL=/bin/sh",
        "HOME=" + scratch.path(),
    };
    // A variable given here replaces the one above.
    for (auto& e : environment) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(base, [&](const std::string& b) { return b.compare(0, name.size(), name) == 0; });
      base.push_back(std::move(e));
    }
    return testsupport::RunHeadless(kBinaryDir + "/tapestry", Art(), scratch.path(), script, base);
  }

  std::string Art() const { return scratch / "art"; }
  std::string Out(const std::string& name) const { return scratch / name; }
  std::string Read(const std::string& name) const { return scratch.Read(name); }
  void ArtFile(const std::string& name, const std::string& contents, mode_t mode = 0644) {
    scratch.File("art/" + name, contents);
    chmod((scratch / ("art/" + name)).c_str(), mode);
  }
  // A row (1-25) of a `text` dump.
  std::string Row(const std::string& name, int row) const {
    const std::string text = Read(name);
    size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
      at = text.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  }
  // `length` characters from a cell (1-based) on of a `screen` dump.
  std::string Characters(const std::string& name, int column, int row, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(Cell(name, column + i, row).first);
    return text;
  }
  // Character and attribute of a cell (1-based) of a `screen` dump.
  std::pair<uint8_t, uint8_t> Cell(const std::string& name, int column, int row) const {
    const std::string bytes = Read(name);
    const size_t offset = static_cast<size_t>(((row - 1) * 80 + (column - 1)) * 2);
    if (bytes.size() < offset + 2) return {0, 0};
    return {static_cast<uint8_t>(bytes[offset]), static_cast<uint8_t>(bytes[offset + 1])};
  }

  testsupport::TempFolder scratch;
};

TEST_F(ChildPrograms, ZipListingStaysUntilAKeyOrTheRightButton) {
  for (const char* leave : {"key Esc", "click right"}) {
    SCOPED_TRACE(leave);
    ArtFile("pack.zip", testsupport::StoredZip({{"hello.ans", "hello"}, {"logo.asc", "logo!"}}));
    const auto run = Run("wait 60\ntext " + Out("browser.txt") + "\nkey Enter\nwaitfor 1500 logo.asc\n" +
                         "waitchild 1500\ntext " + Out("listing.txt") + "\n" + leave + "\nwait 10\ntext " +
                         Out("back.txt") + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string listing = Read("listing.txt");
    EXPECT_EQ(Row("listing.txt", 1).substr(0, 9), "Archive: ");
    EXPECT_NE(listing.find("hello.ans"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
    // Back in the browser, which was not left: it looks as before.
    EXPECT_EQ(Read("back.txt"), Read("browser.txt"));
  }
}

TEST_F(ChildPrograms, ZipWithoutTheArchiverChangesNothing) {
  ArtFile("pack.zip", testsupport::StoredZip({{"hello.ans", "hello"}}));
  const auto run = Run("wait 60\nscreen " + Out("before.bin") + "\nkey Enter\nwait 30\nscreen " + Out("after.bin") + "\n",
                       {"PATH=/nonexistent"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("unzip not found."), std::string::npos);
  EXPECT_EQ(Read("after.bin"), Read("before.bin"));
}

TEST_F(ChildPrograms, BrokenArchivesAreTheArchiversToReport) {
  const std::string good = testsupport::StoredZip({{"inside.txt", "some text to list"}});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a zip", "This is plain text, not an archive.\r\n"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArtFile("broken.zip", c.bytes);
    const auto run = Run("wait 60\ntext " + Out("browser.txt") + "\nkey Enter\nwaitfor 1500 broken.zip\n" +
                         "waitchild 1500\ntext " + Out("listing.txt") + "\nkey Enter\nwait 10\ntext " +
                         Out("back.txt") + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Read("listing.txt").find("inside.txt"), std::string::npos);
    EXPECT_EQ(Read("back.txt"), Read("browser.txt"));
  }
}

// Names a shell would read as commands, an option, or a pattern that would
// list a different archive (x.zip) instead of the one chosen.
TEST_F(ChildPrograms, ArchiveNamesAreNeverReadAsCommandsOptionsOrPatterns) {
  struct Case {
    const char* name;
    const char* inside;
  } cases[] = {
      {"a b;$(touch pwned)'q\"`touch pwned`.zip", "first.txt"},
      {"-v.zip", "second.txt"},
      {"[x].zip", "third.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Art());
    scratch.Folder("art");
    ArtFile(c.name, testsupport::StoredZip({{c.inside, "contents"}}));
    ArtFile("x.zip", testsupport::StoredZip({{"decoy.txt", "not this one"}}));
    const auto run = Run(std::string("wait 60\nkey Enter\nwaitfor 1500 ") + c.inside + "\nwaitchild 1500\ntext " +
                         Out("listing.txt") + "\nkey Esc\nwait 10\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string listing = Read("listing.txt");
    EXPECT_EQ(listing.find("decoy.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 1 file"), std::string::npos) << listing;
    EXPECT_FALSE(scratch.Exists("art/pwned"));
    EXPECT_FALSE(scratch.Exists("pwned"));
  }
}

TEST_F(ChildPrograms, ProgramShowsItsColoursAndReturnsWithoutAWait) {
  ArtFile("paint.exe",
          "#!/bin/sh\nprintf '\\033[31mred \\033[1;34mblue\\033[0m\\n'\nread line\necho \"$line\" > typed.txt\n",
          0755);
  const auto run = Run("wait 60\ntext " + Out("browser.txt") + "\nkey Enter\nwaitfor 1500 blue\nscreen " +
                       Out("running.bin") + "\ntype hi\nkey Enter\nwaitchild 1500\nwait 10\ntext " +
                       Out("back.txt") + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Cell("running.bin", 1, 1), std::make_pair(uint8_t{'r'}, uint8_t{0x04}));
  EXPECT_EQ(Cell("running.bin", 5, 1), std::make_pair(uint8_t{'b'}, uint8_t{0x09}));
  // The program read the keys typed into its screen, ran in the folder
  // shown, and the browser came back with no key pressed after it.
  EXPECT_EQ(scratch.Read("art/typed.txt"), "hi\n");
  EXPECT_EQ(Read("back.txt"), Read("browser.txt"));
}

TEST_F(ChildPrograms, ProgramsThatCannotRunShowTheDosError) {
  struct Case {
    const char* what;
    const char* name;
    std::string contents;
    mode_t mode;
    const char* error;
  } cases[] = {
      {"not executable", "tool.exe", "#!/bin/sh\necho hi > ran.txt\n", 0644, "DOS Error:5"},
      {"a DOS program", "game.exe", std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10), 0755, "DOS Error:11"},
      {"a script without #!", "batch.com", "echo hi > ran.txt\n", 0755, "DOS Error:11"},
      {"no permission at all", "secret.com", "#!/bin/sh\necho hi > ran.txt\n", 0000, "DOS Error:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArtFile(c.name, c.contents, c.mode);
    const auto run = Run(std::string("wait 60\ntext ") + Out("browser.txt") + "\nkey Enter\nwaitfor 300 " + c.error +
                         "\ntext " + Out("error.txt") + "\nwait 10\nkey Space\nwait 10\ntext " + Out("back.txt") + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Row("error.txt", 1).substr(0, std::string(c.error).size() + 1), std::string(c.error) + " ")
        << Read("error.txt");
    EXPECT_FALSE(scratch.Exists("art/ran.txt"));
    EXPECT_EQ(Read("back.txt"), Read("browser.txt"));
    std::remove((scratch / ("art/" + std::string(c.name))).c_str());
    std::remove((scratch / "art/ran.txt").c_str());
  }
}

TEST_F(ChildPrograms, ProgramNamedLikeAnOptionRuns) {
  ArtFile("-x.com", "#!/bin/sh\necho ran > ran.txt\nprintf done\nread line\n", 0755);
  const auto run = Run("wait 60\nkey Enter\nwaitfor 1500 done\nkey Enter\nwaitchild 1500\nwait 10\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(scratch.Read("art/ran.txt"), "ran\n");
}

// The end of the script closes the program as closing its window does: the
// child, which ignores the hang-up, is ended all the same, and the program
// shuts down normally with its exit screen.
TEST_F(ChildPrograms, ClosingWhileAProgramRunsEndsItAndThenTapestry) {
  ArtFile("stay.exe", "#!/bin/sh\ntrap '' HUP TERM INT\necho $$ > pid.txt\necho ready\nexec sleep 60\n", 0755);
  const auto run = Run("wait 60\nkey Enter\nwaitfor 1500 ready\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string pid = scratch.Read("art/pid.txt");
  ASSERT_FALSE(pid.empty());
  errno = 0;
  EXPECT_EQ(kill(std::stoi(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the program outlived Tapestry";
  // The exit screen went to the terminal after the start-up lines.
  EXPECT_NE(run.output.find("v1.21"), std::string::npos) << run.output;
}

// bash reads the user's start-up file after the environment; the prompt
// must still be ours, as the DOS interpreter's was after its start-up.
TEST_F(ChildPrograms, BashShowsThePromptDespiteTheUsersStartUpFile) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  std::ofstream(scratch / ".bashrc") << "PS1='custom$ '\n";
  const auto run = Run("wait 60\nkey Alt-S\nwaitfor 1500 TS!\ntext " + Out("shell.txt") + "\ntype exit\nkey Enter\n" +
                       "waitchild 1500\n", {"SHELL=/bin/bash"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Row("shell.txt", 2).substr(0, 4 + Art().size() + 1), "TS! " + Art() + ">") << Read("shell.txt");
}

TEST_F(ChildPrograms, ShellSessionChangesTheBrowsersFolder) {
  scratch.Folder("art/sub");
  ArtFile("top.ans", "top");
  ArtFile("sub/inner.ans", "inner");
  const auto run = Run("wait 60\nkey Alt-S\nwaitfor 1500 TS!\nscreen " + Out("shell.bin") + "\ntext " +
                       Out("shell.txt") + "\ntype cd sub\nkey Enter\nwaitfor 1500 /sub>\ntype exit\nkey Enter\n" +
                       "waitchild 1500\nwait 10\nscreen " + Out("after.bin") + "\ntext " + Out("after.txt") + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Row("shell.txt", 1).substr(0, 27), "Tapestry shelling to DOS...");
  EXPECT_EQ(Cell("shell.bin", 1, 1).second, 0x09) << "light blue";
  EXPECT_EQ(Row("shell.txt", 2).substr(0, 4 + Art().size() + 1), "TS! " + Art() + ">");
  EXPECT_EQ(Cell("shell.bin", 1, 2), std::make_pair(uint8_t{'T'}, uint8_t{0x09})) << "bright blue TS!";
  // The browser lists the subfolder (files first), its first entry selected.
  EXPECT_EQ(Characters("after.bin", kNameColumn, kFirstListRow, 9), "inner.ans") << Read("after.txt");
  EXPECT_EQ(Characters("after.bin", kNameColumn, kFirstListRow + 1, 2), "..");
  EXPECT_EQ(Cell("after.bin", kNameColumn, kFirstListRow).second, kSelectedAttribute);
  EXPECT_NE(Cell("after.bin", kNameColumn, kFirstListRow + 1).second, kSelectedAttribute);
}

TEST_F(ChildPrograms, ShellThatCannotStartReturnsAtOnce) {
  ArtFile("top.ans", "top");
  const auto run = Run("wait 60\ntext " + Out("browser.txt") + "\nkey Alt-S\nwait 20\ntext " + Out("after.txt") + "\n",
                       {"COMSPEC=C:\\NOWHERE\\COMMAND.COM"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Read("after.txt"), Read("browser.txt"));
}

}  // namespace
