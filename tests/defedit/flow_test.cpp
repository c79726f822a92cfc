// The whole program from the prompt to the save, its framed editor screen, and ESC.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "tests/defedit/defedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using Names = std::vector<std::string>;

TEST_F(DefeditTest, TypicalRoadWritesTheDefinitionAndOneBlankRecord) {
  WatchedFrontend user;
  user.type("ABC").ret();
  user.ret().line("氏名").keys(PhysicalKey::Right, 12).accept();
  user.ret().line("ようこそ").accept();
  EXPECT_EQ(run(user), 0);
  EXPECT_EQ(user.pending(), 0u);

  EXPECT_EQ(readFile("ABC.RPK"), typicalRoadDefinition());
  EXPECT_EQ(readFile("ABC.rpb"), std::string(12, '\0'));
  EXPECT_EQ(folderNames(), (Names{"ABC.RPK", "ABC.rpb"}));

  // The end leaves both planes blank, the graphics still on, the text colour white.
  const DisplayState& d = display();
  for (int cell = 0; cell < TEXT_CELLS; ++cell) ASSERT_EQ(d.text.chars[cell], 0) << cell;
  for (uint8_t pixel : d.graphics.pixels()) ASSERT_EQ(pixel, 0);
  EXPECT_TRUE(d.graphics.shown);
  EXPECT_EQ(d.screen.attribute, 0xE1);
  EXPECT_FALSE(d.screen.cursorVisible);
}

// A definition that layedit has placed, with a lock flag that is not 1 and a remaining count
// that disagrees with its sizes: accepted unchanged, every value comes back as it was.
std::vector<std::string> placedDefinitionLines() {
  std::vector<std::string> lines = newDefinitionLines();
  lines[0] = "2 ";
  lines[1] = "1000 ";
  lines[fieldNameLine(0)] = sjisItem("氏名");
  lines[fieldSizeLine(0)] = "20 ";
  lines[fieldNameLine(27)] = "ABCDEFGHIJKLMNOP ";
  lines[fieldSizeLine(27)] = "60 ";
  lines[messageLine(9)] = sjisItem("お問い合わせは窓口まで");
  for (int field = 0; field < FIELD_COUNT; ++field) {
    lines[fieldColumnLine(field)] = std::to_string(field + 1) + " ";
    lines[fieldRowLine(field)] = std::to_string(field % 25 + 1) + " ";
  }
  for (int message = 0; message < MESSAGE_COUNT; ++message) {
    lines[messageColumnLine(message)] = std::to_string(80 - message) + " ";
    lines[messageRowLine(message)] = std::to_string(25 - message) + " ";
  }
  return lines;
}

TEST_F(DefeditTest, LoadedDefinitionAcceptedUnchangedIsRewrittenUnderItsNameOnDisk) {
  const std::string stored = definitionText(placedDefinitionLines());
  writeFile("abc.rpk", stored);
  // Records of 80 bytes (20 and 60), though the remaining count gives a blank record of 600.
  std::string records = std::string("old records") + std::string(69, '\0') + "second";
  writeFile("ABC.rpb", records);
  WatchedFrontend user;
  // The file is not a whole number of records: the save asks before it writes.
  user.type("abc").ret().accept().accept().ret();
  EXPECT_EQ(run(user), 0);
  EXPECT_EQ(user.pending(), 0u);
  EXPECT_EQ(readFile("abc.rpk"), stored);
  // The last part became a record of its own; the file as it was is kept beside it.
  EXPECT_EQ(readFile("ABC.rpb"), records + std::string(74, '\0'));
  EXPECT_EQ(readFile("ABC.rpb~"), records);
  EXPECT_EQ(folderNames(), (Names{"ABC.rpb", "ABC.rpb~", "abc.rpk"}));
}

// A size made smaller than a record's text: the save says so over the message screen, with the
// old file already kept, and RETURN saves while ESC ends with nothing written.
TEST_F(DefeditTest, ShrinkThatCutsTextAsksFirstAndKeepsTheOldRecords) {
  const std::string stored = definitionText(placedDefinitionLines());
  // 氏名 takes field 0's 20 bytes whole; the shrink leaves it 19.
  const std::string sjisName = utf8ToSjis("山田太郎のとても長い名前");
  ASSERT_EQ(sjisName.size(), 24u);
  const std::string record = sjisName.substr(0, 20) + std::string(60, '\0');
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "RETURN" : "ESC");
    writeFile("abc.rpk", stored);
    writeFile("ABC.rpb", record + record);
    std::filesystem::remove("ABC.rpb~");
    WatchedFrontend user;
    user.type("abc").ret().keys(PhysicalKey::Left).accept().accept();
    user.snapshotWhenPending(1).keys(save ? PhysicalKey::Return : PhysicalKey::Escape);
    EXPECT_EQ(run(user), 0);
    ASSERT_NE(user.snapshot(), nullptr);
    EXPECT_EQ(rowText(*user.snapshot(), 11, 12), "サイズを縮めた項目の文字が記録から切れます。");
    EXPECT_EQ(rowText(*user.snapshot(), 12, 12), "元の記録は ABC.rpb~ に残しました。");
    EXPECT_EQ(readFile("ABC.rpb~"), record + record);
    const std::string cut = sjisName.substr(0, 18) + std::string(61, '\0');
    EXPECT_EQ(readFile("ABC.rpb"), save ? cut + cut : record + record);
    EXPECT_EQ(readFile("abc.rpk") == stored, !save);
    ASSERT_EQ(run_->machine.afterScreen.size(), 1u);
    EXPECT_NE(run_->machine.afterScreen[0].find("ABC.rpb~"), std::string::npos);
  }
}

