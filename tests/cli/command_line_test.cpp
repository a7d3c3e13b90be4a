// The host's command line: what it accepts and refuses, and whole runs of
// the tapestry binary (in the headless host) started in the folder it names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "pc/printable.h"
#include "tests/support/temp_folder.h"

namespace {

using host::CommandLine;
using testsupport::ReadHostFile;
using testsupport::TempFolder;

// TAPESTRY_BINARY_DIR is a string macro naming the folder that holds the tapestry binary the
// whole-run tests start.
const std::string kBinaryDir = TAPESTRY_BINARY_DIR;

// Each case parses the arguments that follow the program name. The folder is checked only for Run,
// and a mention must appear in problem when one is given. "--" ends the options, so "--help" after
// it is a folder. "--help" before it wins over a folder, but not over an earlier refused option
// like "-x".
TEST(CommandLine, ArgumentsAreReadAsTheUsageSays) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    const char* folder;   // Run: the folder, or null for none
    const char* mention;  // Refuse: a part of the problem
  };
  const Case cases[] = {
      {{}, Action::Run, nullptr, nullptr},
      {{"art"}, Action::Run, "art", nullptr},
      {{"my art"}, Action::Run, "my art", nullptr},
      {{"--", "-odd name"}, Action::Run, "-odd name", nullptr},
      {{"--", "--help"}, Action::Run, "--help", nullptr},
      {{"--help"}, Action::Help, nullptr, nullptr},
      {{"art", "--help"}, Action::Help, nullptr, nullptr},
      {{"--version"}, Action::Version, nullptr, nullptr},
      {{"-h"}, Action::Refuse, nullptr, "'-h'"},
      {{"-"}, Action::Refuse, nullptr, "'-'"},
      {{"--fullscreen"}, Action::Refuse, nullptr, "unknown option '--fullscreen'"},
      {{"--help=all"}, Action::Refuse, nullptr, "unknown option"},
      {{"-x", "--help"}, Action::Refuse, nullptr, "'-x'"},
      {{"one", "two"}, Action::Refuse, nullptr, "one FOLDER at most"},
      {{"--", "one", "two"}, Action::Refuse, nullptr, "one FOLDER at most"},
      {{"-\x1b]0;pwned\x07"}, Action::Refuse, nullptr, "'-\\x1B]0;pwned\\x07'"},
  };
  for (const Case& c : cases) {
    std::string what;
    // Brackets each argument so empty or spaced arguments are visible in failure messages, for
    // example "[my art]".
    for (const std::string& a : c.arguments) what += "[" + a + "]";
    const CommandLine command = host::ParseCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << what;
    if (c.action == Action::Run) {
      EXPECT_EQ(command.folder.has_value(), c.folder != nullptr) << what;
      // The check on command.folder means a missing folder only fails the has_value check above,
      // and an empty optional is never dereferenced.
      if (c.folder != nullptr && command.folder) {
        EXPECT_EQ(*command.folder, c.folder) << what;
      }
    }
    // In the last case the control bytes of the refused option must appear in problem as \x
    // escapes, not raw.
    if (c.mention != nullptr) {
      EXPECT_NE(command.problem.find(c.mention), std::string::npos) << what << ": " << command.problem;
    }
  }
}

// Every listed fragment must be in the help, and no line may be longer than 79 characters, so it
// fits an 80-column terminal without wrapping.
TEST(CommandLine, HelpNamesEveryKeyGroupAndFitsATerminal) {
  const std::string help = host::HelpText();
  for (const char* part : {"Usage: tapestry [FOLDER]", "Browser:", "Viewers:", "Window:", "Terminal:", "Environment:", "F11",
                           "F12", "PrintScreen", "Ctrl+Alt", "Alt-E", "G ", "I ", "Left, Right", "TAPESTRY_HOST=terminal",
                           "TAPESTRY_TERMINAL=pixels", "TAPESTRY_SCALE", "XDG_PICTURES_DIR", "8.3"}) {
    EXPECT_NE(help.find(part), std::string::npos) << "the help lacks " << part;
  }
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
}

