// The definition editor as a user starts it in a terminal.
#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "tests/terminal/pty_session.h"
#include "tests/terminal/terminal_checks.h"

namespace {

// The column where the last character of text ends, for text that starts at column start:
// every character takes as many columns as it has Shift_JIS bytes.
int lastColumnOf(const std::string& utf8, int start) {
  return start + static_cast<int>(utf8ToSjis(utf8).size()) - 2;
}

int findRow(const VirtualTerminal& terminal, const std::string& text) {
  for (int row = 0; row < terminal.rows(); ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// The column of the cell that shows the first character of text in the row.
int columnOf(const VirtualTerminal& terminal, int row, const std::string& first) {
  for (int column = 0; column < terminal.columns(); ++column) {
    if (terminal.cell(row, column).text == first) return column;
  }
  return -1;
}

TEST(DefeditInATerminal, PromptsEditsAndEndsOnEscape) {
  TemporaryFolder folder;
  PtySession session(RPK_DEFEDIT, folder.path());
  ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) {
    return findRow(t, "ファイル名を入力してください。") >= 0;
  })) << session.terminal().rowText(0);
  session.send("ABC\r");
  const std::string help = "[↑↓]…選択  [←→]…サイズの増減  [RETURN]…項目名の変更";
  ASSERT_TRUE(
      session.waitFor([](const VirtualTerminal& t) { return findRow(t, "[RETURN]") >= 0; }));
  session.settle();
  VirtualTerminal& t = session.terminal();
  const int row = findRow(t, "[RETURN]");
  const int start = columnOf(t, row, "[");
  ASSERT_GE(start, 0);
  // The help line's arrows and ellipses are ambiguous-width characters; the line's last
  // character still stands where the bytes put it.
  EXPECT_EQ(t.cell(row, lastColumnOf(help, start)).text, "更") << t.rowText(row);

  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(), 0);
  expectPutBack(session);
}

}  // namespace
