// The real recedit in a real pseudo-terminal: the form chosen from the list, a record added and
// typed, the records saved, each key sent once the screen shows that the program has come to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "tests/support/files.h"
#include "tests/terminal/pty_session.h"

namespace {

const std::string CR = "\r";
const std::string INSERT = "\x1b[2~";
const std::string SHIFT_RETURN = "\x1b[13;2u";

std::string record(const std::string& name) {
  std::string bytes = utf8ToSjis(name);
  bytes.resize(132, '\0');
  return bytes;
}

TEST(ReceditInATerminal, ARecordAddedAndTypedIsSaved) {
  ScratchFolder folder("recedit-terminal");
  std::filesystem::copy_file(RPK_SAMPLES "/MEIBO.RPK", "MEIBO.RPK");
  writeFile("MEIBO.rpb", record("山田太郎") + record("佐藤花子"));
  PtySession session(RECEDIT_PATH, ".");
  auto shows = [&](const std::string& text) {
    return session.waitFor([&](const VirtualTerminal& terminal) {
      for (int row = 0; row < terminal.rows(); ++row) {
        if (terminal.rowText(row).find(text) != std::string::npos) return true;
      }
      return false;
    });
  };
  struct Step {
    std::string keys;
    std::string shown;
  };
  const std::vector<Step> steps = {
      {"", "MEIBO.RPK"},          {CR, "2 件"},
      {INSERT, "REC No. 0:氏名"}, {CR + "鈴木" + CR, "氏名:鈴木"},
      {SHIFT_RETURN, "3 件"},     {SHIFT_RETURN, ""},
  };
  for (const Step& step : steps) {
    session.send(step.keys);
    ASSERT_TRUE(step.shown.empty() || shows(step.shown))
        << "after " << step.keys << " the screen never showed " << step.shown;
  }
  EXPECT_EQ(session.waitForExit(10000), 0);
  EXPECT_EQ(readFile("MEIBO.rpb"), record("山田太郎") + record("鈴木") + record("佐藤花子"));
}

}  // namespace
