// The browser loop: selection by pointer and keys, scrolling, the letter
// jump, the commands, the ways out, the help screen, and selections that
// name no entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser_support.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/vga_ops.h"
#include "filelist/browser_screen.h"
#include "filelist/scan.h"
#include "host/headless.h"
#include "pc/dos.h"
#include "shell/browser_loop.h"

namespace {

using namespace browsertest;
namespace keys = pc::keys;

class BrowserLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    Commands() = CommandLog{};
    program.Browser.Top = 1;
    program.Browser.Selected = 1;
    program.Browser.CurrentDir = "C:\\ART";
  }
  // Draws the browser (which puts the pointer on the selection) and runs
  // the loop, one step each time it waits for input. True when the loop
  // ended by itself before the steps ran out.
  bool Run(std::vector<StepHost::Step> steps) {
    // Nothing carries over from an earlier run: a button a click held
    // down is up again.
    machine.mouse.SetButton(0, false);
    machine.mouse.SetButton(1, false);
    host.releaseInFrames = -1;
    filelist::DrawBrowser(program);
    for (auto& step : steps) host.steps.push_back(std::move(step));
    try {
      shell::BrowserLoop(program);
      return true;
    } catch (const pc::QuitRequest&) {
      return false;
    }
  }
  // The list row drawn in the selected colour, or 0 when there is none.
  int HighlightedRow() const {
    for (int row = 17; row <= 23; ++row) {
      if (AttrAt(machine, 7, row) == 7) return row;
    }
    return 0;
  }

 public:
  StepHost::Step Click(int button) {
    return [this, button](pc::Pc& pc) {
      pc.mouse.SetButton(button, true);
      host.releaseInFrames = 3;
    };
  }

 protected:
  StepHost host;
  pc::Pc machine{&host};
  core::Program program{machine};
};

TEST_F(BrowserLoop, PointerRowSelectsTheEntryUnderIt) {
  SetEntries(program, NumberedFiles(20));
  ASSERT_TRUE(Run({Point(19), Key(keys::kEsc)}));
  EXPECT_EQ(program.Browser.Selected, 4);
  EXPECT_EQ(HighlightedRow(), 20);
}

// Pointing at the zone below the list scrolls one entry a pass and puts
// the pointer back on the last list row; it stops with the last entry on
// the last row.
TEST_F(BrowserLoop, ScrollZonesScrollOneEntryAPass) {
  SetEntries(program, NumberedFiles(20));
  program.Browser.Selected = 7;  // pointer row 22
  std::vector<int> tops;
  std::vector<StepHost::Step> steps;
  for (int k = 0; k < 16; ++k) {
    steps.push_back([&](pc::Pc& pc) {
      tops.push_back(program.Browser.Top);
      PointAt(pc, 23);
    });
  }
  steps.push_back(Key(keys::kEsc));
  ASSERT_TRUE(Run(std::move(steps)));
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 14};
  EXPECT_EQ(tops, expected);
  EXPECT_EQ(program.Browser.Top, 14);
  EXPECT_EQ(program.Browser.Selected, 20);
  EXPECT_EQ(PointerRow(machine), 22);
  EXPECT_EQ(Cells(machine, 23, 7, 13), "f20.ans");
  EXPECT_EQ(HighlightedRow(), 23);

  // And back up, to the first entry and no further.
  tops.clear();
  host.steps.clear();
  for (int k = 0; k < 15; ++k) {
    host.steps.push_back([&](pc::Pc& pc) {
      tops.push_back(program.Browser.Top);
      PointAt(pc, 15);
    });
  }
  host.steps.push_back(Key(keys::kEsc));
  ASSERT_TRUE(Run({}));
  EXPECT_EQ(tops.front(), 14);
  EXPECT_EQ(program.Browser.Top, 1);
  EXPECT_EQ(program.Browser.Selected, 1);
  EXPECT_EQ(PointerRow(machine), 16);
}

