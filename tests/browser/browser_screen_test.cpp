// The browser screen: its set-up, the list rows, the status line, the
// pointer range, and the display alphabet.
#include <gtest/gtest.h>

#include <string>

#include "browser_support.h"
#include "display/assets.h"
#include "display/crunch.h"
#include "display/vga_ops.h"
#include "filelist/browser_screen.h"

namespace {

using namespace browsertest;

class BrowserScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    program.Browser.Top = 1;
    program.Browser.Selected = 1;
    program.Browser.CurrentDir = "C:\\ART";
  }
  // The browser picture alone, on a screen cleared in `attribute`.
  std::string ReferenceScreen(uint8_t attribute) {
    pc::Pc reference;
    reference.console.textAttr = attribute;
    reference.console.ClrScr();
    display::DecodeCrunched(reference.vga, display::kBrowserScreen, display::kBrowserScreenLength, 0);
    return TextMemory(reference, 0, 4000);
  }
  StepHost host;
  pc::Pc machine{&host};
  core::Program program{machine};
};

TEST(DisplayAlphabet, MapsCapitalsColonDotAndMovedCodes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"C:\\", "\x8E\x8A\xA7"},            // a root directory of drive C
      {"AZ[", "\x8C\xA5\xA6"},             // 41h-5Ch move up by 4Bh
      {"\x8A\x8B", "\xD5\xD6"},            // the two codes the colon and dot take
      {"..\\ANSI", "\x8B\x8B\xA7\x8C\x99\x9E\x94"},  // a shortened directory
      {"09_az@]^ ~", "09_az@]^ ~"},        // all else unchanged
      {std::string("\x00\x8C\xFF", 3), std::string("\x00\x8C\xFF", 3)},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(filelist::ToDisplayAlphabet(c.in), c.out) << c.in;
}

// The whole screen after DrawBrowser: the picture everywhere but the list
// cells of existing entries and the status line; names padded, titles cut
// to 30 bytes, authors all 20 bytes, every byte shown as its glyph.
TEST_F(BrowserScreen, ListRowsAndStatusLineOverThePicture) {
  const std::string title35 = "A title of exactly thirty-five ch.!";
  ASSERT_EQ(title35.size(), 35u);
  const std::string controls = std::string("bell\x07" "bs\x08" "lf\x0A" "cr\x0D" "end", 16);
  const std::string author = std::string("Ann\0Nul", 7);  // zero bytes inside and behind
  SetEntries(program, {MakeEntry("a.ans", title35, author), MakeEntry("longname.ans", controls, "twenty characters!!!"),
                       MakeEntry("b"), MakeDirectory("ART")});
  program.Browser.Selected = 2;
  machine.console.textAttr = 0x17;  // the blanks the picture leaves keep this attribute
  filelist::DrawBrowser(program);

  auto padded = [](std::string text, size_t width) {
    text.resize(width, '\0');
    return text;
  };
  struct Row {
    std::string name, title, author;
    uint8_t attribute;
  };
  const Row rows[] = {
      {"a.ans       ", title35.substr(0, 30), padded(author, 20), 8},
      {"longname.ans", padded(controls, 30), "twenty characters!!!", 7},
      {"b           ", std::string(30, '\0'), std::string(20, '\0'), 8},
      {"ART         ", padded("(directory)", 30), std::string(20, '\0'), 8},
  };
  std::string expected = ReferenceScreen(0x17);
  auto put = [&](int column, int row, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t offset = static_cast<size_t>((row - 1) * 160 + (column - 1 + static_cast<int>(i)) * 2);
      expected[offset] = text[i];
      expected[offset + 1] = static_cast<char>(attribute);
    }
  };
  for (int k = 0; k < 4; ++k) {
    put(7, 17 + k, rows[k].name, rows[k].attribute);
    put(25, 17 + k, rows[k].title, rows[k].attribute);
    put(57, 17 + k, rows[k].author, rows[k].attribute);
  }
  put(44, 25, filelist::ToDisplayAlphabet("TEXT"), 9);
  put(50, 25, filelist::ToDisplayAlphabet("C:\\ART"), 11);

  const std::string actual = TextMemory(machine, 0, 4000);
  for (int offset = 0; offset < 4000; offset += 2) {
    EXPECT_EQ(actual.substr(offset, 2), expected.substr(offset, 2))
        << "column " << offset % 160 / 2 + 1 << ", row " << offset / 160 + 1;
  }
  // The console is left as writing the list left it: after the author of
  // the last row drawn, in that row's attribute.
  EXPECT_EQ(machine.console.WhereX(), 77);
  EXPECT_EQ(machine.console.WhereY(), 20);
  EXPECT_EQ(machine.console.textAttr, 8);
}

