// The text screen services: colour numbers as attributes, positions, the cursor and clearing.
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/graphics.h"
#include "machine/machine.h"
#include "screen/console_io.h"
#include "tests/support/screen_text.h"

namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  Machine machine_;
  MachineScope scope_{machine_};
};

TEST_F(TextScreenTest, ColourNumbersGiveTheirAttributes) {
  struct {
    int16_t colour;
    uint8_t attribute;
  } const cases[] = {
      {0, 0x01}, {1, 0x21},  {2, 0x81},  {3, 0xA1},  {4, 0x41},  {5, 0x61},  {6, 0xC1},  {7, 0xE1},
      {8, 0x05}, {15, 0xE5}, {16, 0x03}, {23, 0xE3}, {24, 0x07}, {31, 0xE7}, {33, 0x27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    setTextColor(c.colour);
    setTextPosition(1, 1);
    consolePrintf("x");
    EXPECT_EQ(attributeAt(machine_.display, 1, 1), c.attribute);
  }
}

TEST_F(TextScreenTest, PositionsAreClampedToTheScreen) {
  struct {
    int16_t row, column;
    int cellRow, cellColumn;
  } const cases[] = {
      {1, 1, 1, 1},   {25, 80, 25, 80}, {12, 40, 12, 40}, {26, 10, 25, 10},  {30, 90, 25, 80},
      {3, 81, 3, 80}, {0, 0, 1, 1},     {-5, 7, 1, 7},    {7, -32768, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
    setTextPosition(c.row, c.column);
    EXPECT_EQ(machine_.display.screen.row, c.cellRow);
    EXPECT_EQ(machine_.display.screen.column, c.cellColumn);
  }
  // The next character goes to that cell.
  setTextPosition(12, 40);
  consolePrintf("Q");
  EXPECT_EQ(rowText(machine_.display, 12, 40, 40), "Q");
}

TEST_F(TextScreenTest, WritingTheLastCellScrollsTheScreen) {
  // As on a teletype console, the position moves on past the last cell at once, which takes
  // the screen up by one row.
  setTextPosition(1, 1);
  consolePrintf("top");
  setTextPosition(25, 80);
  consolePrintf("Q");
  EXPECT_EQ(rowText(machine_.display, 24, 80, 80), "Q");
  EXPECT_EQ(rowText(machine_.display, 1), "");
  EXPECT_EQ(machine_.display.screen.row, 25);
  EXPECT_EQ(machine_.display.screen.column, 1);
}

TEST_F(TextScreenTest, CursorFlagIsAnyNonzeroValue) {
  setCursorVisible(0);
  EXPECT_FALSE(machine_.display.screen.cursorVisible);
  setCursorVisible(-1);
  EXPECT_TRUE(machine_.display.screen.cursorVisible);
  setCursorVisible(0x100);
  EXPECT_TRUE(machine_.display.screen.cursorVisible);
}

TEST_F(TextScreenTest, ClearScreenBlanksBothPlanesAndHomesThePosition) {
  enterGraphicsMode();
  fillBox(0, 0, 639, 399, GCOLOR_YELLOW);
  setTextColor(5);
  setTextPosition(10, 10);
  consolePrintf("text");
  clearScreen();
  const DisplayState& display = machine_.display;
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    ASSERT_EQ(display.text.chars[cell], 0) << cell;
    ASSERT_EQ(display.text.attrs[cell], 0xE1) << cell;
  }
  for (uint8_t p : display.graphics.pixels()) ASSERT_EQ(p, GCOLOR_BLACK);
  EXPECT_TRUE(display.graphics.shown);
  EXPECT_EQ(display.graphics.palette[GCOLOR_YELLOW].red, 15);
  // The position is home and the colour is still magenta.
  consolePrintf("A");
  EXPECT_EQ(rowText(display, 1), "A");
  EXPECT_EQ(attributeAt(display, 1, 1), 0x61);
}

}  // namespace
