// The console as standard output and standard input: formatted text into the cells, line feeds
// and scrolling, and a typed line with its echo.
#include "screen/console_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "machine/machine.h"
#include "screen/text_screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/scripted_frontend.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() { machine_.frontend = &frontend_; }
  const DisplayState& display() const { return machine_.display; }
  int row() const { return machine_.display.screen.row; }
  int column() const { return machine_.display.screen.column; }

  Machine machine_;
  ScriptedFrontend frontend_;
  MachineScope scope_{machine_};
  char line_[LINE_INPUT_MAX + 1];
};

TEST_F(ConsoleTest, PrintfFormatsAtThePositionInTheColour) {
  setTextPosition(4, 6);
  setTextColor(2);
  consolePrintf("%3d|%-4s|%02X|%c|%s", 7, "ab", 255, 'z', "");
  EXPECT_EQ(rowText(display(), 4), "       7|ab  |FF|z|");
  for (int c = 6; c <= 19; ++c) EXPECT_EQ(attributeAt(display(), 4, c), 0x81) << c;
  EXPECT_EQ(attributeAt(display(), 4, 5), 0x00) << "cells before the position are untouched";
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(column(), 20);
}

TEST_F(ConsoleTest, DoubleByteCharacterFillsTwoCells) {
  setTextPosition(2, 10);
  consolePrintf("%s",
                "\x82\xA0"
                "b");
  EXPECT_EQ(display().text.chars[80 + 9], 0x2204);
  EXPECT_EQ(display().text.chars[80 + 10], 0xA204);
  EXPECT_EQ(rowText(display(), 2), "         あb");
  EXPECT_EQ(column(), 13);
}

TEST_F(ConsoleTest, DoubleByteCharacterDoesNotSplitOverTheRowEnd) {
  setTextPosition(2, 80);
  consolePrintf("%s", "\x82\xA0");
  EXPECT_EQ(display().text.chars[80 + 79], 0) << "the last column stays blank";
  EXPECT_EQ(rowText(display(), 3, 1, 2), "あ");
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(column(), 3);
}

TEST_F(ConsoleTest, LineFeedGoesToColumnOneOfTheNextRow) {
  setTextPosition(3, 10);
  consolePrintf("A\nB\r\nC\rD");
  EXPECT_EQ(rowText(display(), 3), "         A");
  EXPECT_EQ(rowText(display(), 4), "B");
  EXPECT_EQ(rowText(display(), 5), "D");
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(column(), 2);
}

TEST_F(ConsoleTest, WritingPastColumnEightyGoesOnInTheNextRow) {
  setTextPosition(7, 79);
  consolePrintf("xyz");
  EXPECT_EQ(rowText(display(), 7, 79), "xy");
  EXPECT_EQ(rowText(display(), 8), "z");
}

TEST_F(ConsoleTest, LongOutputGoesThroughWhole) {
  // Longer than any small formatting buffer: 600 characters fill seven rows and 40 cells.
  std::string text;
  for (int i = 0; i < 600; ++i) text.push_back(static_cast<char>('a' + i % 26));
  setTextPosition(1, 1);
  consolePrintf("%s", text.c_str());
  std::string shown;
  for (int r = 1; r <= 8; ++r) shown += sjisCells(display(), r);
  EXPECT_EQ(shown.substr(0, 600), text);
  EXPECT_EQ(row(), 8);
  EXPECT_EQ(column(), 41);
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsUp) {
  for (int r = 1; r <= 25; ++r) {
    setTextPosition(r, 1);
    setTextColor(r % 8);
    consolePrintf("row %d", r);
  }
  setTextColor(7);
  setTextPosition(25, 30);
  consolePrintf("\nnew");
  EXPECT_EQ(rowText(display(), 1), "row 2");
  EXPECT_EQ(attributeAt(display(), 1, 1), textAttributeOf(2)) << "attributes move with the text";
  EXPECT_EQ(rowText(display(), 24), "row 25");
  EXPECT_EQ(rowText(display(), 25), "new");
  EXPECT_EQ(attributeAt(display(), 25, 10), 0xE1) << "the new bottom row is blank white";
  EXPECT_EQ(row(), 25);
  EXPECT_EQ(column(), 4);
}

TEST_F(ConsoleTest, LineInputEchoesAtThePositionInTheColour) {
  frontend_.type("ab").press(PhysicalKey::Return).type("next");
  setTextPosition(5, 10);
  setTextColor(5);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "ab");
  EXPECT_EQ(rowText(display(), 5), "         ab");
  EXPECT_EQ(attributeAt(display(), 5, 10), 0x61);
  EXPECT_EQ(attributeAt(display(), 5, 11), 0x61);
  EXPECT_EQ(frontend_.pending(), 4u) << "what comes after RETURN stays for later";
}