TEST_F(BrowserLoop, KeysMoveTheSelectionAndKeepItInView) {
  const struct {
    const char* what;
    int count, top, selected;
    pc::KeyCode key;
    int wantSelected, wantTop;
  } cases[] = {
      {"Up on the first", 5, 1, 1, keys::kUp, 1, 1},
      {"Down on the last", 5, 1, 5, keys::kDown, 5, 1},
      {"PgDn near the end", 20, 14, 17, keys::kPgDn, 20, 14},
      {"PgDn moves six", 20, 1, 3, keys::kPgDn, 9, 3},
      {"PgUp near the start", 20, 1, 4, keys::kPgUp, 1, 1},
      {"PgUp moves six", 20, 10, 14, keys::kPgUp, 8, 8},
      {"Home", 20, 14, 20, keys::kHome, 1, 1},
      {"End", 20, 1, 1, keys::kEnd, 20, 14},
      {"Down below the list", 20, 1, 7, keys::kDown, 8, 2},
      {"Up above the list", 20, 5, 5, keys::kUp, 4, 4},
  };
  for (const auto& c : cases) {
    SetEntries(program, NumberedFiles(c.count));
    program.Browser.Top = static_cast<uint16_t>(c.top);
    program.Browser.Selected = static_cast<int16_t>(c.selected);
    ASSERT_TRUE(Run({Key(c.key), Key(keys::kEsc)})) << c.what;
    EXPECT_EQ(program.Browser.Selected, c.wantSelected) << c.what;
    EXPECT_EQ(program.Browser.Top, c.wantTop) << c.what;
    // The pointer follows the selection, so the next pass keeps it.
    EXPECT_EQ(PointerRow(machine), c.wantSelected - c.wantTop + 16) << c.what;
    EXPECT_EQ(HighlightedRow(), c.wantSelected - c.wantTop + 17) << c.what;
  }
}

// The letter jump on a scanned folder (sort on): a.ans, b.ans, c.ans, ..,
// ART, starting from a.ans.
TEST_F(BrowserLoop, LetterJumpOnAScannedFolder) {
  TempFolder folder;
  folder.Folder("sub/ART");
  for (const char* name : {"c.ans", "a.ans", "b.ans"}) folder.File(std::string("sub/") + name, "art");
  pc::DosConfig config;
  config.startDirectory = folder / "sub";
  config.date = pc::DosDate{1997, 3, 5, 3};
  machine.dos = std::make_unique<pc::Dos>(config);
  program.Options.Sort = true;
  filelist::ScanDirectory(program);
  ASSERT_EQ(program.Browser.Count, 5);
  const char* listed[] = {"a.ans", "b.ans", "c.ans", "..", "ART"};
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(program.Table[i].Name(), listed[i - 1]);

  const struct {
    char key;
    int want;
  } cases[] = {{'b', 2}, {'A', 5}, {'x', 1}, {'a', 1}, {'.', 4}};
  for (const auto& c : cases) {
    program.Browser.Top = 1;
    program.Browser.Selected = 1;
    ASSERT_TRUE(Run({Char(c.key), Key(keys::kEsc)})) << c.key;
    EXPECT_EQ(program.Browser.Selected, c.want) << c.key;
    EXPECT_EQ(HighlightedRow(), 16 + c.want) << c.key;
  }
}

// The jump wraps round from the last entry and tries the selected one last.
TEST_F(BrowserLoop, LetterJumpWrapsAndEndsOnEveryStart) {
  SetEntries(program, {MakeEntry("m1.ans"), MakeEntry("x.ans"), MakeEntry("m2.ans"), MakeEntry("m3.ans")});
  const struct {
    int count, top, selected;
    char key;
    int want;
  } cases[] = {
      {4, 1, 3, 'm', 4},   // the next one after the selection
      {4, 1, 4, 'm', 1},   // wrapping round
      {4, 1, 2, 'x', 2},   // the selected entry itself, last
      {4, 1, 2, 'q', 2},   // no match
      {0, 1, 0, 'm', 0},   // an empty list: nothing to look at
  };
  for (const auto& c : cases) {
    program.Browser.Count = static_cast<uint16_t>(c.count);
    program.Browser.Top = static_cast<uint16_t>(c.top);
    program.Browser.Selected = static_cast<int16_t>(c.selected);
    ASSERT_TRUE(Run({Char(c.key), Key(keys::kEsc)})) << c.key << " from " << c.selected;
    EXPECT_EQ(program.Browser.Selected, c.want) << c.key << " from " << c.selected;
  }
}

