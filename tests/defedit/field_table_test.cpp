// The field table: sizes within the byte budget, the selection, and typing a name.
#include <string>
#include <vector>

#include "formdef/form_definition.h"
#include "tests/defedit/defedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

std::string fieldLine(int field, const std::string& name, int size) {
  char text[64];
  std::snprintf(text, sizeof text, "No.%2d:%-10s   %2d", field, name.c_str(), size);
  return text;
}

TEST_F(DefeditTest, SizeStopsAtSixtyAndTheRemainingBytesFollow) {
  WatchedFrontend user;
  user.type("AB").ret().keys(PhysicalKey::Right, 61).keys(PhysicalKey::Down);
  user.keys(PhysicalKey::Right, 2).keys(PhysicalKey::Left, 3);
  EXPECT_EQ(run(user), 0);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 5), std::string(9, ' ') + "残り 1540 バイト");
  EXPECT_EQ(rowText(d, 7, 18, 38), fieldLine(0, "", 60));
  EXPECT_EQ(rowText(d, 8, 18, 38), fieldLine(1, "", 0));
}

TEST_F(DefeditTest, NothingRemainingRefusesEveryRaise) {
  // The whole budget given away: 26 fields of 60, then 35 and 5.
  std::vector<std::string> lines = newDefinitionLines();
  lines[1] = "0 ";
  for (int field = 0; field < 26; ++field) lines[fieldSizeLine(field)] = "60 ";
  lines[fieldSizeLine(26)] = "35 ";
  lines[fieldSizeLine(27)] = "5 ";
  writeFile("FULL.RPK", definitionText(lines));
  auto script = [](WatchedFrontend& user) {
    user.type("FULL").ret().keys(PhysicalKey::Down, 26).keys(PhysicalKey::Right);
    user.keys(PhysicalKey::Down).keys(PhysicalKey::Right).keys(PhysicalKey::Left);
  };
  WatchedFrontend user;
  script(user);
  EXPECT_EQ(run(user), 0);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 5), std::string(9, ' ') + "残り    1 バイト");
  EXPECT_EQ(rowText(d, 19, 47, 67), fieldLine(26, "", 35));
  EXPECT_EQ(rowText(d, 20, 47, 67), fieldLine(27, "", 4));

  WatchedFrontend again;
  script(again);
  again.accept().accept();
  EXPECT_EQ(run(again), 0);
  lines[1] = "1 ";
  lines[fieldSizeLine(27)] = "4 ";
  EXPECT_EQ(readFile("FULL.RPK"), definitionText(lines));
  EXPECT_EQ(readFile("FULL.rpb"), std::string(1599, '\0'));
}

struct SelectionCase {
  int downs;
  int upsAfter;
  int field;  // the field selected at the end
};

const SelectionCase SELECTION_CASES[] = {
    {0, 1, 0}, {13, 0, 13}, {14, 0, 14}, {14, 1, 13}, {27, 0, 27}, {40, 0, 27}, {40, 30, 0},
};

TEST_F(DefeditTest, SelectionRunsDownTheLeftColumnThenTheRight) {
  for (const SelectionCase& c : SELECTION_CASES) {
    WatchedFrontend user;
    user.type("AB").ret().keys(PhysicalKey::Down, c.downs).keys(PhysicalKey::Up, c.upsAfter);
    user.keys(PhysicalKey::Right);
    EXPECT_EQ(run(user), 0);
    const DisplayState& d = display();
    int row = c.field % 14 + 7;
    int markerColumn = c.field < 14 ? 15 : 44;
    int lineColumn = c.field < 14 ? 18 : 47;
    EXPECT_EQ(cellsAt(d, row, markerColumn, 2), "\x81\x9C") << c.field;  // ●
    EXPECT_EQ(attributeAt(d, row, markerColumn), 0x61) << c.field;
    EXPECT_EQ(rowText(d, row, lineColumn, lineColumn + 20), fieldLine(c.field, "", 1)) << c.field;
    // One marker, one raised size, on the whole table.
    int markers = 0;
    int raised = 0;
    for (int r = 7; r <= 20; ++r) {
      for (int column : {15, 44}) markers += cellsAt(d, r, column, 2) == "\x81\x9C";
      for (int column : {37, 66}) raised += cellsAt(d, r, column, 2) == " 1";
    }
    EXPECT_EQ(markers, 1) << c.field;
    EXPECT_EQ(raised, 1) << c.field;
    // The marker left behind on field 0 was erased with two blanks in green.
    if (c.field != 0) {
      EXPECT_EQ(cellsAt(d, 7, 15, 2), "  ") << c.field;
      EXPECT_EQ(attributeAt(d, 7, 15), 0x81) << c.field;
      EXPECT_EQ(attributeAt(d, 7, 16), 0x81) << c.field;
    }
    EXPECT_EQ(rowText(d, 5), std::string(9, ' ') + "残り 1599 バイト");
  }
}

struct NameCase {
  const char* typed;  // UTF-8
  const char* kept;   // UTF-8, the name in the file afterwards
};

