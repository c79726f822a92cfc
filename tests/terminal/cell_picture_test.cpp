#include "frontends/terminal/cell_picture.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "layedit/file_selection.h"
#include "machine/machine.h"

namespace {

constexpr Rgb BLACK{0, 0, 0}, BLUE{0, 0, 255}, RED{255, 0, 0}, GREEN{0, 255, 0},
    WHITE{255, 255, 255}, CYAN{0, 255, 255};

// A display with the graphics plane on and the eight-colour palette loaded, as the programs
// set it up: colour numbers 1 blue, 2 red, 4 green, 5 cyan, 7 white.
std::unique_ptr<DisplayState> newDisplay() {
  auto display = std::make_unique<DisplayState>();
  for (int n = 0; n < 16; ++n) {
    const uint8_t level = 15;
    display->graphics.palette[n] = {static_cast<uint8_t>(n & 2 ? level : 0),
                                    static_cast<uint8_t>(n & 4 ? level : 0),
                                    static_cast<uint8_t>(n & 1 ? level : 0)};
  }
  display->graphics.shown = true;
  display->text.attrs.fill(0xE1);
  return display;
}

void paintCell(DisplayState& display, int cell, uint8_t colour) {
  const int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH, y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  for (int y = y0; y < y0 + CELL_HEIGHT; ++y) {
    for (int x = x0; x < x0 + CELL_WIDTH; ++x)
      display.graphics.pixelsToDraw()[y * SCREEN_WIDTH + x] = colour;
  }
}

TerminalPicture pictureOf(const DisplayState& display, BlockSet blocks = BlockSet::All) {
  TerminalPicture picture;
  pictureDisplay(display, blocks, picture);
  return picture;
}

TEST(CellPicture, TextCellsTakeTheTextColourOnTheGraphicsBehind) {
  struct Row {
    uint16_t word;
    uint8_t attribute;
    uint8_t behind;  // graphics colour number of the cell
    uint32_t codepoint;
    Rgb foreground, background;
    uint8_t style;
  } rows[] = {
      {'A', 0xE1, 1, 'A', WHITE, BLUE, 0},   // white on a blue box
      {'A', 0x81, 7, 'A', GREEN, WHITE, 0},  // colour 2 of the text screen
      {'A', 0x41, 0, 'A', RED, BLACK, 0},    // attribute bit 6 is red
      {'A', 0x05, 7, 'A', WHITE, BLACK, 0},  // black reversed: the ink is the graphics
      {'A', 0xE3, 0, 'A', WHITE, BLACK, CELL_STYLE_BLINK},
      {'A', 0xE9, 0, 'A', WHITE, BLACK, CELL_STYLE_UNDERLINE},
      {0xB1, 0xE1, 0, 0xFF71, WHITE, BLACK, 0},  // half-width katakana
      {0, 0x05, 7, ' ', BLACK, BLACK, 0},        // a reversed blank is a block of ink
      {0x01, 0xE1, 1, ' ', BLUE, BLUE, 0},       // no control byte reaches the terminal
      {0x1B, 0xE1, 1, ' ', BLUE, BLUE, 0},
      {0x7F, 0xE1, 1, ' ', BLUE, BLUE, 0},
      {0x9B, 0xE1, 1, ' ', BLUE, BLUE, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.word << " " << int(row.attribute));
    auto display = newDisplay();
    display->text.chars[0] = row.word;
    display->text.attrs[0] = row.attribute;
    paintCell(*display, 0, row.behind);
    const TerminalCell cell = pictureOf(*display).cells[0];
    EXPECT_EQ(cell.codepoint, row.codepoint);
    EXPECT_EQ(cell.shape, CellShape::Single);
    EXPECT_EQ(cell.foreground, row.foreground);
    EXPECT_EQ(cell.background, row.background);
    EXPECT_EQ(cell.style, row.style);
  }
}

TEST(CellPicture, TheBackgroundIsTheColourMostOfTheCellHas) {
  auto display = newDisplay();
  display->text.chars[0] = 'x';
  paintCell(*display, 0, 7);
  // The top five pixel rows red, as where a bar's edge runs through a line of text.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 8; ++x) display->graphics.pixelsToDraw()[y * SCREEN_WIDTH + x] = 2;
  }
  EXPECT_EQ(pictureOf(*display).cells[0].background, WHITE);
}

TEST(CellPicture, DoubleWidthCharactersFillTwoCells) {
  struct Row {
    uint16_t left, right;
    int column;
    uint32_t codepoint;
    CellShape shape;
  } rows[] = {
      {0x2204, 0xA204, 10, 0x3042, CellShape::WideLeft},       // あ
      {0x7C01, 0xFC01, 10, 0x25CF, CellShape::AmbiguousLeft},  // ●
      {0x4401, 0xC401, 10, 0x2026, CellShape::AmbiguousLeft},  // …
      {0x210D, 0xA10D, 10, 0x2460, CellShape::AmbiguousLeft},  // ① from NEC's row 13
      {0x4114, 0xC114, 10, 0x6F22, CellShape::WideLeft},       // 漢
      {0x7F7F, 0xFF7F, 10, 0x3013, CellShape::WideLeft},       // no JIS code: the geta mark
      {0x2175, 0xA175, 10, 0x3013, CellShape::WideLeft},       // user-defined: the geta mark
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.left);
    auto display = newDisplay();
    display->text.chars[row.column] = row.left;
    display->text.chars[row.column + 1] = row.right;
    const TerminalPicture picture = pictureOf(*display);
    EXPECT_EQ(picture.cells[row.column].codepoint, row.codepoint);
    EXPECT_EQ(picture.cells[row.column].shape, row.shape);
    EXPECT_EQ(picture.cells[row.column + 1].shape, CellShape::RightHalf);
  }
}

