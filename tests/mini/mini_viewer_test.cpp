// The miniature viewer run in-process: keys, mouse and the right button
// arrive at chosen frames, and the mode 13h screen and the DAC are read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "miniview/mini_view.h"
#include "miniview/viewer.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

using core::ViewerAction;
using viewertest::Button;
using viewertest::MoveMouse;
using viewertest::Press;
using viewertest::Release;
using viewertest::Rig;
namespace keys = pc::keys;
namespace scan = input::scan;

#define ESC "\033"

constexpr int kWidth = 320;
constexpr int kLeft = 120;  // the picture's first column on the screen

uint8_t ScreenPixel(pc::Pc& pc, int x, int y) {
  return pc.vga.ChainedByte(static_cast<uint32_t>(y * kWidth + x));
}

// Art whose every page line says which it is: row r starts with an upper
// half block (lit above, dark below), then r in binary over nine cells,
// 'X' (lit in both lines) for a one. A line of the page read off the
// screen gives back its number.
std::string RowCode(int row) {
  std::string code = "\xDF";
  for (int bit = 0; bit < 9; ++bit) code += (row >> bit & 1) ? 'X' : ' ';
  return code;
}
std::string CodedRows(int rows, bool finalNewline = true) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    text += RowCode(r);
    if (r < rows || finalNewline) text += "\r\n";
  }
  return text;
}

// The page line a screen row shows. Row 0 is blank, so its lines (and
// blank lines generally) read as line 1.
int LineShown(pc::Pc& pc, int screenRow) {
  int row = 0;
  for (int bit = 0; bit < 9; ++bit) row |= (ScreenPixel(pc, kLeft + 1 + bit, screenRow) != 0) << bit;
  return 2 * row + (ScreenPixel(pc, kLeft, screenRow) != 0 ? 0 : 1);
}

// Where the window stands: the page lines on the top and bottom screen rows.
struct Window {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const Window&, const Window&) = default;
};
std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << "{top " << w.top << ", bottom " << w.bottom << "}";
}
Window Observe(pc::Pc& pc) { return Window{LineShown(pc, 0), LineShown(pc, 199)}; }

std::array<uint8_t, 64000> Screen(pc::Pc& pc) {
  std::array<uint8_t, 64000> bytes;
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = pc.vga.ChainedByte(i);
  return bytes;
}

struct MiniRun : Rig {
  bool greyscale = false;
  std::vector<Window> seen;
  uint64_t returnFrame = 0;
  uint64_t markFrame = 0;

  viewertest::Action Look() {
    return [this](pc::Pc& p) { seen.push_back(Observe(p)); };
  }
  MiniRun& Tap(pc::KeyCode key, int after = 3, int hold = 2) {
    host.Then(after, Press(key)).Then(hold, Release(key));
    return *this;
  }
  MiniRun& Hold(pc::KeyCode key, int frames) {
    host.Then(3, Press(key)).Then(frames, Release(key));
    return *this;
  }
  MiniRun& Move(int mickeys) {
    host.Then(3, MoveMouse(mickeys));
    return *this;
  }
  MiniRun& LookAfter(int frames) {
    host.Then(frames, Look());
    return *this;
  }
  MiniRun& Leave() { return Tap(keys::kEsc); }

  ViewerAction View(const std::string& name) {
    const ViewerAction action = miniview::RunMiniViewer(*program, name, greyscale);
    returnFrame = pc.Frame();
    EXPECT_FALSE(host.timedOut);
    EXPECT_FALSE(viewertest::ViewerRunning(pc));
    // Back in text mode 3 for the browser.
    EXPECT_FALSE(pc.vga.GraphicsMode());
    EXPECT_EQ(pc.console.textAttr, program->StartupAttribute);
    return action;
  }
};

// 150 rows and a final line end: last row 151, maximum scroll position 102.
constexpr int kRows = 150;
constexpr int kMax = 2 * (kRows + 1) - 200;

// ---------------------------------------------------------------------------
// Where the keys and the mouse move the window.