// A selection below the last entry (the list starts late after a rescan):
// the jump still examines each entry once and ends.
TEST_F(BrowserLoop, LetterJumpFromBelowTheLastEntry) {
  SetEntries(program, NumberedFiles(10));
  for (const auto& [key, want] : {std::pair{'q', 14}, std::pair{'f', 1}}) {
    program.Browser.Top = 8;
    program.Browser.Selected = 14;  // pointer row 22, below entry 10
    ASSERT_TRUE(Run({Char(key), Key(keys::kEsc)})) << key;
    EXPECT_EQ(program.Browser.Selected, want) << key;
  }
}

TEST_F(BrowserLoop, EachWayOutEndsTheLoop) {
  const struct {
    const char* what;
    std::function<StepHost::Step(BrowserLoop&)> step;
    uint8_t lastKey;
    int selected;
  } cases[] = {
      {"Esc", [](BrowserLoop&) { return Key(keys::kEsc); }, 27, 1},
      {"right button", [](BrowserLoop& t) { return t.Click(1); }, 27, 1},
      {"Alt-X", [](BrowserLoop&) { return Alt(kMakeX); }, 45, 1},
      // "-" jumps to a name beginning with "-" first.
      {"-", [](BrowserLoop&) { return Char('-'); }, 45, 3},
  };
  for (const auto& c : cases) {
    SetEntries(program, {MakeEntry("a.ans"), MakeEntry("b.ans"), MakeEntry("-dash.ans")});
    program.Browser.Selected = 1;
    ASSERT_TRUE(Run({c.step(*this)})) << c.what;
    EXPECT_EQ(program.Browser.LastKey, c.lastKey) << c.what;
    EXPECT_EQ(program.Browser.Selected, c.selected) << c.what;
    EXPECT_TRUE(Commands().opened.empty()) << c.what;
  }
}

// F3 switches the view mode and changes the four label cells, nothing else.
TEST_F(BrowserLoop, ViewModeKeyChangesOnlyTheLabel) {
  SetEntries(program, NumberedFiles(9));
  std::string before, afterFirst, afterSecond;
  ASSERT_TRUE(Run({
      [&](pc::Pc& pc) {
        before = TextMemory(pc, 0, 4000);
        Tap(pc, keys::kF3);
      },
      [&](pc::Pc& pc) {
        afterFirst = TextMemory(pc, 0, 4000);
        Tap(pc, keys::kF3);
      },
      [&](pc::Pc& pc) {
        afterSecond = TextMemory(pc, 0, 4000);
        Tap(pc, keys::kEsc);
      },
  }));
  const size_t label = 24 * 160 + 43 * 2;
  for (size_t offset = 0; offset < 4000; ++offset) {
    if (offset >= label && offset < label + 8) continue;
    ASSERT_EQ(afterFirst[offset], before[offset]) << "offset " << offset;
  }
  const std::string text = filelist::ToDisplayAlphabet("TEXT"), mini = filelist::ToDisplayAlphabet("MINI");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(before[label + 2 * k], text[k]);
    EXPECT_EQ(afterFirst[label + 2 * k], mini[k]);
  }
  EXPECT_EQ(afterSecond, before);
  EXPECT_EQ(program.Options.ViewMode, core::kTextView);
}