TEST(CellPicture, HalvesWithoutTheirPartnerShowAsBlanks) {
  auto display = newDisplay();
  display->text.chars[79] = 0x2204;  // あ's left half at the row's end
  display->text.chars[80] = 0xA204;  // and its right half at the start of the next
  display->text.chars[200] = 0x2204;
  display->text.chars[201] = 'x';  // the right half overwritten
  display->text.chars[301] = 0xA204;
  const TerminalPicture picture = pictureOf(*display);
  for (int n : {79, 80, 200, 301}) {
    EXPECT_EQ(picture.cells[n].codepoint, ' ') << n;
    EXPECT_EQ(picture.cells[n].shape, CellShape::Single) << n;
  }
  EXPECT_EQ(picture.cells[201].codepoint, 'x');
}

TEST(CellPicture, HiddenCellsAndBlanksShowTheGraphics) {
  auto display = newDisplay();
  display->text.chars[0] = 'x';
  display->text.attrs[0] = 0xE0;  // not shown
  paintCell(*display, 0, 4);
  paintCell(*display, 1, 5);
  // Written blanks show the graphics behind them as empty cells do: here the upper half red,
  // unless the blank is reversed or underlined.
  for (int n = 2; n < 5; ++n) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x)
        display->graphics.pixelsToDraw()[y * SCREEN_WIDTH + n * 8 + x] = 2;
    }
    display->text.chars[n] = ' ';
  }
  display->text.attrs[3] = 0xE1 | ATTR_REVERSE;
  display->text.attrs[4] = 0xE1 | ATTR_UNDERLINE;
  const TerminalPicture picture = pictureOf(*display);
  EXPECT_EQ(picture.cells[0].codepoint, ' ');
  EXPECT_EQ(picture.cells[0].background, GREEN);
  EXPECT_EQ(picture.cells[1].background, CYAN);
  EXPECT_EQ(picture.cells[2].codepoint, 0x2580u);
  EXPECT_EQ(picture.cells[2].foreground, RED);
  EXPECT_EQ(picture.cells[3].codepoint, ' ');
  EXPECT_EQ(picture.cells[3].background, WHITE);
  EXPECT_EQ(picture.cells[4].codepoint, ' ');
  EXPECT_EQ(picture.cells[4].style, CELL_STYLE_UNDERLINE);

  display->graphics.shown = false;
  EXPECT_EQ(pictureOf(*display).cells[1].background, BLACK);
}

TEST(CellPicture, TheCursorFollowsTheTextScreen) {
  auto display = newDisplay();
  display->screen.row = 25;
  display->screen.column = 80;
  display->screen.cursorVisible = true;
  const TerminalPicture picture = pictureOf(*display);
  EXPECT_EQ(picture.cursorRow, 24);
  EXPECT_EQ(picture.cursorColumn, 79);
  EXPECT_TRUE(picture.cursorVisible);
}

// Cells of graphics: a pattern of pixels (colour number by row and column) and the block
// element expected for it, with its two colours.
struct BlockRow {
  const char* name;
  std::function<uint8_t(int row, int column)> pixel;
  uint32_t codepoint;
  uint8_t foreground, background;
};

// A cyan bar's bottom pixel row over hatching of blue lines three pixel rows apart, the last of
// which starts in the cell's right half.
uint8_t shadowEnd(int r, int c) {
  if (r == 0) return 5;
  return (r % 3 == 1 && r < 13) || (r == 13 && c >= 4) ? 1 : 0;
}

