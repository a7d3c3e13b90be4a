// The browser's dialogs driven with real keys on a fixture folder: the
// options menu, the delete confirmation, the file-mask editor and the drive
// selection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "filelist/dialogs.h"
#include "tests/dialogs/dialog_support.h"

namespace {

using dialogtest::Bench;
using dialogtest::Char;
using dialogtest::kBackspaceKey;
using dialogtest::kDownKey;
using dialogtest::kEnterKey;
using dialogtest::kEscKey;
using dialogtest::kSpaceKey;
using dialogtest::kUpKey;
using dialogtest::Press;
using dialogtest::Snapshot;

// A scan sets CurrentDir; a dialog that does not rescan leaves this
// sentinel alone.
void MarkUnscanned(core::Program& program) { program.Browser.CurrentDir = "unscanned"; }
bool Rescanned(const core::Program& program) { return program.Browser.CurrentDir != "unscanned"; }

// ---------------------------------------------------------------------------
// Options menu

// Which of the four menu rows is highlighted on a snapshot (0: none).
int Highlighted(const Snapshot& s) {
  int found = 0;
  for (int item = 1; item <= 4; ++item) {
    bool all = true;
    for (int column = 19; column <= 30; ++column) all = all && s.Attr(column, 20 + item) == 0x80;
    if (all) found = found == 0 ? item : -1;
  }
  return found;
}

TEST(OptionsMenu, DrawsLabelsMarksAndDefaults) {
  Bench bench;
  bench.folder.File("a.ans", "x");
  bench.Scan();
  bench.Keys({kEscKey});
  filelist::OptionsMenu(bench.program);
  ASSERT_EQ(bench.feeder.snapshots.size(), 1u);
  const Snapshot& s = bench.feeder.snapshots[0];
  // Sort off, SAUCE on, iCEcolor off, font[9x16].
  EXPECT_EQ(s.Text(19, 21, 12), " \xE0 Sort     ");
  EXPECT_EQ(s.Text(19, 22, 12), " \xE1 SAUCE    ");
  EXPECT_EQ(s.Text(19, 23, 12), " \xE0 iCEcolor ");
  EXPECT_EQ(s.Text(19, 24, 12), " font[9x16] ");
  for (int column = 19; column <= 30; ++column) {
    EXPECT_EQ(s.Attr(column, 25), 0x19) << column;
    EXPECT_EQ(s.Attr(column, 21), 0x80) << column;  // the first item starts highlighted
    for (int row = 22; row <= 24; ++row) EXPECT_EQ(s.Attr(column, row), 0x10) << column << "," << row;
  }
}

TEST(OptionsMenu, HighlightWrapsBothWays) {
  struct Case {
    std::vector<dialogtest::Key> moves;
    int highlighted;
  } cases[] = {
      {{kUpKey}, 4},
      {{kDownKey}, 2},
      {{kDownKey, kDownKey, kDownKey, kDownKey}, 1},
      {{kUpKey, kUpKey}, 3},
      {{kUpKey, kDownKey}, 1},
      {{Char('x'), Char('H'), Press(pc::keys::kF1)}, 1},  // unknown keys move nothing
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.Scan();
    bench.feeder.keys.assign(c.moves.begin(), c.moves.end());
    bench.Keys({kEscKey});
    filelist::OptionsMenu(bench.program);
    ASSERT_EQ(bench.feeder.snapshots.size(), c.moves.size() + 1);
    EXPECT_EQ(Highlighted(bench.feeder.snapshots.back()), c.highlighted) << c.moves.size();
    // Unknown keys and moves change no option.
    EXPECT_FALSE(bench.program.Options.Sort);
    EXPECT_TRUE(bench.program.Options.Sauce);
  }
}

TEST(OptionsMenu, EnterAndSpaceToggleTheHighlightedOption) {
  struct Case {
    std::vector<dialogtest::Key> keys;
    bool sort, sauce, ice, eightDot;
  } cases[] = {
      {{kEnterKey}, true, true, false, false},
      {{kSpaceKey}, true, true, false, false},
      {{Char(' '), Char(' ')}, false, true, false, false},
      {{kDownKey, kEnterKey}, false, false, false, false},
      {{kDownKey, kDownKey, kSpaceKey}, false, true, true, false},
      {{kUpKey, kEnterKey}, false, true, false, true},
      {{kUpKey, kEnterKey, kUpKey, kEnterKey}, false, true, true, true},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.Scan();
    bench.feeder.keys.assign(c.keys.begin(), c.keys.end());
    bench.Keys({kEscKey});
    filelist::OptionsMenu(bench.program);
    const auto& o = bench.program.Options;
    EXPECT_EQ(o.Sort, c.sort);
    EXPECT_EQ(o.Sauce, c.sauce);
    EXPECT_EQ(o.IceColor, c.ice);
    EXPECT_EQ(o.EightDot, c.eightDot);
  }
}

TEST(OptionsMenu, MarksFollowTheFlags) {
  Bench bench;
  bench.Scan();
  // iCEcolor on, then font on: each time the menu shows the new mark.
  bench.Keys({kDownKey, kDownKey, kEnterKey, kDownKey, kEnterKey, kEscKey});
  filelist::OptionsMenu(bench.program);
  const auto& shots = bench.feeder.snapshots;
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[3].Char(20, 23), 0xE1);
  EXPECT_EQ(shots[3].Char(25, 24), '9');
  EXPECT_EQ(Highlighted(shots[3]), 3);
  EXPECT_EQ(shots[5].Text(19, 24, 12), " font[8x16] ");
  EXPECT_EQ(Highlighted(shots[5]), 4);
}

