// The file name prompt: which keys make a base name, the lookup, the refusal of a closed file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "machine/program_end.h"
#include "tests/defedit/defedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using Names = std::vector<std::string>;

struct KeyRuleCase {
  const char* what;
  void (*script)(WatchedFrontend&);
  const char* field;  // the eight cells of row 12 from column 37
  int cursorColumn;
};

const KeyRuleCase KEY_RULE_CASES[] = {
    {"letters keep their case", [](WatchedFrontend& u) { u.type("abc1"); }, "abc1    ", 41},
    {"the eighth cell is replaced", [](WatchedFrontend& u) { u.type("ABCDEFGHIJ"); }, "ABCDEFGJ",
     44},
    {"BS past the first cell",
     [](WatchedFrontend& u) { u.type("AB").keys(PhysicalKey::Backspace, 3); }, "        ", 37},
    {"BS on eight clears the eighth and stays",
     [](WatchedFrontend& u) { u.type("ABCDEFGH").keys(PhysicalKey::Backspace); }, "ABCDEFG ", 44},
    {"a second BS steps back",
     [](WatchedFrontend& u) { u.type("ABCDEFGH").keys(PhysicalKey::Backspace, 2); }, "ABCDEF  ",
     43},
    {"BS then more characters",
     [](WatchedFrontend& u) { u.type("ABC").keys(PhysicalKey::Backspace).type("XY"); }, "ABXY    ",
     41},
    // ア is 83h 41h and イ 83h 43h: their second bytes are the codes of A and C.
    {"blank, stops, katakana and double-byte characters are ignored",
     [](WatchedFrontend& u) { u.type("A .-_ｱｲアイ漢字B"); }, "AB      ", 39},
    {"other keys are ignored",
     [](WatchedFrontend& u) {
       u.type("Q").accept().keys(PhysicalKey::Tab).keys(PhysicalKey::Left).keys(PhysicalKey::Up);
       u.keys(PhysicalKey::Delete).keys(PhysicalKey::Function).type("9");
     },
     "Q9      ", 39},
};

TEST_F(DefeditTest, PromptKeyRules) {
  for (const KeyRuleCase& c : KEY_RULE_CASES) {
    WatchedFrontend user;
    c.script(user);
    EXPECT_EQ(run(user), 0) << c.what;
    const DisplayState& d = display();
    EXPECT_EQ(cellsAt(d, 12, 37, 8), c.field) << c.what;
    EXPECT_EQ(d.screen.row, 12) << c.what;
    EXPECT_EQ(d.screen.column, c.cursorColumn) << c.what;
    EXPECT_TRUE(d.screen.cursorVisible) << c.what;
    if (c.field[0] != ' ') {
      EXPECT_EQ(attributeAt(d, 12, 37), 0xE1) << c.what;  // white
    }
  }
}

TEST_F(DefeditTest, PromptReturnsTheTypedNameWithItsExtension) {
  WatchedFrontend user;
  user.type("abc1").ret();
  EXPECT_EQ(run(user, promptDefinitionFile), 0);
  EXPECT_STREQ(definitionFileName(), "abc1.rpk");
  EXPECT_EQ(display().screen.attribute, 0x01);  // black again for the editor screen
  EXPECT_EQ(formDefinition().bytesRemaining, RECORD_BUDGET);
}