TEST_F(DefeditTest, OneBlankRecordOfTheRemainingCountIsWrittenAnew) {
  writeFile("abc.rpk", definitionText(placedDefinitionLines()));
  writeFile("ABC.rpb", std::string(600, '\0'));
  WatchedFrontend user;
  user.type("abc").ret().keys(PhysicalKey::Right).accept().accept();
  EXPECT_EQ(run(user), 0);
  EXPECT_EQ(readFile("ABC.rpb"), std::string(601, '\0'));
  EXPECT_EQ(folderNames(), (Names{"ABC.rpb", "abc.rpk"}));
}

TEST_F(DefeditTest, ChangedSizeKeepsEveryPlace) {
  std::vector<std::string> lines = placedDefinitionLines();
  writeFile("ABC.RPK", definitionText(lines));
  WatchedFrontend user;
  user.type("ABC").ret().keys(PhysicalKey::Right, 3).accept().accept();
  EXPECT_EQ(run(user), 0);
  lines[1] = "997 ";
  lines[fieldSizeLine(0)] = "23 ";
  EXPECT_EQ(readFile("ABC.RPK"), definitionText(lines));
  EXPECT_EQ(readFile("ABC.rpb"), std::string(603, '\0'));
}

struct EscCase {
  const char* where;
  void (*script)(WatchedFrontend&);
  int row;           // a row that shows which screen was left on display
  const char* text;  // what it shows there
};

const EscCase ESC_CASES[] = {
    {"file name prompt", [](WatchedFrontend& u) { u.type("ABC"); }, 10,
     "ファイル名を入力してください。"},
    {"field table",
     [](WatchedFrontend& u) { u.type("ABC").ret().keys(PhysicalKey::Right, 5).ret().line("X"); }, 2,
     "るぴか Version 1.0"},
    {"message editor",
     [](WatchedFrontend& u) {
       u.type("ABC").ret().keys(PhysicalKey::Right, 5).accept().ret().line("X");
     },
     18, "埋め込みメッセージを製作します。"},
};

TEST_F(DefeditTest, EscOnEveryScreenEndsAtOnceAndWritesNothing) {
  const std::string stored = definitionText(placedDefinitionLines());
  for (const EscCase& c : ESC_CASES) {
    writeFile("ABC.RPK", stored);
    writeFile("ABC.rpb", "old records");
    WatchedFrontend user;
    c.script(user);
    user.press(PhysicalKey::Escape);
    user.accept().accept();  // never read
    EXPECT_EQ(run(user), 0) << c.where;
    EXPECT_EQ(user.pending(), 2u) << c.where;
    EXPECT_EQ(readFile("ABC.RPK"), stored) << c.where;
    EXPECT_EQ(readFile("ABC.rpb"), "old records") << c.where;
    EXPECT_EQ(folderNames(), (Names{"ABC.RPK", "ABC.rpb"})) << c.where;
    EXPECT_NE(rowText(display(), c.row).find(c.text), std::string::npos) << c.where;
  }
}

TEST_F(DefeditTest, EscWithoutAFileLeavesTheFolderEmpty) {
  WatchedFrontend user;
  user.type("NEW").ret().accept().press(PhysicalKey::Escape);
  EXPECT_EQ(run(user), 0);
  EXPECT_TRUE(folderNames().empty());
}

// A name taken by a folder makes the file behind it impossible to write.
struct UnwritableCase {
  const char* folder;
  Names left;       // what the folder holds after the file error stop
  size_t keysLeft;  // the keys never read
};

const UnwritableCase UNWRITABLE_CASES[] = {
    // The definition cannot be written: the prompt stops at once, and the two SHIFT+RETURNs
    // and the x are never read either; the record data file is not touched.
    {"ABC.RPK", {"ABC.RPK"}, 12},
    // The record data file cannot be written: the definition has been saved before it.
    {"ABC.rpb", {"ABC.RPK", "ABC.rpb"}, 10},
};

