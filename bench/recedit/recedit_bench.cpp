// recedit on a big record file, through a real pseudo-terminal, each figure beside its anchor
// measured in the same run:
//   - exec to the last byte of the first record list, and the peak memory (ru_maxrss), for a
//     file of 100,000 records of 1600 bytes (160 MB) and for one of three records;
//   - ROLL DOWN on the big list, a key at a time;
//   - HOME/CLR's search through every record (the text is in the last one, and each search
//     starts after the record found before, so it goes round the whole file);
//   - against `cat FILE > /dev/null` and `grep -c TEXT FILE` of the same file from the page cache.
//
//   bench/recedit/recedit_bench [rounds [records]]   (default 10 100000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/screen_session.h"
#include "bench/support/timing.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"

namespace {

namespace fs = std::filesystem;

const std::string ROLL_DOWN = "\x1b[6~";
const std::string HOME = "\x1b[H";

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ends recedit with ESC; its peak memory, or -1 where it was not seen to end.
long endAndPeakKb(ScreenSession& session) {
  session.write("\x1b");
  double millis = 0;
  long peakKb = -1;
  session.waitForExit(millis, peakKb);
  return peakKb;
}

// A form of 27 fields that take the whole 1600 bytes, and its records, field 0 "R" and the
// record's number.
void makeForm(const fs::path& folder, const std::string& name, size_t records) {
  FormDefinition form;
  int left = RECORD_BUDGET;
  for (int field = 0; field < FIELD_COUNT && left > 0; ++field) {
    form.fieldSize[field] = static_cast<int16_t>(std::min(left, FIELD_SIZE_MAX));
    left -= form.fieldSize[field];
    std::snprintf(form.fieldName[field], sizeof form.fieldName[field], "F%d", field);
    form.fieldColumn[field] = 4;
    form.fieldRow[field] = static_cast<int16_t>(4 + field % 18);
  }
  form.bytesRemaining = 0;
  std::ofstream(folder / (name + ".RPK"), std::ios::binary) << formatDefinitionText(form);
  std::ofstream data(folder / (name + ".rpb"), std::ios::binary);
  std::string record(RECORD_BUDGET, '\0');
  for (size_t n = 1; n <= records; ++n) {
    std::snprintf(record.data(), 20, "R%07zu", n);
    for (size_t at = 60; at < record.size(); at += 60) record[at] = 'x';
    data.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
}

double timeCommand(const std::string& command) {
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) == -1) return -1;
  return millisBetween(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const size_t records = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 100000;
  const fs::path folder = fs::temp_directory_path() / ("recedit-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  makeForm(folder, "BIG", records);
  makeForm(folder, "SMALL", 3);
  const std::string big = (folder / "BIG.rpb").string();
  char last[16];
  std::snprintf(last, sizeof last, "R%07zu", records);
  std::printf("load average before: %s\n", loadAverage().c_str());
  // The file in the page cache first, as it is for a user who works on it.
  timeCommand("cat " + big + " > /dev/null");

  std::vector<double> openBig, openSmall, roll, search, cat, grep;
  long peakBig = 0, peakSmall = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      ScreenSession s({RECEDIT_PROGRAM, "SMALL"}, folder.string(), true, 20000);
      openSmall.push_back(s.firstScreen("3 件"));
      peakSmall = std::max(peakSmall, endAndPeakKb(s));
    }
    {
      ScreenSession s({RECEDIT_PROGRAM, "BIG"}, folder.string(), true, 20000);
      openBig.push_back(s.firstScreen(std::to_string(records) + " 件"));
      for (int i = 0; i < 20; ++i) roll.push_back(s.key(ROLL_DOWN));
      for (int i = 0; i < 3; ++i) {
        s.key(HOME);
        s.key(last);
        search.push_back(s.key("\r"));
      }
      peakBig = std::max(peakBig, endAndPeakKb(s));
    }
    cat.push_back(timeCommand("cat " + big + " > /dev/null"));
    grep.push_back(timeCommand(std::string("grep -c ") + last + " " + big + " > /dev/null"));
  }
  std::printf("load average after: %s\n", loadAverage().c_str());
  std::printf("%zu records of %d bytes (%.0f MB), %d rounds; medians in ms\n", records,
              RECORD_BUDGET, static_cast<double>(records) * RECORD_BUDGET / 1e6, rounds);
  std::printf("exec -> first list, big file      %8.2f   peak %ld kB\n", median(openBig), peakBig);
  std::printf("exec -> first list, three records %8.2f   peak %ld kB\n", median(openSmall),
              peakSmall);
  std::printf("ROLL DOWN on the big list         %8.2f\n", median(roll));
  std::printf("search round the whole big file   %8.2f\n", median(search));
  std::printf("anchor: cat FILE > /dev/null      %8.2f\n", median(cat));
  std::printf("anchor: grep -c TEXT FILE         %8.2f\n", median(grep));
  fs::remove_all(folder);
}
