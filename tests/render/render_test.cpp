// The composed display: text cells in front of the graphics plane, pixel by pixel, and the PNG
// writer reading back what it wrote.
#include "render/render.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/textplane.h"
#include "machine/machine.h"
#include "render/font/font.h"
#include "render/png_file.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb MAGENTA{255, 0, 255};

// What a cell shows, pixel by pixel: the glyph's pixels in the text colour over the graphics,
// the same turned over, the graphics alone, a block of the text colour, or the glyph with the
// bottom row or the leftmost column in the text colour too.
enum class Shows { Glyph, Reversed, Graphics, Block, Underlined, VerticalLined };

struct CellCase {
  const char* name;
  uint16_t word;
  uint8_t attribute;
  Rgb ink;
  Shows on;   // in the lit half of the blink
  Shows off;  // in the dark half
};

bool inkAt(Shows shows, const uint8_t* glyph, int row, int column) {
  const bool glyphPixel = glyph[row] & (0x80 >> column);
  switch (shows) {
    case Shows::Glyph:
      return glyphPixel;
    case Shows::Reversed:
      return !glyphPixel;
    case Shows::Graphics:
      return false;
    case Shows::Block:
      return true;
    case Shows::Underlined:
      return glyphPixel || row == GLYPH_ROWS - 1;
    case Shows::VerticalLined:
      return glyphPixel || column == 0;
  }
  return false;
}

class ComposeTest : public ::testing::Test {
 protected:
  ComposeTest() : image_(RGB_IMAGE_BYTES) {}

  void compose(BlinkPhase phase) { composeDisplay(machine_.display, phase, image_.data()); }
  Rgb at(int x, int y) const {
    const uint8_t* p = image_.data() + (y * SCREEN_WIDTH + x) * 3;
    return {p[0], p[1], p[2]};
  }
  // What the graphics plane alone shows at (x, y), from its colour number and palette levels.
  Rgb graphicsAt(int x, int y) const {
    const GraphicsPlane& g = machine_.display.graphics;
    const PaletteEntry& e = g.palette[g.pixels()[y * SCREEN_WIDTH + x]];
    return {uint8_t(e.red * 17), uint8_t(e.green * 17), uint8_t(e.blue * 17)};
  }
  void put(int row, int column, uint16_t word, uint8_t attribute) {
    machine_.display.text.chars[row * TEXT_COLUMNS + column] = word;
    machine_.display.text.attrs[row * TEXT_COLUMNS + column] = attribute;
  }
  // Checks the composed cell (row, column) pixel by pixel against what it shows of the glyph
  // in the colour ink over the graphics, reporting the first three pixels that differ.
  void expectCell(int row, int column, Shows shows, const uint8_t* glyph, Rgb ink) const {
    int wrong = 0;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
      for (int x = 0; x < CELL_WIDTH; ++x) {
        const int px = column * CELL_WIDTH + x;
        const int py = row * CELL_HEIGHT + y;
        const Rgb want = inkAt(shows, glyph, y, x) ? ink : graphicsAt(px, py);
        if (at(px, py) != want && ++wrong <= 3) {
          ADD_FAILURE() << "cell pixel (" << x << ", " << y << ") is " << at(px, py)
                        << ", expected " << want;
        }
      }
    }
  }

  Machine machine_;
  MachineScope scope_{machine_};
  std::vector<uint8_t> image_;
};

