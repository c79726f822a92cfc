// The file list: which names it holds, how the ten-row window scrolls, and what RETURN and ESC
// leave for the main flow.
#include "layedit/file_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "formdef/form_definition.h"
#include "tests/layedit/layedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// What the file selection left behind, once it returned.
bool selectionReturned = false;
std::string nameLeft;

void selectOnly() {
  selectionReturned = false;
  installEditingKeys();
  enterGraphicsMode();
  chooseDefinitionFile();
  selectionReturned = true;
  nameLeft = definitionFileName();
}

// The file selection alone, with definitionFileName holding `before` when it starts.
std::string before;
void selectWithNameSet() {
  std::snprintf(definitionFileName(), DEFINITION_FILE_NAME_SIZE, "%s", before.c_str());
  selectOnly();
}

// The shown names of the listed files, in the list's order.
std::vector<std::string> shownNames() {
  std::vector<std::string> names;
  for (ListedDefinitionFile& file : gatherDefinitionFiles()) names.push_back(file.shownName);
  return names;
}

void touch(const std::string& name) {
  writeFile(name, "0 \r\n");
}

std::vector<std::string> listRows(const DisplayState& display) {
  std::vector<std::string> rows;
  for (int r = 0; r < 10; ++r) rows.push_back(rowText(display, 8 + r, 47, 58));
  return rows;
}

// The list row whose first cell is reversed, or -1 when none is.
int highlightedRow(const DisplayState& display) {
  int found = -1;
  for (int r = 0; r < 10; ++r) {
    if (attributeAt(display, 8 + r, 47) == 0x05) {
      EXPECT_EQ(found, -1) << "two rows highlighted";
      found = r;
    }
  }
  return found;
}

class FileSelectionTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

TEST_F(FileSelectionTest, ListedNamesFollowTheEightThreeRuleInAnyCase) {
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"AB.RPK", true},      {"ab.rpk", true},         {"Ab.rPk", true},  {"ABCDEFGH.RPK", true},
      {"A.RPK", true},       {"ABCDEFGHI.RPK", false}, {".RPK", false},   {"A.B.RPK", false},
      {"AB.RPKX", false},    {"AB.RP", false},         {"AB.rpb", false}, {"AB", false},
      {"AB.RPK.BAK", false}, {"AB.RPK ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isListedDefinitionName(c.name), c.listed) << c.name;
  }
}

TEST_F(FileSelectionTest, OnlyRegularVisibleFilesAreGatheredSortedByName) {
  touch("ZED.RPK");
  touch("abc.rpk");
  touch("ABD.RPK");
  touch(".HIDDEN.RPK");
  touch("NOTES.TXT");
  touch("LONGNAME9.RPK");
  std::filesystem::create_directory("FOLDER.RPK");
  std::filesystem::create_symlink("NOWHERE.RPK", "DANGLING.RPK");
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"ABD.RPK", "ZED.RPK", "abc.rpk"}));
}

TEST_F(FileSelectionTest, NamesInUtf8AreShownAndMeasuredInShiftJisAndOtherBytesAsTheyAre) {
  struct Case {
    const char* nameOnDisk;
    const char* shownText;  // the list cells read back; nullptr when the name is not listed
    const char* nameLeft;   // definitionFileName after RETURN, in Shift_JIS
  };
  const Case cases[] = {
      {"顧客.rpk", "顧客.rpk", "\x8c\xda\x8b\x71"},
      // Sixteen bytes on disk, eight in Shift_JIS: the longest base name.
      {"顧客名簿.rpk", "顧客名簿.rpk", "\x8c\xda\x8b\x71\x96\xbc\x95\xeb"},
      // Half-width kana take three bytes in UTF-8 and one in Shift_JIS.
      {"ｱｲｳｴｵｶｷｸ.rpk", "ｱｲｳｴｵｶｷｸ.rpk", "\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8"},
      {"顧客名簿ｱ.rpk", nullptr, nullptr},
      {"顧客名簿一覧.RPK", nullptr, nullptr},
      // Already Shift_JIS (no UTF-8): the bytes are the name.
      {"\x8c\xda\x8b\x71.rpk", "顧客.rpk", "\x8c\xda\x8b\x71"},
      {"\xb1\xb2.Rpk", "ｱｲ.Rpk", "\xb1\xb2"},
      // A UTF-8 sequence cut short is no UTF-8 either.
      {"\xe9\xa1.rpk", "鬘.rpk", "\xe9\xa1"},
      // Shift_JIS lacks é: the name shows as its bytes rather than with the letter left out,
      // and so it is measured too.
      {"é.rpk", "ﾃｩ.rpk", "\xc3\xa9"},
      {"顧客名é.rpk", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameOnDisk);
    touch(c.nameOnDisk);
    std::vector<ListedDefinitionFile> files = gatherDefinitionFiles();
    if (c.shownText == nullptr) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].nameOnDisk, c.nameOnDisk);
      LayeditRun run;
      run.keys.press(PhysicalKey::Return);
      run.start(selectOnly);
      ASSERT_TRUE(selectionReturned);
      EXPECT_EQ(listRows(run.display())[0], c.shownText);
      EXPECT_EQ(nameLeft, c.nameLeft);
      EXPECT_STREQ(formState().definitionFileNameOnDisk, c.nameOnDisk);
    }
    std::filesystem::remove(c.nameOnDisk);
  }
}