const BlockRow BLOCK_ROWS[] = {
    {"one colour", [](int, int) { return 7; }, ' ', 7, 7},
    {"a speck", [](int r, int c) { return r == 3 && c == 3 ? 0 : 7; }, ' ', 7, 7},
    {"frame edge at the top", [](int r, int) { return r == 0 ? 0 : 7; }, 0x2594, 0, 7},
    {"frame edge at the bottom", [](int r, int) { return r == 15 ? 0 : 7; }, 0x2581, 0, 7},
    {"frame side at the left", [](int, int c) { return c == 0 ? 0 : 7; }, 0x258F, 0, 7},
    {"frame side at the right", [](int, int c) { return c == 7 ? 0 : 7; }, 0x2595, 0, 7},
    {"line through the middle", [](int r, int) { return r == 7 ? 1 : 7; }, 0x2500, 1, 7},
    // Lines that no symbol has at their own place take the symbol of the nearest line, not one
    // that costs as many pixels elsewhere in the cell.
    {"frame edge two rows down", [](int r, int) { return r == 2 ? 0 : 7; }, 0x2594, 0, 7},
    {"frame side two pixels in", [](int, int c) { return c == 2 ? 0 : 7; }, 0x2502, 0, 7},
    {"frame side a pixel short of the right", [](int, int c) { return c == 6 ? 1 : 7; }, 0x2595, 1,
     7},
    {"frame side with its corner", [](int r, int c) { return c == 2 || (r == 0 && c < 2) ? 1 : 7; },
     0x2502, 1, 7},
    {"bar over the top half", [](int r, int) { return r < 8 ? 2 : 7; }, 0x2580, 2, 7},
    {"bar over three rows", [](int r, int) { return r >= 10 ? 1 : 7; }, 0x2583, 1, 7},
    {"shadow down the right", [](int, int c) { return c >= 4 ? 0 : 7; }, 0x2590, 0, 7},
    {"corner of a box", [](int r, int c) { return r >= 8 && c >= 4 ? 1 : 0; }, 0x2597, 1, 0},
    // Three colours: the two that cover the most keep their places.
    {"nested frames", [](int r, int c) { return r == 0               ? 0
                                                : (r == 2 || c == 0) ? 1
                                                                     : 7; }, 0x258F,
     1, 7},
    // Six nested one-pixel frames (yellow, cyan, green, magenta, red, blue) over black, above
    // the top two pixel rows of a green title band: the frames' edge stays, in the colour that
    // stands out most, where the band alone would have been drawn.
    {"nested frames above a band",
     [](int r, int) { return r >= 6 && r <= 11 ? 6 - (r - 6) % 6
                             : r >= 14         ? 4
                                               : 0; }, 0x2585, 6,
     0},
    // Where the nested frames turn a corner, the lines of their sides end a few pixel rows into
    // the cell: a right-eighth block would run on down past the box's bottom edge.
    {"sides ending at the bottom corner",
     [](int r, int c) { return r < 5 && c >= 6 ? (c == 7 && r < 4 ? 5 : 6) : 0; }, ' ', 0, 0},
    // The bottom corner of a thick frame: a one-eighth bar would reach past the box's side.
    {"thick frame's bottom left corner", [](int r, int c) { return r < 3 && c >= 4 ? 5 : 0; }, ' ',
     0, 0},
    {"thick frame's bottom right corner", [](int r, int c) { return r < 3 && c < 3 ? 5 : 0; }, ' ',
     0, 0},
    // The same lines running on through the cell keep their symbol.
    {"thick frame's bottom edge", [](int r, int) { return r < 3 ? 5 : 0; }, 0x2594, 5, 0},
    {"nested sides running through", [](int, int c) { return c == 7   ? 5
                                                             : c == 6 ? 6
                                                                      : 0; }, 0x2595,
     5, 0},
    // Hatching of five blue lines three pixel rows apart, as under a drop shadow: a pattern that
    // runs across stays one that runs across.
    {"horizontal hatching", [](int r, int) { return r % 3 == 1 && r < 14 ? 1 : 0; }, 0x2500, 1, 0},
    // The same under a bar's bottom edge, its last line ending in the cell, as layedit's shadow
    // is drawn below its key help: still a line across, not a tick up and down its middle.
    {"hatching ending in the cell under a bar", shadowEnd, 0x2594, 1, 0},
};

TEST(CellPicture, GraphicsCellsTakeTheClosestBlockElement) {
  for (const BlockRow& row : BLOCK_ROWS) {
    SCOPED_TRACE(row.name);
    uint8_t pixels[CELL_HEIGHT * SCREEN_WIDTH] = {};
    for (int r = 0; r < CELL_HEIGHT; ++r) {
      for (int c = 0; c < CELL_WIDTH; ++c) pixels[r * SCREEN_WIDTH + c] = row.pixel(r, c);
    }
    const BlockChoice choice = chooseBlock(pixels, BlockSet::All);
    EXPECT_EQ(choice.codepoint, row.codepoint);
    if (choice.codepoint == ' ') {
      EXPECT_EQ(choice.background, row.background);
    } else {
      EXPECT_EQ(choice.foreground, row.foreground);
      EXPECT_EQ(choice.background, row.background);
    }
  }
}

