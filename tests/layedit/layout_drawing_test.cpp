// The layout screen, the layout texts and the drawing of placed items, called on a fresh
// machine with the definition set by hand.
#include "layedit/layout_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "formdef/form_definition.h"
#include "machine/machine.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_text.h"

namespace {

class LayoutDrawingTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProgramRun> fresh = std::make_unique<ProgramRun>();
  MachineScope scope{fresh->machine};
  FormDefinition& form = formDefinition();

  void SetUp() override { enterGraphicsMode(); }
  const DisplayState& display() const { return fresh->machine.display; }

  void setName(int field, const std::string& utf8) {
    std::snprintf(form.fieldName[field], sizeof form.fieldName[field], "%s",
                  utf8ToSjis(utf8).c_str());
  }
  void setMessage(int message, const std::string& utf8) {
    std::snprintf(form.messageText[message], sizeof form.messageText[message], "%s",
                  utf8ToSjis(utf8).c_str());
  }
  // Every pixel of the rectangle has the colour.
  void expectBox(int x1, int y1, int x2, int y2, uint8_t colour) {
    int wrong = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) wrong += pixelAt(display(), x, y) != colour;
    }
    EXPECT_EQ(wrong, 0) << "in (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
  }
  int blackPixelsIn(int x1, int y1, int x2, int y2) {
    int count = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) count += pixelAt(display(), x, y) == GCOLOR_BLACK;
    }
    return count;
  }
};

TEST_F(LayoutDrawingTest, LayoutTextsAreNameColonAndOneMarkPerByte) {
  setName(0, "NAME");
  form.fieldSize[0] = 10;
  setName(1, "氏名");
  form.fieldSize[1] = 3;
  form.fieldSize[2] = 60;  // empty name
  setName(3, "ABCDEFGHIJKLMNOP");
  form.fieldSize[3] = 60;  // the longest text: 77 bytes
  setName(4, "ZERO");      // size 0
  setName(5, "BIG");
  form.fieldSize[5] = 500;  // outside what a record holds, from a foreign file
  setName(6, "NEG");
  form.fieldSize[6] = -3;
  EXPECT_EQ(fieldLayoutText(0), "NAME:??????????");
  EXPECT_EQ(sjisToUtf8(fieldLayoutText(1)), "氏名:???");
  EXPECT_EQ(fieldLayoutText(2), ":" + std::string(60, '?'));
  EXPECT_EQ(fieldLayoutText(3).size(), 77u);
  EXPECT_EQ(fieldLayoutText(4), "ZERO:");
  EXPECT_EQ(fieldLayoutText(5), "BIG:" + std::string(60, '?'));
  EXPECT_EQ(fieldLayoutText(6), "NEG:");
  EXPECT_EQ(fieldLayoutText(7), ":");
}

TEST_F(LayoutDrawingTest, ScreenHasBandWorkAreaBarAndTenShadowLines) {
  drawLayoutScreen();
  expectBox(16, 16, 623, 32, GCOLOR_GREEN);
  expectBox(16, 33, 623, 366, GCOLOR_WHITE);
  expectBox(16, 367, 622, 384, GCOLOR_CYAN);
  expectBox(623, 367, 623, 384, GCOLOR_WHITE);  // the bar stops one pixel short
  expectBox(0, 0, 639, 15, GCOLOR_BLACK);
  expectBox(0, 16, 15, 399, GCOLOR_BLACK);
  int blue = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) blue += pixelAt(display(), x, y) == GCOLOR_BLUE;
  }
  int expectedBlue = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    int x = 624 + 3 * i, y = 385 + 3 * i;
    expectBox(x, 16 + 5 * i, x, 384 + 3 * i, GCOLOR_BLUE);
    expectBox(16 + 5 * i, y, x, y, GCOLOR_BLUE);
    EXPECT_EQ(pixelAt(display(), x, 15 + 5 * i), GCOLOR_BLACK);
    EXPECT_EQ(pixelAt(display(), 15 + 5 * i, y), GCOLOR_BLACK);
    EXPECT_EQ(pixelAt(display(), x + 1, y), GCOLOR_BLACK);
    expectedBlue += (384 + 3 * i) - (16 + 5 * i) + 1 + x - (16 + 5 * i) + 1;
  }
  // The lines cross only where a vertical line meets a horizontal one to its left.
  int crossings = 0;
  for (int v = 0; v < 5; ++v) {
    for (int h = 0; h < 5; ++h) {
      int x = 624 + 3 * v, y = 385 + 3 * h;
      crossings += y >= 16 + 5 * v && y <= 384 + 3 * v && x >= 16 + 5 * h && x <= 624 + 3 * h;
    }
  }
  EXPECT_EQ(blue, expectedBlue - crossings);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(display(), row), "") << row;
}