TEST_F(FileSelectionTest, NamesThatWouldLookLikeOthersAreLeftOut) {
  // Names that show the same: the one whose bytes are the name shown is listed and chosen, the
  // one in UTF-8 is not. Two UTF-8 names of one Shift_JIS name (〜 and ～ are both 8160h):
  // the lowest.
  touch("顧客.rpk");
  touch("\x8c\xda\x8b\x71.rpk");
  touch("\xc2\xa5\xc2\xa5.rpk");  // ¥¥ in UTF-8, which shows as 5Ch 5Ch
  touch("\\\\.rpk");
  touch("\xe3\x80\x9c.rpk");
  touch("\xef\xbd\x9e.rpk");
  // A control byte does not show: "a\nb.rpk" would look like "ab.rpk".
  for (const char* name : {"a\nb.rpk", "\x1b[1m.rpk", "x\x7f.rpk", "\t.rpk"}) touch(name);
  touch("AB.RPK");
  const char* const onDisk[] = {"AB.RPK", "\\\\.rpk", "\xe3\x80\x9c.rpk", "\x8c\xda\x8b\x71.rpk"};
  for (int downs = 0; downs < 4; ++downs) {
    LayeditRun run;
    run.keys.press(PhysicalKey::Down, downs).press(PhysicalKey::Return);
    run.start(selectOnly);
    std::vector<std::string> shown;
    for (const ListedDefinitionFile& file : gatherDefinitionFiles())
      shown.push_back(file.shownName);
    EXPECT_EQ(shown, (std::vector<std::string>{"AB.RPK", "\\\\.rpk", "\x81\x60.rpk",
                                               "\x8c\xda\x8b\x71.rpk"}));
    EXPECT_STREQ(formState().definitionFileNameOnDisk, onDisk[downs]) << downs;
  }
}

TEST_F(FileSelectionTest, EmptyFolderShowsBlankRowsAndChoosesAnEmptyName) {
  LayeditRun run;
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Up).press(PhysicalKey::Return);
  run.start(selectWithNameSet);
  ASSERT_TRUE(selectionReturned);
  EXPECT_EQ(nameLeft, "");
  EXPECT_EQ(listRows(run.display()), std::vector<std::string>(10, ""));
  EXPECT_EQ(highlightedRow(run.display()), -1);
}

TEST_F(FileSelectionTest, OneFileIsHighlightedAsWideAsItsNameAndArrowsKeepIt) {
  touch("AB.RPK");
  LayeditRun run;
  run.keys.press(PhysicalKey::Down).press(PhysicalKey::Up).press(PhysicalKey::Down);
  run.start(selectOnly);
  EXPECT_FALSE(selectionReturned);
  const DisplayState& display = run.display();
  EXPECT_EQ(listRows(display)[0], "AB.RPK");
  EXPECT_EQ(highlightedRow(display), 0);
  for (int column = 47; column <= 52; ++column) EXPECT_EQ(attributeAt(display, 8, column), 0x05);
  for (int column = 53; column <= 58; ++column) EXPECT_EQ(attributeAt(display, 8, column), 0x01);
}

TEST_F(FileSelectionTest, ReturnLeavesTheBaseNameAndEscLeavesTheNameAlone) {
  touch("AB.RPK");
  touch("cd.rpk");
  {
    LayeditRun run;
    run.keys.press(PhysicalKey::Return);
    run.start(selectOnly);
    ASSERT_TRUE(selectionReturned);
    EXPECT_EQ(nameLeft, "AB");
    EXPECT_EQ(run.display().screen.attribute, 0xE1);
    EXPECT_TRUE(run.display().screen.cursorVisible);
  }
  {
    // The name the program holds is upper case whatever the spelling on disk.
    LayeditRun run;
    run.keys.press(PhysicalKey::Down).press(PhysicalKey::Return);
    run.start(selectOnly);
    EXPECT_EQ(nameLeft, "CD");
  }
  {
    // Only ASCII letters are raised: the second byte of ヂ (83h 61h) is no small "a".
    touch("\x83\x61x.rpk");
    LayeditRun run;
    run.keys.press(PhysicalKey::Down, 2).press(PhysicalKey::Return);
    run.start(selectOnly);
    EXPECT_EQ(nameLeft, "\x83\x61X");
    std::filesystem::remove("\x83\x61x.rpk");
  }
  {
    before = "KEPT";
    LayeditRun run;
    run.keys.press(PhysicalKey::Down).press(PhysicalKey::Escape);
    run.start(selectWithNameSet);
    ASSERT_TRUE(selectionReturned);
    EXPECT_EQ(nameLeft, "KEPT");
    EXPECT_TRUE(run.display().screen.cursorVisible);
    before.clear();
  }
}

