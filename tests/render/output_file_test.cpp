// Putting a finished picture in its place: whatever is there already under
// the name, the folder ends up with the whole new picture or, where the
// name cannot be taken, exactly what it had, and never a temporary file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/output_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(OutputFile, WriteReplacingTakesTheNameOrLeavesTheFolderAsItWas) {
  enum class There { kNothing, kFile, kLinkToFile, kDanglingLink, kFolder, kFullFolder };
  struct Case {
    const char* name;
    There there;
    bool written;
  };
  const Case cases[] = {
      {"a new name", There::kNothing, true},
      {"an older picture", There::kFile, true},
      {"a link, replaced and not followed", There::kLinkToFile, true},
      {"a link to nothing", There::kDanglingLink, true},
      {"an empty folder", There::kFolder, false},
      {"a folder with a file in it", There::kFullFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    folder.Folder("out");
    folder.File("elsewhere.png", "not to be touched");
    switch (c.there) {
      case There::kNothing: break;
      case There::kFile: folder.File("out/x.png", "old picture"); break;
      case There::kLinkToFile: fs::create_symlink(folder / "elsewhere.png", folder / "out/x.png"); break;
      case There::kDanglingLink: fs::create_symlink(folder / "missing.png", folder / "out/x.png"); break;
      case There::kFolder: folder.Folder("out/x.png"); break;
      case There::kFullFolder:
        folder.Folder("out/x.png");
        folder.File("out/x.png/inside", "kept");
        break;
    }
    const int dirFd = ::open((folder / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    std::string error;
    const bool written = render::WriteReplacing(dirFd, "x.png", Bytes("new picture"), error);
    ::close(dirFd);

    EXPECT_EQ(written, c.written) << error;
    EXPECT_EQ(Names(folder / "out"), std::vector<std::string>{"x.png"});
    EXPECT_EQ(folder.Read("elsewhere.png"), "not to be touched");
    if (c.written) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "out/x.png")));
      EXPECT_EQ(folder.Read("out/x.png"), "new picture");
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / "out/x.png")));
      if (c.there == There::kFullFolder) {
        EXPECT_EQ(folder.Read("out/x.png/inside"), "kept");
      }
    }
  }
}

// Names in error lines: nothing in them can act on the terminal, and
// none can pass for another.
TEST(OutputFile, PrintableNameEscapesWhatATerminalWouldActOn) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain.ans", "plain.ans"},
      {"caf\xC3\xA9.ans", "caf\xC3\xA9.ans"},                  // UTF-8 stays
      {"gone\n.ans", "gone\\x0A.ans"},                          // C0
      {"red\x1b[31m.ans", "red\\x1B[31m.ans"},                  // ESC
      {"csi\xC2\x9B" "31m.ans", "csi\\xC2\\x9B" "31m.ans"},  // C1 as UTF-8
      {"latin\xE9.ans", "latin\\xE9.ans"},                     // not UTF-8
      {"back\\x0A.ans", "back\\x5Cx0A.ans"},                  // a backslash
  };
  for (const auto& c : cases) EXPECT_EQ(render::PrintableName(c.name), c.shown) << c.shown;
}

}  // namespace
