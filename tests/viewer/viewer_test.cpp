// The text viewer run in-process: keys, mouse and the right button arrive at
// chosen frames, and what the screen and the CRTC show is read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "display/vga_ops.h"
#include "pc/raster.h"
#include "tests/viewer/viewer_test_support.h"
#include "textview/viewer.h"

namespace {

using core::ViewerAction;
using viewertest::Button;
using viewertest::MoveMouse;
using viewertest::Nothing;
using viewertest::NumberedRows;
using viewertest::NumberShown;
using viewertest::Press;
using viewertest::Release;
using viewertest::Rig;
namespace keys = pc::keys;

// Where the view stands: the page row on the first screen row, the scan
// line in the preset-row-scan register, and the page row on the last one.
struct Position {
  int top = 0;
  int scan = 0;
  int bottom = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "{top " << p.top << ", scan " << p.scan << ", bottom " << p.bottom << "}";
}

Position Observe(pc::Pc& pc) {
  return Position{NumberShown(pc, 1), pc.vga.crtc.reg[pc::Crtc::kPresetRowScan], NumberShown(pc, 25)};
}

struct ViewerRun : Rig {
  using Rig::Rig;
  bool greyscale = false;
  bool eightDot = false;
  bool iceColor = false;
  std::vector<Position> seen;
  uint64_t returnFrame = 0;
  uint64_t markFrame = 0;  // set by Mark()

  viewertest::Action Look() {
    return [this](pc::Pc& p) { seen.push_back(Observe(p)); };
  }
  // Does `action` and notes the frame it happened at.
  viewertest::Action Mark(viewertest::Action action) {
    return [this, action](pc::Pc& p) {
      markFrame = p.Frame();
      action(p);
    };
  }
  // Taps a key: down now, up `hold` frames later.
  ViewerRun& Tap(pc::KeyCode key, int after = 3, int hold = 2) {
    host.Then(after, Press(key)).Then(hold, Release(key));
    return *this;
  }
  ViewerRun& LookAfter(int frames) {
    host.Then(frames, Look());
    return *this;
  }
  ViewerRun& Leave() { return Tap(keys::kEsc); }

  core::ViewerAction View(const std::string& name) {
    const core::ViewerAction action = textview::RunTextViewer(*program, name, greyscale, eightDot, iceColor);
    returnFrame = pc.Frame();
    // Steps after the one that ended the viewer (the release of Esc) run
    // at the start of the next view, or not at all.
    EXPECT_FALSE(host.timedOut);
    EXPECT_FALSE(viewertest::ViewerRunning(pc));
    return action;
  }
};

// 60 page rows: the maximum top row is 36.
constexpr int kRows = 60;
constexpr int kMaxTop = kRows - 24;

TEST(TextViewer, HeldDownScrollsEightScanLinesAFrameAndStopsAtTheLastRow) {
  ViewerRun run;
  run.folder.File("long.ans", NumberedRows(kRows));
  // Where the view stands at every frame while the viewer waits for a retrace.
  std::vector<int> offsets;
  run.host.monitor = [&](pc::Pc& p) {
    if (viewertest::ViewerRunning(p) && NumberShown(p, 1) > 0) {
      offsets.push_back(NumberShown(p, 1) * 16 + p.vga.crtc.reg[pc::Crtc::kPresetRowScan]);
    }
  };
  run.host.Then(3, Press(keys::kDown)).Then(100, Release(keys::kDown));  // 70 steps are needed
  run.LookAfter(5).Leave();
  EXPECT_EQ(run.View("long.ans"), core::ViewerAction::None);

  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0], (Position{kMaxTop, 0, kRows}));
  ASSERT_FALSE(offsets.empty());
  EXPECT_EQ(offsets.front(), 16);
  EXPECT_EQ(offsets.back(), kMaxTop * 16);
  for (size_t i = 1; i < offsets.size(); ++i) {
    const int step = offsets[i] - offsets[i - 1];
    EXPECT_TRUE(step == 0 || step == 8) << "step " << step << " at frame sample " << i;
  }
  // Leaving puts the register back and the screen in mode 3.
  EXPECT_EQ(run.pc.vga.crtc.reg[pc::Crtc::kPresetRowScan], 0);
  EXPECT_EQ(run.pc.console.textAttr, run.program->StartupAttribute);
}

