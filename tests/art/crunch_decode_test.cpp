// The crunched decoder against a fresh adapter: each case decodes a short
// stream into a text window filled with a marker, then checks the cells it
// should have painted and that every other byte of the window still holds
// the marker.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/crunch.h"
#include "pc/vga.h"

namespace {

constexpr uint8_t kMarker = 0xA5;
constexpr uint32_t kWindow = 0x8000;

// `count` cells from byte offset `offset`, all holding one character and
// attribute.
struct Painted {
  uint32_t offset;
  uint8_t character;
  uint8_t attribute;
  int count = 1;
};

struct DecodeCase {
  std::string name;
  std::vector<uint8_t> stream;
  uint16_t destination;
  std::vector<Painted> painted;
  // Bytes of the stream passed to the decoder; -1 for all.
  int length = -1;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, PaintsExactlyTheExpectedCells) {
  const DecodeCase& c = GetParam();
  pc::Vga vga;
  for (uint32_t i = 0; i < kWindow; ++i) vga.SetTextByte(i, kMarker);
  const auto planesBefore = vga.planes;

  const uint16_t length = c.length < 0 ? static_cast<uint16_t>(c.stream.size()) : static_cast<uint16_t>(c.length);
  display::DecodeCrunched(vga, c.stream.data(), length, c.destination);

  std::vector<int> expected(kWindow, -1);
  for (const Painted& p : c.painted) {
    for (int i = 0; i < p.count; ++i) {
      const uint32_t at = p.offset + 2u * static_cast<uint32_t>(i);
      if (at < kWindow) expected[at] = p.character;
      if (at + 1 < kWindow) expected[at + 1] = p.attribute;
    }
  }
  int wrong = 0;
  for (uint32_t i = 0; i < kWindow && wrong < 5; ++i) {
    const int want = expected[i] < 0 ? kMarker : expected[i];
    if (vga.TextByte(i) != want) {
      ADD_FAILURE() << "text byte " << std::hex << i << " is " << int(vga.TextByte(i)) << ", expected " << want;
      ++wrong;
    }
  }
  // The font planes and the memory behind the text window stay as they were.
  for (int plane = 0; plane < 4; ++plane) {
    for (uint32_t i = (plane < 2 ? kWindow : 0); i < pc::Vga::kPlaneSize; ++i) {
      ASSERT_EQ(vga.planes[plane][i], planesBefore[plane][i]) << "plane " << plane << " byte " << i;
    }
  }
}

std::vector<uint8_t> LineFeeds(int n, std::vector<uint8_t> tail) {
  std::vector<uint8_t> s(static_cast<size_t>(n), 0x18);
  s.insert(s.end(), tail.begin(), tail.end());
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Crunched, DecodeTest,
    ::testing::Values(
        DecodeCase{"WhiteOnBlackLetter", {0x0F, 0x10, 0x41}, 0, {{0, 0x41, 0x0F}}},
        DecodeCase{"AttributeStartsAtZero", {0x41}, 0, {{0, 0x41, 0x00}}},
        DecodeCase{"SpaceRunOfOne", {0x19, 0x00}, 0, {{0, 0x20, 0x00}}},
        DecodeCase{"SpaceRunOf256", {0x0E, 0x19, 0xFF}, 0, {{0, 0x20, 0x0E, 256}}},
        // 18h after 1Ah is the character operand, not a line feed.
        DecodeCase{"CharRunTakesControlCodes", {0x1A, 0x02, 0x18}, 0, {{0, 0x18, 0x00, 3}}},
        DecodeCase{"BackgroundKeepsBit7", {0x1B, 0x14, 0x41}, 0, {{0, 0x41, 0xC0}}},
        DecodeCase{"ForegroundKeepsBackgroundAndBit7", {0x1B, 0x14, 0x0E, 0x41}, 0, {{0, 0x41, 0xCE}}},
        DecodeCase{"BackgroundKeepsForeground", {0x0B, 0x17, 0x11, 0x41}, 0, {{0, 0x41, 0x1B}}},
        DecodeCase{"ToggleTwiceClearsBit7", {0x1B, 0x1B, 0x41}, 0, {{0, 0x41, 0x00}}},
        DecodeCase{"ReservedCodesDoNothing", {0x0F, 0x1C, 0x1D, 0x1E, 0x1F, 0x41}, 0, {{0, 0x41, 0x0F}}},
        // Column 11 of row 1 is the line start; the line feed goes to
        // column 11 of row 2, not to column 1.
        DecodeCase{"LineFeedReturnsToStartColumn", {0x41, 0x42, 0x18, 0x43}, 20,
                   {{20, 0x41, 0}, {22, 0x42, 0}, {180, 0x43, 0}}},
        DecodeCase{"LongLineRunsIntoNextRow", {0x1A, 0x55, 0xDB}, 0, {{0, 0xDB, 0x00, 86}}},
        DecodeCase{"LineFeedsGoPastRow25", LineFeeds(30, {0x41}), 0, {{30 * 160, 0x41, 0}}},
        DecodeCase{"LengthZeroPaintsNothing", {0x41}, 0, {}, 0},
        DecodeCase{"LengthLimitsTheStream", {0x41, 0x42}, 0, {{0, 0x41, 0}}, 1},
        // A stream cut inside a run code stops there; what came before stays.
        DecodeCase{"CutSpaceRunStops", {0x41, 0x19}, 0, {{0, 0x41, 0}}},
        DecodeCase{"CutCharRunStops", {0x41, 0x1A, 0x05}, 0, {{0, 0x41, 0}}},
        // The last cell of the window: its attribute byte and everything after
        // would fall outside the text window and is dropped.
        DecodeCase{"EndOfWindowIsNotPassed", {0x41, 0x42}, 0x7FFE, {{0x7FFE, 0x41, 0}}},
        // The position is a 16-bit offset in the text segment: it wraps to
        // the start of the window after FFFFh, as the original arithmetic did.
        DecodeCase{"OffsetWrapsAt64K", {0x41, 0x42}, 0xFFFE, {{0, 0x42, 0}}},
        DecodeCase{"LineFeedsWrapAt64K", LineFeeds(410, {0x41}), 0, {{410 * 160 - 0x10000, 0x41, 0}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
