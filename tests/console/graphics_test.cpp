// The drawing operations against the whole plane: every pixel inside the expected shape takes
// the ink, every other pixel keeps the background, so a pixel just outside a clipped corner or
// a side left out shows up as well as a missing one.
#include "console/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "machine/machine.h"

namespace {

constexpr uint8_t BACKGROUND = 9;
constexpr int16_t INK = GCOLOR_CYAN;

// A rectangle of pixels, both corners included.
struct Rect {
  int x1, y1, x2, y2;
};

using Pixel = std::pair<int, int>;

class Shape {
 public:
  Shape() : mask_(SCREEN_WIDTH * SCREEN_HEIGHT, false) {}
  explicit Shape(const std::vector<Rect>& rects) : Shape() {
    for (const Rect& r : rects) add(r);
  }
  explicit Shape(const std::vector<Pixel>& pixels) : Shape() {
    for (auto [x, y] : pixels) set(x, y);
  }
  void add(const Rect& r) {
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) set(x, y);
  }
  bool has(int x, int y) const { return mask_[y * SCREEN_WIDTH + x]; }

 private:
  void set(int x, int y) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) {
      ADD_FAILURE() << "expected pixel (" << x << ", " << y << ") lies off the screen";
      return;
    }
    mask_[y * SCREEN_WIDTH + x] = true;
  }
  std::vector<bool> mask_;
};

using DrawOperation = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t);

struct RectCase {
  const char* name;
  int16_t a, b, c, d;
  std::vector<Rect> painted;
};

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPlane(); }
  void resetPlane() { machine_.display.graphics.pixelsToDraw().fill(BACKGROUND); }
  uint8_t pixel(int x, int y) const {
    return machine_.display.graphics.pixels()[y * SCREEN_WIDTH + x];
  }

  // Reports the first few pixels that differ from the expected shape.
  void expectOnly(const Shape& expected) {
    int mismatches = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const uint8_t want = expected.has(x, y) ? INK : BACKGROUND;
        const uint8_t got = pixel(x, y);
        if (got == want) continue;
        if (++mismatches <= 4) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got) << ", expected "
                        << int(want);
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "pixels wrong in all";
  }

  void runCases(DrawOperation draw, const std::vector<RectCase>& cases) {
    for (const RectCase& c : cases) {
      SCOPED_TRACE(c.name);
      resetPlane();
      draw(c.a, c.b, c.c, c.d, INK);
      expectOnly(Shape(c.painted));
    }
  }

  Machine machine_;
  MachineScope scope_{machine_};
};

TEST_F(GraphicsTest, FillBoxClipsInTheDocumentedOrder) {
  runCases(fillBox,
           {
               {"clipped at the top left", -10, -10, 5, 5, {{0, 0, 5, 5}}},
               {"clipped at the bottom right", 600, 390, 700, 500, {{600, 390, 639, 399}}},
               {"starts right of the screen", 640, 0, 700, 10, {}},
               {"starts below the screen", 0, 400, 10, 410, {}},
               {"x2 left of x1", 10, 10, 9, 20, {}},
               {"y2 above y1", 10, 10, 20, 9, {}},
               {"ends left of the screen", -20, 0, -1, 10, {}},
               {"ends above the screen", 0, -20, 10, -1, {}},
               {"seven pixels of one row", 3, 20, 9, 20, {{3, 20, 9, 20}}},
               {"across 16-pixel words", 14, 5, 49, 7, {{14, 5, 49, 7}}},
               {"bottom right pixel", 639, 399, 639, 399, {{639, 399, 639, 399}}},
               {"the whole 16-bit range", -32768, -32768, 32767, 32767, {{0, 0, 639, 399}}},
           });
}

TEST_F(GraphicsTest, FillCellBoxFillsWholeByteColumns) {
  runCases(fillCellBox,
           {
               {"byte columns 23 to 32", 23, 96, 32, 112, {{184, 96, 263, 112}}},
               {"clipped at the top left", -3, -10, 2, 5, {{0, 0, 23, 5}}},
               {"clipped at the bottom right", 78, 390, 200, 500, {{624, 390, 639, 399}}},
               {"one byte column", 79, 0, 79, 0, {{632, 0, 639, 0}}},
               {"starts right of column 79", 80, 0, 90, 10, {}},
               {"starts below the screen", 0, 400, 3, 410, {}},
               {"col2 left of col1", 5, 0, 4, 10, {}},
               {"y2 above y1", 5, 10, 6, 9, {}},
               {"ends left of the screen", -5, 0, -1, 10, {}},
           });
}