TEST(OptionsMenu, SortAndSauceRescanAndRedrawTheListUnderTheMenu) {
  Bench bench;
  // DOS lists host names in byte order: B.ANS before a.ans.
  bench.folder.File("B.ANS", "b");
  std::string record(128, '\0');
  record.replace(0, 7, "SAUCE00");
  record.replace(7, 5, "Title");
  bench.folder.File("a.ans", "a\x1A" + record);
  bench.Scan();
  ASSERT_EQ(bench.program.Table[1].Name(), "b.ans");
  ASSERT_TRUE(bench.program.Table[2].Sauce.HasId());

  MarkUnscanned(bench.program);
  bench.Keys({kEnterKey});  // Sort on: rescans at once, list in name order
  bench.Keys({kDownKey, kEnterKey, kEscKey});  // Sauce off: rescans, records gone
  filelist::OptionsMenu(bench.program);
  ASSERT_TRUE(Rescanned(bench.program));
  const auto& shots = bench.feeder.snapshots;
  ASSERT_EQ(shots.size(), 4u);
  // After the Sort toggle the list row under the menu shows the sorted
  // order, and the menu is back on top with its new mark.
  EXPECT_EQ(shots[1].Text(7, 17, 5), "a.ans");
  EXPECT_EQ(shots[1].Text(25, 17, 5), "Title");
  EXPECT_EQ(shots[1].Char(20, 21), 0xE1);
  EXPECT_EQ(shots[1].Text(22, 21, 4), "Sort");
  EXPECT_EQ(Highlighted(shots[1]), 1);
  // After the Sauce toggle the title column is empty.
  EXPECT_EQ(shots[3].Text(25, 17, 5), std::string(5, '\0'));
  EXPECT_EQ(shots[3].Char(20, 22), 0xE0);
  EXPECT_EQ(bench.program.Table[1].Name(), "a.ans");
  EXPECT_FALSE(bench.program.Table[1].Sauce.HasId());
}

TEST(OptionsMenu, IceColorAndFontDoNotRescan) {
  Bench bench;
  bench.Scan();
  MarkUnscanned(bench.program);
  bench.Keys({kUpKey, kEnterKey, kUpKey, kSpaceKey, kEscKey});
  filelist::OptionsMenu(bench.program);
  EXPECT_FALSE(Rescanned(bench.program));
}

TEST(OptionsMenu, EscRedrawsTheBrowserFromAttributeZero) {
  Bench bench;
  bench.folder.File("a.ans", "x");
  bench.Scan();
  bench.machine.console.textAttr = 0x4F;
  bench.Keys({kEscKey});
  filelist::OptionsMenu(bench.program);
  // The browser clears the screen in the current attribute before it paints
  // its picture; no cell may keep the attribute the menu was opened with.
  const Snapshot s = bench.Screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_NE(s.Attr(column, row), 0x4F) << column << "," << row;
  }
  EXPECT_TRUE(bench.feeder.keys.empty());
}

