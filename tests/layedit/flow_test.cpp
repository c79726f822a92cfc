// The main flow: from the file list to the layout screen and out again, the file error stop
// for an empty choice, and the file written back under the name it has on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "tests/layedit/layedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

class LayeditFlowTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

// The file error stop's screen, its status, and the one line it says once the screen is gone.
void expectFileErrorScreen(const LayeditRun& run, const std::string& said) {
  EXPECT_EQ(run.status, EXIT_STATUS_FAILED);
  EXPECT_EQ(run.machine->afterScreen, std::vector<std::string>{said});
  EXPECT_EQ(rowText(run.display(), 1), "FILE ERROR");
  EXPECT_EQ(rowText(run.display(), 2), "HIT ANY KEY");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(rowText(run.display(), row), "") << row;
  EXPECT_EQ(pixelAt(run.display(), 300, 200), GCOLOR_BLACK);
}

TEST_F(LayeditFlowTest, AnEmptyChoiceIsAFileErrorAndReadsNoFileNamedDotRpk) {
  // A file named ".RPK" is hidden and has no base name: it is never the user's choice.
  DefinitionFile placed;
  placed.fieldColumn[0] = 10;
  placed.fieldRow[0] = 10;
  writeFile(".RPK", definitionText(placed));
  for (PhysicalKey key : {PhysicalKey::Return, PhysicalKey::Escape}) {
    LayeditRun run;
    run.keys.press(key).press(PhysicalKey::Return);
    run.start();
    expectFileErrorScreen(run, "no form definition file chosen");
    EXPECT_EQ(formDefinition().fieldColumn[0], 0);
    EXPECT_EQ(run.keys.pending(), 0u);  // the stop waited for its one key
  }
}

TEST_F(LayeditFlowTest, EscOnTheListOfAFolderWithFilesIsAFileErrorToo) {
  writeFile("AB.RPK", definitionText(DefinitionFile{}));
  LayeditRun run;
  run.keys.press(PhysicalKey::Escape).press(PhysicalKey::Return);
  run.start();
  expectFileErrorScreen(run, "no form definition file chosen");
  EXPECT_EQ(readFile("AB.RPK"), definitionText(DefinitionFile{}));
}

TEST_F(LayeditFlowTest, TheListedFileIsLoadedAndWrittenBackUnderItsNameOnDisk) {
  DefinitionFile form;
  form.fieldName[0] = "CODE";
  form.fieldSize[0] = 4;
  form.fieldSize[1] = 2;
  writeFile("abc.rpk", definitionText(form));
  writeFile("ABC.RPB", "");
  LayeditRun run;
  run.keys.press(PhysicalKey::Return);  // the only name listed
  run.keys.press(PhysicalKey::Return).press(PhysicalKey::Return);
  run.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  EXPECT_EQ(run.status, 0);
  EXPECT_STREQ(definitionFileName(), "ABC.RPK");
  form.fieldColumn[0] = 4;
  form.fieldRow[0] = 4;
  EXPECT_EQ(readFile("abc.rpk"), definitionText(form));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPB", "abc.rpk"}));
}

TEST_F(LayeditFlowTest, OfTwoNamesDifferingInCaseTheOneChosenIsTheOneWritten) {
  DefinitionFile upper;
  upper.fieldName[0] = "UPPER";
  DefinitionFile lower;
  lower.fieldName[0] = "LOWER";
  writeFile("AB.RPK", definitionText(upper));
  writeFile("ab.rpk", definitionText(lower));
  LayeditRun run;
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return);  // ab.rpk sorts second
  run.keys.press(PhysicalKey::Return, 2).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  run.start();
  EXPECT_EQ(readFile("AB.RPK"), definitionText(upper));
  lower.fieldColumn[0] = 4;
  lower.fieldRow[0] = 4;
  EXPECT_EQ(readFile("ab.rpk"), definitionText(lower));
}

TEST_F(LayeditFlowTest, AFileNamedInUtf8IsLoadedAndRewrittenUnderThatName) {
  struct Case {
    const char* chosen;
    const char* alsoThere;  // another file, or nullptr
    int downs;
  };
  const Case cases[] = {
      {"顧客.rpk", nullptr, 0},
      // Among half-width kana that show as themselves.
      {"顧客名簿.rpk", "ｱｲｳ.rpk", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    ScratchFolder caseFolder;
    DefinitionFile form;
    form.fieldName[0] = "顧客番号";
    form.fieldSize[0] = 6;
    form.fieldName[1] = "氏名";
    form.fieldSize[1] = 20;
    form.fieldColumn[1] = 30;
    form.fieldRow[1] = 12;
    form.bytesRemaining = 1574;
    form.messageText[0] = "顧客名簿";
    form.messageColumn[0] = 2;
    form.messageRow[0] = 20;
    const std::string original = definitionText(form);
    writeFile(c.chosen, original);
    DefinitionFile other;
    other.fieldName[0] = "OTHER";
    if (c.alsoThere) writeFile(c.alsoThere, definitionText(other));
    const std::vector<std::string> namesBefore = folderNames();

    LayeditRun run;
    run.keys.press(PhysicalKey::Down, c.downs).press(PhysicalKey::Return);
    run.keys.press(PhysicalKey::Return, 2).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    run.start();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folderNames(), namesBefore);
    if (c.alsoThere) {
      EXPECT_EQ(readFile(c.alsoThere), definitionText(other));
    }

    const std::string written = readFile(c.chosen);
    std::vector<int> changedLines;
    for (int n = 1; n <= 144; ++n) {
      if (fileLine(written, n) != fileLine(original, n)) changedLines.push_back(n);
    }
    EXPECT_EQ(changedLines, (std::vector<int>{69, 97}));  // the first field's column and row
    form.fieldColumn[0] = 4;
    form.fieldRow[0] = 4;
    EXPECT_EQ(written, definitionText(form));
  }
}

TEST_F(LayeditFlowTest, NormalEndLeavesTheLayoutListModeAndEditingKeys) {
  DefinitionFile form;
  form.fieldName[0] = "CODE";
  form.fieldSize[0] = 4;
  form.fieldColumn[0] = 10;
  form.fieldRow[0] = 8;
  form.messageText[0] = "HELLO";
  writeFile("AB.RPK", definitionText(form));
  LayeditRun run;
  run.keys.press(PhysicalKey::Return).press(PhysicalKey::Escape);
  run.start();
  const DisplayState& display = run.display();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(rowText(display, 2), "     REC No. 0:CODE");
  EXPECT_EQ(rowText(display, 8), "         CODE:????");
  EXPECT_EQ(rowText(display, 24, 5),
            "[↑↓]…レコード移動  [ESC]…中止　[RETURN]…決定  [SHIFT+RETURN]…終了");
  EXPECT_EQ(pixelAt(display, 72, 112), GCOLOR_BLACK);  // the field's frame
  EXPECT_EQ(pixelAt(display, 100, 20), GCOLOR_GREEN);
  EXPECT_EQ(display.screen.row, 2);
  EXPECT_EQ(display.screen.column, 20);
  EXPECT_FALSE(display.screen.cursorVisible);
  EXPECT_EQ(display.screen.attribute, 0xE1);
  EXPECT_TRUE(display.graphics.shown);
  EXPECT_EQ(run.machine->editingKeyDefinitions[4], KEY_UP);
  EXPECT_EQ(run.machine->editingKeyDefinitions[7], KEY_DOWN);
}

}  // namespace