// Printable keeps well-formed UTF-8, including characters beyond the BMP. It writes other bytes as
// \x with two uppercase hex digits: C0 controls, DEL, C1 controls even when encoded as valid
// UTF-8, and cut-off, overlong or surrogate sequences, byte by byte.
TEST(Printable, OutsideBytesCannotReachTheTerminal) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain name.ans", "plain name.ans"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                 // UTF-8 stays
      {"caf\xE9", "caf\\xE9"},                         // Latin-1 shows as a byte
      {"\x1b[31mred", "\\x1B[31mred"},                 // an escape sequence is defused
      {"a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},               // a C1 control (CSI) in UTF-8
      {"\xE2\x82", "\\xE2\\x82"},                      // cut off
      {"\xC0\xAF", "\\xC0\\xAF"},                      // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},             // a surrogate
      {"\xF0\x9F\x8E\xA8", "\xF0\x9F\x8E\xA8"},        // beyond the BMP
  };
  for (const Case& c : cases) EXPECT_EQ(pc::Printable(c.in), c.out) << c.out;
}

// ---- whole runs of the binary ----

struct RunResult {
  // Stays -1 when the spawn fails or the child ends by a signal.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs build/tapestry with the arguments in `workingDir`, in the headless
// host with `script`; `launcher` (a command and its arguments) runs it.
RunResult RunTapestry(const TempFolder& scratch, const std::string& workingDir, std::vector<std::string> arguments,
                      const std::string& script = "wait 60\nquit\n", std::vector<std::string> launcher = {}) {
  const std::string scriptPath = scratch / "run.script";
  std::ofstream(scriptPath) << script;
  // The child gets only these variables: the headless host, the script path, a fixed date and a
  // plain PATH. The test's own environment therefore cannot change the results.
  std::vector<std::string> environment = {"TAPESTRY_HOST=headless", "TAPESTRY_SCRIPT=" + scriptPath,
                                          "TAPESTRY_DATE=2026-12-12", "PATH=/usr/bin:/bin"};
  // envp and argv point into the strings' own buffers, so environment and arguments must stay
  // unchanged until posix_spawn returns.
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = kBinaryDir + "/tapestry";
  arguments.insert(arguments.begin(), binary);
  // The launcher is put in front of the binary, giving launcher..., binary, arguments.... program
  // is the first of these, so it is the launcher when one is given.
  arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
  const std::string program = arguments.front();
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string outPath = scratch / "run.out";
  const std::string errPath = scratch / "run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error go to files in scratch, truncated on each run so a second
  // run in the same scratch does not see the first one's output.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order in the child, so both output files are opened before the change of
  // folder. The test process keeps its own working folder.
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  RunResult run;
  pid_t pid = 0;
  // posix_spawn takes program as a path and does not search PATH. If it fails, no child runs,
  // exitCode stays -1, and the output files are read as they are.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadHostFile(outPath);
  run.err = ReadHostFile(errPath);
  return run;
}

// The start-up banner. Refused runs must not print it.
constexpr const char* kBanner = "Tapestry version";

// --help must print exactly HelpText on standard output, exit 0 and leave standard error empty.
// --version prints the name and the version macro the test is built with.
TEST(CommandLineRun, HelpAndVersionAnswerWithoutStarting) {
  TempFolder scratch;
  const RunResult help = RunTapestry(scratch, scratch.path(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, host::HelpText());
  EXPECT_EQ(help.err, "");
  const RunResult version = RunTapestry(scratch, scratch.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tapestry " TAPESTRY_TEST_VERSION "\n");
}

// Each refused command line must exit 2, print the usage on standard error and print nothing on
// standard output.
TEST(CommandLineRun, RefusedArgumentsGiveTheUsageOnStandardError) {
  TempFolder scratch;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-v"}, {"--fullscreen"}, {"-"}, {"one", "two"}}) {
    const RunResult run = RunTapestry(scratch, scratch.path(), arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_NE(run.err.find("Usage: tapestry [FOLDER]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kBanner), std::string::npos);
  }
}

TEST(CommandLineRun, AFolderThatCannotBeUsedIsOneLineAndExitCodeOne) {
  TempFolder scratch;
  scratch.Folder("art");
  // A link to a path that is never created, for the "is a link to nothing" case.
  ASSERT_EQ(symlink((scratch / "gone").c_str(), (scratch / "dangling").c_str()), 0);
  struct Case {
    std::string argument;
    const char* mention;
  };
  const Case cases[] = {
      {scratch / "missing", "no such folder"},
      {scratch / "dangling", "is a link to nothing"},
      {"", "no such folder"},
      {scratch / "art/missing.ans/", "no such folder"},
      {"caf\xE9-missing\x1b[2J", "caf\\xE9-missing\\x1B[2J"},
  };
  // Each unusable folder must exit 1 before anything reaches standard output. The reason must be a
  // single line, with names escaped as Printable writes them.
  for (const Case& c : cases) {
    const RunResult run = RunTapestry(scratch, scratch.path(), {c.argument});
    EXPECT_EQ(run.exitCode, 1) << c.argument;
    EXPECT_EQ(run.out, "") << c.argument << ": the program started";
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    // Exactly one newline in standard error means a one-line message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(CommandLineRun, AnUnreadableFolderIsRefused) {
  TempFolder scratch;
  // The superuser reads every folder; the run then drops to the user
  // nobody, for whom the permissions hold.
  std::vector<std::string> asUser;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
    asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // With scratch at 0711 another user can pass through it. With locked at 0311 such a user may
  // only search it, so it can be entered but not listed.
  chmod(scratch.path().c_str(), 0711);
  scratch.Folder("locked");
  chmod((scratch / "locked").c_str(), 0311);  // enterable, not listable
  // The script is empty and the launcher, when set, runs the binary as another user.
  const RunResult run = RunTapestry(scratch, scratch.path(), {scratch / "locked"}, "", asUser);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot read the folder"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// The list of the browser as text, after a run that starts with `arguments`.
std::string BrowserListAfter(const TempFolder& scratch, const std::string& workingDir,
                             std::vector<std::string> arguments, int* exitCode = nullptr) {
  const std::string text = scratch / "list.txt";
  // After the wait, the script's text command writes the browser's list to list.txt and then
  // quits. That file is what gets returned.
  const RunResult run = RunTapestry(scratch, workingDir, std::move(arguments), "wait 60\ntext " + text + "\nquit\n");
  if (exitCode != nullptr) *exitCode = run.exitCode;
  // Every run here must leave standard error empty, whatever its exit code.
  EXPECT_EQ(run.err, "");
  return ReadHostFile(text);
}

TEST(CommandLineRun, TapestryStartsInTheFolderGiven) {
  TempFolder scratch;
  scratch.Folder("home");
  scratch.Folder("my art");
  scratch.File("my art/spaced.ans", "x");
  scratch.Folder("caf\xE9");
  scratch.File("caf\xE9/latin.ans", "x");
  scratch.Folder("-dash");
  scratch.File("-dash/dashed.ans", "x");
  scratch.File("home/local.ans", "x");
  // home/link.ans points into "my art", but its case expects local.ans. A link opens the folder
  // the link is in, not its target's.
  ASSERT_EQ(symlink((scratch / "my art/spaced.ans").c_str(), (scratch / "home/link.ans").c_str()), 0);
  struct Case {
    std::string workingDir;
    std::vector<std::string> arguments;
    const char* listed;
  };
  const Case cases[] = {
      {scratch / "home", {scratch / "my art"}, "spaced.ans"},
      {scratch.path(), {"my art"}, "spaced.ans"},                  // relative to where it was started
      {scratch.path(), {"my art/spaced.ans"}, "spaced.ans"},       // a file opens its folder
      {scratch / "home", {scratch / "caf\xE9"}, "latin.ans"},      // not UTF-8
      {scratch.path(), {"--", "-dash"}, "dashed.ans"},
      {scratch / "home", {"link.ans"}, "local.ans"},               // a link opens the folder it is in
      {scratch / "home", {}, "local.ans"},                         // no FOLDER: where it was started
  };
  for (const Case& c : cases) {
    int exitCode = -1;
    const std::string list = BrowserListAfter(scratch, c.workingDir, c.arguments, &exitCode);
    // Failure messages name the last argument, or "(none)" when there was none.
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments.back();
    EXPECT_EQ(exitCode, 0) << what;
    EXPECT_NE(list.find(c.listed), std::string::npos) << what << " did not list " << c.listed << ":\n" << list;
  }
}

}  // namespace
