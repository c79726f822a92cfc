// The placement editor through whole runs of the program on a real definition file: the ring of
// items, move mode with its start places and bounds, and what is written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "formdef/form_definition.h"
#include "tests/layedit/layedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Line numbers of the place tables in the file.
int fieldColumnLine(int i) {
  return 69 + i;
}
int fieldRowLine(int i) {
  return 97 + i;
}
int messageColumnLine(int i) {
  return 125 + i;
}
int messageRowLine(int i) {
  return 135 + i;
}

const char LIST_HELP[] = "[↑↓]…レコード移動  [ESC]…中止　[RETURN]…決定  [SHIFT+RETURN]…終了";
const char MOVE_HELP[] = "[↑↓←→]…レコード移動  [ESC]…消去　[RETURN]…決定";

// A form with something in every kind of slot: a four-byte name of size 10, an empty name,
// a Japanese name, a 60-byte message and an empty one.
DefinitionFile sampleForm() {
  DefinitionFile form;
  form.bytesRemaining = 1600 - 10 - 5 - 8 - 3;
  form.fieldName[0] = "NAME";
  form.fieldSize[0] = 10;
  form.fieldName[1] = "氏名";
  form.fieldSize[1] = 5;
  form.fieldName[2] = "";  // empty name, still a field of the ring
  form.fieldSize[2] = 8;
  form.fieldName[27] = "LAST";
  form.fieldSize[27] = 3;
  form.messageText[0] = "FIRST";
  form.messageText[1] = std::string(60, 'M');
  form.messageText[9] = "お知らせ";
  return form;
}

std::string placeOf(const std::string& bytes, int columnLine, int rowLine) {
  return fileLine(bytes, rowLine) + "/" + fileLine(bytes, columnLine);
}

struct BroughtInCase;

class PlacementEditorTest : public ::testing::Test {
 protected:
  ScratchFolder folder;

  // The first picture of move mode for the case's item, placed at row and column by the file.
  std::unique_ptr<LayeditRun> firstMoveFrame(const BroughtInCase& c, int row, int column);

  void writeForm(const DefinitionFile& form) { writeFile("FORM.RPK", definitionText(form)); }

  // A run that has chosen FORM.RPK from the list and waits in the placement editor.
  LayeditRun& chosen(LayeditRun& run) {
    run.keys.press(PhysicalKey::Return);
    return run;
  }
};

TEST_F(PlacementEditorTest, RingWrapsAtBothEndsAndSkipsNothing) {
  writeForm(sampleForm());
  struct Step {
    int downs;
    int ups;
    const char* line;
  };
  const Step steps[] = {
      {0, 0, "REC No. 0:NAME"},
      {0, 1, "MES No. 9:お知らせ"},  // up on field 0
      {0, 10, "MES No. 0:FIRST"},
      {0, 11, "REC No.27:LAST"},  // up on message 0
      {27, 0, "REC No.27:LAST"},
      {28, 0, "MES No. 0:FIRST"},  // down on field 27
      {37, 0, "MES No. 9:お知らせ"},
      {38, 0, "REC No. 0:NAME"},  // down on message 9
      {1, 0, "REC No. 1:氏名"},
      {2, 0, "REC No. 2:"},  // an empty name ends the line after the colon
      {0, 8, "MES No. 2:"},
      {30, 0, "MES No. 2:"},  // just after the 60-byte message: none of its text is left
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    LayeditRun run;
    chosen(run).keys.press(PhysicalKey::Down, step.downs).press(PhysicalKey::Up, step.ups);
    run.start();
    EXPECT_EQ(rowText(run.display(), 2, 6), step.line);
    EXPECT_EQ(rowText(run.display(), 24, 5), LIST_HELP);
    EXPECT_EQ(attributeAt(run.display(), 2, 6), 0x01);
  }
}

