// The probe program in tmux, a second real terminal: keys sent with send-keys, the screen read
// back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// A tmux server of the test's own. tmux leaves its socket behind when it ends, so the socket
// lies in a folder that goes with the server.
class TmuxServer {
 public:
  TmuxServer() {
    char pattern[] = "/tmp/rpk-tmux-server-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
  }
  ~TmuxServer() {
    tmux("kill-server");
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  std::string tmux(const std::string& arguments) const {
    return run("LANG=C.UTF-8 tmux -u -S " + folder_ + "/socket -f /dev/null " + arguments +
               " 2>&1");
  }
  // Waits until the pane's text holds the text; returns the last capture.
  std::string waitForPane(const std::string& text, bool present = true) const {
    std::string pane;
    for (int i = 0; i < 250; ++i) {
      pane = tmux("capture-pane -p -t probe");
      if ((pane.find(text) != std::string::npos) == present) return pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pane;
  }
  // Waits until the program in the pane has ended (the pane stays, remain-on-exit).
  void waitForProgramEnd() const {
    for (int i = 0; i < 250; ++i) {
      if (tmux("display-message -p -t probe '#{pane_dead}'").find('1') == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::string folder_;
};

// Columns from the start of the line to the text, for a line of one-column cells.
size_t columnOf(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  if (at == std::string::npos) return std::string::npos;
  size_t columns = 0;
  for (size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

TEST(TerminalInTmux, ShowsTheScreenTakesKeysAndPutsTheScreenBack) {
  ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is needed for this test";
  char pattern[] = "/tmp/rpk-tmux-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  TmuxServer server;
  server.tmux("new-session -d -s probe -x 80 -y 25 \"cd " + folder +
              " && COLORTERM=truecolor RPK_DISPLAY=terminal exec " RPK_TERMINAL_PROBE
              "\" \\; set-option -t probe remain-on-exit on");
  std::string pane = server.waitForPane("terminal probe");
  ASSERT_NE(pane.find("terminal probe"), std::string::npos) << pane;

  std::istringstream lines(pane);
  std::string line;
  for (int row = 0; row <= 4 && std::getline(lines, line); ++row) {
  }
  // tmux draws ● … ① one column wide; each still fills its two columns, so the bar stands
  // where the byte count puts it.
  EXPECT_EQ(columnOf(line, "● 項目… ABC● ● … 漢字① ｱｲｳ|"), 5u) << line;

  const std::string coloured = server.tmux("capture-pane -p -e -t probe");
  EXPECT_NE(coloured.find("48;2;0;0;255"), std::string::npos) << "no blue title bar";
  EXPECT_NE(coloured.find("48;2;0;255;255"), std::string::npos) << "no cyan bar";

  server.tmux("send-keys -t probe Up F10 Enter x");
  server.waitForPane("key   120");
  server.tmux("send-keys -t probe q");
  server.waitForProgramEnd();
  pane = server.waitForPane("terminal probe", false);
  EXPECT_EQ(pane.find("terminal probe"), std::string::npos) << "the alternate screen is left";
  // tmux takes an application program command for the pane's title: none was sent.
  const std::string title = server.tmux("display-message -p -t probe '#{pane_title}'");
  EXPECT_EQ(title.find("Gi="), std::string::npos) << title;

  std::ifstream log(folder + "/keys.log");
  std::stringstream codes;
  codes << log.rdbuf();
  EXPECT_EQ(codes.str(), "5\n269\n13\n120\n113\n");
  std::filesystem::remove_all(folder);
}

// With tmux's extended-keys on, SHIFT+RETURN reaches the program apart from RETURN: tmux answers
// none of the start-up questions, but takes the request for xterm's modifyOtherKeys.
TEST(TerminalInTmux, ShiftReturnArrivesWhereExtendedKeysAreOn) {
  char pattern[] = "/tmp/rpk-tmux-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  TmuxServer server;
  server.tmux(
      "start-server \\; set-option -s extended-keys on \\; new-session -d -s probe -x 80 "
      "-y 25 \"cd " +
      folder +
      " && RPK_DISPLAY=terminal exec " RPK_TERMINAL_PROBE
      "\" \\; set-option -t probe remain-on-exit on");
  const std::string pane = server.waitForPane("terminal probe");
  ASSERT_NE(pane.find("terminal probe"), std::string::npos) << pane;
  server.tmux("send-keys -t probe S-Enter Enter x");
  server.waitForPane("key   120");
  server.tmux("send-keys -t probe q");
  server.waitForProgramEnd();
  std::ifstream log(folder + "/keys.log");
  std::stringstream codes;
  codes << log.rdbuf();
  EXPECT_EQ(codes.str(), "269\n13\n120\n113\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
