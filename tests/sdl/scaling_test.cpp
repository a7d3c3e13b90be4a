// Where the picture goes in windows and on displays of every size, and how
// evenly its scan lines come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/scaling.h"

namespace {

using host::Borders;
using host::Rect;
using host::ScaleMode;
using host::Size;

std::string Show(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// What the renderer does with the picture along one axis: the frame's
// `lines` enlarged `factor` times by repeating each line, then sampled
// with a linear filter (as a GPU does: at the centre of each target row,
// between the two nearest texel centres) into `rows` rows. The result is
// each target row's weight for each frame line.
std::vector<std::vector<double>> Resample(int lines, int factor, int rows) {
  const int texels = lines * factor;
  std::vector<std::vector<double>> weights(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(lines)));
  for (int row = 0; row < rows; ++row) {
    const double at = (row + 0.5) * texels / rows - 0.5;
    const int below = static_cast<int>(std::floor(at));
    const double fraction = at - below;
    const int first = std::clamp(below, 0, texels - 1);
    const int second = std::clamp(below + 1, 0, texels - 1);
    weights[row][static_cast<size_t>(first / factor)] += 1 - fraction;
    weights[row][static_cast<size_t>(second / factor)] += fraction;
  }
  return weights;
}

struct Evenness {
  int shortest = 0;  // rows in which a line is the strongest, fewest and most
  int tallest = 0;
  int widestBlend = 0;  // most rows in which two neighbouring lines mix
};

Evenness Measure(int lines, int factor, int rows) {
  const auto weights = Resample(lines, factor, rows);
  std::vector<int> height(static_cast<size_t>(lines));
  std::vector<int> blended(static_cast<size_t>(lines));
  for (const auto& row : weights) {
    const auto strongest = std::max_element(row.begin(), row.end()) - row.begin();
    ++height[static_cast<size_t>(strongest)];
    for (int line = 0; line + 1 < lines; ++line) {
      if (row[static_cast<size_t>(line)] > 1e-9 && row[static_cast<size_t>(line) + 1] > 1e-9) ++blended[static_cast<size_t>(line)];
    }
  }
  return {*std::min_element(height.begin(), height.end()), *std::max_element(height.begin(), height.end()),
          *std::max_element(blended.begin(), blended.end())};
}

TEST(Scaling, PictureRectanglesAndTheirScanLines) {
  struct Case {
    Size window;
    Size frame;
    ScaleMode mode;
    Rect expected;
  };
  const Case cases[] = {
      // The first window on a 1600x1200 display, and the smallest.
      {{1440, 1080}, {720, 400}, ScaleMode::Whole, {0, 0, 1440, 1080}},
      {{720, 540}, {720, 400}, ScaleMode::Whole, {0, 0, 720, 540}},
      // A wide full screen: whole multiples leave bands; fill fills the height.
      {{1920, 1080}, {720, 400}, ScaleMode::Whole, {240, 0, 1440, 1080}},
      {{1920, 1200}, {720, 400}, ScaleMode::Whole, {240, 60, 1440, 1080}},
      {{1920, 1200}, {720, 400}, ScaleMode::Fill, {160, 0, 1600, 1200}},
      {{3840, 2160}, {720, 400}, ScaleMode::Whole, {480, 0, 2880, 2160}},
      // An odd-sized window: one whole multiple, or all of it.
      {{1000, 700}, {720, 400}, ScaleMode::Whole, {140, 80, 720, 540}},
      {{1000, 700}, {720, 400}, ScaleMode::Fill, {33, 0, 933, 700}},
      {{1000, 1400}, {720, 400}, ScaleMode::Fill, {0, 325, 1000, 750}},
      // The other modes keep their own 4:3 shapes.
      {{1440, 1080}, {640, 400}, ScaleMode::Whole, {80, 60, 1280, 960}},
      {{1440, 1080}, {640, 400}, ScaleMode::Fill, {0, 0, 1440, 1080}},
      {{1440, 1080}, {320, 200}, ScaleMode::Whole, {80, 60, 1280, 960}},
      {{720, 540}, {320, 200}, ScaleMode::Whole, {40, 30, 640, 480}},
      // Before the first frame: the text mode's shape.
      {{1440, 1080}, {0, 0}, ScaleMode::Whole, {0, 0, 1440, 1080}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + " in " +
                             std::to_string(c.window.width) + "x" + std::to_string(c.window.height) +
                             (c.mode == ScaleMode::Whole ? " whole" : " fill");
    const Rect rect = host::PictureRect(c.window, c.frame, c.mode);
    EXPECT_EQ(Show(rect), Show(c.expected)) << what;
    if (c.frame.width == 0) continue;
    // Every scan line equally tall to within one row, and each meeting of
    // two lines blended over one row at most: crisp, yet even.
    const Size factors = host::StretchFactors(c.frame, {rect.width, rect.height}, 16384);
    const Evenness vertical = Measure(c.frame.height, factors.height, rect.height);
    EXPECT_LE(vertical.tallest - vertical.shortest, 1) << what;
    EXPECT_GE(vertical.shortest, rect.height / c.frame.height) << what;
    EXPECT_LE(vertical.widestBlend, 1) << what;
    const Evenness horizontal = Measure(c.frame.width, factors.width, rect.width);
    EXPECT_LE(horizontal.tallest - horizontal.shortest, 1) << what;
    EXPECT_LE(horizontal.widestBlend, 1) << what;
    // Whole multiples across are copied pixel for pixel: no blend at all.
    if (c.mode == ScaleMode::Whole && rect.width % c.frame.width == 0) {
      EXPECT_EQ(horizontal.widestBlend, 0) << what;
      EXPECT_EQ(horizontal.shortest, rect.width / c.frame.width) << what;
    }
  }
}

// Why the enlargement comes first: the linear filter alone, from 400 lines
// to 540 rows, blurs a line into its neighbour over two rows.
TEST(Scaling, ALinearFilterAloneBlursMoreThanOneRow) {
  EXPECT_GE(Measure(400, 1, 540).widestBlend, 2);
  EXPECT_EQ(host::StretchFactors({720, 400}, {720, 540}, 0), (Size{1, 2}));
}

TEST(Scaling, WindowsSmallerThanThePictureShowAllOfIt) {
  struct Case {
    Size window;
    ScaleMode mode;
  };
  const Case cases[] = {
      {{719, 539}, ScaleMode::Whole}, {{700, 500}, ScaleMode::Whole}, {{360, 270}, ScaleMode::Fill},
      {{1, 1}, ScaleMode::Whole},     {{1, 1}, ScaleMode::Fill},      {{2000, 1}, ScaleMode::Whole},
      {{1, 2000}, ScaleMode::Fill},
  };
  for (const Case& c : cases) {
    const Rect rect = host::PictureRect(c.window, {720, 400}, c.mode);
    const std::string what = std::to_string(c.window.width) + "x" + std::to_string(c.window.height);
    EXPECT_GE(rect.width, 1) << what;
    EXPECT_GE(rect.height, 1) << what;
    EXPECT_GE(rect.x, 0) << what;
    EXPECT_GE(rect.y, 0) << what;
    EXPECT_LE(rect.x + rect.width, c.window.width) << what;
    EXPECT_LE(rect.y + rect.height, c.window.height) << what;
    // 4:3 to within the rounding of one pixel.
    EXPECT_NEAR(rect.width * 3.0, rect.height * 4.0, 4.0 + 3.0) << what;
    // Scaling down is one linear step from the frame itself.
    const Size factors = host::StretchFactors({720, 400}, {rect.width, rect.height}, 0);
    if (rect.width <= 720) {
      EXPECT_EQ(factors.width, 1) << what;
    }
    if (rect.height <= 400) {
      EXPECT_EQ(factors.height, 1) << what;
    }
  }
  EXPECT_EQ(Show(host::PictureRect({0, 0}, {720, 400}, ScaleMode::Whole)), Show({})) << "a minimised window";
}

TEST(Scaling, TheEnlargementStaysWithinTheRenderersTextures) {
  EXPECT_EQ(host::StretchFactors({720, 400}, {2880, 2160}, 0), (Size{4, 6}));
  EXPECT_EQ(host::StretchFactors({720, 400}, {2880, 2160}, 2048), (Size{2, 5}));
  EXPECT_EQ(host::StretchFactors({720, 400}, {2880, 2160}, 500), (Size{1, 1}));
}

TEST(Scaling, FirstWindowFitsTheDisplayWithItsDecorations) {
  const Borders none{};
  const Borders titled{24, 1, 1, 1};  // a title bar and a thin frame
  struct Case {
    Size usable;
    Borders borders;
    Size expected;
  };
  const Case cases[] = {
      {{1600, 1200}, none, {1440, 1080}},
      {{1600, 1200}, titled, {1440, 1080}},
      {{1600, 1100}, titled, {720, 540}},  // 1080 + 25 does not fit in 1100
      {{1920, 1050}, titled, {720, 540}},  // a 1080p screen less its panel
      {{3840, 2120}, titled, {2160, 1620}},
      {{2560, 1400}, titled, {1440, 1080}},
      {{720, 540}, none, {720, 540}},
      // Smaller than one picture: the largest 4:3 that fits, never larger.
      {{720, 540}, titled, {687, 515}},
      {{640, 480}, titled, {607, 455}},
      {{320, 200}, none, {267, 200}},
      {{10, 10}, none, {10, 8}},
      {{1, 1}, titled, {1, 1}},
  };
  for (const Case& c : cases) {
    const Size size = host::FirstWindowSize(c.usable, c.borders, host::DisplayShape({720, 400}));
    const std::string what = std::to_string(c.usable.width) + "x" + std::to_string(c.usable.height) + " border " +
                             std::to_string(c.borders.top);
    EXPECT_EQ(size, c.expected) << what << " gave " << size.width << "x" << size.height;
    if (c.usable.width > 2 && c.usable.height > 25) {
      EXPECT_LE(size.width + c.borders.left + c.borders.right, c.usable.width) << what;
      EXPECT_LE(size.height + c.borders.top + c.borders.bottom, c.usable.height) << what;
    }
  }
}

}  // namespace