TEST(MiniScrolling, KeysAndMouseMotionWithinTheLimits) {
  struct Case {
    const char* name;
    uint8_t key;
    int from, to;
  } cases[] = {
      {"Up", scan::kUp, 5, 4},
      {"Up at the top", scan::kUp, 1, 1},
      {"Down", scan::kDown, 5, 6},
      {"Down at the end", scan::kDown, kMax, kMax},
      {"PgUp at 3", scan::kPgUp, 3, 1},
      {"PgUp at 2", scan::kPgUp, 2, 1},
      {"PgUp at 1", scan::kPgUp, 1, 1},
      {"PgDn at max - 3", scan::kPgDn, kMax - 3, kMax - 1},
      {"PgDn at max - 2", scan::kPgDn, kMax - 2, kMax},
      {"PgDn at max - 1", scan::kPgDn, kMax - 1, kMax},
      {"Home", scan::kHome, 50, 1},
      {"End", scan::kEnd, 50, kMax},
      {"another key", scan::kLeft, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(miniview::IsScrollKey(c.key), c.key != scan::kLeft);
    EXPECT_EQ(miniview::ScrollKeyStep(static_cast<uint16_t>(c.from), kMax, c.key), c.to);
  }
  EXPECT_EQ(miniview::ScrollByMotion(kMax - 2, kMax, 5), kMax);
  EXPECT_EQ(miniview::ScrollByMotion(10, kMax, -9), 1);
  EXPECT_EQ(miniview::ScrollByMotion(10, kMax, -10), 1);
  EXPECT_EQ(miniview::ScrollByMotion(10, kMax, 0), 10);
}

TEST(MiniViewer, OpensOnLinesOneTo200AndHeldDownStopsAtTheMaximum) {
  MiniRun run;
  run.folder.File("long.ans", CodedRows(kRows));
  std::vector<int> tops;
  run.host.monitor = [&](pc::Pc& p) {
    if (viewertest::ViewerRunning(p) && p.vga.GraphicsMode()) tops.push_back(LineShown(p, 0));
  };
  run.LookAfter(2);
  run.Hold(keys::kDown, 150).LookAfter(5);  // far longer than the 101 steps need
  run.Tap(keys::kDown).LookAfter(5);
  run.Leave();
  EXPECT_EQ(run.View("long.ans"), ViewerAction::None);

  ASSERT_EQ(run.seen.size(), 3u);
  // The top row shows the lower pixels of row 0, which nothing wrote.
  EXPECT_EQ(run.seen[0], (Window{1, 200}));
  // The bottom row then shows the lower pixels of the last row written.
  EXPECT_EQ(run.seen[1], (Window{kMax, 2 * kRows + 1}));
  EXPECT_EQ(run.seen[2], run.seen[1]);
  // The window moved down only, and more than once: the held key stepped
  // it redraw after redraw, not in one jump.
  ASSERT_FALSE(tops.empty());
  int moves = 0;
  for (size_t i = 1; i < tops.size(); ++i) {
    ASSERT_GE(tops[i], tops[i - 1]) << "frame sample " << i;
    moves += tops[i] != tops[i - 1];
  }
  EXPECT_GT(moves, 10);
}

TEST(MiniViewer, PageKeysAndHomeEndStopAtTheEdges) {
  MiniRun run;
  run.folder.File("long.ans", CodedRows(kRows));
  run.Tap(keys::kPgUp).LookAfter(3);
  run.Tap(keys::kEnd).LookAfter(3);
  run.Tap(keys::kPgDn).LookAfter(3);
  run.Tap(keys::kHome).LookAfter(3);
  run.Leave();
  run.View("long.ans");
  const std::vector<Window> expected = {
      {1, 200}, {kMax, kMax + 199}, {kMax, kMax + 199}, {1, 200}};
  EXPECT_EQ(run.seen, expected);
}

TEST(MiniViewer, MouseMotionTakesTheLowByteAndStopsAtTheLimits) {
  MiniRun run;
  run.folder.File("long.ans", CodedRows(kRows));
  // Motion from before the viewer opened is not scrolling.
  run.pc.mouse.Move(0, 40);
  run.LookAfter(3);
  run.Move(-200).LookAfter(3);  // low byte 38h: 56 down
  run.Move(kMax - 2 - 57).LookAfter(3);
  run.Move(5).LookAfter(3);     // two lines to the end, five asked for
  run.Move(-127).LookAfter(3);  // further up than the top
  run.Leave();
  run.View("long.ans");
  const std::vector<int> expected = {1, 57, kMax - 2, kMax, 1};
  std::vector<int> tops;
  for (const Window& w : run.seen) tops.push_back(w.top);
  EXPECT_EQ(tops, expected);
}

// A cursor-down sequence can end a load far past row 399; the window then
// stops at line 600, whose last line is the page's last.
TEST(MiniViewer, ALastRowPast400StopsTheWindowAt600) {
  MiniRun run;
  run.folder.File("deep.ans", CodedRows(399, false) + ESC "[41B" "never read");
  run.Tap(keys::kEnd).LookAfter(3);
  run.Hold(keys::kDown, 10).LookAfter(3);
  run.Move(127).LookAfter(3);
  run.Leave();
  run.View("deep.ans");
  EXPECT_EQ(run.program->MiniAnsi.LastRow, 440);
  const std::vector<Window> expected(3, Window{600, 799});
  EXPECT_EQ(run.seen, expected);
}

// ---------------------------------------------------------------------------
// Pictures that fit the screen.

TEST(MiniViewer, AOneRowFileIsCentredAndStandsStill) {
  MiniRun run;
  run.folder.File("one.ans", "XYZ");
  std::array<uint8_t, 64000> atStart{}, afterKeys{};
  run.host.Then(2, [&](pc::Pc& p) { atStart = Screen(p); });
  for (pc::KeyCode key : {keys::kDown, keys::kPgDn, keys::kEnd, keys::kUp}) run.Tap(key, 3, 4);
  run.Move(50);
  run.host.Then(5, [&](pc::Pc& p) { afterKeys = Screen(p); });
  run.Leave();
  EXPECT_EQ(run.View("one.ans"), ViewerAction::None);

  // Lines 0 to 2 on screen rows 99 to 101: the upper pixels of the only
  // row are on row 101; its lower pixels are not shown.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool lit = y == 101 && x >= kLeft && x < kLeft + 3;
      ASSERT_EQ(atStart[y * kWidth + x], lit ? 7 : 0) << "x " << x << ", y " << y;
    }
  }
  EXPECT_EQ(afterKeys, atStart) << "nothing moves in the still loop";
}

