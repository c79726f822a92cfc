// The probe programs' log of what they read: keys.log in the current folder, one line a key (its
// code in decimal) or a typed line, which the tests read back once the probe has ended.
#pragma once

#include <cstdio>
#include <string>

inline void appendToKeyLog(const std::string& line) {
  std::FILE* log = std::fopen("keys.log", "a");
  if (!log) return;
  std::fprintf(log, "%s\n", line.c_str());
  std::fclose(log);
}
