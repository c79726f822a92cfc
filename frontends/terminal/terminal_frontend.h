// The frontend that runs a program full-screen in the terminal on standard input and output.
#pragma once

#include <memory>
#include <string>

#include "machine/display_state.h"
#include "machine/frontend.h"

// Takes over the terminal (alternate screen, raw mode); the frontend's destructor puts it back.
// Returns nullptr with a one-line reason in error when standard input and output are no terminal.
std::unique_ptr<Frontend> openTerminalFrontend(std::string& error);

// When a signal that asks for the end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ended the last terminal
// run, ends the process by that signal, so that the caller sees it (status 128 + its number);
// returns otherwise. For once the terminal is put back and everything has been said.
void endByTheSignalThatEndedTheTerminalRun();

// Pictures of the screen written into the terminal's lines, below what it shows already, for a
// command that shows a screen and ends (rpk render --terminal): they stay in the scrollback.
// Where standard output is a terminal and standard input that same terminal, in the foreground,
// the terminal is taken (on the alternate screen, in raw mode) just long enough to ask it the
// start-up questions the editors ask, within their bound, and put back; each picture is then
// what the editors show there: pixels where RPK_GRAPHICS or the answers choose them and the
// terminal has the rows, else the block elements, all of them where the terminal draws the
// ambiguous characters one column wide. Where nothing can answer (a pipe, a file), nothing is
// asked, and each picture is 25 lines of text, right whatever width the terminal gives those
// characters.
class ScrollbackPictures {
 public:
  ScrollbackPictures();
  ~ScrollbackPictures();
  ScrollbackPictures(const ScrollbackPictures&) = delete;
  ScrollbackPictures& operator=(const ScrollbackPictures&) = delete;

  // Asks the terminal, where it can answer. False with a one-line reason where standard output
  // is a terminal and RPK_GRAPHICS names no setting, as the editors refuse it. A signal that
  // asks for the end while the answers are awaited, or Ctrl+C typed then, ends the process by
  // that signal, the terminal put back first.
  bool open(std::string& error);
  // The bytes of the picture of display, from the start of a line to the start of the line
  // after it.
  std::string picture(const DisplayState& display);

  // What the questions found out (terminal_frontend.cpp).
  struct Look;

 private:
  std::unique_ptr<Look> look_;
};