TEST_F(GraphicsTest, DrawFrameLeavesOutTheSidesOffTheScreen) {
  runCases(
      drawFrame,
      {
          {"inside the screen",
           20,
           30,
           60,
           40,
           {{20, 30, 60, 30}, {20, 40, 60, 40}, {20, 31, 20, 39}, {60, 31, 60, 39}}},
          {"two rows have no sides between", 20, 30, 60, 31, {{20, 30, 60, 30}, {20, 31, 60, 31}}},
          {"one pixel wide is a vertical line", 5, 10, 5, 20, {{5, 10, 5, 20}}},
          {"one row high is nothing", 0, 10, 50, 10, {}},
          {"left side off",
           -5,
           10,
           100,
           50,
           {{0, 10, 100, 10}, {0, 50, 100, 50}, {100, 11, 100, 49}}},
          {"right side off",
           600,
           10,
           700,
           50,
           {{600, 10, 639, 10}, {600, 50, 639, 50}, {600, 11, 600, 49}}},
          {"both sides off", -5, 10, 700, 50, {{0, 10, 639, 10}, {0, 50, 639, 50}}},
          {"top and bottom off", 10, -5, 100, 500, {{10, 0, 10, 399}, {100, 0, 100, 399}}},
          {"top off", 20, -5, 60, 40, {{20, 0, 20, 39}, {60, 0, 60, 39}, {20, 40, 60, 40}}},
          {"bottom off", 20, 30, 60, 400, {{20, 30, 60, 30}, {20, 31, 20, 399}, {60, 31, 60, 399}}},
          {"bottom row with the bottom off", 20, 399, 60, 450, {{20, 399, 60, 399}}},
          {"top off and y2 on row 0", 20, -5, 60, 0, {}},
          {"all four sides off", -5, -5, 700, 500, {}},
          {"starts below the screen", 0, 400, 10, 410, {}},
          {"ends above the screen", 0, -20, 10, -1, {}},
          {"ends left of the screen", -20, 10, -1, 50, {}},
          {"starts right of the screen", 640, 10, 700, 50, {}},
          {"x2 left of x1", 50, 10, 40, 20, {}},
      });
}

TEST_F(GraphicsTest, DrawLineClipsHorizontalVerticalAndDiagonalLines) {
  std::vector<Rect> diagonal100;
  for (int k = 0; k <= 100; ++k) diagonal100.push_back({k, k, k, k});
  std::vector<Rect> diagonal399;
  for (int k = 0; k <= 399; ++k) diagonal399.push_back({k, k, k, k});
  std::vector<Rect> cornerDiagonal;
  for (int k = 0; k <= 40; ++k) cornerDiagonal.push_back({k, 40 - k, k, 40 - k});
  runCases(drawLine,
           {
               {"horizontal clipped on the left", -20, 5, 20, 5, {{0, 5, 20, 5}}},
               {"horizontal given right to left", 20, 5, -20, 5, {{0, 5, 20, 5}}},
               {"horizontal clipped on the right", 630, 7, 900, 7, {{630, 7, 639, 7}}},
               {"horizontal right of the screen", 700, 5, 800, 5, {}},
               {"horizontal above the screen", 0, -1, 10, -1, {}},
               {"horizontal below the screen", 0, 400, 10, 400, {}},
               {"single pixel", 5, 5, 5, 5, {{5, 5, 5, 5}}},
               {"vertical over all 400 rows", 10, 0, 10, 399, {{10, 0, 10, 399}}},
               {"vertical clipped at top and bottom", 10, -50, 10, 500, {{10, 0, 10, 399}}},
               {"vertical given bottom to top", 10, 399, 10, 0, {{10, 0, 10, 399}}},
               {"vertical left of the screen", -1, 0, -1, 100, {}},
               {"diagonal clipped at the top left", -100, -100, 100, 100, diagonal100},
               {"diagonal over the 16-bit range", -32768, -32768, 32767, 32767, diagonal399},
               {"diagonal cut across the corner", -10, 50, 50, -10, cornerDiagonal},
               {"both ends below the screen", -10, 500, 700, 600, {}},
               {"passes by the corner", -20, 5, 5, -20, {}},
           });
}

