// A program started in a real pseudo-terminal, its output fed into a VirtualTerminal that
// answers its queries as a terminal would, so that a test types keys and sees the screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/terminal/virtual_terminal.h"

class PtySession {
 public:
  // Starts program in folder with RPK_DISPLAY=terminal and the given extra environment. As a job,
  // it runs in its own process group in the foreground under a parent in the same session, as a
  // shell with job control starts it, so that a stop signal stops it. The arguments follow the
  // program's name.
  PtySession(const std::string& program, const std::string& folder,
             const std::vector<std::pair<std::string, std::string>>& environment = {},
             int rows = TEXT_ROWS, int columns = TEXT_COLUMNS, bool asJob = false,
             const TerminalKind& kind = {}, const std::vector<std::string>& arguments = {});
  // A terminal that keeps its answers to queries back until sendHeldAnswers().
  void holdAnswers() { holding_ = true; }
  void sendHeldAnswers();
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // Reads the program's output until the condition holds; false after timeoutMs.
  bool waitFor(const std::function<bool(const VirtualTerminal&)>& condition, int timeoutMs = 5000);
  // Reads output for a while, until none has come for quietMs.
  void settle(int quietMs = 100);
  bool waitForRowText(int row, const std::string& text, int timeoutMs = 5000);
  // Waits for the program to end and reads what it wrote last. Returns the exit status, or
  // 128 + the signal that ended it, or -1 when it did not end in time.
  int waitForExit(int timeoutMs = 5000);
  void signal(int number);
  // The program's state as the kernel gives it: 'T' while stopped, 'S' or 'R' while running.
  char processState() const;
  pid_t pid() const { return program_; }
  void resize(int rows, int columns);
  // Closes the terminal's master side, as when a terminal window is closed.
  void hangUp();

  // The terminal settings as they are now, read on the slave side.
  termios settings() const;
  const termios& settingsAtStart() const { return startSettings_; }
  VirtualTerminal& terminal() { return terminal_; }
  const std::string& output() const { return output_; }

 private:
  bool pump(int timeoutMs);

  pid_t child_ = -1;
  pid_t program_ = -1;  // the program itself: the child, or the job the child started
  int master_ = -1;
  int slave_ = -1;
  termios startSettings_{};
  VirtualTerminal terminal_;
  std::string output_;
  int status_ = -1;
  bool holding_ = false;
  std::string held_;
};