TEST_F(PlacementEditorTest, ReturnWithoutArrowsPlacesAtTheStartOrKeepsThePlace) {
  DefinitionFile form = sampleForm();
  form.fieldColumn[1] = 20;
  form.fieldRow[1] = 10;
  form.messageColumn[9] = 30;
  form.messageRow[9] = 12;
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return, 2);                    // field 0: start place
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return, 2);   // field 1: kept
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return, 2);   // field 2, empty name
  run.keys.press(PhysicalKey::Up, 3).press(PhysicalKey::Return, 2);  // message 9: kept
  run.keys.press(PhysicalKey::Up).press(PhysicalKey::Return, 2);     // message 8, empty text
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  EXPECT_EQ(run.status, 0);
  std::string bytes = readFile("FORM.RPK");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(0), fieldRowLine(0)), "4 /4 ");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(1), fieldRowLine(1)), "10 /20 ");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(2), fieldRowLine(2)), "4 /4 ");
  EXPECT_EQ(placeOf(bytes, messageColumnLine(9), messageRowLine(9)), "12 /30 ");
  EXPECT_EQ(placeOf(bytes, messageColumnLine(8), messageRowLine(8)), "3 /3 ");
}

TEST_F(PlacementEditorTest, EscInMoveModeTakesTheItemOff) {
  DefinitionFile form = sampleForm();
  form.fieldColumn[1] = 20;
  form.fieldRow[1] = 10;
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return).press(PhysicalKey::Escape);  // field 0 never placed
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return).press(PhysicalKey::Right, 3);
  run.keys.press(PhysicalKey::Escape);  // field 1 does not go back to where it was
  run.keys.press(PhysicalKey::Up, 2).press(PhysicalKey::Return).press(PhysicalKey::Escape);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  std::string bytes = readFile("FORM.RPK");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(0), fieldRowLine(0)), "0 /0 ");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(1), fieldRowLine(1)), "0 /0 ");
  EXPECT_EQ(placeOf(bytes, messageColumnLine(9), messageRowLine(9)), "0 /0 ");
  EXPECT_EQ(rowText(run.display(), 10), "");
}

// Row and column after many presses of one arrow from the start place; each bound stops the
// item where its text ends at the farthest column it may take.
TEST_F(PlacementEditorTest, ArrowsStopAtTheBoundsOfEachKind) {
  writeForm(sampleForm());
  struct Case {
    const char* what;
    int downsToItem;  // from field 0 along the ring
    PhysicalKey arrow;
    bool field;
    int item;
    const char* place;  // row/column as the file holds them
  };
  const Case cases[] = {
      {"field up", 0, PhysicalKey::Up, true, 0, "4 /4 "},
      {"field down", 0, PhysicalKey::Down, true, 0, "22 /4 "},
      {"field left", 0, PhysicalKey::Left, true, 0, "4 /4 "},
      {"15-byte field right, text ends at 77", 0, PhysicalKey::Right, true, 0, "4 /63 "},
      {"field of size 0 and no name right", 3, PhysicalKey::Right, true, 3, "4 /77 "},
      {"message up", 28, PhysicalKey::Up, false, 0, "3 /3 "},
      {"message down", 28, PhysicalKey::Down, false, 0, "23 /3 "},
      {"message left", 28, PhysicalKey::Left, false, 0, "3 /3 "},
      {"5-byte message right, text ends at 78", 28, PhysicalKey::Right, false, 0, "3 /74 "},
      {"60-byte message right", 29, PhysicalKey::Right, false, 1, "3 /19 "},
      {"empty message right", 30, PhysicalKey::Right, false, 2, "3 /79 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayeditRun run;
    chosen(run).keys.press(PhysicalKey::Down, c.downsToItem).press(PhysicalKey::Return);
    run.keys.press(c.arrow, 100).press(PhysicalKey::Return);
    run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    run.start();
    std::string bytes = readFile("FORM.RPK");
    if (c.field) {
      EXPECT_EQ(placeOf(bytes, fieldColumnLine(c.item), fieldRowLine(c.item)), c.place);
    } else {
      EXPECT_EQ(placeOf(bytes, messageColumnLine(c.item), messageRowLine(c.item)), c.place);
    }
    writeForm(sampleForm());
  }
}

TEST_F(PlacementEditorTest, ArrowsMoveOneCellAndShiftReturnIsNotReturnInMoveMode) {
  writeForm(sampleForm());
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Right, 5).press(PhysicalKey::Down, 2).press(PhysicalKey::Left);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);  // stays in move mode, moves nothing
  run.keys.press(PhysicalKey::Up, SHIFT_STATE_SHIFT);      // 261 is not up
  run.keys.press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  EXPECT_EQ(placeOf(readFile("FORM.RPK"), fieldColumnLine(0), fieldRowLine(0)), "6 /8 ");
}