// The pixels of a sloped line by its closed form: the k-th pixel of a shallow line lies
// floor((a0 + k f) / 65536) rows from the start, with f the 16-bit slope and a0 the start row.
std::vector<Pixel> slopedLine(int xS, int yS, int xE, int yE) {
  std::vector<Pixel> pixels;
  const int dx = xE - xS;
  const int dy = yE - yS;
  const int m = std::abs(dy);
  const int step = dy >= 0 ? 1 : -1;
  const int64_t a0 = yS;
  if (m < dx) {
    const int64_t f = int64_t{m} * 65536 / dx;
    for (int k = 0; k <= dx; ++k) pixels.push_back({xS + k, yS + step * int((a0 + k * f) >> 16)});
  } else {
    const int64_t f = int64_t{dx} * 65536 / m;
    for (int k = 0; k <= m; ++k) pixels.push_back({xS + int((a0 + k * f) >> 16), yS + step * k});
  }
  return pixels;
}

struct SlopedCase {
  const char* name;
  int16_t x1, y1, x2, y2;
  int xS, yS, xE, yE;  // the end points after clipping, start on the left
};

TEST_F(GraphicsTest, DrawLineStepsSlopedLinesByTheFractionAccumulator) {
  const SlopedCase cases[] = {
      {"shallow down", 0, 0, 10, 3, 0, 0, 10, 3},
      {"shallow up", 0, 10, 10, 7, 0, 10, 10, 7},
      {"shallow whose start row carries at the end", 0, 100, 10, 103, 0, 100, 10, 103},
      {"shallow given right to left", 300, 250, 17, 200, 17, 200, 300, 250},
      {"steep down", 0, 0, 3, 10, 0, 0, 3, 10},
      {"steep given bottom to top", 3, 10, 0, 0, 0, 0, 3, 10},
      {"steep up", 2, 20, 5, 0, 2, 20, 5, 0},
      // Left end: y = 0 + 30000 * 399 / 60000 = 199.5, truncated to 199. Right end:
      // y = 399 + (-29361 * -200) / -30000 = 399 - 195.74, truncated toward zero to 204.
      {"clipped left and right, quotients toward zero", -30000, 0, 30000, 399, 0, 199, 639, 204},
      // Top: x = 300 + 32768 * 40 / 65535 = 320; bottom: x = 340 + (-32368 * -20) / -32767,
      // 340 - 19.76 truncated to 321. Both products are far beyond 16 bits. The slope
      // 65536 / 399 = 164 never carries in 399 steps, so the line stays on column 320.
      {"steep clipped at top and bottom", 300, -32768, 340, 32767, 320, 0, 321, 399},
  };
  for (const SlopedCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetPlane();
    drawLine(c.x1, c.y1, c.x2, c.y2, INK);
    expectOnly(Shape(slopedLine(c.xS, c.yS, c.xE, c.yE)));
  }
}

TEST_F(GraphicsTest, ShallowLineEndsOneRowShortOfItsEndPoint) {
  // f = floor(3 * 65536 / 10) = 19660; ten steps add up to 196600, short of three carries.
  drawLine(0, 0, 10, 3, INK);
  EXPECT_EQ(pixel(10, 2), INK);
  EXPECT_EQ(pixel(10, 3), BACKGROUND);
  // Starting on row 100 puts a0 = 100 in the accumulator, and the third carry comes in time.
  resetPlane();
  drawLine(0, 100, 10, 103, INK);
  EXPECT_EQ(pixel(10, 103), INK);
}

// Distance of pixel (x, y) from the infinite line through (x1, y1) and (x2, y2).
double distanceFromLine(int x, int y, int x1, int y1, int x2, int y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::abs(dy * (x - x1) - dx * (y - y1)) / std::sqrt(dx * dx + dy * dy);
}

