// The tapestry-render tool, run as a program: its exit codes, the raw page
// with the state carried from file to file, and the size and colours of the
// pictures it draws through the emulated VGA.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/png.h"
#include "pc/raster.h"
#include "tests/support/temp_folder.h"

namespace {

#define ESC "\033"

namespace fs = std::filesystem;

class RenderTool : public testing::Test {
 protected:
  void SetUp() override {
    tool_ = fs::path(TAPESTRY_BINARY_DIR) / "tapestry-render";
    if (!fs::exists(tool_)) GTEST_SKIP() << "tapestry-render is not built at " << tool_;
    dir_ = fs::temp_directory_path() / ("tapestry-render-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  std::string Art(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  // Runs the tool with the arguments, each quoted for the shell.
  Result Run(const std::vector<std::string>& args) {
    std::string command = Quote(tool_.string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    Result result;
    const int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
  }

  pc::Frame Png(const std::vector<std::string>& options, const std::string& art) {
    return Picture("text", options, {art});
  }

  // Runs a command of the tool with --png and reads the picture back.
  pc::Frame Picture(const std::string& command, const std::vector<std::string>& options,
                    const std::vector<std::string>& art) {
    std::vector<std::string> args = {command};
    args.insert(args.end(), options.begin(), options.end());
    const std::string png = (dir_ / "out.png").string();
    args.insert(args.end(), {"--png", png});
    args.insert(args.end(), art.begin(), art.end());
    const Result result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    pc::Frame frame;
    EXPECT_TRUE(pc::ReadPng(png, frame));
    return frame;
  }

  // The names in a folder, sorted.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path tool_;

 private:
  static std::string Quote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(RenderTool, UsageErrorsExitWithTwo) {
  const std::string art = Art("a.ans", "hello");
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"picture", "--raw", art},
      {"text"},
      {"text", "--raw"},
      {"text", art},
      {"text", "--raw", "--png", "x.png", art},
      {"text", "--raw", "--blink", art},
      {"text", art, "--png"},
      {"text", "--each", art},
      {"text", "--png-dir", "out", art},
      {"text", "--each", "--png-dir", "out", "--raw-dir", "raw", art},
      {"text", "--each", "--png", "x.png", art},
      {"text", "--each", "--png-dir"},
  };
  for (const auto& args : usages) {
    const Result result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << testing::PrintToString(args);
  }
}

TEST_F(RenderTool, UnreadableFileExitsWithOneAndIsNamed) {
  const std::string missing = (dir_ / "no-such-file.ans").string();
  const Result result = Run({"text", "--raw", Art("a.ans", "a"), missing});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(missing), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

TEST_F(RenderTool, RawPageOfTheLastFileWithTheStateOfTheFirst) {
  // The first file saves a position and leaves bold white on blue; the
  // second returns there and prints, with the foreground reset to grey.
  const std::string first = Art("first.ans", ESC "[5;10H" ESC "[s" ESC "[1;37;44mfirst");
  const std::string second = Art("second.ans", ESC "[uX\n\n");
  const Result result = Run({"text", "--raw", first, second});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.out.size(), 4u + 64000u);
  EXPECT_EQ(result.out.substr(0, 4), std::string("\x07\x00\x00\x00", 4));  // last row 7
  const size_t cell = 4 + 5 * 160 + 2 * 9;
  EXPECT_EQ(result.out[cell], 'X');
  EXPECT_EQ(static_cast<uint8_t>(result.out[cell + 1]), 0x1F);
  EXPECT_EQ(result.out.find("first"), std::string::npos) << "the page of the first file must be cleared";
}

// The picture shows page rows 1 to the last row, at least one and at most 399.
TEST_F(RenderTool, PictureSize) {
  struct Case {
    const char* name;
    std::string art;
    std::vector<std::string> options;
    int width, height;
  };
  const Case cases[] = {
      {"three rows", "a\r\nb\r\nc", {}, 720, 3 * 16},
      {"eight-dot cells", "a\r\nb\r\nc", {"--eight-dot"}, 640, 3 * 16},
      {"an empty file still shows row 1", "", {}, 720, 16},
      {"last row 0 still shows row 1", ESC "[H", {}, 720, 16},
      {"more than a screenful", std::string(29, '\n'), {}, 720, 30 * 16},
      {"a last row past the page stops at row 399", std::string(389, '\n') + ESC "[50B", {}, 720, 399 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::Frame frame = Png(c.options, Art("size.ans", c.art));
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
  }
}

// A blinking space on blue, checked in the middle of its cell: the viewer
// shows the blink phase in which the character is visible, so only the
// background matters here.
TEST_F(RenderTool, PictureColours) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint32_t background;
  };
  const Case cases[] = {
      {"blink: blue background", {}, 0x0000AA},
      {"iCE colours: bright blue background", {"--ice"}, 0x5555FF},
      // Blue (0, 0, 42) becomes grey 14 of 63 in DAC register 1.
      {"greyscale", {"--grey"}, 0x383838},
      {"greyscale with iCE colours: bright blue (21, 21, 63) becomes 35", {"--grey", "--ice"}, 0x8E8E8E},
  };
  const std::string art = Art("blink.ans", "\r\n" ESC "[5;44m ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::Frame frame = Png(c.options, art);
    ASSERT_EQ(frame.height, 2 * 16);
    EXPECT_EQ(frame.At(4, 16 + 8), c.background);
    EXPECT_EQ(frame.At(4, 8), 0x000000u) << "row 1 was never written";
  }
}

// The rows of every screenful land in order: a marker on rows 1, 25, 26 and
// 51 shows up at the scan lines of those rows.
TEST_F(RenderTool, ScreenfulsAreStackedInOrder) {
  std::string art;
  for (int row = 1; row <= 51; ++row) {
    if (row == 1 || row == 25 || row == 26 || row == 51) art += ESC "[47m " ESC "[0m";
    art += "\r\n";
  }
  const pc::Frame frame = Png({}, Art("rows.ans", art));
  ASSERT_EQ(frame.height, 52 * 16);
  for (int row = 1; row <= 52; ++row) {
    const bool marked = row == 1 || row == 25 || row == 26 || row == 51;
    EXPECT_EQ(frame.At(4, (row - 1) * 16 + 8), marked ? 0xAAAAAAu : 0x000000u) << "row " << row;
  }
}

// Art with Unix line ends gives the page of its CR LF twin.
TEST_F(RenderTool, UnixLineEndsGiveThePageOfTheCrLfTwin) {
  const std::string crlf = ESC "[1;32mgreen\r\n  on\r\n" ESC "[44mblue\r\n";
  std::string lf = crlf;
  std::erase(lf, '\r');
  const Result twin = Run({"text", "--raw", Art("crlf.ans", crlf)});
  const Result unix = Run({"text", "--raw", Art("lf.ans", lf)});
  ASSERT_EQ(twin.exitCode, 0);
  ASSERT_EQ(unix.exitCode, 0);
  EXPECT_EQ(unix.out, twin.out);
}

// --each renders every file as if it were the first one viewed: the same
// bytes as a run of the tool for that file alone, for pictures and pages of
// both commands, the small compressor and a look. Two inputs of one name get
// two outputs.
TEST_F(RenderTool, EachMatchesRunsOfSingleFiles) {
  fs::create_directories(dir_ / "sub");
  std::string tall;
  for (int row = 1; row <= 60; ++row) tall += ESC "[" + std::to_string(30 + row % 8) + "mrow \xB1\xB2" + std::to_string(row) + "\r\n";
  const std::vector<std::string> files = {
      Art("a.ans", ESC "[5;44mblinking \xB0" ESC "[s"),
      Art("b.ans", "saved on Unix\nsecond line\n"),
      Art("tall.ans", tall),
      Art("sub/a.ans", ESC "[uafter a saved position, which does not carry over"),
  };
  const std::vector<std::string> outputs = {"a.ans", "b.ans", "tall.ans", "a.ans-2"};
  struct Mode {
    const char* name;
    const char* command;
    std::vector<std::string> options;
    bool raw;
  };
  const Mode modes[] = {
      {"pictures", "text", {}, false},
      {"small pictures with iCE colours", "text", {"--small", "--ice"}, false},
      {"pages", "text", {}, true},
      {"miniatures", "mini", {}, false},
      {"small grey miniatures scaled by 3", "mini", {"--small", "--grey", "--scale", "3"}, false},
      {"miniature pages", "mini", {"--grey"}, true},
  };
  int run = 0;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const fs::path out = dir_ / ("out-" + std::to_string(run++));
    std::vector<std::string> args = {mode.command, "--each", mode.raw ? "--raw-dir" : "--png-dir", out.string()};
    args.insert(args.end(), mode.options.begin(), mode.options.end());
    args.insert(args.end(), files.begin(), files.end());
    const Result each = Run(args);
    ASSERT_EQ(each.exitCode, 0) << each.err;
    std::vector<std::string> expectedNames;
    for (const std::string& name : outputs) expectedNames.push_back(name + (mode.raw ? ".raw" : ".png"));
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(Names(out), expectedNames) << "nothing else, no temporary file, is left";
    for (size_t i = 0; i < files.size(); ++i) {
      std::vector<std::string> single = {mode.command};
      single.insert(single.end(), mode.options.begin(), mode.options.end());
      const std::string alone = (dir_ / "alone.png").string();
      if (mode.raw) {
        single.push_back("--raw");
      } else {
        single.insert(single.end(), {"--png", alone});
      }
      single.push_back(files[i]);
      const Result one = Run(single);
      ASSERT_EQ(one.exitCode, 0) << one.err;
      const std::string mine = testsupport::ReadHostFile((out / (outputs[i] + (mode.raw ? ".raw" : ".png"))).string());
      EXPECT_EQ(mine, mode.raw ? one.out : testsupport::ReadHostFile(alone)) << files[i];
    }
  }
}

// A file that fails is named (on one line, whatever bytes its name holds)
// and the others are still written; the exit code says that one failed.
TEST_F(RenderTool, EachGoesOnPastFilesThatFail) {
  const std::string newline = Art("new\nline.ans", "a name with a line feed");
  const std::string good = Art("good.ans", "good");
  const std::string missing = (dir_ / "gone\n.ans").string();
  fs::create_directories(dir_ / "sub");
  const fs::path out = dir_ / "out";
  const Result result = Run({"text", "--each", "--png-dir", out.string(), newline, missing, (dir_ / "sub").string(), good});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("gone\\x0A.ans"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("sub"), std::string::npos) << result.err;
  EXPECT_EQ(Names(out), (std::vector<std::string>{"good.ans.png", "new\nline.ans.png"}));
  pc::Frame frame;
  EXPECT_TRUE(pc::ReadPng((out / "new\nline.ans.png").string(), frame));
}

// A folder that cannot be written fails once, before any file.
TEST_F(RenderTool, EachRefusesAFolderItCannotWrite) {
  const std::string art = Art("a.ans", "a");
  const std::string notAFolder = Art("plain", "a file");
  const Result result = Run({"text", "--each", "--png-dir", notAFolder + "/out", art, art, art});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("cannot make"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// Ctrl-C stops the batch between files: no picture is left half-written,
// under its name or a temporary one, and the run says it was interrupted.
TEST_F(RenderTool, InterruptedBatchLeavesOnlyWholePictures) {
  std::string tall;
  for (int row = 1; row <= 399; ++row) tall += ESC "[" + std::to_string(40 + row % 8) + "m" + std::string(79, '\xB1') + "\r\n";
  std::vector<std::string> args = {tool_.string(), "text", "--each", "--png-dir", (dir_ / "out").string()};
  for (int i = 0; i < 400; ++i) args.push_back(Art("art" + std::to_string(i) + ".ans", tall));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  // Let it start some pictures, then interrupt.
  while (!fs::exists(dir_ / "out") || fs::is_empty(dir_ / "out")) usleep(1000);
  usleep(20000);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // 0 when it finished before the signal came.
  EXPECT_TRUE(WEXITSTATUS(status) == 130 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  for (const std::string& name : Names(dir_ / "out")) {
    ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".png") << name;
    pc::Frame frame;
    EXPECT_TRUE(pc::ReadPng((dir_ / "out" / name).string(), frame)) << name;
    EXPECT_EQ(frame.height, 399 * 16) << name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// tapestry-render mini: the miniature viewer's page and DAC.

namespace {

int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(v);
}

TEST_F(RenderTool, MiniUsageAndUnreadableFiles) {
  const std::string art = Art("a.ans", "hello");
  const std::string png = (dir_ / "x.png").string();
  const std::vector<std::vector<std::string>> usages = {
      {"mini"},
      {"mini", "--raw"},
      {"mini", art},
      {"mini", "--raw", "--png", png, art},
      {"mini", "--ice", "--raw", art},
      {"mini", "--raw", "--scale", "2", art},
      {"mini", "--png", png, "--scale", "0", art},
      {"mini", "--png", png, "--scale", "17", art},
      {"mini", "--png", png, "--scale", "2x", art},
      {"mini", "--png", png, art, "--scale"},
      {"mini", "--each", "--raw-dir", png, "--scale", "2", art},
      {"mini", "--each", art},
      {"mini", "--png-dir", png, art},
  };
  for (const auto& args : usages) {
    const Result result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage: tapestry-render mini"), std::string::npos) << testing::PrintToString(args);
  }
  const std::string missing = (dir_ / "no-such-file.ans").string();
  const Result result = Run({"mini", "--raw", art, missing});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(missing), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

// The first file leaves a blue background and a saved position; the
// second inherits both, and its load starts from mode 13h's default DAC,
// so the first file's blends are gone.
TEST_F(RenderTool, MiniRawPageAndDacOfTheLastFileWithTheStateOfTheFirst) {
  const std::string first = Art("first.ans", "\xB0\xB2" ESC "[3;7H" ESC "[s" ESC "[44m");
  const std::string second = Art("second.ans", " \xB1" ESC "[uX\r\n");
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    std::vector<std::string> args = {"mini", "--raw", first, second};
    if (grey) args.insert(args.begin() + 1, "--grey");
    const Result result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(result.out.size(), 8u + 64000u + 768u);
    EXPECT_EQ(Int32At(result.out, 0), 4);             // last row: X on row 3, then CR LF
    EXPECT_EQ(Int32At(result.out, 4), 2 * 4 - 200);  // maximum scroll position
    const auto pixel = [&](int line, int x) { return static_cast<uint8_t>(result.out[8 + line * 80 + x - 1]); };
    EXPECT_EQ(pixel(2, 1), 1) << "the space on the inherited blue";
    EXPECT_EQ(pixel(3, 1), 1);
    EXPECT_EQ(pixel(2, 2), 16) << "the medium shade, the load's first blend";
    EXPECT_EQ(pixel(6, 7), 7) << "X at the position the first file saved";
    const auto dac = [&](int entry) {
      const size_t at = 8 + 64000 + 3 * entry;
      return std::vector<int>{static_cast<uint8_t>(result.out[at]), static_cast<uint8_t>(result.out[at + 1]),
                              static_cast<uint8_t>(result.out[at + 2])};
    };
    if (grey) {
      EXPECT_EQ(dac(16), (std::vector<int>{28, 28, 28})) << "(21 + 21 + 42) / 3";
      EXPECT_EQ(dac(1), (std::vector<int>{14, 14, 14}));
    } else {
      EXPECT_EQ(dac(16), (std::vector<int>{21, 21, 42})) << "light grey over blue, half and half";
      EXPECT_EQ(dac(17), (std::vector<int>{5, 5, 5})) << "the default, not the first file's dark shade";
      EXPECT_EQ(dac(1), (std::vector<int>{0, 0, 42}));
    }
  }
}

// The thumbnail shows page lines 0 to 2 x last row + 1, at most all 800.
TEST_F(RenderTool, MiniPictureSize) {
  struct Case {
    const char* name;
    std::string art;
    std::vector<std::string> options;
    int width, height;
  };
  const Case cases[] = {
      {"three rows", "a\r\nb\r\nc", {}, 80, 8},
      {"an empty file: rows 0 and 1", "", {}, 80, 4},
      {"last row 0", "a" ESC "[H", {}, 80, 2},
      {"scaled by 3", "a\r\nb\r\nc", {"--scale", "3"}, 240, 24},
      {"a full page", std::string(450, '\n'), {}, 80, 800},
      {"a last row past the page stops at line 799", std::string(389, '\n') + ESC "[50B", {"--scale", "2"}, 160, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::Frame frame = Picture("mini", c.options, {Art("size.ans", c.art)});
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
  }
}

TEST_F(RenderTool, MiniPictureColoursComeFromTheDac) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint32_t ink, blend;
  };
  const Case cases[] = {
      {"colour", {}, 0xAAAAAA, 0x5555AA},
      {"grey", {"--grey"}, 0xAAAAAA, 0x717171},  // 28 of 63
      {"scaled", {"--scale", "2"}, 0xAAAAAA, 0x5555AA},
  };
  // Row 1: a letter with its ink below (a), then a medium shade on blue.
  const std::string art = Art("colours.ans", "a" ESC "[44m\xB1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::Frame frame = Picture("mini", c.options, {art});
    const int n = frame.width / 80;
    ASSERT_EQ(frame.height, 4 * n);
    EXPECT_EQ(frame.At(0, 2 * n), 0x000000u) << "the upper pixel of a: background";
    EXPECT_EQ(frame.At(n - 1, 4 * n - 1), c.ink) << "its lower pixel: ink";
    EXPECT_EQ(frame.At(n, 2 * n), c.blend);
    EXPECT_EQ(frame.At(2 * n, 2 * n), 0x000000u);
  }
}

}  // namespace
