// Taking over the terminal and putting it back: raw mode, the alternate screen and the key
// modes, and the signals that end, stop, continue or resize the program while it runs. The
// event loop (terminal_frontend.cpp) only asks what has happened.
#pragma once

#include <signal.h>

#include <string>

// How the terminal is asked to report keys: as they come, in the kitty keyboard protocol's
// disambiguated form, or with xterm's modifyOtherKeys (both tell SHIFT+RETURN from RETURN).
enum class TerminalKeys { AsTheyCome, KittyDisambiguated, ModifyOtherKeys };
// Which pictures the program leaves in the terminal, to be taken away at the end.
enum class TerminalImages { None, Kitty, Sixel };

class TerminalTakeover {
 public:
  // Reads the terminal's settings as they are, to put them back at the end; false with a
  // one-line reason in error when it cannot.
  static bool saveSettings(std::string& error);

  // Installs the signal handlers and takes the terminal over; saveSettings must have succeeded.
  TerminalTakeover();
  // Puts the terminal back and the signal handlers as they were.
  ~TerminalTakeover();
  TerminalTakeover(const TerminalTakeover&) = delete;
  TerminalTakeover& operator=(const TerminalTakeover&) = delete;

  // Switches the terminal's key and image modes, now and whenever the terminal is taken again
  // (after a stop); every way out switches them off.
  void setModes(TerminalKeys keys, TerminalImages images);

  // The read end of the pipe that a signal writes to, so that a wait for input ends at once;
  // -1 when there is none.
  int wakeFd() const { return wakeRead_; }
  // Empties the wake-up pipe after it has woken a wait.
  void drainWake() const;
  // True once a signal has asked the program to end.
  bool endRequested() const;
  // When a signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ended the last run, ends the process by
  // that signal with its default action, so that whoever started the program sees it; does
  // nothing otherwise. For after the run, once the terminal is back and all is said.
  static void endByTheSignalThatEndedTheRun();
  // True, once, after the terminal has been resized or the program continued after a stop:
  // the size is to be read again and the whole screen drawn anew.
  bool takeRedrawRequest();

 private:
  int wakeRead_ = -1;
  struct sigaction previousActions_[NSIG] = {};
};