// The old name fills the whole slot, as a file may: 16 bytes.
const NameCase NAME_CASES[] = {
    {"", "ABCDEFGHIJKLMNOP"},       {"XY", "XY"},
    {"123456789012", "1234567890"}, {"あいうえおか", "あいうえお"},
    {"Aあいうえおか", "Aあいうえ"}, {"電話 番号", "電話　番号"},
    {"a b c d e", "a　b　c　d"},    {"電話\t番号", "電話　番号"},
};

TEST_F(DefeditTest, TypedNameIsCutToTenBytesAndBlanksBecomeIdeographicSpaces) {
  std::vector<std::string> lines = newDefinitionLines();
  lines[fieldNameLine(14)] = "ABCDEFGHIJKLMNOP ";
  for (const NameCase& c : NAME_CASES) {
    writeFile("ABC.RPK", definitionText(lines));
    WatchedFrontend user;
    user.type("ABC").ret().keys(PhysicalKey::Down, 14).ret().line(c.typed).accept().accept();
    EXPECT_EQ(run(user), 0) << c.typed;
    std::vector<std::string> expected = lines;
    expected[fieldNameLine(14)] = sjisItem(c.kept);
    EXPECT_EQ(readFile("ABC.RPK"), definitionText(expected)) << c.typed;
  }
}

TEST_F(DefeditTest, NameIsTypedOverABlackBarAndTheScreenIsWrittenAgain) {
  for (int field : {0, 14}) {
    WatchedFrontend user;
    user.type("ABC").ret().keys(PhysicalKey::Down, field).ret().type("漢字");
    user.snapshotWhenPending(1).ret();
    EXPECT_EQ(run(user), 0);
    int left = field < 14 ? 184 : 416;  // byte columns 23 to 32, or 52 to 61
    int nameColumn = field < 14 ? 24 : 53;

    ASSERT_NE(user.snapshot(), nullptr);
    const DisplayState& typing = *user.snapshot();
    EXPECT_EQ(rowText(typing, 7, nameColumn, nameColumn + 9), "漢字");
    EXPECT_EQ(attributeAt(typing, 7, nameColumn), 0xE1);  // white on the black bar
    EXPECT_TRUE(typing.screen.cursorVisible);
    EXPECT_EQ(pixelAt(typing, left, 96), GCOLOR_BLACK);
    EXPECT_EQ(pixelAt(typing, left + 79, 112), GCOLOR_BLACK);
    EXPECT_EQ(pixelAt(typing, left - 1, 100), GCOLOR_WHITE);
    EXPECT_EQ(pixelAt(typing, left + 80, 100), GCOLOR_WHITE);
    EXPECT_EQ(pixelAt(typing, left, 95), GCOLOR_WHITE);
    EXPECT_EQ(pixelAt(typing, left, 113), GCOLOR_WHITE);

    const DisplayState& after = display();
    EXPECT_EQ(pixelAt(after, left, 96), GCOLOR_WHITE);
    EXPECT_EQ(pixelAt(after, left + 79, 112), GCOLOR_WHITE);
    EXPECT_FALSE(after.screen.cursorVisible);
    EXPECT_EQ(rowText(after, 7, nameColumn, nameColumn + 9), "漢字");
    EXPECT_EQ(attributeAt(after, 7, nameColumn), 0x01);
    EXPECT_EQ(rowText(after, 2), std::string(31, ' ') + "るぴか Version 1.0");
    EXPECT_EQ(rowText(after, 4), std::string(36, ' ') + "ABC.RPK");
    EXPECT_EQ(rowText(after, 22), std::string(23, ' ') + "第０項目が一覧表示の対象になります。");
    EXPECT_EQ(rowText(after, 24), std::string(24, ' ') + "[ESC]…中止  [SHIFT+RETURN]…決定");
    EXPECT_EQ(rowText(after, 20, 18, 38), fieldLine(13, "", 0));
    EXPECT_EQ(rowText(after, 20, 47, 67), fieldLine(27, "", 0));
    // The frame is not drawn again: it is still there.
    EXPECT_EQ(pixelAt(after, 270, 48), GCOLOR_BLUE);
    EXPECT_EQ(pixelAt(after, 10, 15), GCOLOR_CYAN);
  }
}

TEST_F(DefeditTest, LongNameFromAFilePushesItsSizeRight) {
  std::vector<std::string> lines = newDefinitionLines();
  lines[1] = "1593 ";
  lines[fieldNameLine(1)] = "ABCDEFGHIJKLMNOP ";
  lines[fieldSizeLine(1)] = "7 ";
  writeFile("ABC.RPK", definitionText(lines));
  WatchedFrontend user;
  user.type("ABC").ret();
  EXPECT_EQ(run(user), 0);
  EXPECT_EQ(rowText(display(), 8, 18, 44), "No. 1:ABCDEFGHIJKLMNOP    7");
  EXPECT_EQ(rowText(display(), 5), std::string(9, ' ') + "残り 1593 バイト");
}

}  // namespace
