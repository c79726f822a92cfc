// A command line typed into a real terminal, as a user would type it into a shell, with what the
// command writes on standard error told apart from what it writes on the terminal.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/terminal/pty_session.h"

// The words of a command line, each passed as it is (no shell expansion).
using Words = std::vector<std::string>;

class ShellLine {
 public:
  // Runs words in folder under bash in a pseudo-terminal: standard input and output are the
  // terminal, and every line of standard error reaches the terminal marked "STDERR: ", after
  // what the command wrote before it. The terminal tells SHIFT+RETURN from RETURN (it answers
  // the modifyOtherKeys query, as xterm does), so that no note about F10 joins the lines.
  ShellLine(const std::string& folder, const Words& words,
            const std::vector<std::pair<std::string, std::string>>& environment = {});

  PtySession& session() { return *session_; }
  // Waits for the command to end; its exit status.
  int status() { return session_->waitForExit(); }
  // What the terminal received, every CR LF as LF: the command's own output and the marked lines.
  std::string terminalOutput() const;
  // The lines of standard error, each with its LF.
  std::string standardError() const;
  // What the terminal received but for the lines of standard error.
  std::string standardOutput() const;

 private:
  std::unique_ptr<PtySession> session_;
};

// Whether the running process may ignore file permissions (root), and a command that runs the rest
// of a command line as the unprivileged user nobody in that case; empty when not needed.
Words asOrdinaryUser();