// ---------------------------------------------------------------------------
// Delete confirmation

TEST(ConfirmDelete, OnlyYesDeletes) {
  struct Case {
    dialogtest::Key key;
    bool deleted;
  } cases[] = {
      {Char('y'), true},  {Char('Y'), true},        {Char('n'), false},
      {kEscKey, false},   {kEnterKey, false},       {Char('N'), false},
      {kDownKey, false},  {Char(0x98), false},      {Char(' '), false},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.folder.File("a.ans", "a");
    bench.folder.File("b.ans", "b");
    bench.Scan();
    bench.program.Browser.Selected = 2;
    MarkUnscanned(bench.program);
    bench.Keys({c.key});
    filelist::ConfirmDelete(bench.program);
    EXPECT_EQ(!bench.folder.Exists("b.ans"), c.deleted) << int(c.key.ch);
    EXPECT_TRUE(bench.folder.Exists("a.ans"));
    EXPECT_EQ(Rescanned(bench.program), c.deleted);
    if (c.deleted) {
      EXPECT_EQ(bench.Find("b.ans"), 0);
    }
  }
}

TEST(ConfirmDelete, FrameAndQuestionOverTheSelectedRow) {
  struct Case {
    int selected;
    int top;
    int row;
  } cases[] = {{1, 1, 17}, {7, 1, 23}, {9, 3, 23}, {5, 2, 20}};
  for (const Case& c : cases) {
    Bench bench;
    for (char n = 'a'; n <= 'j'; ++n) bench.folder.File(std::string(1, n) + ".ans", "x");
    bench.Scan();
    bench.program.Browser.Top = static_cast<uint16_t>(c.top);
    bench.program.Browser.Selected = static_cast<int16_t>(c.selected);
    bench.Keys({Char('n')});
    filelist::ConfirmDelete(bench.program);
    ASSERT_EQ(bench.feeder.snapshots.size(), 1u);
    const Snapshot& s = bench.feeder.snapshots[0];
    const int r = c.row;
    EXPECT_EQ(s.Char(20, r - 1), 220);
    EXPECT_EQ(s.Attr(20, r - 1), 11);
    EXPECT_EQ(s.Char(50, r - 1), 220);
    EXPECT_EQ(s.Char(20, r), 219);
    EXPECT_EQ(s.Attr(50, r), 1);
    EXPECT_EQ(s.Char(20, r + 1), 223);
    EXPECT_EQ(s.Attr(50, r + 1), 1);
    const std::string question = std::string("Delete \"") + char('a' + c.selected - 1) + ".ans\" (Y/N)";
    EXPECT_EQ(s.Text(22, r, static_cast<int>(question.size())), question) << c.selected;
    EXPECT_EQ(s.Attr(22, r), 0x0B);
    // The question ends its line: the cursor waits at column 1 below it.
    EXPECT_EQ(s.cursorX, 1);
    EXPECT_EQ(s.cursorY, r + 1);
  }
}

TEST(ConfirmDelete, FilesThatCannotGoStayAndTheBrowserGoesOn) {
  // The fixture is a subdirectory, so ".." is the last entry of the list.
  Bench bench;
  bench.folder.File("keep.ans", "k");
  bench.folder.File("gone.ans", "g");
  chmod((bench.folder / "keep.ans").c_str(), 0444);  // read-only to DOS, even for root
  bench.Scan();
  ASSERT_EQ(bench.program.Browser.Count, 3);
  const int keep = bench.Find("keep.ans");
  const int gone = bench.Find("gone.ans");
  ASSERT_NE(keep, 0);
  ASSERT_NE(gone, 0);

  bench.program.Browser.Selected = static_cast<int16_t>(keep);
  bench.Keys({Char('y')});
  filelist::ConfirmDelete(bench.program);
  EXPECT_TRUE(bench.folder.Exists("keep.ans"));
  EXPECT_EQ(bench.program.Browser.Count, 3);

  // A file removed behind the program's back: the delete fails silently
  // and the rescan drops it from the list.
  std::filesystem::remove(bench.folder / "gone.ans");
  bench.program.Browser.Selected = static_cast<int16_t>(gone);
  bench.Keys({Char('Y')});
  filelist::ConfirmDelete(bench.program);
  EXPECT_EQ(bench.program.Browser.Count, 2);
  EXPECT_TRUE(bench.folder.Exists("keep.ans"));
}