TEST_F(LayoutDrawingTest, PlacedFieldShowsItsTextInAFrameAroundIt) {
  drawLayoutScreen();
  setName(0, "NAME");
  form.fieldSize[0] = 10;
  form.fieldRow[0] = 5;
  form.fieldColumn[0] = 10;
  form.fieldRow[1] = 20;  // empty name, size 0: ":" in a frame 8 pixels wide
  form.fieldColumn[1] = 40;
  drawPlacedItems();
  EXPECT_EQ(rowText(display(), 5), std::string(9, ' ') + "NAME:??????????");
  EXPECT_EQ(attributeAt(display(), 5, 10), 0x01);
  EXPECT_EQ(attributeAt(display(), 5, 24), 0x01);
  // The frame's edges: top and left on the text's first pixels, right and bottom just past it.
  expectBox(72, 64, 192, 64, GCOLOR_BLACK);
  expectBox(72, 80, 192, 80, GCOLOR_BLACK);
  expectBox(72, 64, 72, 80, GCOLOR_BLACK);
  expectBox(192, 64, 192, 80, GCOLOR_BLACK);
  expectBox(73, 65, 191, 79, GCOLOR_WHITE);
  EXPECT_EQ(blackPixelsIn(16, 33, 623, 366), 2 * 121 + 2 * 15 + 2 * 9 + 2 * 15);
  EXPECT_EQ(rowText(display(), 20), std::string(39, ' ') + ":");
  expectBox(312, 304, 320, 304, GCOLOR_BLACK);
  expectBox(312, 320, 320, 320, GCOLOR_BLACK);
  expectBox(313, 305, 319, 319, GCOLOR_WHITE);
}

TEST_F(LayoutDrawingTest, HalfPlacedItemsAreNotDrawnAndLaterTextCoversEarlier) {
  drawLayoutScreen();
  setName(0, "ONLYCOLUMN");
  form.fieldColumn[0] = 10;
  setName(1, "ONLYROW");
  form.fieldRow[1] = 6;
  setMessage(0, "HALF");
  form.messageColumn[0] = 5;
  setMessage(1, "HALFTOO");
  form.messageRow[1] = 7;
  setMessage(2, "");  // placed, draws nothing
  form.messageRow[2] = 8;
  form.messageColumn[2] = 8;
  setName(2, "UNDER");
  form.fieldSize[2] = 6;
  form.fieldRow[2] = 10;
  form.fieldColumn[2] = 10;
  setMessage(3, "お知らせ");
  form.messageRow[3] = 10;
  form.messageColumn[3] = 12;
  drawPlacedItems();
  for (int row : {1, 5, 6, 7, 8}) EXPECT_EQ(rowText(display(), row), "") << row;
  EXPECT_EQ(rowText(display(), 10), std::string(9, ' ') + "UNお知らせ??");
  // Only the covered field's frame is on the work area, and all of it.
  EXPECT_EQ(blackPixelsIn(16, 33, 623, 366), 2 * 97 + 2 * 15);
}