// Where ambiguous characters are drawn two columns wide, a one-pixel frame line is drawn by a
// line symbol that is narrow everywhere, at its own place, in its own colours; every symbol of
// that set is one column wide by the C library and of neutral, narrow or half width by Unicode's
// East Asian width.
TEST(CellPicture, NarrowBlockSetDrawsOnePixelLinesAsLines) {
  const BlockRow rows[] = {
      {"frame edge at the top", [](int r, int) { return r == 0 ? 0 : 7; }, 0x23BA, 0, 7},
      {"frame edge at the bottom", [](int r, int) { return r == 15 ? 0 : 7; }, 0x23BD, 0, 7},
      {"line through the middle", [](int r, int) { return r == 7 ? 1 : 7; }, 0x23AF, 1, 7},
      {"frame side at the left", [](int, int c) { return c == 0 ? 0 : 7; }, 0x23B8, 0, 7},
      {"frame side at the right", [](int, int c) { return c == 7 ? 0 : 7; }, 0x23B9, 0, 7},
      {"frame side two pixels in", [](int, int c) { return c == 2 ? 0 : 7; }, 0x23D0, 0, 7},
      {"horizontal hatching", [](int r, int) { return r % 3 == 1 && r < 14 ? 1 : 0; }, 0x23BB, 1,
       0},
      {"hatching ending in the cell under a bar", shadowEnd, 0x23BB, 1, 0},
      // A thick edge, which the half and eighth blocks would draw, is a line still, not a comb
      // of quadrants.
      {"thick frame edge at the top", [](int r, int) { return r < 6 ? 5 : 7; }, 0x23BB, 5, 7},
      {"thick frame side at the right", [](int, int c) { return c >= 5 ? 5 : 7; }, 0x2590, 5, 7},
  };
  for (const BlockRow& row : rows) {
    SCOPED_TRACE(row.name);
    uint8_t pixels[CELL_HEIGHT * SCREEN_WIDTH] = {};
    for (int r = 0; r < CELL_HEIGHT; ++r) {
      for (int c = 0; c < CELL_WIDTH; ++c) pixels[r * SCREEN_WIDTH + c] = row.pixel(r, c);
    }
    const BlockChoice choice = chooseBlock(pixels, BlockSet::NarrowOnly);
    EXPECT_EQ(choice.codepoint, row.codepoint) << std::hex << choice.codepoint;
    EXPECT_EQ(choice.foreground, row.foreground);
    EXPECT_EQ(choice.background, row.background);
  }
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::vector<uint32_t> narrow = blockCodepoints(BlockSet::NarrowOnly);
  for (uint32_t codepoint : narrow) {
    SCOPED_TRACE(::testing::Message() << std::hex << "U+" << codepoint);
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(codepoint)), 1);
    const int width =
        u_getIntPropertyValue(static_cast<UChar32>(codepoint), UCHAR_EAST_ASIAN_WIDTH);
    EXPECT_TRUE(width == U_EA_NEUTRAL || width == U_EA_NARROW || width == U_EA_HALFWIDTH) << width;
  }
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_GT(narrow.size(), 12u);
}

// Cells that differ in a single pixel are told apart wherever that pixel lies and whatever its
// colour number, however many like cells were seen before: the upper half in one colour with
// one pixel in another is the upper-half block with that one pixel wrong, and the half without
// it has none wrong. Bits above the colour number change nothing.
TEST(CellPicture, EveryPixelOfACellCounts) {
  uint8_t pixels[CELL_HEIGHT * SCREEN_WIDTH] = {};
  auto fillHalves = [&](uint8_t top, uint8_t bottom) {
    for (int r = 0; r < CELL_HEIGHT; ++r) {
      for (int c = 0; c < CELL_WIDTH; ++c) pixels[r * SCREEN_WIDTH + c] = r < 8 ? top : bottom;
    }
  };
  const uint8_t pairs[][2] = {{1, 7}, {9, 15}, {2, 10}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& pair : pairs) {
      for (int at = 0; at < CELL_WIDTH * CELL_HEIGHT; ++at) {
        for (uint8_t odd : {uint8_t(pair[1]), uint8_t(pair[0]), uint8_t(pair[0] ^ 8), uint8_t(3)}) {
          SCOPED_TRACE(::testing::Message() << int(pair[0]) << "/" << int(pair[1]) << " pixel "
                                            << at << " colour " << int(odd));
          fillHalves(pair[0], pair[1]);
          uint8_t& pixel = pixels[(at / CELL_WIDTH) * SCREEN_WIDTH + at % CELL_WIDTH];
          const bool wrong = odd != pixel;
          pixel = odd;
          const BlockChoice choice = chooseBlock(pixels, BlockSet::All);
          EXPECT_EQ(choice.codepoint, 0x2580u);
          EXPECT_EQ(choice.foreground, pair[0]);
          EXPECT_EQ(choice.background, pair[1]);
          EXPECT_EQ(choice.mismatchedPixels, wrong ? 1 : 0);
          pixel |= 0xF0;
          const BlockChoice high = chooseBlock(pixels, BlockSet::All);
          EXPECT_EQ(high.codepoint, choice.codepoint);
          EXPECT_EQ(high.mismatchedPixels, choice.mismatchedPixels);
        }
      }
    }
  }
}