TEST_F(BrowserScreen, SetsUpColoursFontBlinkAndCursor) {
  SetEntries(program, NumberedFiles(3));
  filelist::DrawBrowser(program);
  const struct {
    uint8_t colour;
    display::Rgb rgb;
  } colours[] = {{1, {0, 15, 33}}, {7, {38, 38, 42}}, {11, {18, 41, 53}}, {15, {41, 44, 51}}};
  for (const auto& c : colours) EXPECT_EQ(display::GetColor(machine, c.colour), c.rgb) << int(c.colour);
  EXPECT_EQ(machine.vga.attr.modeControl & pc::AttributeController::kBlink, 0) << "bright backgrounds";
  EXPECT_EQ(machine.video.cursorShape, 0x2607) << "cursor hidden";
  for (size_t i = 0; i < display::kProgramFont.size(); ++i) {
    ASSERT_EQ(machine.vga.planes[2][i], display::kProgramFont[i]) << "font byte " << i;
  }
}

// The pointer reaches the scroll zone above the list and the rows of the
// entries that exist, and the zone below only when there is more to see.
TEST_F(BrowserScreen, PointerRangeFollowsTheCount) {
  const struct {
    int count, lastRow;
  } cases[] = {{0, 15}, {1, 16}, {3, 18}, {6, 21}, {7, 23}, {20, 23}};
  for (const auto& c : cases) {
    SetEntries(program, NumberedFiles(c.count));
    program.Browser.Top = 1;
    program.Browser.Selected = static_cast<int16_t>(c.count == 0 ? 0 : c.count > 7 ? 7 : c.count);
    filelist::DrawBrowser(program);
    EXPECT_EQ(machine.mouse.minY, 15 * 8) << c.count;
    EXPECT_EQ(machine.mouse.maxY, c.lastRow * 8) << c.count;
    // The pointer sits on the selected entry's row, or on row 15 when
    // there is none.
    EXPECT_EQ(PointerRow(machine), c.count == 0 ? 15 : program.Browser.Selected + 15) << c.count;
  }
}

// A selection off the visible rows, or past the last entry, highlights
// nothing; rows below the last entry keep the picture.
TEST_F(BrowserScreen, HighlightOnlyForAVisibleExistingSelection) {
  const std::string picture = ReferenceScreen(machine.console.textAttr);
  for (int selected : {0, 4, 9, -1}) {
    SetEntries(program, NumberedFiles(3));
    program.Browser.Selected = static_cast<int16_t>(selected);
    machine.console.textAttr = 7;  // as the picture was cleared in
    filelist::DrawBrowser(program);
    for (int row = 17; row <= 19; ++row) EXPECT_EQ(AttrAt(machine, 7, row), 8) << selected << " row " << row;
    EXPECT_EQ(TextMemory(machine, 19 * 160, 23 * 160), picture.substr(19 * 160, 4 * 160)) << selected;
  }
}

TEST_F(BrowserScreen, StatusLineShowsViewModeAndDirectory) {
  program.Browser.CurrentDir = "..\\ANSI\\DEEP_1";
  program.Options.ViewMode = core::kMiniatureView;
  filelist::DrawStatus(program);
  EXPECT_EQ(Cells(machine, 25, 44, 47), filelist::ToDisplayAlphabet("MINI"));
  EXPECT_EQ(Cells(machine, 25, 50, 63), "\x8B\x8B\xA7\x8C\x99\x9E\x94\xA7\x8F\x90\x90\x9B_1");
  for (int column = 44; column <= 47; ++column) EXPECT_EQ(AttrAt(machine, column, 25), 9);
  for (int column = 50; column <= 63; ++column) EXPECT_EQ(AttrAt(machine, column, 25), 11);
  program.Options.ViewMode = core::kTextView;
  filelist::DrawStatus(program);
  EXPECT_EQ(Cells(machine, 25, 44, 47), filelist::ToDisplayAlphabet("TEXT"));
}

}  // namespace