TEST(MiniViewer, AHundredRowPictureFillsTheScreenFromLineZero) {
  MiniRun run;
  run.folder.File("hundred.ans", CodedRows(100, false));  // last row 100: the still loop
  int onRowTwo = 0;
  run.LookAfter(2);
  run.host.Then(0, [&](pc::Pc& p) { onRowTwo = LineShown(p, 2); });
  run.Leave();
  run.View("hundred.ans");
  ASSERT_EQ(run.seen.size(), 1u);
  // Screen row 0 is page line 0 (blank, read as 1); line 200 would fall
  // below the screen.
  EXPECT_EQ(run.seen[0], (Window{1, 199}));
  EXPECT_EQ(onRowTwo, 2);
}

// ---------------------------------------------------------------------------
// Grey, leaving, and files that cannot be read.

TEST(MiniViewer, GTwiceRestoresTheDacExactlyAndTheChoiceOutlivesTheViewer) {
  for (int rows : {kRows, 3}) {
    SCOPED_TRACE(rows == kRows ? "scrolling" : "still");
    MiniRun run;
    // Shades in three colour pairs: blends in entries 16 to 20.
    // The file ends with its colours reset, so that the next visit loads
    // it exactly as the first did.
    run.folder.File("shades.ans",
                    "\xB0\xB1\xB2" ESC "[1;34;43m\xB1" ESC "[0;41m\xB2" ESC "[0m\r\n" + CodedRows(rows));
    std::array<uint8_t, 768> loaded{}, whileHeld{}, grey{}, back{};
    const auto dac = [](std::array<uint8_t, 768>& into) {
      return [&into](pc::Pc& p) { into = p.vga.dac.rgb; };
    };
    run.host.Then(2, dac(loaded));
    run.host.Then(1, Press(pc::KeyCode{0x22}));  // G: the palette changes when it is let go
    run.host.Then(3, dac(whileHeld));
    run.host.Then(1, Release(pc::KeyCode{0x22}));
    run.host.Then(3, dac(grey));
    run.Tap(pc::KeyCode{0x22});
    run.host.Then(3, dac(back));
    run.Tap(pc::KeyCode{0x22});
    run.Leave();
    run.View("shades.ans");

    EXPECT_EQ(whileHeld, loaded);
    EXPECT_EQ(back, loaded) << "the blends are back as the load made them";
    for (int entry = 0; entry < 256; ++entry) {
      const uint8_t* c = &loaded[3 * entry];
      const auto level = static_cast<uint8_t>((c[0] + c[1] + c[2]) / 3);
      ASSERT_EQ(grey[3 * entry], level) << "entry " << entry;
      ASSERT_EQ(grey[3 * entry + 1], level);
      ASSERT_EQ(grey[3 * entry + 2], level);
    }
    // The blends were programmed: entry 20, the last, is the dark shade of
    // light grey on red.
    EXPECT_EQ((std::array<uint8_t, 3>{loaded[60], loaded[61], loaded[62]}), (std::array<uint8_t, 3>{40, 30, 30}));
    EXPECT_TRUE(run.greyscale) << "G pressed three times";

    // The next visit starts grey.
    std::array<uint8_t, 768> atStart{};
    run.host.Then(2, dac(atStart));
    run.Leave();
    run.View("shades.ans");
    EXPECT_EQ(atStart, grey);
  }
}

