// The embedded message editor: its own screen, the selection, and typing a message.
#include <string>
#include <vector>

#include "formdef/form_definition.h"
#include "tests/defedit/defedit_fixture.h"
#include "tests/support/screen_text.h"

namespace {

TEST_F(DefeditTest, NewDefinitionListsTenNumberedEmptyMessages) {
  WatchedFrontend user;
  user.type("ABCD").ret().accept();
  EXPECT_EQ(run(user), 0);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 5), std::string(36, ' ') + "ABCD.RPK");
  EXPECT_EQ(rowText(d, 7), std::string(6, ' ') + "●No. 0:");
  for (int message = 1; message < 10; ++message) {
    EXPECT_EQ(rowText(d, message + 7),
              std::string(8, ' ') + "No. " + std::to_string(message) + ":");
  }
  EXPECT_EQ(attributeAt(d, 7, 7), 0x61);
  EXPECT_EQ(attributeAt(d, 7, 9), 0x01);
  EXPECT_EQ(rowText(d, 18), std::string(25, ' ') + "埋め込みメッセージを製作します。");
  EXPECT_EQ(rowText(d, 19),
            std::string(8, ' ') + "[↑↓]…選択　[RETURN]…訂正　[ESC]…中止　[SHIFT+RETUEN]…決定");
  for (int row : {1, 2, 3, 4, 6, 17, 20, 21, 22, 23, 24, 25}) EXPECT_EQ(rowText(d, row), "") << row;

  struct PixelCase {
    int x, y;
    uint8_t colour;
  };
  const PixelCase pixels[] = {
      {38, 50, GCOLOR_WHITE},   {598, 315, GCOLOR_WHITE}, {37, 49, GCOLOR_GREEN},
      {599, 316, GCOLOR_GREEN}, {30, 42, GCOLOR_GREEN},   {606, 323, GCOLOR_GREEN},
      {30, 200, GCOLOR_GREEN},  {29, 200, GCOLOR_BLACK},  {607, 200, GCOLOR_BLACK},
      {269, 63, GCOLOR_CYAN},   {371, 81, GCOLOR_CYAN},   {270, 64, GCOLOR_WHITE},
      {320, 24, GCOLOR_BLACK},  {320, 390, GCOLOR_BLACK},
  };
  for (const PixelCase& p : pixels) {
    EXPECT_EQ(pixelAt(d, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
  }
}

TEST_F(DefeditTest, SeventyBytesTypedKeepSixtyFromColumn15To74) {
  const std::string typed =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
  ASSERT_EQ(typed.size(), 70u);
  WatchedFrontend user;
  user.type("ABC").ret().accept().keys(PhysicalKey::Down, 2).ret().line(typed);
  EXPECT_EQ(run(user), 0);
  const DisplayState& d = display();
  EXPECT_EQ(rowText(d, 9, 9, 80), "No. 2:" + typed.substr(0, 60));
  EXPECT_EQ(cellsAt(d, 9, 15, 1), "0");
  EXPECT_EQ(cellsAt(d, 9, 74, 2), "X ");
  EXPECT_EQ(pixelAt(d, 112, 128), GCOLOR_WHITE);  // the bar behind it is white again
}

struct MessageCase {
  const char* typed;
  const char* kept;  // the message in the file afterwards
};

const MessageCase MESSAGE_CASES[] = {
    {"", "ようこそ"},
    {"本日休業", "本日休業"},
    {"お知らせ です", "お知らせ　です"},
};

TEST_F(DefeditTest, TypedMessageReplacesTheOldOneUnlessTheLineIsEmpty) {
  std::vector<std::string> lines = newDefinitionLines();
  lines[messageLine(9)] = sjisItem("ようこそ");
  for (const MessageCase& c : MESSAGE_CASES) {
    writeFile("ABC.RPK", definitionText(lines));
    WatchedFrontend user;
    user.type("ABC").ret().accept().keys(PhysicalKey::Down, 12).ret().line(c.typed).accept();
    EXPECT_EQ(run(user), 0) << c.typed;
    std::vector<std::string> expected = lines;
    expected[messageLine(9)] = sjisItem(c.kept);
    EXPECT_EQ(readFile("ABC.RPK"), definitionText(expected)) << c.typed;
  }
}

TEST_F(DefeditTest, MessageSelectionStopsAtBothEnds) {
  const struct { int downs, ups, row; } cases[] = {{0, 3, 7}, {9, 0, 16}, {15, 0, 16}, {15, 2, 14}};
  for (const auto& c : cases) {
    WatchedFrontend user;
    user.type("ABC").ret().accept().keys(PhysicalKey::Down, c.downs).keys(PhysicalKey::Up, c.ups);
    EXPECT_EQ(run(user), 0);
    for (int row = 7; row <= 16; ++row) {
      EXPECT_EQ(cellsAt(display(), row, 7, 2), row == c.row ? "\x81\x9C" : "  ") << row;
    }
    // A marker that moved away was erased in black, the colour the lines are written in.
    if (c.row != 7) {
      EXPECT_EQ(attributeAt(display(), 7, 7), 0x01);
    }
  }
}

TEST_F(DefeditTest, MessageIsTypedOverABlackBar) {
  WatchedFrontend user;
  user.type("ABC").ret().accept().keys(PhysicalKey::Down).ret().type("あ");
  user.snapshotWhenPending(1).ret();
  EXPECT_EQ(run(user), 0);
  ASSERT_NE(user.snapshot(), nullptr);
  const DisplayState& typing = *user.snapshot();
  // Byte columns 14 to 73 on row 8: pixels 112 to 591 across, 112 to 128 down.
  EXPECT_EQ(pixelAt(typing, 112, 112), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(typing, 591, 128), GCOLOR_BLACK);
  EXPECT_EQ(pixelAt(typing, 111, 120), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(typing, 592, 120), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(typing, 112, 111), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(typing, 112, 129), GCOLOR_WHITE);
  EXPECT_EQ(rowText(typing, 8, 15, 80), "あ");
  EXPECT_EQ(attributeAt(typing, 8, 15), 0xE1);
  EXPECT_TRUE(typing.screen.cursorVisible);

  const DisplayState& after = display();
  EXPECT_EQ(pixelAt(after, 112, 112), GCOLOR_WHITE);
  EXPECT_EQ(pixelAt(after, 591, 128), GCOLOR_WHITE);
  EXPECT_EQ(rowText(after, 8, 9, 80), "No. 1:あ");
  EXPECT_EQ(attributeAt(after, 8, 15), 0x01);
  EXPECT_EQ(rowText(after, 5), std::string(36, ' ') + "ABC.RPK");
  EXPECT_EQ(rowText(after, 18), std::string(25, ' ') + "埋め込みメッセージを製作します。");
  EXPECT_FALSE(after.screen.cursorVisible);
  EXPECT_EQ(pixelAt(after, 269, 63), GCOLOR_CYAN);
}

}  // namespace