TEST_F(ComposeTest, CellsShowTheirAttributesOverTheGraphics) {
  enterGraphicsMode();
  // Levels other than 0 and 15 in every component, so that the scaling and order both show.
  machine_.display.graphics.palette[GCOLOR_RED] = {15, 4, 1};
  machine_.display.graphics.palette[GCOLOR_BLUE] = {2, 8, 13};
  fillBox(0, 0, 639, 399, GCOLOR_BLUE);
  // The box's edge runs through the cells of row 3, so a transparent cell must show both.
  fillBox(0, 56, 639, 399, GCOLOR_RED);
  clearTextPlane();
  machine_.display.screen.cursorVisible = false;

  const CellCase cases[] = {
      {"white character", 'A', 0xE1, WHITE, Shows::Glyph, Shows::Glyph},
      {"green character", 'F', 0x81, GREEN, Shows::Glyph, Shows::Glyph},
      {"blank cell", 0, 0xE1, WHITE, Shows::Graphics, Shows::Graphics},
      {"blank cell, black", 0, 0x01, BLACK, Shows::Graphics, Shows::Graphics},
      {"space", ' ', 0xE1, WHITE, Shows::Graphics, Shows::Graphics},
      {"reversed black character", 'B', 0x05, BLACK, Shows::Reversed, Shows::Reversed},
      {"reversed blank", 0, 0x05, BLACK, Shows::Block, Shows::Block},
      {"hidden character", 'C', 0xE0, WHITE, Shows::Graphics, Shows::Graphics},
      {"hidden reversed character", 'C', 0xE4, WHITE, Shows::Graphics, Shows::Graphics},
      {"blinking character", 'D', 0xE3, WHITE, Shows::Glyph, Shows::Graphics},
      {"blinking reversed character", 'E', 0x67, MAGENTA, Shows::Reversed, Shows::Block},
      {"underlined character", 'G', 0xE9, WHITE, Shows::Underlined, Shows::Underlined},
      {"underlined blank", 0, 0xE9, WHITE, Shows::Underlined, Shows::Underlined},
      {"vertical line", 'H', 0xF1, WHITE, Shows::VerticalLined, Shows::VerticalLined},
      {"left half of あ", 0x2204, 0xE1, WHITE, Shows::Glyph, Shows::Glyph},
      {"right half of あ", 0xA204, 0xE1, WHITE, Shows::Glyph, Shows::Glyph},
      {"missing character", 0x0001, 0xE1, WHITE, Shows::Glyph, Shows::Glyph},
  };
  const int row = 3;
  for (int i = 0; i < int(std::size(cases)); ++i)
    put(row, 10 + i, cases[i].word, cases[i].attribute);

  for (BlinkPhase phase : {BlinkPhase::On, BlinkPhase::Off}) {
    compose(phase);
    for (int i = 0; i < int(std::size(cases)); ++i) {
      const CellCase& c = cases[i];
      SCOPED_TRACE(testing::Message() << c.name << (phase == BlinkPhase::On ? ", on" : ", off"));
      expectCell(row, 10 + i, phase == BlinkPhase::On ? c.on : c.off, cellGlyph(c.word), c.ink);
    }
  }
  // The cells around the row show the graphics only.
  compose(BlinkPhase::On);
  for (int x = 0; x < SCREEN_WIDTH; ++x) {
    ASSERT_EQ(at(x, row * CELL_HEIGHT - 1), graphicsAt(x, row * CELL_HEIGHT - 1)) << x;
    ASSERT_EQ(at(x, (row + 1) * CELL_HEIGHT), graphicsAt(x, (row + 1) * CELL_HEIGHT)) << x;
  }
  EXPECT_EQ(at(0, 0), (Rgb{34, 136, 221}));
  EXPECT_EQ(at(0, 399), (Rgb{255, 68, 17}));
}

TEST_F(ComposeTest, TextOverABoxAndADoubleWidthCharacterSixteenPixelsWide) {
  enterGraphicsMode();
  clearTextPlane();
  fillBox(16, 16, 623, 383, GCOLOR_WHITE);
  machine_.display.screen.cursorVisible = false;
  putTextAt(2, 4, 1,
            "\x82\xA0"
            "A");  // あ and A in black
  compose(BlinkPhase::On);
  // あ spans cells 4 and 5, pixel columns 32 to 47; A follows in 48 to 55.
  int inkLeft = 0, inkRight = 0, inkBeyond = 0;
  for (int y = 32; y < 48; ++y) {
    for (int x = 24; x < 64; ++x) {
      const bool ink = at(x, y) == BLACK;
      if (!ink) {
        EXPECT_EQ(at(x, y), WHITE) << x << ", " << y;
      }
      if (x < 32 || x >= 56)
        inkBeyond += ink;
      else if (x < 40)
        inkLeft += ink;
      else if (x < 48)
        inkRight += ink;
    }
  }
  EXPECT_GT(inkLeft, 10);
  EXPECT_GT(inkRight, 10);
  EXPECT_EQ(inkBeyond, 0);
  // Outside the white box the black background stays black, and inside it white.
  EXPECT_EQ(at(8, 8), BLACK);
  EXPECT_EQ(at(100, 200), WHITE);
}

