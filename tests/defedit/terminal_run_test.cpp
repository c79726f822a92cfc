// The real program in a real pseudo-terminal: keys go in as a terminal sends them, the files
// that come out are checked byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/defedit/defedit_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;

const std::string CR = "\r";
const std::string RIGHT = "\x1b[C";
const std::string SHIFT_RETURN = "\x1b[13;2u";
// F10 stands in for SHIFT+RETURN where the terminal sends a plain CR for it.
const std::string F10 = "\x1b[21~";

// Reads what the program shows for the given time, or until it has gone.
void drain(int master, std::string& shown, std::chrono::milliseconds time) {
  auto end = Clock::now() + time;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    shown.append(buffer, n);
  }
}

struct TerminalResult {
  bool ended = false;
  int status = -1;
  std::string shown;
};

// Starts defedit on an 80 x 25 terminal in the current folder and types each stroke in turn,
// with a pause after each, as a person would.
TerminalResult runInTerminal(const std::vector<std::string>& strokes) {
  TerminalResult result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    setenv("RPK_DISPLAY", "terminal", 1);
    setenv("TERM", "xterm-256color", 1);
    execl(DEFEDIT_PATH, "defedit", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto start = Clock::now();
  while (result.shown.empty() && Clock::now() - start < std::chrono::seconds(10)) {
    drain(master, result.shown, std::chrono::milliseconds(50));
  }
  for (const std::string& stroke : strokes) {
    if (write(master, stroke.data(), stroke.size()) != static_cast<ssize_t>(stroke.size())) break;
    drain(master, result.shown, std::chrono::milliseconds(30));
  }
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    drain(master, result.shown, std::chrono::milliseconds(50));
    if (waitpid(child, &status, WNOHANG) == child) {
      result.ended = true;
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
  }
  if (!result.ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  return result;
}

TEST_F(DefeditTest, InATerminalTheTypicalRoadSavesTheForm) {
  std::vector<std::string> strokes = {"A", "B", "C", CR, CR, "氏名", CR};
  for (int i = 0; i < 12; ++i) strokes.push_back(RIGHT);
  strokes.insert(strokes.end(), {SHIFT_RETURN, CR, "ようこそ", CR, F10});
  TerminalResult result = runInTerminal(strokes);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile("ABC.RPK"), typicalRoadDefinition());
  EXPECT_EQ(readFile("ABC.rpb"), std::string(12, '\0'));
}

TEST_F(DefeditTest, InATerminalEscEndsWithNothingWritten) {
  TerminalResult result = runInTerminal({"A", "B", CR, RIGHT, "\x1b"});
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(folderNames().empty());
}

}  // namespace