// Worked out again only where something changed, the picture is the one made from nothing:
// random boxes of graphics, characters (double-width ones among them), attributes, a palette
// entry, the plane switched off and on (and drawn on while off). The display compared with is
// kept as the frontend keeps it (ShownDisplay).
TEST(CellPicture, APictureMadeFromTheLastOneIsTheWholePicture) {
  std::mt19937 random(31);
  auto display = newDisplay();
  auto shown = std::make_unique<ShownDisplay>();
  shown->take(*display);
  TerminalPicture picture;
  pictureDisplay(*display, BlockSet::All, picture);
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE(step);
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int change = 0; change < changes; ++change) {
      const int kind = static_cast<int>(random() % 10);
      if (kind < 5) {
        // A box of one colour, up to a few cells big, at any pixel; as often a line one pixel
        // thin, that one often along the screen's edge; or a single pixel.
        const int shape = static_cast<int>(random() % 4);
        const bool edge = (shape == 1 || shape == 2) && random() % 2;
        const int x0 = static_cast<int>(edge && shape == 1 ? (random() % 2) * (SCREEN_WIDTH - 1)
                                                           : random() % SCREEN_WIDTH);
        const int y0 = static_cast<int>(edge && shape == 2 ? (random() % 2) * (SCREEN_HEIGHT - 1)
                                                           : random() % SCREEN_HEIGHT);
        const int width = shape == 1 || shape == 3 ? 1 : 1 + static_cast<int>(random() % 40);
        const int height = shape == 2 || shape == 3 ? 1 : 1 + static_cast<int>(random() % 40);
        const int x1 = std::min(SCREEN_WIDTH, x0 + width);
        const int y1 = std::min(SCREEN_HEIGHT, y0 + height);
        const uint8_t colour = static_cast<uint8_t>(random() % 16);
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x)
            display->graphics.pixelsToDraw()[y * SCREEN_WIDTH + x] = colour;
        }
      } else if (kind < 8) {
        const int n = static_cast<int>(random() % (TEXT_CELLS - 1));
        if (random() % 2) {
          display->text.chars[n] = 0x2204;  // あ
          display->text.chars[n + 1] = 0xA204;
        } else {
          display->text.chars[n] = static_cast<uint16_t>(random() % 2 ? 'A' + random() % 26 : 0);
        }
        display->text.attrs[n] = static_cast<uint8_t>(random() % 256);
      } else if (kind == 8) {
        PaletteEntry& entry = display->graphics.palette[random() % 16];
        entry.red = static_cast<uint8_t>(random() % 16);
      } else {
        display->graphics.shown = !display->graphics.shown;
      }
    }
    const CellSet changed = shown->take(*display);
    pictureDisplay(*display, BlockSet::All, picture, &changed);
    const TerminalPicture whole = pictureOf(*display);
    for (int n = 0; n < TEXT_CELLS; ++n)
      ASSERT_EQ(picture.cells[n], whole.cells[n]) << "cell " << n;
  }
}