TEST_F(ComposeTest, CursorIsTheBottomTwoRowsOfItsCellInTheLitPhase) {
  enterGraphicsMode();
  fillBox(0, 0, 639, 399, GCOLOR_BLUE);
  clearTextPlane();
  machine_.display.screen.row = 10;
  machine_.display.screen.column = 20;
  machine_.display.screen.cursorVisible = true;
  put(9, 19, 'M', 0x01);  // a black character under the cursor
  const int x0 = 19 * CELL_WIDTH, y0 = 9 * CELL_HEIGHT;
  compose(BlinkPhase::On);
  for (int x = x0 - 1; x <= x0 + CELL_WIDTH; ++x) {
    for (int y = y0 + CELL_HEIGHT - 3; y <= y0 + CELL_HEIGHT; ++y) {
      const bool cursor =
          x >= x0 && x < x0 + CELL_WIDTH && y >= y0 + CELL_HEIGHT - 2 && y < y0 + CELL_HEIGHT;
      if (cursor) {
        EXPECT_EQ(at(x, y), WHITE) << x << ", " << y;
      } else {
        EXPECT_NE(at(x, y), WHITE) << x << ", " << y;
      }
    }
  }
  std::vector<uint8_t> lit = image_;
  compose(BlinkPhase::Off);
  for (int y = y0 + CELL_HEIGHT - 2; y < y0 + CELL_HEIGHT; ++y)
    for (int x = x0; x < x0 + CELL_WIDTH; ++x) EXPECT_NE(at(x, y), WHITE) << x << ", " << y;

  machine_.display.screen.cursorVisible = false;
  std::vector<uint8_t> dark = image_;
  compose(BlinkPhase::On);
  EXPECT_EQ(image_, dark) << "a hidden cursor leaves the lit phase as the dark one";
  EXPECT_NE(image_, lit);
}

TEST_F(ComposeTest, GraphicsSwitchedOffShowsBlackBehindTheText) {
  machine_.display.graphics.pixelsToDraw().fill(GCOLOR_WHITE);
  machine_.display.graphics.palette[GCOLOR_WHITE] = {15, 15, 15};
  machine_.display.screen.cursorVisible = false;
  put(0, 0, 0, 0x05);
  compose(BlinkPhase::On);
  EXPECT_EQ(at(100, 100), BLACK);
  EXPECT_EQ(at(0, 0), BLACK) << "a black reversed blank on black";
}

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "render-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string file(const char* name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      out.push_back(entry.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

bool readPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  width = int(image.width);
  height = int(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

TEST_F(ComposeTest, PngHoldsExactlyTheComposedImage) {
  enterGraphicsMode();
  fillBox(16, 16, 623, 383, GCOLOR_CYAN);
  drawFrame(40, 40, 200, 100, GCOLOR_MAGENTA);
  clearTextPlane();
  putTextAt(3, 6, 5, "PNG \x82\xA0");
  TempFolder folder;
  const std::string path = folder.file("screen.png");
  ASSERT_TRUE(writeDisplayPng(machine_.display, path.c_str()));
  compose(BlinkPhase::On);
  std::vector<uint8_t> read;
  int width = 0, height = 0;
  ASSERT_TRUE(readPng(path, read, width, height));
  EXPECT_EQ(width, SCREEN_WIDTH);
  EXPECT_EQ(height, SCREEN_HEIGHT);
  EXPECT_TRUE(read == image_) << "the PNG differs from the composed image";
  EXPECT_EQ(folder.names(), std::vector<std::string>{"screen.png"}) << "nothing left beside it";

  // Written again over the old file, it holds the new picture whole.
  fillBox(0, 0, 639, 399, GCOLOR_YELLOW);
  ASSERT_TRUE(writeDisplayPng(machine_.display, path.c_str()));
  compose(BlinkPhase::On);
  ASSERT_TRUE(readPng(path, read, width, height));
  EXPECT_TRUE(read == image_);
}

// A picture of few colours is written indexed, in the fewest bits a pixel that hold them, and
// one of more than 256 as RGB: each reads back as the same pixels, whatever its width.
TEST_F(ComposeTest, PngOfAnyNumberOfColoursReadsBackTheSame) {
  struct Case {
    int colours;
    int width;
    int depth;      // bits a sample in the header
    int colorType;  // 3 indexed, 2 RGB
  };
  const Case cases[] = {{1, 1, 1, 3},   {2, 7, 1, 3},     {3, 13, 2, 3},   {8, 640, 4, 3},
                        {17, 33, 8, 3}, {256, 300, 8, 3}, {257, 300, 8, 2}};
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    const int height = 3;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < c.width * height; ++i) {
      const int colour = (i * 7) % c.colours;
      for (int channel : {colour & 0xFF, colour >> 8, 255 - (colour & 0xFF)}) {
        rgb.push_back(static_cast<uint8_t>(channel));
      }
    }
    std::string png;
    ASSERT_TRUE(encodePng(rgb.data(), c.width, height, png));
    EXPECT_EQ(static_cast<uint8_t>(png[24]), c.depth);
    EXPECT_EQ(static_cast<uint8_t>(png[25]), c.colorType);
    const std::string path = folder.file("colours.png");
    ASSERT_TRUE(writePng(path.c_str(), rgb.data(), c.width, height));
    std::vector<uint8_t> read;
    int width = 0, readHeight = 0;
    ASSERT_TRUE(readPng(path, read, width, readHeight));
    EXPECT_EQ(width, c.width);
    EXPECT_TRUE(read == rgb);
  }
}