TEST(TextViewer, FirstStepAfterHomeOrEndIsEightScanLines) {
  struct Case {
    const char* name;
    pc::KeyCode jump;
    pc::KeyCode step;
    Position expected;
  } cases[] = {
      {"Home then Down", keys::kHome, keys::kDown, {1, 8, 25}},
      {"End then Up", keys::kEnd, keys::kUp, {kMaxTop - 1, 8, kRows - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.folder.File("long.ans", NumberedRows(kRows));
    // Leave the view between rows first, so that a jump that kept the old
    // scan line would show.
    run.host.Then(3, Press(keys::kDown)).Then(41, Release(keys::kDown));
    run.Tap(keys::kEnd).Tap(keys::kUp, 3, 1);
    run.Tap(c.jump, 3, 2).LookAfter(3);
    run.Tap(c.step, 3, 1).LookAfter(5).Leave();
    run.View("long.ans");
    ASSERT_EQ(run.seen.size(), 2u);
    EXPECT_EQ(run.seen[0].scan, 0);
    EXPECT_EQ(run.seen[1], c.expected);
  }
}

TEST(TextViewer, PgDnAndPgUpGlideAfterAShortPress) {
  ViewerRun run;
  run.folder.File("long.ans", NumberedRows(kRows));
  // 16 scan lines, then the glide of 16 + 15 + ... + 1 = 136: 152 in all,
  // nine and a half rows.
  run.Tap(keys::kPgDn, 3, 1).LookAfter(30);
  run.Tap(keys::kPgUp, 3, 1).LookAfter(30);
  run.Tap(keys::kEnd).Tap(keys::kPgUp, 3, 1).LookAfter(30);
  run.Leave();
  run.View("long.ans");
  ASSERT_EQ(run.seen.size(), 3u);
  EXPECT_EQ(run.seen[0], (Position{10, 8, 34}));
  EXPECT_EQ(run.seen[1], (Position{1, 0, 25}));
  EXPECT_EQ(run.seen[2], (Position{kMaxTop - 10, 8, kRows - 10}));
}

TEST(TextViewer, PgDnGlideEndsExactlyAtTheLastRow) {
  ViewerRun run;
  // A maximum top row of 5: the glide's steps are cut to land on it.
  run.folder.File("short.ans", NumberedRows(29));
  run.Tap(keys::kPgDn, 3, 1).LookAfter(30).Leave();
  run.View("short.ans");
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0], (Position{5, 0, 29}));
}

TEST(TextViewer, MouseMotion) {
  ViewerRun run;
  run.folder.File("long.ans", NumberedRows(kRows));
  run.Tap(keys::kEnd).LookAfter(3);
  run.host.Then(1, MoveMouse(40));   // at the end: downward motion is ignored
  run.LookAfter(3);
  run.host.Then(1, MoveMouse(-8));   // upward motion applies
  run.LookAfter(3);
  run.host.Then(1, MoveMouse(12));   // 8 + 12 would pass the end: cut to it
  run.LookAfter(3);
  run.host.Then(1, MoveMouse(200));  // low 8 bits: -56, clamped to 16 up
  run.LookAfter(3);
  run.host.Then(1, MoveMouse(-40));  // clamped to 16 up
  run.LookAfter(3);
  run.host.Then(1, MoveMouse(5));
  run.LookAfter(3);
  run.Leave();
  run.View("long.ans");
  const std::vector<Position> expected = {
      {kMaxTop, 0, kRows},         {kMaxTop, 0, kRows},         {kMaxTop - 1, 8, kRows - 1},
      {kMaxTop, 0, kRows},         {kMaxTop - 1, 0, kRows - 1}, {kMaxTop - 2, 0, kRows - 2},
      {kMaxTop - 2, 5, kRows - 2},
  };
  EXPECT_EQ(run.seen, expected);
}

