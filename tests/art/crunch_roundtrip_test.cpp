// Screen sources through the encoder and back through the decoder: every
// painted cell must come back exactly, and unpainted cells must be left as
// the screen held them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/assets.h"
#include "display/crunch.h"
#include "pc/vga.h"
#include "tools/crunch/encoder.h"
#include "tools/crunch/screen_file.h"

namespace {

using tapestry_tools::Cell;
using tapestry_tools::Screen;

constexpr uint8_t kMarker = 0xA5;

Screen BlankScreen(int rows) {
  Screen s;
  s.cells.resize(static_cast<size_t>(rows) * tapestry_tools::kScreenColumns);
  return s;
}

// Decodes into a window full of markers and compares with the source: a
// painted cell must match, an unpainted one must still hold the marker.
void ExpectDecodesTo(const uint8_t* stream, size_t length, const Screen& screen) {
  ASSERT_LE(length, 0xFFFFu);
  pc::Vga vga;
  for (uint32_t i = 0; i < 0x8000; ++i) vga.SetTextByte(i, kMarker);
  display::DecodeCrunched(vga, stream, static_cast<uint16_t>(length), 0);
  int wrong = 0;
  for (int row = 0; row < screen.Rows() && wrong < 5; ++row) {
    for (int column = 0; column < 80 && wrong < 5; ++column) {
      const Cell want = screen.At(row, column);
      const uint32_t at = static_cast<uint32_t>(row * 160 + column * 2);
      const Cell got{vga.TextByte(at), vga.TextByte(at + 1)};
      const Cell expected = want.Unpainted() ? Cell{kMarker, kMarker} : want;
      if (!(got == expected)) {
        ADD_FAILURE() << "row " << row + 1 << " column " << column + 1 << ": got " << std::hex
                      << int(got.character) << "/" << int(got.attribute) << ", expected "
                      << int(expected.character) << "/" << int(expected.attribute);
        ++wrong;
      }
    }
  }
  // Nothing below the source's rows is painted.
  for (uint32_t at = static_cast<uint32_t>(screen.Rows()) * 160; at < 0x8000; ++at) {
    ASSERT_EQ(vga.TextByte(at), kMarker) << "byte " << at << " below the picture was painted";
  }
}

void ExpectRoundTrip(const Screen& screen) {
  const std::vector<uint8_t> stream = tapestry_tools::Crunch(screen);
  ASSERT_GE(stream.size(), 3u);
  EXPECT_EQ(stream[0], 0x0F) << "a picture starts white on black";
  EXPECT_EQ(stream[1], 0x10) << "a picture starts white on black";
  EXPECT_EQ(stream.back(), 0x18) << "a picture ends with a line feed";
  ExpectDecodesTo(stream.data(), stream.size(), screen);
}

TEST(CrunchRoundTrip, RandomScreensWithRunsControlCodesAndRaggedRows) {
  std::mt19937 random(1234);
  for (int trial = 0; trial < 200; ++trial) {
    Screen screen = BlankScreen(25);
    // Few distinct values so that runs and repeated attributes occur often;
    // characters below 20h and the codes of the encoding itself included.
    const uint8_t characters[] = {0x00, 0x18, 0x19, 0x1A, 0x1B, 0x20, 0x20, 0x41, 0xB1, 0xDB, 0xFF};
    const uint8_t attributes[] = {0x00, 0x07, 0x0F, 0x1F, 0x8F, 0xF0, 0x19};
    for (int row = 0; row < 25; ++row) {
      const int width = static_cast<int>(random() % 81);
      for (int column = 0; column < width; ++column) {
        Cell cell{characters[random() % sizeof characters], attributes[random() % sizeof attributes]};
        if (cell.Unpainted()) cell.character = 0x20;
        screen.At(row, column) = cell;
      }
    }
    ExpectRoundTrip(screen);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

TEST(CrunchRoundTrip, BlackSpacesArePaintedButTrailingNullsAreNot) {
  Screen screen = BlankScreen(3);
  for (int column = 0; column < 10; ++column) screen.At(0, column) = Cell{0x20, 0x00};
  for (int column = 0; column < 79; ++column) screen.At(1, column) = Cell{0x20, 0x00};
  screen.At(1, 79) = Cell{'x', 0x07};
  const std::vector<uint8_t> stream = tapestry_tools::Crunch(screen);
  // Row 3 is unpainted altogether and gets no line feed of its own.
  EXPECT_EQ(stream, (std::vector<uint8_t>{0x0F, 0x10, 0x00, 0x19, 0x09, 0x18,
                                          0x19, 0x4E, 0x07, 'x', 0x18}));
  ExpectDecodesTo(stream.data(), stream.size(), screen);
}

TEST(CrunchEncoder, ChangesOnlyThePartsOfTheAttributeThatDiffer) {
  Screen screen = BlankScreen(1);
  screen.At(0, 0) = Cell{'a', 0x0F};  // as the picture starts: no code
  screen.At(0, 1) = Cell{'b', 0x8F};  // bit 7 only
  screen.At(0, 2) = Cell{'c', 0x9F};  // background only, bit 7 kept
  screen.At(0, 3) = Cell{'d', 0x19};  // foreground and bit 7
  EXPECT_EQ(tapestry_tools::Crunch(screen),
            (std::vector<uint8_t>{0x0F, 0x10, 'a', 0x1B, 'b', 0x11, 'c', 0x09, 0x1B, 'd', 0x18}));
}

TEST(CrunchEncoder, RejectsAnUnpaintedCellInsideARow) {
  Screen screen = BlankScreen(2);
  screen.At(1, 0) = Cell{'a', 0x07};
  screen.At(1, 2) = Cell{'b', 0x07};
  EXPECT_THROW(tapestry_tools::Crunch(screen), std::runtime_error);
}

TEST(ScreenFile, DropsTheSauceRecordAndItsComments) {
  std::vector<uint8_t> file(160, 0x20);
  file.push_back(0x1A);
  const std::string comment = "COMNT" + std::string(64, 'c');
  file.insert(file.end(), comment.begin(), comment.end());
  std::vector<uint8_t> record(128, 0);
  std::copy_n("SAUCE00", 7, record.begin());
  record[104] = 1;  // one comment line
  file.insert(file.end(), record.begin(), record.end());
  const Screen screen = tapestry_tools::ScreenFromBin(file);
  EXPECT_EQ(screen.Rows(), 1);
  EXPECT_THROW(tapestry_tools::ScreenFromBin(std::vector<uint8_t>(161, 0x20)), std::runtime_error);
}

// The build compiled the screen files in assets/screens/ into the streams
// the program carries; they must reproduce their sources.
struct Embedded {
  const char* file;
  const uint8_t* stream;
  const uint16_t& length;
};

TEST(EmbeddedScreens, ReproduceTheirSourceFiles) {
  const Embedded screens[] = {
      {"browser.bin", display::kBrowserScreen, display::kBrowserScreenLength},
      {"help.bin", display::kHelpScreen, display::kHelpScreenLength},
      {"exit.bin", display::kExitScreen, display::kExitScreenLength},
  };
  for (const Embedded& e : screens) {
    SCOPED_TRACE(e.file);
    const Screen source =
        tapestry_tools::LoadBinScreen(std::string(TAPESTRY_SOURCE_DIR) + "/assets/screens/" + e.file);
    ASSERT_EQ(e.stream[0], 0x0F);
    ASSERT_EQ(e.stream[1], 0x10);
    ASSERT_EQ(e.stream[e.length - 1], 0x18);
    ExpectDecodesTo(e.stream, e.length, source);
  }
}

}  // namespace