TEST_F(ComposeTest, PngThatCannotBeWrittenReportsFailureAndLeavesNothing) {
  TempFolder folder;
  const std::string missingFolder = folder.file("no-such-folder/screen.png");
  EXPECT_FALSE(writeDisplayPng(machine_.display, missingFolder.c_str()));
  // A folder in the way of the name.
  const std::string inTheWay = folder.file("taken.png");
  std::filesystem::create_directory(inTheWay);
  EXPECT_FALSE(writeDisplayPng(machine_.display, inTheWay.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(inTheWay));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.png"});
  EXPECT_FALSE(writePng(folder.file("empty.png").c_str(), image_.data(), 0, 0));
}

}  // namespace

namespace {

// A display with text, attributes and graphics from a fixed seed.
DisplayState randomDisplay(std::mt19937& random) {
  DisplayState display;
  display.graphics.shown = true;
  for (auto& entry : display.graphics.palette) {
    entry = {uint8_t(random() % 16), uint8_t(random() % 16), uint8_t(random() % 16)};
  }
  for (auto& pixel : display.graphics.pixelsToDraw()) pixel = uint8_t(random() % 3);
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    display.text.chars[cell] = random() % 4 ? uint16_t(0x21 + random() % 94) : 0;
    display.text.attrs[cell] = uint8_t(random() & 0xFF);
  }
  display.screen.row = int16_t(1 + random() % TEXT_ROWS);
  display.screen.column = int16_t(1 + random() % TEXT_COLUMNS);
  return display;
}

TEST(ComposeCellsTest, ComposingTheChangedCellsGivesTheWholeCompose) {
  // Each change to a display; the cells it changes, composed over the earlier picture, must give
  // the picture of the changed display in both blink phases.
  struct Change {
    const char* name;
    void (*apply)(DisplayState&);
  };
  const Change changes[] = {
      {"nothing", [](DisplayState&) {}},
      {"a character", [](DisplayState& d) { d.text.chars[TEXT_COLUMNS + 5] = 'Z'; }},
      {"an attribute", [](DisplayState& d) { d.text.attrs[3 * TEXT_COLUMNS] ^= ATTR_REVERSE; }},
      {"a graphics pixel",
       [](DisplayState& d) { d.graphics.pixelsToDraw()[200 * SCREEN_WIDTH + 17] = 9; }},
      {"the last graphics pixel",
       [](DisplayState& d) { d.graphics.pixelsToDraw()[SCREEN_WIDTH * SCREEN_HEIGHT - 1] = 7; }},
      {"the cursor moved",
       [](DisplayState& d) { d.screen.column = int16_t(d.screen.column % 80 + 1); }},
      {"the cursor hidden", [](DisplayState& d) { d.screen.cursorVisible = false; }},
      {"a palette entry", [](DisplayState& d) { d.graphics.palette[1].red ^= 0x0F; }},
      {"the graphics switched off", [](DisplayState& d) { d.graphics.shown = false; }},
  };
  std::mt19937 random(7);
  std::vector<uint8_t> kept(RGB_IMAGE_BYTES), whole(RGB_IMAGE_BYTES);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const DisplayState before = randomDisplay(random);
    DisplayState after = before;
    change.apply(after);
    for (BlinkPhase phase : {BlinkPhase::On, BlinkPhase::Off}) {
      composeDisplay(before, phase, kept.data());
      composeCells(after, phase, changedCells(before, after), kept.data());
      composeDisplay(after, phase, whole.data());
      EXPECT_TRUE(kept == whole);
    }
  }
}

DisplayState& keptAside() {
  static DisplayState display;
  return display;
}

