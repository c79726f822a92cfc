// The real program in a real pseudo-terminal: keys go in as a terminal sends them, each once the
// screen shows that the program has come to it, and the files that come out are checked byte
// for byte.
#include <string>
#include <vector>

#include "tests/defedit/defedit_fixture.h"
#include "tests/terminal/pty_session.h"

namespace {

const std::string CR = "\r";
const std::string RIGHT = "\x1b[C";
const std::string SHIFT_RETURN = "\x1b[13;2u";
// F10 stands in for SHIFT+RETURN where the terminal sends a plain CR for it.
const std::string F10 = "\x1b[21~";

// One step of a session: the keys to type, then the text the screen shows once they are taken.
struct Step {
  std::string keys;
  std::string shown;
};

// Starts defedit on an 80 x 25 terminal in the current folder, waits for the file prompt and
// types each step's keys once the screen shows the one before has been taken. Returns the exit
// status, or -1 when a screen did not come or the program did not end.
int runInTerminal(const std::vector<Step>& steps) {
  PtySession session(DEFEDIT_PATH, ".");
  auto shows = [&](const std::string& text) {
    return session.waitFor([&](const VirtualTerminal& terminal) {
      for (int row = 0; row < terminal.rows(); ++row) {
        if (terminal.rowText(row).find(text) != std::string::npos) return true;
      }
      return false;
    });
  };
  if (!shows("ファイル名を入力してください。")) {
    ADD_FAILURE() << "no file prompt";
    return -1;
  }
  for (const Step& step : steps) {
    session.send(step.keys);
    if (!step.shown.empty() && !shows(step.shown)) {
      ADD_FAILURE() << "after " << step.keys << " the screen never showed " << step.shown;
      return -1;
    }
  }
  return session.waitForExit(10000);
}

TEST_F(DefeditTest, InATerminalTheTypicalRoadSavesTheForm) {
  std::string rights;
  for (int i = 0; i < 12; ++i) rights += RIGHT;
  const int status = runInTerminal({
      {"ABC" + CR, "残り 1600 バイト"},
      {CR + "氏名" + CR, "No. 0:氏名"},
      {rights, "残り 1588 バイト"},
      {SHIFT_RETURN, "埋め込みメッセージを製作します。"},
      {CR + "ようこそ" + CR, "No. 0:ようこそ"},
      {F10, ""},
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile("ABC.RPK"), typicalRoadDefinition());
  EXPECT_EQ(readFile("ABC.rpb"), std::string(12, '\0'));
}

TEST_F(DefeditTest, InATerminalEscEndsWithNothingWritten) {
  const int status = runInTerminal({
      {"AB" + CR, "残り 1600 バイト"},
      {RIGHT, "残り 1599 バイト"},
      {"\x1b", ""},
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(folderNames().empty());
}

}  // namespace
