// What the benchmarks that time programs from outside say beside their figures: the time
// between two moments, and the machine's load while they ran.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

using Clock = std::chrono::steady_clock;

inline double millisBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The load averages of the last one, five and fifteen minutes, as /proc gives them.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
