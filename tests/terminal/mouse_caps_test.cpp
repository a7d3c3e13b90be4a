// Mouse reports to the driver's mickeys and buttons; capability answers.
#include <gtest/gtest.h>

#include "host/terminal_caps.h"
#include "host/terminal_mouse.h"

namespace {

using host::MouseEvent;
using host::MouseUpdate;

MouseEvent At(MouseEvent::Kind kind, int column, int row, int button = 0) { return MouseEvent{kind, button, column, row}; }

// In the text modes each report brings the driver's pointer to the cell
// under the terminal's pointer: the program's selection follows it.
TEST(TerminalMouse, TextCellsFollowThePointer) {
  const host::PictureArea area{2, 10, 25, 80, true};
  pc::Mouse driver;  // at 320,100: column 40, row 12
  struct Case {
    MouseEvent event;
    MouseUpdate update;
  } cases[] = {
      {At(MouseEvent::Kind::Motion, 50, 14), {0, 0, -1, false}},           // already there
      {At(MouseEvent::Kind::Motion, 52, 17), {2 * 8, 3 * 16, -1, false}},
      {At(MouseEvent::Kind::Motion, 0, 0), {-40 * 8, -12 * 16, -1, false}},  // left of and above: the corner
      {At(MouseEvent::Kind::Motion, 200, 60), {39 * 8, 12 * 16, -1, false}},  // beyond: the other corner
      {At(MouseEvent::Kind::Press, 50, 14, 0), {0, 0, 0, true}},
      {At(MouseEvent::Kind::Release, 50, 14, 2), {0, 0, 1, false}},          // right button
      {At(MouseEvent::Kind::Press, 50, 14, 1), {0, 0, 2, true}},             // middle
      {At(MouseEvent::Kind::WheelDown, 3, 3), {0, 16, -1, false}},
      {At(MouseEvent::Kind::WheelUp, 3, 3), {0, -16, -1, false}},
  };
  for (const auto& c : cases) {
    host::TerminalMouse mouse;
    EXPECT_EQ(mouse.Report(c.event, area, driver), c.update)
        << int(c.event.kind) << " at " << c.event.column << "," << c.event.row;
  }
  // Applied to the driver, the pointer lands on the cell.
  host::TerminalMouse mouse;
  const MouseUpdate update = mouse.Report(At(MouseEvent::Kind::Motion, 15, 22), area, driver);
  driver.Move(update.dxMickeys, update.dyMickeys);
  EXPECT_EQ(driver.x / 8, 5);
  EXPECT_EQ(driver.y / 8, 20);
}

// Elsewhere motion is relative: the first report only says where it is.
TEST(TerminalMouse, MotionSinceTheLastReportElsewhere) {
  const host::PictureArea area{0, 30, 25, 20, false};
  pc::Mouse driver;
  host::TerminalMouse mouse;
  EXPECT_EQ(mouse.Report(At(MouseEvent::Kind::Motion, 40, 10), area, driver), (MouseUpdate{0, 0, -1, false}));
  EXPECT_EQ(mouse.Report(At(MouseEvent::Kind::Motion, 41, 8), area, driver), (MouseUpdate{8, -32, -1, false}));
  EXPECT_EQ(mouse.Report(At(MouseEvent::Kind::WheelDown, 0, 0), area, driver), (MouseUpdate{0, 16, -1, false}));
  EXPECT_EQ(mouse.Report(At(MouseEvent::Kind::Motion, 41, 9), area, driver), (MouseUpdate{0, 16, -1, false}))
      << "the wheel's report position is not the pointer's";
}

TEST(TerminalCapabilities, Answers) {
  using Kind = host::TerminalReply::Kind;
  struct Case {
    std::vector<host::TerminalReply> replies;
    bool kittyGraphics, sixel, keyboard;
    int registers, cellWidth;
  } cases[] = {
      {{{Kind::DeviceAttributes, {1, 2}, ""}}, false, false, false, 0, 0},  // tmux: nothing
      {{{Kind::GraphicsAttribute, {1, 0, 1024}, ""}, {Kind::CellSize, {20, 10}, ""},
        {Kind::DeviceAttributes, {63, 1, 2, 4, 6}, ""}},
       false, true, false, 256, 10},
      {{{Kind::KeyboardFlags, {0}, ""}, {Kind::Graphics, {}, "i=31;OK"}, {Kind::DeviceAttributes, {62, 22}, ""}},
       true, false, true, 0, 0},
      {{{Kind::Graphics, {}, "i=31;ENOTSUPPORTED:no"}, {Kind::DeviceAttributes, {4}, ""}}, false, false, false, 0, 0},
      {{{Kind::GraphicsAttribute, {1, 3, 0}, ""}, {Kind::CellSize, {0, 0}, ""}}, false, false, false, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    host::TerminalCapabilities caps;
    bool ended = false;
    for (const auto& reply : cases[i].replies) ended = host::ApplyReply(reply, caps);
    EXPECT_EQ(ended, cases[i].replies.back().kind == Kind::DeviceAttributes);
    EXPECT_EQ(caps.kittyGraphics, cases[i].kittyGraphics);
    EXPECT_EQ(caps.sixel, cases[i].sixel);
    EXPECT_EQ(caps.keyboardProtocol, cases[i].keyboard);
    EXPECT_EQ(caps.sixelRegisters, cases[i].registers);
    EXPECT_EQ(caps.cellWidth, cases[i].cellWidth);
  }
  // The queries end with the device attributes, which every terminal answers.
  const std::string queries = host::CapabilityQueries();
  EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
}

}  // namespace