TEST_F(LayoutDrawingTest, ClearWorkAreaBlanksTextAndPaintsTheWholeAreaWhite) {
  drawLayoutScreen();
  setName(0, "NAME");
  form.fieldRow[0] = 22;
  form.fieldColumn[0] = 4;
  setMessage(0, "TEXT");
  form.messageRow[0] = 2;
  form.messageColumn[0] = 6;
  drawPlacedItems();
  clearWorkArea();
  expectBox(16, 33, 623, 384, GCOLOR_WHITE);
  expectBox(16, 16, 623, 32, GCOLOR_GREEN);
  EXPECT_EQ(pixelAt(display(), 624, 200), GCOLOR_BLUE);
  for (int n = 0; n < TEXT_CELLS; ++n) {
    ASSERT_EQ(display().text.chars[n], 0) << n;
    ASSERT_EQ(display().text.attrs[n], 0xE1) << n;
  }
}

// A place that a foreign file gives off the 80 x 25 screen is drawn where the text position
// puts it, on the last row or column (row and column 1 for those below 1), and like every text
// it stops before the screen's last cell, whose writing would scroll the layout up.
struct OffScreenCase {
  const char* what;
  bool field;
  int row, column;
  const char* text;                               // a message's text, or a field's name (of size 2)
  std::vector<std::pair<int, std::string>> rows;  // the rows that show something
  int framePixels;  // black pixels of the field's frame on the work area
};

// Makes the case's item the one item of definition.
void placeOnly(FormDefinition& definition, const OffScreenCase& c) {
  definition = FormDefinition{};
  if (c.field) {
    std::snprintf(definition.fieldName[0], sizeof definition.fieldName[0], "%s", c.text);
    definition.fieldSize[0] = 2;
    definition.fieldRow[0] = static_cast<int16_t>(c.row);
    definition.fieldColumn[0] = static_cast<int16_t>(c.column);
  } else {
    std::snprintf(definition.messageText[0], sizeof definition.messageText[0], "%s",
                  utf8ToSjis(c.text).c_str());
    definition.messageRow[0] = static_cast<int16_t>(c.row);
    definition.messageColumn[0] = static_cast<int16_t>(c.column);
  }
}

// The rows of the case show their texts, every other row nothing.
void expectRowsShown(const DisplayState& display, const OffScreenCase& c) {
  for (int row = 1; row <= TEXT_ROWS; ++row) {
    std::string expected;
    for (const auto& [shown, text] : c.rows) {
      if (shown == row) expected = text;
    }
    EXPECT_EQ(rowText(display, row), expected) << "row " << row;
  }
}

TEST_F(LayoutDrawingTest, PlacesOffTheScreenAreDrawnWhereTheTextPositionPutsThem) {
  const OffScreenCase cases[] = {
      {"below the screen", false, 26, 1, "OFF", {{25, "OFF"}}, 0},
      {"far below", false, 300, 78, "ABC", {{25, std::string(77, ' ') + "AB"}}, 0},
      {"cut before the last cell",
       false,
       25,
       50,
       "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
       {{25, std::string(49, ' ') + std::string(30, 'X')}},
       0},
      {"a double-byte character never takes the last cell",
       false,
       40,
       77,
       "あいう",
       {{25, std::string(76, ' ') + "あ"}},
       0},
      {"right of the screen, running on",
       false,
       10,
       300,
       "ABC",
       {{10, std::string(79, ' ') + "A"}, {11, "BC"}},
       0},
      {"a field above and right",
       true,
       -4,
       200,
       "FAR",
       {{1, std::string(79, ' ') + "F"}, {2, "AR:??"}},
       0},
      {"a field on the last cell", true, 30, 90, "NAME", {}, 0},
      {"a field left of the screen",
       true,
       12,
       -2,
       "NEG",
       {{12, "NEG:??"}},
       // Of the frame from x = -24 to 24 the work area holds its right edge and, from x = 16,
       // its top and bottom.
       17 + 2 * 8},
  };
  for (const OffScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    form = FormDefinition{};
    clearGraphics();
    drawLayoutScreen();
    placeOnly(form, c);
    drawPlacedItems();
    expectRowsShown(display(), c);
    EXPECT_EQ(blackPixelsIn(16, 33, 623, 366), c.framePixels);
  }
}

}  // namespace