// A frame's line across the top or bottom pixel rows of a text cell becomes the text's overline
// or underline, in the line's colour, only as far as the terminal draws such lines; bands,
// lines in the middle of the cell and lines that stop inside it stay as they were.
TEST(CellPicture, FrameLinesThroughTextBecomeOverlinesAndUnderlines) {
  const TextLines kitty{true, true, true};
  const TextLines inkOnly{true, false, false};  // underlines in the text's colour only
  const TextLines none{};
  struct Row {
    const char* name;
    TextLines lines;
    uint16_t word;
    uint8_t attribute;
    int firstRow, lastRow;  // the line's pixel rows in the cell
    int width;              // of the line, from the cell's left edge
    uint8_t colour;
    uint8_t style;
    Rgb line;
  } rows[] = {
      {"a black line on top, black text", kitty, 'A', 0x01, 0, 0, 8, 0, CELL_STYLE_OVERLINE, {}},
      {"a blue line on top", kitty, 'A', 0x01, 0, 0, 8, 1,
       CELL_STYLE_OVERLINE | CELL_STYLE_LINE_COLOUR, BLUE},
      {"a red line at the bottom", kitty, 'A', 0x01, 15, 15, 8, 2,
       CELL_STYLE_UNDERLINE | CELL_STYLE_LINE_COLOUR, RED},
      {"two pixels thick", kitty, 'A', 0x01, 14, 15, 8, 0, CELL_STYLE_UNDERLINE, {}},
      {"a band, three pixels", kitty, 'A', 0x01, 13, 15, 8, 0, 0, {}},
      {"in the middle of the cell", kitty, 'A', 0x01, 7, 7, 8, 0, 0, {}},
      {"a corner: the line stops inside the cell", kitty, 'A', 0x01, 0, 0, 5, 0, 0, {}},
      {"the text's own underline stays", kitty, 'A', 0x09, 15, 15, 8, 1, CELL_STYLE_UNDERLINE, {}},
      {"reversed text hides the graphics", kitty, 'A', 0x05, 0, 0, 8, 1, 0, {}},
      {"ink only: an underline in the text's colour",
       inkOnly,
       'A',
       0x01,
       15,
       15,
       8,
       0,
       CELL_STYLE_UNDERLINE,
       {}},
      {"ink only: none in another colour", inkOnly, 'A', 0x01, 15, 15, 8, 1, 0, {}},
      {"ink only: no overline", inkOnly, 'A', 0x01, 0, 0, 8, 0, 0, {}},
      {"elsewhere nothing", none, 'A', 0x01, 0, 0, 8, 0, 0, {}},
      {"elsewhere nothing, at the bottom", none, 'A', 0x01, 15, 15, 8, 0, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto display = newDisplay();
    constexpr int CELL = 3 * TEXT_COLUMNS + 10;
    display->text.chars[CELL] = row.word;
    display->text.attrs[CELL] = row.attribute;
    paintCell(*display, CELL, 7);
    const int x0 = (CELL % TEXT_COLUMNS) * CELL_WIDTH, y0 = (CELL / TEXT_COLUMNS) * CELL_HEIGHT;
    for (int y = row.firstRow; y <= row.lastRow; ++y) {
      for (int x = 0; x < row.width; ++x)
        display->graphics.pixelsToDraw()[(y0 + y) * SCREEN_WIDTH + x0 + x] = row.colour;
    }
    TerminalPicture picture;
    pictureDisplay(*display, BlockSet::All, picture, nullptr, row.lines);
    const TerminalCell& cell = picture.cells[CELL];
    EXPECT_EQ(cell.codepoint, static_cast<uint32_t>(row.word));
    if (!(row.attribute & ATTR_REVERSE)) {
      EXPECT_EQ(cell.background, WHITE);
    }
    EXPECT_EQ(int(cell.style), int(row.style));
    EXPECT_EQ(cell.line, row.line);
    // A picture made from the last one (the line drawn afterwards) is the same.
    auto before = newDisplay();
    before->text = display->text;
    paintCell(*before, CELL, 7);
    TerminalPicture updated;
    pictureDisplay(*before, BlockSet::All, updated, nullptr, row.lines);
    const CellSet changed = changedCells(*before, *display);
    pictureDisplay(*display, BlockSet::All, updated, &changed, row.lines);
    EXPECT_EQ(updated.cells[CELL], cell);
  }
}

// A field frame's top line through the field's text, for a terminal that draws overlines: every
// cell of text under the line gets it, and without lines none does.
TEST(CellPicture, AFieldFrameKeepsItsTopEdgeOverItsText) {
  auto display = newDisplay();
  for (int n = 0; n < TEXT_CELLS; ++n) paintCell(*display, n, 7);
  // A frame around columns 10 to 19 of row 3: its top line is the first pixel row of row 3.
  const int y = 3 * CELL_HEIGHT;
  for (int x = 10 * CELL_WIDTH; x <= 20 * CELL_WIDTH; ++x) {
    display->graphics.pixelsToDraw()[y * SCREEN_WIDTH + x] = 0;
    display->graphics.pixelsToDraw()[(y + CELL_HEIGHT) * SCREEN_WIDTH + x] = 0;
  }
  for (int column = 10; column < 20; ++column) {
    display->text.chars[3 * TEXT_COLUMNS + column] = '?';
    display->text.attrs[3 * TEXT_COLUMNS + column] = 0x01;
  }
  TerminalPicture picture;
  pictureDisplay(*display, BlockSet::All, picture, nullptr, TextLines{true, true, true});
  for (int column = 10; column < 20; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(picture.cells[3 * TEXT_COLUMNS + column].style, CELL_STYLE_OVERLINE);
  }
  TerminalPicture plain;
  pictureDisplay(*display, BlockSet::All, plain);
  for (int column = 10; column < 20; ++column) {
    EXPECT_EQ(plain.cells[3 * TEXT_COLUMNS + column].style, 0);
  }
}

// A picture made from the last one, of `before`, is the one `whole` made of `display` from nothing.
void expectSameFromLastPicture(const DisplayState& before, const DisplayState& display,
                               const TerminalPicture& whole, TextLines lines = {}) {
  TerminalPicture updated;
  pictureDisplay(before, BlockSet::All, updated, nullptr, lines);
  const CellSet changed = changedCells(before, display);
  pictureDisplay(display, BlockSet::All, updated, &changed, lines);
  for (int n = 0; n < TEXT_CELLS; ++n) ASSERT_EQ(updated.cells[n], whole.cells[n]) << "cell " << n;
}

// A field frame around a row of text, as layedit draws one: its top line runs through the text
// cells' top pixel row, its bottom line through the top pixel row of the row below.
struct FramedRow {
  const char* name;
  TextLines lines;
  uint8_t frame;  // colour number of the frame
  bool textAbove, textBelow;
  uint8_t framedStyle;   // of the framed text
  uint8_t aboveStyle;    // of the text above
  uint32_t aboveSymbol;  // of the graphics above
};
constexpr int FRAMED_ROW = 3, FRAMED_FIRST = 10, FRAMED_LAST = 19;

std::unique_ptr<DisplayState> framedRowDisplay(const FramedRow& row) {
  auto display = newDisplay();
  for (int n = 0; n < TEXT_CELLS; ++n) paintCell(*display, n, 7);
  const int y = FRAMED_ROW * CELL_HEIGHT;
  for (int x = FRAMED_FIRST * CELL_WIDTH; x <= (FRAMED_LAST + 1) * CELL_WIDTH; ++x) {
    display->graphics.pixelsToDraw()[y * SCREEN_WIDTH + x] = row.frame;
    display->graphics.pixelsToDraw()[(y + CELL_HEIGHT) * SCREEN_WIDTH + x] = row.frame;
  }
  for (int column = FRAMED_FIRST; column <= FRAMED_LAST; ++column) {
    display->text.chars[FRAMED_ROW * TEXT_COLUMNS + column] = '?';
    if (row.textAbove) display->text.chars[(FRAMED_ROW - 1) * TEXT_COLUMNS + column] = 'A';
    if (row.textBelow) display->text.chars[(FRAMED_ROW + 1) * TEXT_COLUMNS + column] = 'B';
  }
  for (int n = 0; n < TEXT_CELLS; ++n) display->text.attrs[n] = 0x01;  // black text
  return display;
}

// The framed cell of one column and the cells above and below it.
void expectFramedColumn(const FramedRow& row, const TerminalPicture& picture, int column) {
  const Rgb line = row.frame == 0 ? BLACK : BLUE;
  const TerminalCell& framed = picture.cells[FRAMED_ROW * TEXT_COLUMNS + column];
  const TerminalCell& above = picture.cells[(FRAMED_ROW - 1) * TEXT_COLUMNS + column];
  const TerminalCell& below = picture.cells[(FRAMED_ROW + 1) * TEXT_COLUMNS + column];
  EXPECT_EQ(framed.codepoint, uint32_t('?'));
  EXPECT_EQ(int(framed.style), int(row.framedStyle));
  if (framed.style & CELL_STYLE_LINE_COLOUR) {
    EXPECT_EQ(framed.line, line);
  }
  if (row.textAbove) {
    EXPECT_EQ(above.codepoint, uint32_t('A'));
    EXPECT_EQ(int(above.style), int(row.aboveStyle));
    if (above.style & CELL_STYLE_LINE_COLOUR) {
      EXPECT_EQ(above.line, line);
    }
  } else {
    EXPECT_EQ(above.codepoint, row.aboveSymbol);
    EXPECT_EQ(above.foreground, line);
    EXPECT_EQ(above.background, WHITE);
  }
  if (row.textBelow) {
    EXPECT_EQ(below.codepoint, uint32_t('B'));
    EXPECT_EQ(int(below.style), 0);
  } else {
    EXPECT_EQ(below.codepoint, 0x2594u);  // the upper one-eighth block
    EXPECT_EQ(below.foreground, line);
  }
}

// Where the terminal draws no overline, the top line is drawn by the row above: as the underline
// of text there (in the line's colour where the terminal has one), or at the bottom of a cell of
// graphics, in every terminal. The bottom line is drawn by the row below where that is graphics,
// else as the underline of the framed text. A line in another colour than the text's is left out
// by a terminal that draws underlines only in the text's colour.
TEST(CellPicture, AFieldFrameKeepsItsEdgesInTheRowsAroundIt) {
  const TextLines kitty{true, false, true};
  const TextLines inkOnly{true, false, false};  // underlines in the text's colour only
  const TextLines none{};
  constexpr uint8_t UNDERLINE_IN_COLOUR = CELL_STYLE_UNDERLINE | CELL_STYLE_LINE_COLOUR;
  const FramedRow rows[] = {
      {"kitty, graphics round", kitty, 0, false, false, 0, 0, 0x2581},
      {"kitty, text above", kitty, 0, true, false, 0, CELL_STYLE_UNDERLINE, 0},
      {"kitty, text below", kitty, 0, false, true, CELL_STYLE_UNDERLINE, 0, 0x2581},
      {"kitty, text round", kitty, 0, true, true, CELL_STYLE_UNDERLINE, CELL_STYLE_UNDERLINE, 0},
      {"kitty, a blue frame", kitty, 1, true, true, UNDERLINE_IN_COLOUR, UNDERLINE_IN_COLOUR, 0},
      {"ink only, text round", inkOnly, 0, true, true, CELL_STYLE_UNDERLINE, CELL_STYLE_UNDERLINE,
       0},
      {"ink only, a blue frame", inkOnly, 1, true, true, 0, 0, 0},
      {"ink only, a blue frame, graphics round", inkOnly, 1, false, false, 0, 0, 0x2581},
      {"elsewhere, text round", none, 0, true, true, 0, 0, 0},
      {"elsewhere, graphics round", none, 0, false, false, 0, 0, 0x2581},
  };
  for (const FramedRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto display = framedRowDisplay(row);
    TerminalPicture picture;
    pictureDisplay(*display, BlockSet::All, picture, nullptr, row.lines);
    for (int column = FRAMED_FIRST; column <= FRAMED_LAST; ++column) {
      SCOPED_TRACE(column);
      expectFramedColumn(row, picture, column);
    }
    // Made from a picture of the display before the text was written, the picture is the same.
    auto before = std::make_unique<DisplayState>(*display);
    before->text.chars.fill(0);
    expectSameFromLastPicture(*before, *display, picture, row.lines);
  }
}

// One side of layedit's file list border: its band of pixels in the window, the corners in it,
// and its cells in the terminal.
struct BorderSide {
  const char* name;
  int x0, y0, x1, y1;
  int row0, column0, row1, column1;
  int outerRow, outerColumn;  // one of them: the line of cells along the outside
};

// The frame colour with the most pixels in the side's band (white, the box, left out).
int dominantColourOfSide(const GraphicsPlane& graphics, const BorderSide& side) {
  int counts[16] = {};
  for (int y = side.y0; y <= side.y1; ++y) {
    for (int x = side.x0; x <= side.x1; ++x) ++counts[graphics.pixels()[y * SCREEN_WIDTH + x]];
  }
  int dominant = 1;
  for (int colour = 1; colour < 16; ++colour) {
    if (colour != 7 && counts[colour] > counts[dominant]) dominant = colour;
  }
  EXPECT_GT(2 * counts[dominant], std::max(side.x1 - side.x0, side.y1 - side.y0));
  return dominant;
}

// Every colour a cell of the side shows is the side's, or one that fills the cell there; the
// side's outer cells between the corners show the side's.
void expectSideCell(const DisplayState& display, const TerminalPicture& picture,
                    const BorderSide& side, int dominant, int row, int column) {
  const GraphicsPlane& graphics = display.graphics;
  const auto number = [&](Rgb colour) {
    for (int n = 0; n < 8; ++n) {
      if (paletteColour(graphics.palette[n]) == colour) return n;
    }
    return -1;
  };
  int fills[16] = {};
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    for (int x = 0; x < CELL_WIDTH; ++x) {
      ++fills[graphics.pixels()[(row * CELL_HEIGHT + y) * SCREEN_WIDTH + column * CELL_WIDTH + x]];
    }
  }
  const TerminalCell& cell = picture.cells[row * TEXT_COLUMNS + column];
  std::vector<int> shown{number(cell.background)};
  if (cell.codepoint != ' ') shown.push_back(number(cell.foreground));
  for (int colour : shown) {
    const bool fill = colour == 0 || colour == 7 || (colour > 0 && fills[colour] > CELL_HEIGHT);
    EXPECT_TRUE(colour == dominant || fill)
        << "shows colour " << colour << ", the side's is " << dominant;
  }
  const bool outer = row == side.outerRow || column == side.outerColumn;
  const bool corner =
      (row == side.row0 || row == side.row1) && (column == side.column0 || column == side.column1);
  if (outer && !corner) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), dominant), shown.end());
  }
}