TEST_F(PlacementEditorTest, MoveModeShowsOnlyItsOwnKeyHelp) {
  writeForm(sampleForm());
  for (int downs : {0, 28}) {
    LayeditRun run;
    chosen(run).keys.press(PhysicalKey::Down, downs).press(PhysicalKey::Return);
    run.keys.press(PhysicalKey::Right);
    run.start();
    const DisplayState& display = run.display();
    EXPECT_EQ(rowText(display, 24), "             " + std::string(MOVE_HELP));
    for (int column = 3; column <= 75; ++column) EXPECT_EQ(attributeAt(display, 24, column), 0x01);
    EXPECT_EQ(pixelAt(display, 100, 370), 5);  // the cyan bar behind it
  }
}

TEST_F(PlacementEditorTest, MovedItemIsDrawnAtEachStepAndLeavesNothingBehind) {
  writeForm(sampleForm());
  LayeditRun run;
  chosen(run)
      .keys.press(PhysicalKey::Return)
      .press(PhysicalKey::Down, 3)
      .press(PhysicalKey::Right, 2);
  run.start();
  const DisplayState& display = run.display();
  EXPECT_EQ(rowText(display, 4), "");
  EXPECT_EQ(rowText(display, 7), "     NAME:??????????");
  // Frame at row 7, column 6, 15 bytes wide; the old frame at row 4 is gone.
  EXPECT_EQ(pixelAt(display, 40, 96), 0);
  EXPECT_EQ(pixelAt(display, 160, 112), 0);
  EXPECT_EQ(pixelAt(display, 24, 48), 7);
  EXPECT_EQ(pixelAt(display, 144, 64), 7);
}

// A message has no frame, yet its eraser takes the rectangle a frame would: on row 3 that
// reaches the title band's last pixel row, which nothing paints again.
TEST_F(PlacementEditorTest, MovedMessageLeavesNoTextAndItsEraserTakesTheFrameRectangle) {
  writeForm(sampleForm());
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Down, 28).press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Right, 2);
  run.start();
  const DisplayState& display = run.display();
  EXPECT_EQ(rowText(display, 3), "    FIRST");
  // Erased at column 3, then at column 4: pixels 16 to 8 * (3 + 5) = 64 of row 32.
  EXPECT_EQ(pixelAt(display, 16, 32), 7);
  EXPECT_EQ(pixelAt(display, 64, 32), 7);
  EXPECT_EQ(pixelAt(display, 65, 32), 4);
  EXPECT_EQ(pixelAt(display, 40, 31), 4);
}

TEST_F(PlacementEditorTest, PlacesOutsideTheBoundsComeWithinThemAtOnce) {
  DefinitionFile form = sampleForm();
  form.fieldColumn[0] = 90;  // past the screen
  form.fieldRow[0] = 30;
  form.fieldName[1] = "ABCDEFGHIJKLMNOP";  // 16 bytes
  form.fieldSize[1] = 60;                  // a 77-byte layout text
  form.fieldColumn[1] = 70;
  form.fieldRow[1] = 2;
  form.messageColumn[0] = 1;
  form.messageRow[0] = 1;
  form.messageColumn[1] = -5;
  form.messageRow[1] = 24;
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return, 2);
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return).press(PhysicalKey::Right);
  run.keys.press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Down, 27).press(PhysicalKey::Return, 2);
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return).press(PhysicalKey::Down);
  run.keys.press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  std::string bytes = readFile("FORM.RPK");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(0), fieldRowLine(0)), "22 /63 ");
  EXPECT_EQ(placeOf(bytes, fieldColumnLine(1), fieldRowLine(1)), "4 /4 ");
  EXPECT_EQ(placeOf(bytes, messageColumnLine(0), messageRowLine(0)), "3 /3 ");
  EXPECT_EQ(placeOf(bytes, messageColumnLine(1), messageRowLine(1)), "23 /3 ");
}

