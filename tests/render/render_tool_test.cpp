// The tapestry-render tool, run as a program: its exit codes, the raw page
// with the state carried from file to file, and the size and colours of the
// pictures it draws through the emulated VGA.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/png.h"
#include "pc/raster.h"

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

  fs::path dir_;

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

  fs::path tool_;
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