TEST_F(BrowserLoop, CommandsRunForAnExistingSelection) {
  struct Case {
    const char* what;
    std::function<StepHost::Step(BrowserLoop&)> step;
    std::vector<int> opened, edited, deleted;
    int options, masks, drives, shells;
  };
  const Case cases[] = {
      {"Enter", [](BrowserLoop&) { return Key(keys::kEnter); }, {2}, {}, {}, 0, 0, 0, 0},
      {"left click", [](BrowserLoop& t) { return t.Click(0); }, {2}, {}, {}, 0, 0, 0, 0},
      {"Alt-E", [](BrowserLoop&) { return Alt(kMakeE); }, {}, {2}, {}, 0, 0, 0, 0},
      {"Del", [](BrowserLoop&) { return Key(keys::kDel); }, {}, {}, {2}, 0, 0, 0, 0},
      {"F2", [](BrowserLoop&) { return Key(keys::kF2); }, {}, {}, {}, 1, 0, 0, 0},
      {"Alt-M", [](BrowserLoop&) { return Alt(kMakeM); }, {}, {}, {}, 0, 1, 0, 0},
      {"Alt-D", [](BrowserLoop&) { return Alt(kMakeD); }, {}, {}, {}, 0, 0, 1, 0},
      {"Alt-S", [](BrowserLoop&) { return Alt(kMakeS); }, {}, {}, {}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Commands() = CommandLog{};
    SetEntries(program, NumberedFiles(5));
    program.Browser.Selected = 2;
    ASSERT_TRUE(Run({c.step(*this), Key(keys::kEsc)})) << c.what;
    EXPECT_EQ(Commands().opened, c.opened) << c.what;
    EXPECT_EQ(Commands().edited, c.edited) << c.what;
    EXPECT_EQ(Commands().deleted, c.deleted) << c.what;
    EXPECT_EQ(Commands().optionsMenus, c.options) << c.what;
    EXPECT_EQ(Commands().fileMasks, c.masks) << c.what;
    EXPECT_EQ(Commands().driveSelections, c.drives) << c.what;
    EXPECT_EQ(Commands().shells, c.shells) << c.what;
    EXPECT_EQ(program.Browser.Selected, 2) << c.what;
  }
}

TEST_F(BrowserLoop, DeleteIsNotOfferedForDirectoriesOrTheProgram) {
  const struct {
    core::Entry entry;
    size_t deletes;
  } cases[] = {
      {MakeEntry("x.ans"), 1},
      {MakeDirectory("ART"), 0},
      {MakeDirectory(".."), 0},
      {MakeEntry("tapestry.exe"), 0},
      {MakeEntry("tapestry.com"), 1},
      // Only an attribute of exactly 10h marks a directory.
      {MakeEntry("odd", {}, {}, 0x11), 1},
  };
  for (const auto& c : cases) {
    Commands() = CommandLog{};
    SetEntries(program, {MakeEntry("a.ans"), c.entry});
    program.Browser.Selected = 2;
    ASSERT_TRUE(Run({Key(keys::kDel), Key(keys::kEsc)})) << c.entry.Name();
    EXPECT_EQ(Commands().deleted.size(), c.deletes) << c.entry.Name();
  }
}

// A selection that names no entry (an empty folder, or the pointer below
// the last entry) never opens, edits or deletes anything.
TEST_F(BrowserLoop, SelectionOutsideTheListStartsNothing) {
  const struct {
    const char* what;
    int count, top, selected;
  } places[] = {
      {"empty folder", 0, 1, 0},
      {"below the last entry", 10, 8, 14},
  };
  const struct {
    const char* what;
    std::function<StepHost::Step(BrowserLoop&)> step;
  } inputs[] = {
      {"left click", [](BrowserLoop& t) { return t.Click(0); }},
      {"Enter", [](BrowserLoop&) { return Key(keys::kEnter); }},
      {"Del", [](BrowserLoop&) { return Key(keys::kDel); }},
      {"Alt-E", [](BrowserLoop&) { return Alt(kMakeE); }},
  };
  for (const auto& place : places) {
    for (const auto& input : inputs) {
      Commands() = CommandLog{};
      SetEntries(program, NumberedFiles(place.count));
      program.Browser.Top = static_cast<uint16_t>(place.top);
      program.Browser.Selected = static_cast<int16_t>(place.selected);
      ASSERT_TRUE(Run({input.step(*this), Key(keys::kEsc)})) << place.what << ", " << input.what;
      EXPECT_TRUE(Commands().opened.empty()) << place.what << ", " << input.what;
      EXPECT_TRUE(Commands().edited.empty()) << place.what << ", " << input.what;
      EXPECT_TRUE(Commands().deleted.empty()) << place.what << ", " << input.what;
    }
  }
}

// In an empty folder the selection is 0; the list must still start at
// entry 1 once entries come back (here through the file-mask dialog).
TEST_F(BrowserLoop, ListStartsAtTheFirstEntryAfterAnEmptyFolder) {
  SetEntries(program, {});
  program.Browser.Selected = 0;
  Commands().onFileMask = [](core::Program& p) { SetEntries(p, NumberedFiles(3)); };
  ASSERT_TRUE(Run({Char('x'), Key(keys::kUp), Alt(kMakeM), Key(keys::kEsc)}));
  EXPECT_EQ(program.Browser.Top, 1);
  EXPECT_EQ(program.Browser.Selected, 1);
  EXPECT_EQ(Cells(machine, 17, 7, 13), "f01.ans");
  EXPECT_EQ(Cells(machine, 19, 7, 13), "f03.ans");
  EXPECT_EQ(HighlightedRow(), 17);
}

// The help screen, frame by frame: characters shrink to two scan lines,
// the help appears and grows, waits for a key, shrinks, the browser comes
// back and grows. Every write of the register follows a fresh retrace, so
// at each frame boundary the register has moved by one step at most.
TEST_F(BrowserLoop, HelpAnimatesTheCharacterHeightOneStepAFrame) {
  SetEntries(program, NumberedFiles(3));
  filelist::DrawBrowser(program);
  const uint8_t initial = machine.vga.crtc.reg[pc::Crtc::kMaxScanLine];

  pc::Pc reference;
  reference.console.textAttr = 0;
  reference.console.ClrScr();
  display::DecodeCrunched(reference.vga, display::kHelpScreen, display::kHelpScreenLength, 0);
  bool sawHelp = false;
  host.steps.push_back([&](pc::Pc& pc) {
    sawHelp = true;
    EXPECT_EQ(TextMemory(pc, 0, 4000), TextMemory(reference, 0, 4000));
    EXPECT_EQ(TextMemory(pc, 4000, 0x8000), std::string(0x8000 - 4000, '\0')) << "rows behind the screen";
    EXPECT_EQ(display::GetColor(pc, 11), (display::Rgb{21, 63, 63}));
    EXPECT_EQ(pc.vga.crtc.reg[pc::Crtc::kMaxScanLine], 15);
    Tap(pc, keys::kEsc);
  });
  host.recordMaxScanLine = true;
  shell::ShowHelp(program);
  host.recordMaxScanLine = false;
  ASSERT_TRUE(sawHelp);

  std::vector<uint8_t> expected;
  auto shrink = [&](uint8_t before) {
    expected.push_back(before);
    for (int v = 15; v >= 2; --v) expected.push_back(static_cast<uint8_t>(v));
  };
  auto grow = [&] {
    expected.push_back(1);
    for (int v = 1; v <= 14; ++v) expected.push_back(static_cast<uint8_t>(v));
  };
  shrink(initial);
  grow();
  shrink(15);
  expected.push_back(1);  // the browser's own wait for a retrace
  grow();
  EXPECT_EQ(host.maxScanLine, expected);
  EXPECT_EQ(machine.vga.crtc.reg[pc::Crtc::kMaxScanLine], 15);
  EXPECT_EQ(display::GetColor(machine, 11), (display::Rgb{18, 41, 53}));
  EXPECT_EQ(Cells(machine, 17, 7, 13), "f01.ans");
}

// An extended key that leaves the help is read again by the next pass as
// an ordinary code: F1 (59) jumps to a name beginning with ";", Alt-X (45)
// ends the browser.
TEST_F(BrowserLoop, LeavingHelpWithAnExtendedKey) {
  SetEntries(program, {MakeEntry("a.ans"), MakeEntry(";semi.ans")});
  ASSERT_TRUE(Run({Key(keys::kF1), Key(keys::kF1), Key(keys::kEsc)}));
  EXPECT_EQ(program.Browser.Selected, 2);

  program.Browser.Selected = 1;
  ASSERT_TRUE(Run({Key(keys::kF1), Alt(kMakeX)}));
  EXPECT_EQ(program.Browser.LastKey, 45);
  EXPECT_EQ(program.Browser.Selected, 1);
}

// The same loop under the scripted headless host, as the program runs it.
TEST(BrowserLoopScripted, RunsFromAScript) {
  std::string error;
  auto script = host::ParseScript("wait 3\nkey Down\nkey F3\nkey F1\nwait 40\nkey Space\nwait 40\nkey Esc\n", error);
  ASSERT_TRUE(script) << error;
  host::HeadlessHost scripted(*script);
  pc::Pc machine(&scripted);
  core::Program program(machine);
  SetEntries(program, NumberedFiles(5));
  program.Browser.Top = 1;
  program.Browser.Selected = 1;
  filelist::DrawBrowser(program);
  ASSERT_NO_THROW(shell::BrowserLoop(program));
  EXPECT_EQ(program.Browser.Selected, 2);
  EXPECT_EQ(program.Options.ViewMode, core::kMiniatureView);
  EXPECT_EQ(Cells(machine, 25, 44, 47), filelist::ToDisplayAlphabet("MINI"));
  EXPECT_EQ(machine.vga.crtc.reg[pc::Crtc::kMaxScanLine], 15);
}

}  // namespace