// An item that a file places outside its bounds, brought within them as move mode starts.
struct BroughtInCase {
  const char* what;
  bool field;
  int number;
  int row, column;            // the place the file gives
  int shownRow, shownColumn;  // where move mode brings it
};

std::unique_ptr<LayeditRun> PlacementEditorTest::firstMoveFrame(const BroughtInCase& c, int row,
                                                                int column) {
  DefinitionFile form = sampleForm();
  form.fieldName[1] = "ABCDEFGHIJKLMNOP";
  form.fieldSize[1] = 60;  // a 77-byte layout text
  form.fieldRow[27] = 10;  // a neighbour that stays
  form.fieldColumn[27] = 30;
  if (c.field) {
    form.fieldRow[c.number] = row;
    form.fieldColumn[c.number] = column;
  } else {
    form.messageRow[c.number] = row;
    form.messageColumn[c.number] = column;
  }
  writeForm(form);
  auto run = std::make_unique<LayeditRun>();
  chosen(*run).keys.press(PhysicalKey::Down, c.field ? c.number : FIELD_COUNT + c.number);
  run->keys.press(PhysicalKey::Return);
  run->start();
  return run;
}

// The same cells, the same colours of what they show (a blank or a space shows no colour), and
// the same graphics.
void expectSameScreen(const DisplayState& brought, const DisplayState& standing) {
  int differentCells = 0;
  for (int n = 0; n < TEXT_CELLS; ++n) {
    const uint16_t word = brought.text.chars[n];
    const bool blank = word == 0 || word == ' ';
    differentCells += word != standing.text.chars[n] ||
                      (!blank && brought.text.attrs[n] != standing.text.attrs[n]);
  }
  EXPECT_EQ(differentCells, 0);
  int differentPixels = 0;
  for (size_t i = 0; i < brought.graphics.pixels().size(); ++i) {
    differentPixels += brought.graphics.pixels()[i] != standing.graphics.pixels()[i];
  }
  EXPECT_EQ(differentPixels, 0);
}

// The first picture of move mode for such an item is the one that an item already standing at
// the place it comes to gets: nothing of it stays at the old place, however it was drawn there.
TEST_F(PlacementEditorTest, AnItemBroughtWithinItsBoundsLeavesNothingAtItsOldPlace) {
  const BroughtInCase cases[] = {
      {"a field on the row above the bounds", true, 0, 3, 10, 4, 10},
      {"a field over the title band, running on", true, 1, 2, 70, 4, 4},
      {"a field off the screen", true, 0, 30, 90, 22, 63},
      {"a field with its frame on the black margin", true, 0, 12, 1, 12, 4},
      {"a message at the top left corner", false, 0, 1, 1, 3, 3},
      {"a message on the key-help bar, left of the screen", false, 1, 24, -5, 23, 3},
  };
  for (const BroughtInCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto brought = firstMoveFrame(c, c.row, c.column);
    const auto standing = firstMoveFrame(c, c.shownRow, c.shownColumn);
    expectSameScreen(brought->display(), standing->display());
  }
}

// The form of the report: field 0 "NAME" of size 3 at row 3 shows only at row 4, framed.
TEST_F(PlacementEditorTest, AFieldOnTheRowAboveItsBoundsShowsOnlyWhereItIsBrought) {
  DefinitionFile form;
  form.fieldName[0] = "NAME";
  form.fieldSize[0] = 3;
  form.fieldColumn[0] = 10;
  form.fieldRow[0] = 3;
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return);
  run.start();
  EXPECT_EQ(rowText(run.display(), 3), "");
  EXPECT_EQ(rowText(run.display(), 4), std::string(9, ' ') + "NAME:???");
  EXPECT_EQ(pixelAt(run.display(), 72, 48), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(run.display(), 72, 40), GCOLOR_WHITE);  // the old frame's left edge
}