TEST(ConfirmDelete, ScanWithFewerEntriesThanSelected) {
  Bench bench;
  for (char n = 'a'; n <= 'i'; ++n) bench.folder.File(std::string(1, n) + ".ans", "x");
  bench.Scan();
  ASSERT_EQ(bench.program.Browser.Count, 10);
  bench.program.Browser.Top = 3;
  bench.program.Browser.Selected = 9;
  ASSERT_EQ(bench.program.Table[9].Name(), "i.ans");
  // While the question waits, other files go too: the rescan finds fewer
  // entries than the selection's number.
  for (char n = 'a'; n <= 'c'; ++n) std::filesystem::remove(bench.folder / (std::string(1, n) + ".ans"));
  bench.Keys({Char('y')});
  filelist::ConfirmDelete(bench.program);
  EXPECT_EQ(bench.program.Browser.Count, 6);
  EXPECT_FALSE(bench.folder.Exists("i.ans"));
  EXPECT_EQ(bench.program.Browser.Selected, 9);
  // Asked again with that selection, the dialog has nothing to act on.
  bench.Keys({Char('y')});
  filelist::ConfirmDelete(bench.program);
  EXPECT_EQ(bench.feeder.keys.size(), 1u);
  EXPECT_EQ(bench.program.Browser.Count, 6);
}

TEST(ConfirmDelete, NamesThatAreAliasesAreDeleted) {
  Bench bench;
  bench.folder.File("a long name with spaces.ans", "x");
  bench.folder.File("caf\xC3\xA9.ans", "y");
  bench.Scan();
  ASSERT_EQ(bench.program.Browser.Count, 3);
  for (int i = 0; i < 2; ++i) {
    bench.program.Browser.Selected = 1;
    bench.Keys({Char('y')});
    filelist::ConfirmDelete(bench.program);
  }
  EXPECT_EQ(bench.program.Browser.Count, 1);  // only ".." is left
  EXPECT_FALSE(bench.folder.Exists("a long name with spaces.ans"));
  EXPECT_FALSE(bench.folder.Exists("caf\xC3\xA9.ans"));
}

TEST(ConfirmDelete, NoEntrySelectedAsksNothing) {
  for (int selected : {0, -1, 4}) {
    Bench bench;
    bench.folder.File("a.ans", "a");
    bench.folder.File("b.ans", "b");
    bench.Scan();
    bench.program.Browser.Selected = static_cast<int16_t>(selected);
    bench.Keys({Char('y')});
    const Snapshot before = bench.Screen();
    filelist::ConfirmDelete(bench.program);
    EXPECT_EQ(bench.feeder.keys.size(), 1u) << selected;
    EXPECT_TRUE(bench.folder.Exists("a.ans"));
    EXPECT_TRUE(bench.folder.Exists("b.ans"));
    EXPECT_EQ(bench.Screen().cells, before.cells);
  }
}

TEST(DeleteFile, UsesTheNameUpToAZeroByte) {
  Bench bench;
  bench.folder.File("a.ans", "a");
  bench.folder.File("a.ansx", "b");
  filelist::DeleteFile(bench.program, std::string_view("a.ans\0x", 7));
  EXPECT_FALSE(bench.folder.Exists("a.ans"));
  EXPECT_TRUE(bench.folder.Exists("a.ansx"));
  filelist::DeleteFile(bench.program, "nothing.here");  // silently nothing
  filelist::DeleteFile(bench.program, "");
}

// ---------------------------------------------------------------------------
// File mask