// Each side of layedit's file list border is one pattern of cells up to its corners: the cells
// along the inside of each side show the same block element in the same colour (the box's white,
// or the title band's green, beside it), where cell by cell a few pixels' difference (the title
// band ending short of the frames' corner, the box turning its corner) left a notch of black in
// the frames.
TEST(CellPicture, TheFileListBorderKeepsOnePatternASide) {
  Machine machine;
  MachineScope scope(machine);
  enterGraphicsMode();
  drawFileSelectionScreen();
  const TerminalPicture picture = pictureOf(machine.display);
  struct Side {
    const char* name;
    int row0, column0, row1, column1;
  } sides[] = {
      {"top", 4, 18, 4, 61},
      {"bottom", 19, 18, 19, 61},
      {"left", 5, 18, 18, 18},
      {"right", 5, 61, 18, 61},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    const TerminalCell& first = picture.cells[side.row0 * TEXT_COLUMNS + side.column0];
    for (int row = side.row0; row <= side.row1; ++row) {
      for (int column = side.column0; column <= side.column1; ++column) {
        const TerminalCell& cell = picture.cells[row * TEXT_COLUMNS + column];
        EXPECT_EQ(cell.codepoint, first.codepoint) << "row " << row << " column " << column;
        EXPECT_EQ(cell.foreground, first.foreground) << "row " << row << " column " << column;
      }
    }
  }
}