TEST_F(PlacementEditorTest, AFieldWiderThanTheWorkAreaLeavesNothingBehindWhenMoved) {
  DefinitionFile form = sampleForm();
  form.fieldName[0] = "ABCDEFGHIJKLMNOP";
  form.fieldSize[0] = 60;  // 77 bytes from column 4 reach column 80
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return).press(PhysicalKey::Down);
  run.start();
  EXPECT_EQ(rowText(run.display(), 4), "");
  EXPECT_EQ(rowText(run.display(), 5), "   ABCDEFGHIJKLMNOP:" + std::string(60, '?'));
  EXPECT_EQ(rowText(run.display(), 6), "");
}

TEST_F(PlacementEditorTest, MoveModeDropsKeysTypedAheadAndListModeKeepsThem) {
  writeForm(sampleForm());
  {
    // Typed ahead: RETURN for the list, RETURN into move mode, then three arrows that the
    // emptying before the first move-mode wait drops.
    LayeditRun run;
    typeAhead(*run.machine, 13);
    typeAhead(*run.machine, 13);
    for (int i = 0; i < 3; ++i) typeAhead(*run.machine, 4, true);
    run.keys.press(PhysicalKey::Return).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    run.start();
    EXPECT_EQ(placeOf(readFile("FORM.RPK"), fieldColumnLine(0), fieldRowLine(0)), "4 /4 ");
  }
  writeForm(sampleForm());
  {
    // A down arrow typed ahead in list mode is kept: field 1 is the one placed.
    LayeditRun run;
    typeAhead(*run.machine, 13);
    typeAhead(*run.machine, 24, true);
    run.keys.press(PhysicalKey::Return, 2).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    run.start();
    std::string bytes = readFile("FORM.RPK");
    EXPECT_EQ(placeOf(bytes, fieldColumnLine(0), fieldRowLine(0)), "0 /0 ");
    EXPECT_EQ(placeOf(bytes, fieldColumnLine(1), fieldRowLine(1)), "4 /4 ");
  }
}

TEST_F(PlacementEditorTest, ShiftReturnRewritesOnlyThePlaceTables) {
  DefinitionFile form = sampleForm();
  form.lockFlag = 1;
  form.bytesRemaining = 1234;  // disagrees with the sizes, and stays so
  form.fieldColumn[5] = 10;
  form.fieldRow[5] = 8;
  form.messageColumn[3] = 7;
  form.messageRow[3] = 0;  // half a place: not placed, but kept as it stands
  writeForm(form);
  LayeditRun run;
  chosen(run).keys.press(PhysicalKey::Return).press(PhysicalKey::Down, 2).press(PhysicalKey::Right);
  run.keys.press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Down, 5).press(PhysicalKey::Return).press(PhysicalKey::Escape);
  run.keys.press(PhysicalKey::Up, 6).press(PhysicalKey::Return, 2);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  EXPECT_EQ(run.status, 0);

  DefinitionFile expected = form;
  expected.fieldColumn[0] = 5;
  expected.fieldRow[0] = 6;
  expected.fieldColumn[5] = 0;
  expected.fieldRow[5] = 0;
  expected.messageColumn[9] = 3;
  expected.messageRow[9] = 3;
  EXPECT_EQ(readFile("FORM.RPK"), definitionText(expected));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"FORM.RPK"});
}

TEST_F(PlacementEditorTest, EscInListModeWritesNothingAfterMoves) {
  DefinitionFile form = sampleForm();
  form.fieldColumn[0] = 10;
  form.fieldRow[0] = 10;
  // Lines written loosely, as another editor might: the file must stay as it is.
  std::string bytes = definitionText(form);
  bytes.replace(0, 4, "0\n");
  writeFile("FORM.RPK", bytes);
  LayeditRun run;
  chosen(run)
      .keys.press(PhysicalKey::Return)
      .press(PhysicalKey::Right, 4)
      .press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return, 2);
  run.keys.press(PhysicalKey::Escape);
  run.start();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("FORM.RPK"), bytes);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"FORM.RPK"});
}

}  // namespace