TEST(TextViewer, MotionMadeBeforeItOpenedIsDiscarded) {
  // Motion counted in the browser and never read: half a row down, and a
  // count past 127 that would read as upward motion.
  for (int mickeys : {8, 200}) {
    SCOPED_TRACE(mickeys);
    ViewerRun run;
    run.folder.File("long.ans", NumberedRows(kRows));
    run.pc.mouse.Move(0, mickeys);
    run.LookAfter(1);
    run.host.Then(1, MoveMouse(4));  // motion made while it shows does scroll
    run.LookAfter(3).Leave();
    run.View("long.ans");
    ASSERT_EQ(run.seen.size(), 2u);
    EXPECT_EQ(run.seen[0], (Position{1, 0, 25}));
    EXPECT_EQ(run.seen[1], (Position{1, 4, 25}));
  }
}

TEST(TextViewer, KeysThatEndTheViewer) {
  // Whether the viewer returns while the key or button is still held, or
  // only after it is let go, in both loops.
  struct Case {
    const char* name;
    int rows;
    viewertest::Action down;
    viewertest::Action up;
    core::ViewerAction action;
    bool returnsWhileHeld;
  } cases[] = {
      {"scrolling: Esc", kRows, Press(keys::kEsc), Release(keys::kEsc), core::ViewerAction::None, true},
      {"scrolling: Enter", kRows, Press(keys::kEnter), Release(keys::kEnter), core::ViewerAction::None, true},
      {"scrolling: Left", kRows, Press(keys::kLeft), Release(keys::kLeft), core::ViewerAction::Previous, false},
      {"scrolling: Right", kRows, Press(keys::kRight), Release(keys::kRight), core::ViewerAction::Next, false},
      {"scrolling: F3", kRows, Press(keys::kF3), Release(keys::kF3), core::ViewerAction::ToggleMode, false},
      {"scrolling: keypad +", kRows, Press(keys::kKeypadPlus), Release(keys::kKeypadPlus),
       core::ViewerAction::ToggleMode, false},
      {"scrolling: right button", kRows, Button(1, true), Button(1, false), core::ViewerAction::None, false},
      {"25 rows: Enter", 25, Press(keys::kEnter), Release(keys::kEnter), core::ViewerAction::None, true},
      {"fixed: Esc", 10, Press(keys::kEsc), Release(keys::kEsc), core::ViewerAction::None, true},
      {"fixed: Enter", 10, Press(keys::kEnter), Release(keys::kEnter), core::ViewerAction::None, false},
      {"fixed: Left", 10, Press(keys::kLeft), Release(keys::kLeft), core::ViewerAction::Previous, false},
      {"fixed: Right", 10, Press(keys::kRight), Release(keys::kRight), core::ViewerAction::Next, false},
      {"fixed: F3", 10, Press(keys::kF3), Release(keys::kF3), core::ViewerAction::ToggleMode, false},
      {"fixed: keypad +", 10, Press(keys::kKeypadPlus), Release(keys::kKeypadPlus), core::ViewerAction::ToggleMode,
       false},
      {"fixed: right button", 10, Button(1, true), Button(1, false), core::ViewerAction::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.folder.File("art.ans", NumberedRows(c.rows));
    bool handlerInWhileHeld = false;
    run.host.Then(3, c.down);
    run.host.Then(10, [&](pc::Pc& p) { handlerInWhileHeld = viewertest::ViewerRunning(p); });
    run.host.Then(10, run.Mark(c.up));
    EXPECT_EQ(run.View("art.ans"), c.action);
    const bool releasedFirst = run.markFrame != 0 && run.markFrame <= run.returnFrame;
    EXPECT_EQ(releasedFirst, !c.returnsWhileHeld) << "returned at frame " << run.returnFrame << ", released at "
                                                  << run.markFrame;
    if (!c.returnsWhileHeld) {
      // Nothing was handed back while the key or button was down: vector 9
      // is restored only after the release.
      EXPECT_TRUE(handlerInWhileHeld);
    }
    EXPECT_EQ(run.pc.GetVector(9), pc::kBiosKeyboardHandler);
  }
}

TEST(TextViewer, ViewsThatCannotMove) {
  // A page that fits the screen runs the fixed loop, where the scrolling
  // keys and the mouse do nothing; a page of exactly 25 rows scrolls, but
  // its only top row is 1.
  for (int rows : {10, 24, 25}) {
    SCOPED_TRACE(rows);
    ViewerRun run;
    run.folder.File("art.ans", NumberedRows(rows));
    for (pc::KeyCode key : {keys::kDown, keys::kPgDn, keys::kEnd, keys::kUp, keys::kPgUp, keys::kHome}) {
      run.Tap(key, 3, 4);
    }
    run.host.Then(3, MoveMouse(16));
    run.host.Then(3, MoveMouse(-16));
    run.LookAfter(20).Leave();
    EXPECT_EQ(run.View("art.ans"), core::ViewerAction::None);
    ASSERT_EQ(run.seen.size(), 1u);
    EXPECT_EQ(run.seen[0], (Position{1, 0, rows == 25 ? 25 : 0}));
  }
}

TEST(TextViewer, GreyscaleAndIceColourOutliveTheViewer) {
  for (int rows : {kRows, 10}) {
    SCOPED_TRACE(rows);
    ViewerRun run;
    run.folder.File("art.ans", NumberedRows(rows));
    const display::Rgb red = run.program->Colors.Colors[4];
    display::Rgb whileHeld, afterRelease;
    int blinkWhileViewing = -1;
    run.host.Then(3, Press(pc::KeyCode{0x22}));  // G: the palette changes on release
    run.host.Then(3, [&](pc::Pc& p) { whileHeld = display::GetColor(p, 4); });
    run.host.Then(1, Release(pc::KeyCode{0x22}));
    run.host.Then(3, [&](pc::Pc& p) { afterRelease = display::GetColor(p, 4); });
    run.Tap(pc::KeyCode{0x17});  // I
    run.host.Then(3, [&](pc::Pc& p) {
      blinkWhileViewing = (p.vga.attr.modeControl & pc::AttributeController::kBlink) != 0;
    });
    run.Leave();
    run.View("art.ans");
    EXPECT_EQ(whileHeld, red);
    EXPECT_EQ(afterRelease.Red, afterRelease.Green);
    EXPECT_EQ(afterRelease.Green, afterRelease.Blue);
    EXPECT_NE(afterRelease, red);
    EXPECT_EQ(blinkWhileViewing, 0);
    EXPECT_TRUE(run.greyscale);
    EXPECT_TRUE(run.iceColor);

    // The next file starts grey, with bright backgrounds; toggling again
    // brings the colours back.
    display::Rgb atStart;
    run.host.Then(3, [&](pc::Pc& p) {
      atStart = display::GetColor(p, 4);
      blinkWhileViewing = (p.vga.attr.modeControl & pc::AttributeController::kBlink) != 0;
    });
    run.Tap(pc::KeyCode{0x22});
    run.host.Then(3, [&](pc::Pc& p) { afterRelease = display::GetColor(p, 4); });
    run.Leave();
    run.View("art.ans");
    EXPECT_EQ(atStart.Red, atStart.Green);
    EXPECT_EQ(blinkWhileViewing, 0);
    EXPECT_EQ(afterRelease, red);
    EXPECT_FALSE(run.greyscale);
    EXPECT_TRUE(run.iceColor);
  }
}

TEST(TextViewer, FilesThatCannotBeReadShowAnEmptyPage) {
  ViewerRun run;
  run.folder.Folder("folder");
  ASSERT_EQ(mkfifo((run.folder / "pipe.ans").c_str(), 0644), 0);
  for (const char* name : {"missing.ans", "folder", "pipe.ans"}) {
    SCOPED_TRACE(name);
    bool blank = false;
    run.seen.clear();
    // Something on the screen before, so that an empty page shows.
    for (uint32_t i = 0; i < 4000; ++i) run.pc.vga.SetTextByte(i, 'x');
    run.host.Then(3, [&](pc::Pc& p) {
      blank = true;
      for (int row = 1; row <= 25; ++row) blank = blank && viewertest::ScreenRowBlank(p, row);
    });
    run.Leave();
    EXPECT_EQ(run.View(name), core::ViewerAction::None);
    EXPECT_TRUE(blank);
    EXPECT_EQ(run.program->TextAnsi.LastRow, 1);
  }
}

TEST(TextViewer, RowsBeyondThePageShowBlank) {
  struct Case {
    const char* name;
    std::string text;
    int lastRow;
  } cases[] = {
      // 399 lines and a final line feed: the load ends on row 400.
      {"ends on row 400", NumberedRows(399, true), 400},
      // A cursor-down on row 390 carries the load to row 440, so that the
      // end of the view lies wholly beyond the page.
      {"pushed to row 440", NumberedRows(390) + "\x1b[50B", 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    run.folder.File("tall.ans", c.text);
    std::vector<std::string> shown;
    std::vector<bool> blank;
    run.Tap(keys::kEnd);
    run.host.Then(3, [&](pc::Pc& p) {
      for (int row = 1; row <= 25; ++row) blank.push_back(viewertest::ScreenRowBlank(p, row));
    });
    run.Tap(keys::kHome).LookAfter(3);
    run.Leave();
    run.View("tall.ans");
    EXPECT_EQ(run.program->TextAnsi.LastRow, c.lastRow);
    ASSERT_EQ(blank.size(), 25u);
    const int maxTop = c.lastRow - 24;
    for (int row = 1; row <= 25; ++row) {
      const int pageRow = maxTop + row - 1;
      EXPECT_EQ(blank[row - 1], pageRow > 399) << "screen row " << row;
    }
    // Home brings the page's rows back.
    ASSERT_EQ(run.seen.size(), 1u);
    EXPECT_EQ(run.seen[0], (Position{1, 0, 25}));
  }
}

TEST(TextViewer, HandlerIsHandedBackWhenTheHostClosesTheProgram) {
  ViewerRun run;
  run.folder.File("long.ans", NumberedRows(kRows));
  run.host.Then(5, [](pc::Pc& p) { p.RequestQuit(); });
  EXPECT_THROW(textview::RunTextViewer(*run.program, "long.ans", run.greyscale, run.eightDot, run.iceColor),
               pc::QuitRequest);
  EXPECT_EQ(run.pc.GetVector(9), pc::kBiosKeyboardHandler);
}

// The picture as the adapter shows it, for the three display options.
TEST(TextViewer, EightDotIceAndGreyInTheFrame) {
  struct Case {
    const char* name;
    bool eightDot, iceColor, greyscale;
    int width;
    uint8_t colour;  // the text colour the cell's background shows
    bool grey;
  } cases[] = {
      {"plain", false, false, false, 720, 4, false},
      {"8-dot", true, false, false, 640, 4, false},
      {"iCE", false, true, false, 720, 12, false},
      {"grey", false, false, true, 720, 4, true},
      {"all three", true, true, true, 640, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRun run;
    // Blinking white on red: bright red behind it with iCE colours.
    run.folder.File("cell.ans", "\x1b[5;41m    \x1b[0m");
    run.eightDot = c.eightDot;
    run.iceColor = c.iceColor;
    run.greyscale = c.greyscale;
    pc::Frame frame;
    run.host.Then(3, [&](pc::Pc& p) { pc::Rasterise(p.vga, p.Frame(), frame); });
    run.Leave();
    run.View("cell.ans");
    ASSERT_EQ(frame.width, c.width);
    ASSERT_EQ(frame.height, 400);
    const display::Rgb saved = run.program->Colors.Colors[c.colour];
    uint32_t expected;
    if (c.grey) {
      const uint8_t g = pc::Expand6(static_cast<uint8_t>((saved.Red + saved.Green + saved.Blue) / 3));
      expected = uint32_t{g} << 16 | uint32_t{g} << 8 | g;
    } else {
      expected = uint32_t{pc::Expand6(saved.Red)} << 16 | uint32_t{pc::Expand6(saved.Green)} << 8 |
                 pc::Expand6(saved.Blue);
    }
    EXPECT_EQ(frame.At(3, 6), expected) << std::hex << frame.At(3, 6);
    EXPECT_NE(frame.At(3, 6), 0u);
    // The cell after the coloured ones is black.
    EXPECT_EQ(frame.At(4 * (c.width / 80) + 3, 6), 0u);
  }
}

}  // namespace