TEST(EditFileMask, RescansOnlyWhenTheMaskChanged) {
  struct Case {
    std::vector<dialogtest::Key> keys;
    std::string mask;
    bool rescanned;
  } cases[] = {
      {{kEscKey}, "*.*", false},
      {{kEnterKey}, "*.*", false},
      {{kBackspaceKey, Char('*'), kEnterKey}, "*.*", false},
      {{kBackspaceKey, Char('a'), Char('n'), Char('s'), kEscKey}, "*.*", false},
      {{kBackspaceKey, kEnterKey}, "*.", true},
      {{kBackspaceKey, Char('A'), Char('N'), Char('S'), kEnterKey}, "*.ANS", true},
      {{kBackspaceKey, kBackspaceKey, kBackspaceKey, kEnterKey}, "", true},
      {{Press(pc::keys::kLeft), Press(pc::keys::kF1), kEnterKey}, "*.*", false},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.folder.File("a.ans", "a");
    bench.folder.File("b.txt", "b");
    bench.Scan();
    MarkUnscanned(bench.program);
    bench.feeder.keys.assign(c.keys.begin(), c.keys.end());
    filelist::EditFileMask(bench.program);
    EXPECT_EQ(bench.program.FileMask, c.mask);
    EXPECT_EQ(Rescanned(bench.program), c.rescanned) << c.mask;
    EXPECT_TRUE(bench.feeder.keys.empty());
  }
}

TEST(EditFileMask, FieldFrameAndLengthLimit) {
  Bench bench;
  bench.folder.File("a.ans", "a");
  bench.Scan();
  bench.Keys({kBackspaceKey, kBackspaceKey, kBackspaceKey});
  bench.Type("abcdefghijklmnop");
  bench.Keys({kEnterKey});
  filelist::EditFileMask(bench.program);
  EXPECT_EQ(bench.program.FileMask, "abcdefghijkl");
  const Snapshot& s = bench.feeder.snapshots[0];
  EXPECT_EQ(s.Char(34, 15), 220);
  EXPECT_EQ(s.Char(47, 17), 223);
  EXPECT_EQ(s.Text(35, 16, 3), "*.*");
  for (int column = 35; column <= 46; ++column) EXPECT_EQ(s.Attr(column, 16), 0x0B);
  EXPECT_EQ(s.cursorShape, 0x0506);  // the cursor shows while the mask is edited
  EXPECT_EQ(bench.Find("a.ans"), 0);
}

TEST(EditFileMask, GarbageAndWildcardMasksAreStoredAndScanned) {
  const std::string masks[] = {"????????????", "************", "\x01\xFF|<>..*", "a.ans", "*.ANS"};
  for (const std::string& mask : masks) {
    Bench bench;
    bench.folder.File("a.ans", "a");
    bench.folder.File("b.txt", "b");
    bench.folder.Folder("SUB");
    bench.Scan();
    bench.Keys({kBackspaceKey, kBackspaceKey, kBackspaceKey});
    bench.Type(mask);
    bench.Keys({kEnterKey});
    filelist::EditFileMask(bench.program);
    EXPECT_EQ(bench.program.FileMask, mask);
    // The subdirectories are always listed; the mask only picks the files.
    EXPECT_NE(bench.Find("SUB"), 0);
    EXPECT_LE(bench.program.Browser.Count, 4);
  }
}

// A mask is a name pattern only. With a folder or drive in it, the list
// would show another folder's files while Del and the SAUCE editor act on
// the current folder's file of the same name; such a mask is refused.
TEST(EditFileMask, MaskWithAFolderOrDriveIsRefusedAndDelHitsTheListedFile) {
  for (const std::string mask : {"SUB\\*.*", "..\\*.*", "SUB/*.*", "D:*.*", "C:\\*.*", "\\A.ANS"}) {
    SCOPED_TRACE(mask);
    dialogtest::TempFolder driveD;
    driveD.File("a.ans", "on d");
    Bench bench({{'D', driveD.path()}});
    bench.folder.File("a.ans", "here");
    bench.folder.Folder("SUB");
    bench.folder.File("SUB/a.ans", "in sub");
    bench.Scan();
    MarkUnscanned(bench.program);
    bench.Keys({kBackspaceKey, kBackspaceKey, kBackspaceKey});
    bench.Type(mask);
    bench.Keys({kEnterKey});
    filelist::EditFileMask(bench.program);
    EXPECT_EQ(bench.program.FileMask, "*.*");
    EXPECT_FALSE(Rescanned(bench.program));

    bench.Scan();
    bench.program.Browser.Selected = static_cast<int16_t>(bench.Find("a.ans"));
    bench.Keys({Char('y')});
    filelist::ConfirmDelete(bench.program);
    EXPECT_FALSE(bench.folder.Exists("a.ans"));
    EXPECT_EQ(bench.folder.Read("SUB/a.ans"), "in sub");
    EXPECT_EQ(driveD.Read("a.ans"), "on d");
  }
}

