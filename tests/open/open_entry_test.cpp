// Opening entries: directories, the entries that open nothing, and the
// viewing cycle stepping through a real folder with both viewers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "shell/open_entry.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

using viewertest::Press;
using viewertest::Release;
using viewertest::Rig;
namespace keys = pc::keys;

// A rig whose folder is the root of drive D:, so that its list has no "..",
// with a way to see every viewer the cycle starts.
struct CycleRun : Rig {
  CycleRun() : Rig(true) {
    host.frameLimit = 5000;
    host.monitor = [this](pc::Pc& p) {
      // One viewer follows the next without a frame in between, so a new
      // viewer shows as a new file on the screen; the files all differ.
      if (!viewertest::ViewerRunning(p)) return;
      const std::string first = p.vga.GraphicsMode() ? MiniatureOf(p) : viewertest::ScreenRow(p, 1).substr(0, 3);
      if (first != lastFile) {
        shown += first[0];
        views.push_back(first);
        lastFile = first;
      }
    };
  }
  void Scan() {
    program->Options.Sort = true;
    filelist::ScanDirectory(*program);
  }
  int Find(const std::string& name) {
    for (int i = 1; i <= program->Browser.Count; ++i) {
      if (program->Table[i].Name() == name) return i;
    }
    ADD_FAILURE() << name << " is not in the list";
    return 0;
  }
  // Presses and releases key i in the (i+1)-th viewer the cycle starts.
  void KeysInTurn(const std::vector<pc::KeyCode>& keysToPress) {
    for (size_t i = 0; i < keysToPress.size(); ++i) {
      const size_t viewer = i + 1;
      host.Then(3, Press(keysToPress[i]),
                [this, viewer](pc::Pc& p) { return viewertest::ViewerRunning(p) && views.size() == viewer; });
      host.Then(2, Release(keysToPress[i]));
    }
  }
  void Open() {
    EXPECT_NO_THROW(shell::OpenEntry(*program));
    EXPECT_FALSE(host.timedOut);
    EXPECT_FALSE(viewertest::ViewerRunning(pc));
  }
  std::array<uint8_t, 4000> Screen() {
    std::array<uint8_t, 4000> bytes;
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = pc.vga.TextByte(i);
    return bytes;
  }
  void MarkScreen() {
    for (uint32_t i = 0; i < 4000; ++i) pc.vga.SetTextByte(i, 'Z');
  }
  // The screen is what the browser draws after a return to mode 3: drawing
  // it again from there changes nothing. (The blanks the browser picture
  // leaves take the current text attribute, which mode 3 resets.)
  void ExpectBrowserOnScreen() {
    const auto after = Screen();
    pc.console.textAttr = program->StartupAttribute;
    filelist::DrawBrowser(*program);
    EXPECT_EQ(after, Screen());
    EXPECT_NE(after[0], 'Z');
  }

  // The miniature of a one-line file of capitals is a row of lit pixels on
  // screen row 101 (its upper pixels, centred), one a letter: "AAAA" shows
  // four, "CCCCCC" six. Named in lower case, so "Aa" reads as a.ans in the
  // text viewer, then in the miniature.
  static std::string MiniatureOf(pc::Pc& p) {
    int lit = 0;
    for (int x = 0; x < 320; ++x) lit += p.vga.ChainedByte(101u * 320u + static_cast<uint32_t>(x)) != 0;
    return lit == 4 ? "a" : lit == 6 ? "c" : "?" + std::to_string(lit);
  }

  std::string shown;               // the first character of every file a viewer showed
  std::vector<std::string> views;  // the first three characters of each
  std::string lastFile;
};