TEST_F(ConsoleTest, BackspaceTakesBackAWholeCharacter) {
  frontend_.type("aあ").press(PhysicalKey::Backspace).type("b").press(PhysicalKey::Return);
  setTextPosition(6, 1);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "ab");
  EXPECT_EQ(rowText(display(), 6), "ab") << "the second cell of あ is blanked too";
  EXPECT_EQ(column(), 3);

  // Ctrl+H types the same byte 8 and erases the same way; BS on an empty line leaves the
  // prompt before the echo alone.
  frontend_.press(PhysicalKey::Backspace).type("xy").typeBytes("\x08").press(PhysicalKey::Return);
  setTextPosition(7, 3);
  consolePrintf("> ");
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "x");
  EXPECT_EQ(rowText(display(), 7), "  > x");
}

TEST_F(ConsoleTest, DelRubsOutLikeBackspaceAndNeverEntersTheLine) {
  // The DEL key types 7Fh once the editing keys are installed; Ctrl+? types the same byte.
  installEditingKeys();
  frontend_.type("aあ").press(PhysicalKey::Delete).type("b").typeBytes("\x7F");
  frontend_.type("c").press(PhysicalKey::Return);
  setTextPosition(8, 1);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "ac");
  EXPECT_EQ(rowText(display(), 8), "ac");
  EXPECT_EQ(column(), 3);
}

TEST_F(ConsoleTest, TabStaysInTheLineAndOtherControlBytesDoNot) {
  frontend_.type("a").press(PhysicalKey::Tab).typeBytes("\x01\x0c").type("b");
  frontend_.press(PhysicalKey::Tab).press(PhysicalKey::Backspace).press(PhysicalKey::Return);
  setTextPosition(9, 1);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "a\tb");
  EXPECT_EQ(sjisCells(display(), 9, 1, 4), "a b ") << "a TAB echoes as one blank";
  EXPECT_EQ(column(), 4);
}

TEST_F(ConsoleTest, BackspaceStepsBackOverTheRowEnd) {
  frontend_.type("abc").press(PhysicalKey::Backspace, 2).type("d").press(PhysicalKey::Return);
  setTextPosition(3, 79);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "ad");
  EXPECT_EQ(rowText(display(), 3, 79), "ad");
  EXPECT_EQ(rowText(display(), 4), "");
}

// A double-byte character typed in the last column goes on at the start of the next row; taking
// it back returns the position to that last column, so the echo always shows the line.
TEST_F(ConsoleTest, TakingBackACharacterThatWentOnInTheNextRow) {
  struct {
    const char* name;
    PhysicalKey key;
    const char* kept;
    const char* row3;  // from column 79
    int rowAfter, columnAfter;
  } const cases[] = {
      {"BS", PhysicalKey::Backspace, "ab", "ab", 4, 1},
      {"ESC", PhysicalKey::Escape, "b", "b", 3, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.display.text.chars.fill(0);
    frontend_.type("aあ").press(c.key).type("b").press(PhysicalKey::Return);
    setTextPosition(3, 79);
    ASSERT_TRUE(readInputLine(line_));
    EXPECT_STREQ(line_, c.kept);
    EXPECT_EQ(rowText(display(), 3, 79), c.row3);
    EXPECT_EQ(rowText(display(), 4), "");
    EXPECT_EQ(row(), c.rowAfter);
    EXPECT_EQ(column(), c.columnAfter);
  }
}

TEST_F(ConsoleTest, EscapeTakesBackTheWholeLine) {
  frontend_.type("abcあ").press(PhysicalKey::Escape).type("z").press(PhysicalKey::Return);
  setTextPosition(2, 1);
  ASSERT_TRUE(readInputLine(line_));
  EXPECT_STREQ(line_, "z");
  EXPECT_EQ(rowText(display(), 2), "z");
}

TEST_F(ConsoleTest, LineInputTakesAtMost255Bytes) {
  struct {
    const char* name;
    std::string typed;
    std::string kept;
  } const cases[] = {
      {"300 one-byte characters", std::string(300, 'x'), std::string(255, 'x')},
      {"a double-byte character that would end at byte 256", std::string(254, 'x') + "あ",
       std::string(254, 'x')},
      {"a double-byte character that ends at byte 255", std::string(253, 'x') + "あy",
       std::string(253, 'x') + "\x82\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.display.text.chars.fill(0);
    frontend_.type(c.typed).press(PhysicalKey::Return);
    setTextPosition(1, 1);
    ASSERT_TRUE(readInputLine(line_));
    EXPECT_EQ(std::string(line_), c.kept);
    EXPECT_EQ(std::strlen(line_), c.kept.size());
  }
}

TEST_F(ConsoleTest, EndOfInputGivesFalseAndAnEmptyLine) {
  frontend_.type("half a line");
  ASSERT_FALSE(readInputLine(line_));
  EXPECT_STREQ(line_, "");
  // A lead byte whose trail never comes.
  frontend_.typeBytes("ab").add(characterEvent(0x82));
  ASSERT_FALSE(readInputLine(line_));
  EXPECT_STREQ(line_, "");
}

}  // namespace