// layedit's file list stands in six nested one-pixel frames, yellow outside to blue inside, which
// the cell rows and columns cut at other places on each side. Each side of the border keeps one
// colour in the terminal, the colour with the most pixels in that side's band of the window's
// picture: every cell of the side, the corners too, shows it or a colour that fills the cell
// there (the black outside and between the frames and the box, the white, the green title band,
// which has more pixels in the cell than a one-pixel line), and the side's outer cells between
// the corners all show it.
TEST(CellPicture, TheFileListBorderKeepsOneColourASide) {
  Machine machine;
  MachineScope scope(machine);
  enterGraphicsMode();
  drawFileSelectionScreen();
  const DisplayState& display = machine.display;
  const BorderSide sides[] = {
      {"top", 136, 64, 503, 77, 4, 17, 4, 61, 4, -1},
      {"bottom", 136, 301, 503, 319, 18, 17, 19, 61, 19, -1},
      {"left", 136, 64, 149, 319, 4, 17, 19, 18, -1, 17},
      {"right", 486, 64, 503, 319, 4, 60, 19, 61, -1, 61},
  };
  const TerminalPicture picture = pictureOf(display);
  for (const BorderSide& side : sides) {
    SCOPED_TRACE(side.name);
    const int dominant = dominantColourOfSide(display.graphics, side);
    for (int row = side.row0; row <= side.row1; ++row) {
      for (int column = side.column0; column <= side.column1; ++column) {
        SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
        expectSideCell(display, picture, side, dominant, row, column);
      }
    }
  }
  // Made from the last picture, of an empty screen or of the border with its inner frame taken
  // away, the picture is the one made from nothing.
  auto before = std::make_unique<DisplayState>(display);
  before->graphics.pixelsToDraw().fill(0);
  expectSameFromLastPicture(*before, display, picture);
  *before = display;
  drawFrame(147, 75, 488, 303, GCOLOR_BLACK);
  expectSameFromLastPicture(*before, display, pictureOf(display));
}

}  // namespace

// The hand-written table of wide characters says what the C library's wcwidth says in a UTF-8
// locale, on every double-byte character of CP932 (by the library's own conversion) but the
// user-defined ones, which show as the geta mark.
TEST(CellPicture, WideCharactersAreThoseTheLibraryDrawsWide) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int checked = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if ((lead >= 0xA0 && lead <= 0xDF) || (lead >= 0xF0 && lead <= 0xF9)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t codepoint = 0;
      char* inPtr = in;
      size_t inLeft = 2;
      char* outPtr = reinterpret_cast<char*>(&codepoint);
      size_t outLeft = sizeof codepoint;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
      if (outLeft != 0) continue;
      ++checked;
      EXPECT_EQ(isWideCodepoint(codepoint), wcwidth(static_cast<wchar_t>(codepoint)) == 2)
          << std::hex << "CP932 " << lead << trail << " U+" << codepoint;
    }
  }
  iconv_close(cd);
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(checked, 7724);
}
