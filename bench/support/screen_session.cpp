#include "bench/support/screen_session.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

ScreenSession::ScreenSession(const std::vector<std::string>& argv, const std::string& folder,
                             bool answers, int firstMs)
    : started_(Clock::now()),
      pty_(argv, folder, winsize{25, 80, 0, 0}, [] { setenv("LANG", "C.UTF-8", 1); }),
      answers_(answers),
      firstMs_(firstMs) {}

Clock::time_point ScreenSession::readScreen(Clock::time_point from) {
  Clock::time_point last = from;
  for (bool first = true;; first = false) {
    char buffer[16384];
    const size_t n = pty_.readSome(first ? firstMs_ : QUIET_MS, buffer, sizeof buffer);
    if (n == 0) return last;
    last = Clock::now();
    seen_.append(buffer, n);
    if (answers_) answer(std::string(buffer, n));
  }
}

double ScreenSession::firstScreen(const std::string& mark) {
  Clock::time_point last = readScreen(started_);
  while (!mark.empty() && seen_.find(mark) == std::string::npos) {
    Clock::time_point more = readScreen(last);
    if (more == last) break;
    last = more;
  }
  return millisBetween(started_, last);
}

double ScreenSession::key(const std::string& bytes) {
  const Clock::time_point sent = Clock::now();
  write(bytes);
  return millisBetween(sent, readScreen(sent));
}

bool ScreenSession::waitForExit(double& millis, long& peakKb) {
  const Clock::time_point from = Clock::now();
  for (int tries = 0; tries < 200000; ++tries) {
    int status = 0;
    rusage usage{};
    if (wait4(pty_.pid(), &status, WNOHANG, &usage) == pty_.pid()) {
      millis = millisBetween(from, Clock::now());
      pty_.ended();
      peakKb = usage.ru_maxrss;
      return WIFEXITED(status);
    }
    char buffer[16384];
    if (pty_.readSome(0, buffer, sizeof buffer) > 0) continue;
    usleep(50);
  }
  return false;
}

// Cursor position reports for the programs' width probe, primary device attributes for any
// program that asks.
void ScreenSession::answer(const std::string& bytes) {
  for (size_t at = bytes.find("\x1b[6n"); at != std::string::npos;
       at = bytes.find("\x1b[6n", at + 1)) {
    write("\x1b[" + std::to_string(2 + reports_++) + ";2R");
  }
  for (size_t at = bytes.find("\x1b[c"); at != std::string::npos;
       at = bytes.find("\x1b[c", at + 1)) {
    write("\x1b[?62;22c");
  }
}