// ---------------------------------------------------------------------------
// Drive selection

TEST(SelectDrive, SwitchesOnlyToDrivesThatExist) {
  dialogtest::TempFolder driveD;
  driveD.File("ondrive.d", "d");
  dialogtest::TempFolder driveG;
  const std::string missing = driveG.path() + "/removed";
  struct Case {
    dialogtest::Key key;
    char drive;  // current afterwards
    bool rescanned;
  } cases[] = {
      {Char('C'), 'C', false},  // the current drive: nothing happens
      {Char('c'), 'C', false},
      {Char('D'), 'D', true},
      {Char('d'), 'D', true},   // lower case counts as its capital
      {Char('E'), 'C', true},   // nothing behind E: old drive, but a rescan
      {Char('F'), 'C', true},   // mapped on a folder that is gone
      {Char('z'), 'C', true},
      {Char('1'), 'C', true},
      {Char('@'), 'C', true},
      {kEscKey, 'C', false},
      {kEnterKey, 'C', true},
      {kDownKey, 'C', true},    // an unknown key counts as an unusable drive
  };
  for (const Case& c : cases) {
    Bench bench({{'D', driveD.path()}, {'F', missing}, {'G', driveG.path()}});
    bench.Scan();
    ASSERT_EQ(bench.machine.dos->CurrentDrive(), 2);
    MarkUnscanned(bench.program);
    bench.Keys({c.key});
    filelist::SelectDrive(bench.program);
    EXPECT_EQ('A' + bench.machine.dos->CurrentDrive(), c.drive) << int(c.key.ch);
    EXPECT_EQ(Rescanned(bench.program), c.rescanned) << int(c.key.ch);
    if (c.drive == 'D') {
      EXPECT_EQ(bench.program.Browser.CurrentDir, "D:\\");
    }
  }
}

TEST(SelectDrive, LineShowsTheLastDriveLetter) {
  struct Case {
    std::vector<pc::DriveMapping> drives;
    std::string line;
  } cases[] = {
      {{}, "select drive: [A..E]"},  // DOS never reports fewer than five letters
      {{{'G', "/"}}, "select drive: [A..G]"},
      {{{'Z', "/"}}, "select drive: [A..Z]"},
  };
  for (const Case& c : cases) {
    Bench bench(c.drives);
    bench.Scan();
    bench.Keys({kEscKey});
    filelist::SelectDrive(bench.program);
    const Snapshot& s = bench.feeder.snapshots.at(0);
    EXPECT_EQ(s.Text(30, 16, 20), c.line);
    EXPECT_EQ(s.Attr(30, 16), 0x0B);
    EXPECT_EQ(s.Char(28, 15), 220);
    EXPECT_EQ(s.Char(51, 17), 223);
    EXPECT_EQ(s.Attr(52, 16), 0);  // the frame's shadow
  }
}

TEST(DriveExists, AsksDosForTheDrivesSize) {
  dialogtest::TempFolder driveD;
  Bench bench({{'D', driveD.path()}});
  EXPECT_TRUE(filelist::DriveExists(bench.program, 'C'));
  EXPECT_TRUE(filelist::DriveExists(bench.program, 'c'));
  EXPECT_TRUE(filelist::DriveExists(bench.program, 'd'));
  EXPECT_FALSE(filelist::DriveExists(bench.program, 'A'));
  EXPECT_FALSE(filelist::DriveExists(bench.program, 'E'));
  EXPECT_FALSE(filelist::DriveExists(bench.program, 'Z'));
  EXPECT_FALSE(filelist::DriveExists(bench.program, '['));
  EXPECT_FALSE(filelist::DriveExists(bench.program, '\xFF'));
  EXPECT_FALSE(filelist::DriveExists(bench.program, '\0'));
}

}  // namespace
