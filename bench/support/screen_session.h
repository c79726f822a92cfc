// A program that a benchmark starts on an 80 x 25 pseudo-terminal in UTF-8 and times from
// outside: the screens it draws (a screen has ended once no byte has come for QUIET_MS), the
// keys written to it, and its end with its peak memory. It answers the programs' start-up
// questions as a terminal does, unless told not to.
#pragma once

#include <string>
#include <vector>

#include "bench/support/pty_child.h"
#include "bench/support/timing.h"

class ScreenSession {
 public:
  // No byte for this long ends a screen.
  static constexpr int QUIET_MS = 40;

  // firstMs: how long the first byte of a screen may take.
  ScreenSession(const std::vector<std::string>& argv, const std::string& folder,
                bool answers = true, int firstMs = 10000);

  pid_t pid() const { return pty_.pid(); }

  // Waits up to firstMs for a byte, then reads until no byte has come for QUIET_MS or the
  // program has closed the terminal; the time of the last read that brought bytes (from when
  // none came).
  Clock::time_point readScreen(Clock::time_point from);
  // The first screen; with a mark, the first screen that shows it (a list drawn after its frame).
  double firstScreen(const std::string& mark = "");
  // Writes bytes and times the screen they cause, in milliseconds.
  double key(const std::string& bytes);
  void write(const std::string& bytes) { pty_.write(bytes); }
  // Waits for the end; the time from the call to it, and the peak memory.
  bool waitForExit(double& millis, long& peakKb);

 private:
  void answer(const std::string& bytes);

  Clock::time_point started_;
  PtyChild pty_;
  bool answers_;
  int firstMs_;
  int reports_ = 0;
  std::string seen_;
};