TEST_F(GraphicsTest, ClippedLinesStayOnTheirSegmentAndInsideThePlane) {
  std::mt19937 random(1985);
  std::uniform_int_distribution<int> near(-700, 1300);
  std::uniform_int_distribution<int> any(-32768, 32767);
  const auto paletteBefore = machine_.display.graphics.palette;
  const auto textBefore = machine_.display.text.chars;
  for (int n = 0; n < 3000; ++n) {
    const bool far = n % 4 == 3;
    const int16_t x1 = int16_t(far ? any(random) : near(random));
    const int16_t y1 = int16_t(far ? any(random) : near(random) * 2 / 3);
    const int16_t x2 = int16_t(far ? any(random) : near(random));
    const int16_t y2 = int16_t(far ? any(random) : near(random) * 2 / 3);
    if (y1 == y2) continue;  // horizontal lines have their own rule
    SCOPED_TRACE(testing::Message()
                 << "drawLine(" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ")");
    resetPlane();
    drawLine(x1, y1, x2, y2, INK);
    int drawn = 0;
    double worst = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        if (pixel(x, y) != INK) continue;
        ++drawn;
        worst = std::max(worst, distanceFromLine(x, y, x1, y1, x2, y2));
        ASSERT_TRUE(x >= std::min(x1, x2) && x <= std::max(x1, x2)) << x << ", " << y;
        ASSERT_TRUE(y >= std::min(y1, y2) && y <= std::max(y1, y2)) << x << ", " << y;
      }
    }
    // Truncated clip steps and the fraction accumulator each lose less than a pixel.
    ASSERT_LT(worst, 2.0) << drawn << " pixels";
    const bool inside = std::min(x1, x2) >= 0 && std::max(x1, x2) <= 639 && std::min(y1, y2) >= 0 &&
                        std::max(y1, y2) <= 399;
    if (inside) {
      ASSERT_EQ(drawn, std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1);
    }
  }
  EXPECT_EQ(machine_.display.graphics.palette[0].red, paletteBefore[0].red);
  EXPECT_TRUE(machine_.display.text.chars == textBefore);
}

TEST_F(GraphicsTest, LinesThroughTheMiddleAreAlwaysDrawn) {
  // Every line through the centre of the screen crosses it, whatever its end points.
  std::mt19937 random(2001);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int n = 0; n < 500; ++n) {
    const int dx = any(random) / 2, dy = any(random) / 2;
    const int16_t x1 = int16_t(320 - dx), y1 = int16_t(200 - dy);
    const int16_t x2 = int16_t(320 + dx), y2 = int16_t(200 + dy);
    if (y1 == y2) continue;
    SCOPED_TRACE(testing::Message()
                 << "drawLine(" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ")");
    resetPlane();
    drawLine(x1, y1, x2, y2, INK);
    bool nearCentre = false;
    for (int y = 198; y <= 202; ++y)
      for (int x = 318; x <= 322; ++x) nearCentre |= pixel(x, y) == INK;
    ASSERT_TRUE(nearCentre);
  }
}

TEST_F(GraphicsTest, ColourNumbersKeepTheirFourPlaneBits) {
  fillBox(0, 0, 0, 0, 0x17);
  fillCellBox(1, 0, 1, 0, 0x2A);
  drawLine(20, 0, 21, 0, -1);
  EXPECT_EQ(pixel(0, 0), 0x07);
  EXPECT_EQ(pixel(8, 0), 0x0A);
  EXPECT_EQ(pixel(20, 0), 0x0F);
}

TEST_F(GraphicsTest, EnterGraphicsModeShowsAClearedPlaneWithThePalette) {
  const PaletteEntry expected[8] = {{0, 0, 0},  {0, 0, 15},  {15, 0, 0},  {15, 0, 15},
                                    {0, 15, 0}, {0, 15, 15}, {15, 15, 0}, {15, 15, 15}};
  machine_.display.text.chars[5] = 'A';
  enterGraphicsMode();
  const GraphicsPlane& graphics = machine_.display.graphics;
  EXPECT_TRUE(graphics.shown);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(graphics.palette[i].red, expected[i % 8].red);
    EXPECT_EQ(graphics.palette[i].green, expected[i % 8].green);
    EXPECT_EQ(graphics.palette[i].blue, expected[i % 8].blue);
  }
  for (uint8_t p : graphics.pixels()) ASSERT_EQ(p, 0);
  EXPECT_EQ(machine_.display.text.chars[5], 'A') << "the text plane is not the graphics plane";

  fillBox(0, 0, 639, 399, GCOLOR_WHITE);
  machine_.display.graphics.palette[3] = {1, 2, 3};
  clearGraphics();
  for (uint8_t p : graphics.pixels()) ASSERT_EQ(p, 0);
  EXPECT_EQ(graphics.palette[3].blue, 3) << "clearing leaves the palette alone";
}

}  // namespace