TEST(MiniViewer, EveryWayOutWaitsForTheRelease) {
  struct Case {
    const char* name;
    int rows;
    viewertest::Action down, up;
    ViewerAction action;
  } cases[] = {
      {"scrolling: Esc", kRows, Press(keys::kEsc), Release(keys::kEsc), ViewerAction::None},
      {"scrolling: Enter", kRows, Press(keys::kEnter), Release(keys::kEnter), ViewerAction::None},
      {"scrolling: Left", kRows, Press(keys::kLeft), Release(keys::kLeft), ViewerAction::Previous},
      {"scrolling: Right", kRows, Press(keys::kRight), Release(keys::kRight), ViewerAction::Next},
      {"scrolling: F3", kRows, Press(keys::kF3), Release(keys::kF3), ViewerAction::ToggleMode},
      {"scrolling: keypad +", kRows, Press(keys::kKeypadPlus), Release(keys::kKeypadPlus), ViewerAction::ToggleMode},
      {"scrolling: right button", kRows, Button(1, true), Button(1, false), ViewerAction::None},
      {"still: Esc", 10, Press(keys::kEsc), Release(keys::kEsc), ViewerAction::None},
      {"still: Enter", 10, Press(keys::kEnter), Release(keys::kEnter), ViewerAction::None},
      {"still: Left", 10, Press(keys::kLeft), Release(keys::kLeft), ViewerAction::Previous},
      {"still: Right", 10, Press(keys::kRight), Release(keys::kRight), ViewerAction::Next},
      {"still: F3", 10, Press(keys::kF3), Release(keys::kF3), ViewerAction::ToggleMode},
      {"still: keypad +", 10, Press(keys::kKeypadPlus), Release(keys::kKeypadPlus), ViewerAction::ToggleMode},
      {"still: right button", 10, Button(1, true), Button(1, false), ViewerAction::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MiniRun run;
    run.folder.File("art.ans", CodedRows(c.rows));
    bool runningWhileHeld = false;
    run.host.Then(3, c.down);
    run.host.Then(10, [&](pc::Pc& p) { runningWhileHeld = viewertest::ViewerRunning(p); });
    run.host.Then(10, [&, up = c.up](pc::Pc& p) {
      run.markFrame = p.Frame();
      up(p);
    });
    EXPECT_EQ(run.View("art.ans"), c.action);
    EXPECT_TRUE(runningWhileHeld);
    EXPECT_NE(run.markFrame, 0u);
    EXPECT_LE(run.markFrame, run.returnFrame);
    EXPECT_EQ(run.pc.GetVector(9), pc::kBiosKeyboardHandler);
  }
}

// Art saved with LF alone, read through DOS, shows as its CR LF twin does.
TEST(MiniViewer, UnixLineEndsShowAsTheCrLfTwin) {
  const std::string crlf = ESC "[1;36mfirst\r\n   second \xB1\r\n\r\n" ESC "[44mfourth\r\n";
  std::string lf = crlf;
  std::erase(lf, '\r');
  std::vector<std::array<uint8_t, 64000>> screens;
  for (const std::string& text : {crlf, lf}) {
    MiniRun run;
    run.folder.File("art.ans", text);
    std::array<uint8_t, 64000> shown{};
    run.host.Then(3, [&](pc::Pc& p) { shown = Screen(p); });
    run.Leave();
    run.View("art.ans");
    EXPECT_EQ(run.program->MiniAnsi.LastRow, 5);
    screens.push_back(shown);
  }
  ASSERT_EQ(screens.size(), 2u);
  // The short page (last row 5) is centred from screen row 95 on, so row
  // 2's upper pixels are on screen row 99 and its lower ones on row 100.
  EXPECT_EQ(screens[1][99 * kWidth + kLeft + 3], 0) << "the s of second: ink below, at column 4";
  EXPECT_EQ(screens[1][100 * kWidth + kLeft + 3], 11);
  EXPECT_EQ(screens[0], screens[1]);
}

TEST(MiniViewer, FilesThatCannotBeReadShowABlackPicture) {
  MiniRun run;
  run.folder.Folder("folder");
  ASSERT_EQ(mkfifo((run.folder / "pipe.ans").c_str(), 0644), 0);
  for (const char* name : {"missing.ans", "folder", "pipe.ans"}) {
    SCOPED_TRACE(name);
    std::array<uint8_t, 64000> shown{};
    shown.fill(0xFF);
    run.host.Then(3, [&](pc::Pc& p) { shown = Screen(p); });
    run.Leave();
    EXPECT_EQ(run.View(name), ViewerAction::None);
    EXPECT_EQ(shown, (std::array<uint8_t, 64000>{}));
    EXPECT_EQ(run.program->MiniAnsi.LastRow, 1);
  }
}

}  // namespace