TEST_F(DefeditTest, UnwritableFileEndsThroughTheFileErrorStop) {
  for (const UnwritableCase& c : UNWRITABLE_CASES) {
    for (const std::string& name : folderNames()) std::filesystem::remove_all(name);
    std::filesystem::create_directory(c.folder);
    WatchedFrontend user;
    user.type("ABC").ret().accept().accept().type("x");
    user.type("never read");
    EXPECT_EQ(run(user), EXIT_STATUS_FAILED) << c.folder;
    // Said once the screen is gone: the file that failed, and why.
    // (and, for the definition, where the work was kept; the definition is saved before the data
    // file).
    const std::string start = std::string(c.folder) + ": " + std::strerror(EISDIR);
    ASSERT_EQ(run_->machine.afterScreen.size(), 1u);
    EXPECT_EQ(run_->machine.afterScreen[0].rfind(start, 0), 0u) << run_->machine.afterScreen[0];
    EXPECT_EQ(user.pending(), c.keysLeft) << c.folder;
    EXPECT_EQ(rowText(display(), 1), "FILE ERROR") << c.folder;
    EXPECT_EQ(rowText(display(), 2), "HIT ANY KEY") << c.folder;
    EXPECT_EQ(folderNames(), c.left) << c.folder;
    EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
    if (std::filesystem::is_regular_file("ABC.RPK")) {
      EXPECT_EQ(readFile("ABC.RPK"), definitionText(newDefinitionLines()));
    }
  }
}

TEST_F(DefeditTest, EditorScreenTextsAndColours) {
  WatchedFrontend user;
  user.type("abc").ret();
  run(user);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 2), std::string(31, ' ') + "るぴか Version 1.0");
  EXPECT_EQ(rowText(d, 4), std::string(36, ' ') + "ABC.RPK");
  EXPECT_EQ(rowText(d, 5), std::string(9, ' ') + "残り 1600 バイト");
  EXPECT_EQ(rowText(d, 22), std::string(23, ' ') + "第０項目が一覧表示の対象になります。");
  EXPECT_EQ(rowText(d, 23),
            std::string(12, ' ') + "[↑↓]…選択  [←→]…サイズの増減  [RETURN]…項目名の変更");
  EXPECT_EQ(rowText(d, 24), std::string(24, ' ') + "[ESC]…中止  [SHIFT+RETURN]…決定");
  // Field i of the left column on row i + 7 from column 18, of the right column from column 47.
  const std::string emptyName(14, ' ');
  const std::string gap(8, ' ');
  EXPECT_EQ(rowText(d, 7, 15, 80), "● No. 0:" + emptyName + "0" + gap + "No.14:" + emptyName + "0");
  EXPECT_EQ(rowText(d, 20, 18, 80), "No.13:" + emptyName + "0" + gap + "No.27:" + emptyName + "0");
  EXPECT_EQ(attributeAt(d, 2, 32), 0x01);  // black
  EXPECT_EQ(attributeAt(d, 7, 18), 0x01);  // black
  EXPECT_EQ(attributeAt(d, 7, 15), 0x61);  // the marker, magenta
  EXPECT_FALSE(d.screen.cursorVisible);

  struct PixelCase {
    int x, y;
    uint8_t colour;
  };
  const PixelCase pixels[] = {
      {10, 15, GCOLOR_CYAN},    {630, 32, GCOLOR_CYAN},   {320, 24, GCOLOR_CYAN},
      {10, 33, GCOLOR_WHITE},   {630, 384, GCOLOR_WHITE}, {320, 200, GCOLOR_WHITE},
      {9, 14, GCOLOR_GREEN},    {631, 385, GCOLOR_GREEN}, {5, 10, GCOLOR_GREEN},
      {635, 389, GCOLOR_GREEN}, {9, 200, GCOLOR_GREEN},   {5, 200, GCOLOR_GREEN},
      {4, 200, GCOLOR_BLACK},   {636, 200, GCOLOR_BLACK}, {320, 390, GCOLOR_BLACK},
      {320, 8, GCOLOR_BLACK},   {270, 48, GCOLOR_BLUE},   {370, 64, GCOLOR_BLUE},
      {320, 48, GCOLOR_BLUE},   {270, 56, GCOLOR_BLUE},   {271, 49, GCOLOR_WHITE},
      {369, 63, GCOLOR_WHITE},
  };
  for (const PixelCase& p : pixels) {
    EXPECT_EQ(pixelAt(d, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
  }
}

TEST_F(DefeditTest, FileNameIsCentredAboutColumn41) {
  const char* baseNames[] = {"A", "AB", "ABC", "ABCD", "ABCDE", "ABCDEF", "ABCDEFG", "ABCDEFGH"};
  const int firstColumn[] = {38, 38, 37, 37, 36, 36, 35, 35};
  for (int i = 0; i < 8; ++i) {
    WatchedFrontend user;
    user.type(baseNames[i]).ret();
    run(user);
    std::string name = std::string(baseNames[i]) + ".RPK";
    size_t column = firstColumn[i];
    EXPECT_EQ(cellsAt(display(), 4, column - 1, name.size() + 2), " " + name + " ") << name;
    EXPECT_EQ(rowText(display(), 4).size(), column - 1 + name.size()) << name;
  }
}

}  // namespace