TEST_F(DefeditTest, PromptScreen) {
  WatchedFrontend user;
  run(user);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 10), std::string(25, ' ') + "ファイル名を入力してください。");
  EXPECT_EQ(attributeAt(d, 10, 26), 0x01);
  for (int row = 1; row <= 25; ++row) {
    if (row == 10) continue;
    EXPECT_EQ(rowText(d, row), "") << row;
  }
  struct PixelCase {
    int x, y;
    uint8_t colour;
  };
  const PixelCase pixels[] = {
      {169, 119, GCOLOR_CYAN},  {461, 221, GCOLOR_CYAN},  {164, 114, GCOLOR_CYAN},
      {466, 226, GCOLOR_CYAN},  {164, 170, GCOLOR_CYAN},  {163, 170, GCOLOR_BLACK},
      {467, 170, GCOLOR_BLACK}, {170, 120, GCOLOR_WHITE}, {460, 220, GCOLOR_WHITE},
      {286, 184, GCOLOR_WHITE}, {287, 175, GCOLOR_BLACK}, {352, 192, GCOLOR_BLACK},
      {353, 184, GCOLOR_WHITE}, {320, 193, GCOLOR_WHITE},
  };
  for (const PixelCase& p : pixels) {
    EXPECT_EQ(pixelAt(d, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
  }
}

TEST_F(DefeditTest, ReturnOnAnEmptyNameStartsOverAndANewDefinitionIsSaved) {
  WatchedFrontend user;
  user.ret().ret().type("AB").ret().accept().accept();
  EXPECT_EQ(run(user), 0);
  std::string text = readFile("AB.RPK");
  EXPECT_EQ(text.size(), 769u);
  EXPECT_EQ(text, definitionText(newDefinitionLines()));
  EXPECT_EQ(readFile("AB.rpb"), "");
  EXPECT_EQ(folderNames(), (Names{"AB.RPK", "AB.rpb"}));
}

// A closed definition (lock flag 1) with contents of its own.
std::string lockedDefinition() {
  std::vector<std::string> lines = newDefinitionLines();
  lines[0] = "1 ";
  lines[1] = "1590 ";
  lines[fieldNameLine(0)] = sjisItem("秘密");
  lines[fieldSizeLine(0)] = "10 ";
  lines[messageLine(0)] = "SECRET ";
  lines[fieldColumnLine(0)] = "5 ";
  lines[fieldRowLine(0)] = "5 ";
  return definitionText(lines);
}

TEST_F(DefeditTest, LockedFileIsRefusedAndItsNameStaysUntilTheNextKey) {
  writeFile("LOCK.RPK", lockedDefinition());
  {
    WatchedFrontend user;
    user.type("lock").ret();
    EXPECT_EQ(run(user), 0);
    EXPECT_EQ(cellsAt(display(), 12, 37, 8), "lock    ");
    EXPECT_EQ(rowText(display(), 10), std::string(25, ' ') + "ファイル名を入力してください。");
  }
  {
    WatchedFrontend user;
    user.type("lock").ret().type("x");
    EXPECT_EQ(run(user), 0);
    EXPECT_EQ(cellsAt(display(), 12, 37, 8), "x       ");
    EXPECT_EQ(display().screen.column, 38);
  }
  EXPECT_EQ(readFile("LOCK.RPK"), lockedDefinition());
  EXPECT_EQ(folderNames(), (Names{"LOCK.RPK"}));
}

TEST_F(DefeditTest, NewNameAfterALockedFileStartsEmpty) {
  writeFile("LOCK.RPK", lockedDefinition());
  WatchedFrontend user;
  user.type("lock").ret().type("new").ret().accept().accept();
  EXPECT_EQ(run(user), 0);
  EXPECT_EQ(readFile("NEW.RPK"), definitionText(newDefinitionLines()));
  EXPECT_EQ(readFile("NEW.rpb"), "");
  EXPECT_EQ(readFile("LOCK.RPK"), lockedDefinition());
}

// A name that the save could not write stops the program at once, before a form is typed in
// vain for it: nothing that is there is touched.
TEST_F(DefeditTest, ANameThatCannotBeSavedStopsAtOnce) {
  struct Case {
    const char* typed;
    const char* said;
  };
  const Case cases[] = {
      {"dir", "DIR.RPK: Is a directory"},
      {"pipe", "PIPE.RPK: not a regular file"},
      {"topipe", "TOPIPE.RPK: not a regular file"},
      {"gone", "GONE.RPK: the link leads to no file"},
  };
  ASSERT_EQ(mkdir("DIR.RPK", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.RPK", 0600), 0);
  ASSERT_EQ(symlink("PIPE.RPK", "TOPIPE.RPK"), 0);
  ASSERT_EQ(symlink("nowhere", "GONE.RPK"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WatchedFrontend user;
    user.type(c.typed).ret().type("x");
    EXPECT_EQ(run(user), EXIT_STATUS_FAILED);
    EXPECT_EQ(rowText(display(), 1), "FILE ERROR");
    EXPECT_EQ(run_->machine.afterScreen, std::vector<std::string>{c.said});
  }
  EXPECT_EQ(folderNames(), (Names{"DIR.RPK", "GONE.RPK", "PIPE.RPK", "TOPIPE.RPK"}));
}

}  // namespace