TEST(ViewingCycle, StepsThroughTheFolder) {
  struct Case {
    const char* name;
    const char* start;
    uint8_t viewMode;
    std::vector<pc::KeyCode> keys;  // one for each viewer shown, in turn
    const char* shown;
    const char* endsOn;
    uint8_t viewModeAfter;
  } cases[] = {
      {"Next passes over the picture", "a.ans", 0, {keys::kRight, keys::kEsc}, "AC", "c.ans", 0},
      {"Previous passes over the picture", "c.ans", 0, {keys::kLeft, keys::kEsc}, "CA", "a.ans", 0},
      {"Next on the last entry", "c.ans", 0, {keys::kRight}, "C", "c.ans", 0},
      {"Previous on the first entry", "a.ans", 0, {keys::kLeft}, "A", "a.ans", 0},
      {"Enter leaves", "a.ans", 0, {keys::kEnter}, "A", "a.ans", 0},
      {"keypad + shows the same file in the miniature", "c.ans", 0, {keys::kKeypadPlus, keys::kEsc}, "Cc", "c.ans", 1},
      {"F3 shows the same file in the miniature", "a.ans", 0, {keys::kF3, keys::kEsc}, "Aa", "a.ans", 1},
      {"miniature view", "a.ans", 1, {keys::kEsc}, "a", "a.ans", 1},
      {"Next in the miniature passes over the picture", "a.ans", 1, {keys::kRight, keys::kEsc}, "ac", "c.ans", 1},
      {"Previous in the miniature", "c.ans", 1, {keys::kLeft, keys::kEsc}, "ca", "a.ans", 1},
      {"F3 and keypad + from the miniature and back", "a.ans", 1, {keys::kF3, keys::kKeypadPlus, keys::kEnter},
       "aAa", "a.ans", 1},
      {"a picture opens nothing", "b.gif", 0, {}, "", "b.gif", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CycleRun run;
    run.folder.File("a.ans", "AAAA");
    run.folder.File("b.gif", "GIF89a");
    run.folder.File("c.ans", "CCCCCC");
    run.Scan();
    ASSERT_EQ(run.program->Browser.Count, 3);
    run.program->Browser.Top = 1;
    run.program->Browser.Selected = static_cast<int16_t>(run.Find(c.start));
    run.program->Options.ViewMode = c.viewMode;
    run.KeysInTurn(c.keys);
    run.MarkScreen();
    run.Open();
    EXPECT_EQ(run.shown, c.shown);
    EXPECT_EQ(run.program->Table[run.program->Browser.Selected].Name(), c.endsOn);
    EXPECT_EQ(run.program->Options.ViewMode, c.viewModeAfter);
    EXPECT_EQ(run.program->Browser.Top, 1);
    run.ExpectBrowserOnScreen();
  }
}

TEST(ViewingCycle, NextFromTheLastFilePassesOverTheDirectories) {
  CycleRun run;
  run.folder.File("a.ans", "AAAA");
  run.folder.File("c.ans", "CCCC");
  run.folder.Folder("art");
  run.folder.Folder("more");
  run.Scan();
  ASSERT_EQ(run.program->Browser.Count, 4);
  run.program->Browser.Selected = static_cast<int16_t>(run.Find("c.ans"));
  run.program->Browser.Top = 1;
  run.KeysInTurn({keys::kRight});
  run.Open();
  EXPECT_EQ(run.shown, "C");
  EXPECT_EQ(run.program->Browser.Selected, 4);
}

TEST(ViewingCycle, EndingFarBelowTheListMovesItsTop) {
  struct Case {
    int top, selected;
    std::vector<pc::KeyCode> keys;
    int selectedAfter, topAfter;
  } cases[] = {
      {1, 12, {keys::kRight, keys::kEsc}, 13, 13},  // 13 > 1 + 11
      {1, 12, {keys::kEsc}, 12, 1},                 // 12 is not
      {2, 13, {keys::kEsc}, 13, 2},
      {1, 14, {keys::kLeft, keys::kLeft, keys::kEsc}, 12, 1},
      {3, 1, {keys::kEsc}, 1, 3},  // above the list: left to the browser
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << ", selected " << c.selected);
    CycleRun run;
    for (int i = 1; i <= 15; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.ans", i);
      run.folder.File(name, name);
    }
    run.Scan();
    ASSERT_EQ(run.program->Browser.Count, 15);
    run.program->Browser.Top = static_cast<uint16_t>(c.top);
    run.program->Browser.Selected = static_cast<int16_t>(c.selected);
    run.KeysInTurn(c.keys);
    run.Open();
    EXPECT_EQ(run.views.size(), c.keys.size());
    EXPECT_EQ(run.program->Browser.Selected, c.selectedAfter);
    EXPECT_EQ(run.program->Browser.Top, c.topAfter);
  }
}

TEST(OpenEntry, ParentDirectory) {
  CycleRun run;
  run.folder.File("x.ans", "X");
  run.folder.File("y.ans", "Y");
  run.folder.Folder("sub");
  run.folder.File("sub/q.ans", "Q");
  run.Boot(run.folder / "sub", true);
  run.Scan();
  run.program->Browser.Selected = static_cast<int16_t>(run.Find(".."));
  run.program->Browser.Top = 2;
  run.MarkScreen();
  run.Open();
  std::string path = "?";
  EXPECT_EQ(run.pc.dos->GetCurrentDirectory(0, path), pc::DosError::kNone);
  EXPECT_EQ(path, "");
  EXPECT_EQ(run.program->Browser.Count, 3);  // x.ans, y.ans, SUB
  EXPECT_EQ(run.program->Browser.Selected, 1);
  EXPECT_EQ(run.program->Browser.Top, 1);
  EXPECT_EQ(run.shown, "");
  EXPECT_NE(run.Screen()[0], 'Z');
}