TEST(ComposeCellsTest, AKeptDisplayThatTakesOnlyTheChangedCellsFollowsEveryChange) {
  // The changes one after another, as a frontend meets them (ShownDisplay): the kept display
  // takes only the cells that changed, and the picture composed from it stays the whole compose,
  // from the first display on, across a graphics plane that is drawn on while hidden and shown
  // again, and across whole displays put in its place.
  const std::vector<void (*)(DisplayState&)> steps = {
      [](DisplayState& d) { d.text.chars[TEXT_COLUMNS + 5] = 'Z'; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[200 * SCREEN_WIDTH + 17] = 9; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[SCREEN_WIDTH * SCREEN_HEIGHT - 1] = 7; },
      [](DisplayState& d) { d.screen.column = int16_t(d.screen.column % 80 + 1); },
      [](DisplayState& d) { d.graphics.palette[1].red ^= 0x0F; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[17 * SCREEN_WIDTH + 300] = 1; },
      [](DisplayState& d) { d.graphics.shown = false; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[17 * SCREEN_WIDTH + 300] = 5; },
      [](DisplayState& d) { d.text.attrs[7] ^= ATTR_BLINK; },
      [](DisplayState& d) { d.graphics.shown = true; },
      // Back to the pixel the copy had before the plane was hidden.
      [](DisplayState& d) { d.graphics.pixelsToDraw()[17 * SCREEN_WIDTH + 300] = 1; },
      // Each half of a line, at its ends.
      [](DisplayState& d) { d.graphics.pixelsToDraw()[5 * SCREEN_WIDTH + 319] = 7; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[5 * SCREEN_WIDTH + 320] = 7; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[5 * SCREEN_WIDTH] = 7; },
      [](DisplayState& d) { d.graphics.pixelsToDraw()[6 * SCREEN_WIDTH - 1] = 7; },
      [](DisplayState& d) {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
          d.graphics.pixelsToDraw()[399 * SCREEN_WIDTH + x] = 2;
      },
      // A screen kept aside, drawn over and put back, as a program keeps what a window covers.
      [](DisplayState& d) { keptAside() = d; },
      [](DisplayState& d) { d.graphics.pixelsToDraw().fill(6); },
      [](DisplayState& d) { d = keptAside(); },
      // Pixels taken to draw on but left as they were.
      [](DisplayState& d) { d.graphics.pixelsToDraw(); },
      // Another display altogether.
      [](DisplayState& d) {
        std::mt19937 other(9);
        d = randomDisplay(other);
      },
  };
  std::mt19937 random(5);
  DisplayState current = randomDisplay(random);
  // The pixels drawn on in the steps are not under text.
  for (int cell = 0; cell < 2 * TEXT_COLUMNS; ++cell) {
    current.text.chars[cell] = 0;
    current.text.attrs[cell] = TEXT_ATTR_NORMAL;
  }
  auto shown = std::make_unique<ShownDisplay>();
  EXPECT_TRUE(shown->empty());
  std::vector<uint8_t> picture(RGB_IMAGE_BYTES, 0x55), whole(RGB_IMAGE_BYTES);
  const CellSet first = shown->take(current);
  EXPECT_TRUE(first.all()) << "the first display is new everywhere";
  composeCells(current, BlinkPhase::On, first, picture.data());
  for (size_t step = 0; step < steps.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    steps[step](current);
    composeCells(current, BlinkPhase::On, shown->take(current), picture.data());
    composeDisplay(current, BlinkPhase::On, whole.data());
    EXPECT_TRUE(picture == whole);
    // What is left is what a display always gives against itself: the cursor's cell.
    EXPECT_EQ(shown->take(current), changedCells(current, current));
  }
}

TEST(ComposeCellsTest, BlinkingCellsAreWhereThePhasesDiffer) {
  std::mt19937 random(11);
  std::vector<uint8_t> on(RGB_IMAGE_BYTES), off(RGB_IMAGE_BYTES);
  for (int round = 0; round < 3; ++round) {
    const DisplayState display = randomDisplay(random);
    composeDisplay(display, BlinkPhase::On, on.data());
    composeDisplay(display, BlinkPhase::Off, off.data());
    const CellSet blinking = blinkingCells(display);
    for (int cell = 0; cell < TEXT_CELLS; ++cell) {
      bool differs = false;
      for (int y = 0; y < CELL_HEIGHT; ++y) {
        const size_t at = ((cell / TEXT_COLUMNS * CELL_HEIGHT + y) * SCREEN_WIDTH +
                           cell % TEXT_COLUMNS * CELL_WIDTH) *
                          3;
        differs |= std::memcmp(on.data() + at, off.data() + at, CELL_WIDTH * 3) != 0;
      }
      // A cell marked may look alike in both phases (the cursor over white); one unmarked may not
      // differ.
      if (differs) {
        EXPECT_TRUE(blinking.test(cell)) << "cell " << cell;
      }
    }
  }
}

}  // namespace