TEST_F(FileSelectionTest, FifteenFilesScrollTheWindowOneRowAtATime) {
  for (int i = 0; i < 15; ++i) touch("F" + std::to_string(100 + i) + ".RPK");
  auto name = [](int i) { return "F" + std::to_string(100 + i) + ".RPK"; };
  struct Step {
    int downs;
    int ups;
    int windowTop;
    int highlight;
  };
  const Step steps[] = {
      {0, 0, 0, 0},    // the start
      {9, 0, 0, 9},    // nine presses reach the tenth row, the window unchanged
      {10, 0, 1, 9},   // the tenth scrolls by one
      {14, 0, 5, 9},   // the last entry
      {15, 0, 5, 9},   // down on the last entry does nothing
      {14, 9, 5, 0},   // back up to the window's first row
      {14, 10, 4, 0},  // and once more scrolls back by one
      {14, 30, 0, 0},  // up on the first entry does nothing
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("downs " + std::to_string(step.downs) + ", ups " + std::to_string(step.ups));
    LayeditRun run;
    run.keys.press(PhysicalKey::Down, step.downs).press(PhysicalKey::Up, step.ups);
    run.start(selectOnly);
    std::vector<std::string> rows = listRows(run.display());
    for (int r = 0; r < 10; ++r) EXPECT_EQ(rows[r], name(step.windowTop + r));
    EXPECT_EQ(highlightedRow(run.display()), step.highlight);

    LayeditRun choose;
    choose.keys.press(PhysicalKey::Down, step.downs).press(PhysicalKey::Up, step.ups);
    choose.keys.press(PhysicalKey::Return);
    choose.start(selectOnly);
    EXPECT_EQ(nameLeft, "F" + std::to_string(100 + step.windowTop + step.highlight));
  }
}

TEST_F(FileSelectionTest, OnlyTheFirstHundredTwentySevenNamesAreListed) {
  for (int i = 0; i < 130; ++i) touch("N" + std::to_string(1000 + i) + ".RPK");
  std::vector<std::string> names = shownNames();
  ASSERT_EQ(names.size(), 127u);
  EXPECT_EQ(names.back(), "N1126.RPK");

  LayeditRun run;
  run.keys.press(PhysicalKey::Down, 200).press(PhysicalKey::Return);
  run.start(selectOnly);
  EXPECT_EQ(nameLeft, "N1126");
  EXPECT_EQ(listRows(run.display())[9], "N1126.RPK");
}

TEST_F(FileSelectionTest, ShiftedKeysAreNeitherReturnNorArrows) {
  touch("A1.RPK");
  touch("A2.RPK");
  touch("A3.RPK");
  LayeditRun run;
  run.keys.press(PhysicalKey::Down)
      .press(PhysicalKey::Up, SHIFT_STATE_SHIFT)
      .press(PhysicalKey::Down, SHIFT_STATE_CTRL)
      .press(PhysicalKey::Return, SHIFT_STATE_SHIFT)
      .press(PhysicalKey::Return, SHIFT_STATE_GRPH)
      .type("x");
  run.start(selectOnly);
  EXPECT_FALSE(selectionReturned);
  EXPECT_EQ(highlightedRow(run.display()), 1);
}

TEST_F(FileSelectionTest, ScreenHasNestedFramesBoxTitleAndLegend) {
  touch("AB.RPK");
  LayeditRun run;
  run.start(selectOnly);
  const DisplayState& display = run.display();
  // Outermost yellow to innermost blue, one pixel each, on the left edge's middle row.
  const uint8_t frameColours[] = {GCOLOR_YELLOW,  GCOLOR_CYAN, GCOLOR_GREEN,
                                  GCOLOR_MAGENTA, GCOLOR_RED,  GCOLOR_BLUE};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(pixelAt(display, 142 + k, 200), frameColours[k]) << k;
    EXPECT_EQ(pixelAt(display, 493 - k, 200), frameColours[k]) << k;
    EXPECT_EQ(pixelAt(display, 300, 70 + k), frameColours[k]) << k;
    EXPECT_EQ(pixelAt(display, 300, 308 - k), frameColours[k]) << k;
  }
  EXPECT_EQ(pixelAt(display, 141, 200), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(display, 148, 200), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(display, 149, 200), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(display, 150, 200), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(display, 485, 300), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(display, 150, 78), GCOLOR_GREEN);
  EXPECT_EQ(pixelAt(display, 485, 98), GCOLOR_GREEN);
  EXPECT_EQ(pixelAt(display, 485, 99), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(display, 360, 108), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(display, 472, 274), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(display, 361, 109), GCOLOR_WHITE);

  EXPECT_EQ(rowText(display, 6, 34), "ファイル選択");
  EXPECT_EQ(rowText(display, 12, 22), "[ESC]…メニューへ戻る");
  EXPECT_EQ(rowText(display, 13, 22), "[↑↓]…選択");
  EXPECT_EQ(rowText(display, 14, 22), "[return]…決定");
  EXPECT_EQ(rowText(display, 6, 1, 33), "");
  EXPECT_EQ(attributeAt(display, 6, 34), 0x01);
  EXPECT_EQ(attributeAt(display, 14, 22), 0x01);
  EXPECT_FALSE(display.screen.cursorVisible);
}

}  // namespace