// Folders with a dot in their names are listed like any other and open
// with Enter.
TEST(OpenEntry, DottedFoldersAreListedAndEntered) {
  for (const char* folder : {"acid-96.10", "pack.v2", "x.y"}) {
    SCOPED_TRACE(folder);
    CycleRun run;
    run.folder.File("a.ans", "A");
    run.folder.Folder(folder);
    run.folder.File(std::string(folder) + "/inside.ans", "I");
    run.Scan();
    std::string dosName = folder;
    for (char& ch : dosName) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    run.program->Browser.Selected = static_cast<int16_t>(run.Find(dosName));
    ASSERT_GT(run.program->Browser.Selected, 0);
    run.Open();
    EXPECT_EQ(run.program->Browser.CurrentDir, "D:\\" + dosName);
    EXPECT_GT(run.Find("inside.ans"), 0);
    EXPECT_GT(run.Find(".."), 0);
  }
}

TEST(OpenEntry, DirectoryThatIsGoneLeavesTheBrowserAsItWas) {
  CycleRun run;
  run.folder.File("a.ans", "A");
  run.folder.Folder("gone");
  run.Scan();
  const int gone = run.Find("GONE");
  ASSERT_GT(gone, 0);
  std::filesystem::remove(run.folder / "gone");
  run.program->Browser.Selected = static_cast<int16_t>(gone);
  run.program->Browser.Top = 1;
  run.MarkScreen();
  const auto before = run.Screen();
  const core::BrowserState browser = run.program->Browser;
  run.Open();
  EXPECT_EQ(run.Screen(), before);
  EXPECT_EQ(run.program->Browser.Selected, browser.Selected);
  EXPECT_EQ(run.program->Browser.Top, browser.Top);
  EXPECT_EQ(run.program->Browser.Count, browser.Count);
  EXPECT_EQ(run.program->Browser.CurrentDir, browser.CurrentDir);
  std::string path = "?";
  run.pc.dos->GetCurrentDirectory(0, path);
  EXPECT_EQ(path, "");
}

TEST(OpenEntry, EntriesThatOpenNothing) {
  // An archive opens nothing at all while no archiver was found. The
  // program's own file, and a picture, go to the viewing cycle, which shows
  // nothing and redraws the browser. (Programs and archives that do run are
  // tested with the child programs.)
  struct Case {
    const char* name;
    int selected;  // 0: the entry named
    bool redrawn;
  } cases[] = {
      {"art.zip", 0, false},     {"tapestry.exe", 0, true}, {"photo.jpg", 0, true}, {"scan.pcx", 0, true},
      {"paint.bmp", 0, true},    {"", -1, false},          {"", 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.selected);
    CycleRun run;
    for (const char* file : {"art.zip", "game.exe", "tool.com", "tapestry.exe", "photo.jpg", "scan.pcx",
                             "paint.bmp"}) {
      run.folder.File(file, "MZ");
    }
    run.Scan();
    run.program->Browser.Top = 1;
    run.program->Browser.Selected = static_cast<int16_t>(c.selected != 0 ? c.selected : run.Find(c.name));
    run.MarkScreen();
    run.Open();
    EXPECT_EQ(run.shown, "");
    if (c.redrawn) {
      run.ExpectBrowserOnScreen();
    } else {
      EXPECT_EQ(run.Screen()[0], 'Z');
      EXPECT_EQ(run.Screen()[3999], 'Z');
    }
  }
}

TEST(OpenEntry, FileExtensionAndViewable) {
  struct Case {
    const char* name;
    uint8_t attribute;
    const char* extension;
    bool viewable;
  } cases[] = {
      {"logo.ans", 0x20, "ans", true},
      {"readme", 0x20, "", true},
      {"notes.txt", 0x21, "txt", true},
      {"x.asc", 0x20, "asc", true},
      {"a.b.gif", 0x20, "b.g", true},  // only the text after the first dot counts
      {"pic.gif", 0x20, "gif", false},
      {"pic.jpg", 0x20, "jpg", false},
      {"pic.pcx", 0x20, "pcx", false},
      {"pic.bmp", 0x20, "bmp", false},
      {"pack.zip", 0x20, "zip", false},
      {"run.exe", 0x20, "exe", false},
      {"run.com", 0x20, "com", false},
      {"ART", 0x10, "", false},
      {"..", 0x10, ".", false},
  };
  pc::Pc machine;
  core::Program program(machine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::FileExtension(c.name), c.extension);
    program.Table[1].Dir.attribute = c.attribute;
    program.Table[1].Dir.name = {};
    std::copy(c.name, c.name + std::strlen(c.name), program.Table[1].Dir.name.begin());
    EXPECT_EQ(shell::IsViewable(program, 1), c.viewable);
  }
}

}  // namespace
