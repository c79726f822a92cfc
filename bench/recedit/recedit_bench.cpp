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

#include "bench/support/pty_child.h"
#include "bench/support/timing.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"

namespace {

namespace fs = std::filesystem;

constexpr int QUIET_MS = 40;
const std::string ROLL_DOWN = "\x1b[6~";
const std::string HOME = "\x1b[H";

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class Session {
 public:
  Session(const std::vector<std::string>& argv, const std::string& folder)
      : started_(Clock::now()),
        pty_(argv, folder, winsize{25, 80, 0, 0}, [] { setenv("LANG", "C.UTF-8", 1); }) {}

  // Reads until no byte has come for QUIET_MS; the time of the last read that brought bytes.
  Clock::time_point readScreen(Clock::time_point from, int firstMs = 20000) {
    Clock::time_point last = from;
    for (bool first = true;; first = false) {
      char buffer[16384];
      const size_t n = pty_.readSome(first ? firstMs : QUIET_MS, buffer, sizeof buffer);
      if (n == 0) return last;
      last = Clock::now();
      seen_.append(buffer, n);
      answer(std::string(buffer, n));
    }
  }
  // The first screen that shows mark.
  double firstScreen(const std::string& mark) {
    Clock::time_point last = readScreen(started_);
    while (seen_.find(mark) == std::string::npos) {
      Clock::time_point more = readScreen(last);
      if (more == last) break;
      last = more;
    }
    return millisBetween(started_, last);
  }
  double key(const std::string& bytes) {
    const Clock::time_point sent = Clock::now();
    pty_.write(bytes);
    return millisBetween(sent, readScreen(sent));
  }
  long endAndPeakKb() {
    pty_.write("\x1b");
    for (int tries = 0; tries < 200000; ++tries) {
      int status = 0;
      rusage usage{};
      if (wait4(pty_.pid(), &status, WNOHANG, &usage) == pty_.pid()) {
        pty_.ended();
        return usage.ru_maxrss;
      }
      char buffer[16384];
      if (pty_.readSome(0, buffer, sizeof buffer) > 0) continue;
      usleep(50);
    }
    return -1;
  }

 private:
  void answer(const std::string& bytes) {
    for (size_t at = bytes.find("\x1b[6n"); at != std::string::npos;
         at = bytes.find("\x1b[6n", at + 1)) {
      pty_.write("\x1b[" + std::to_string(2 + reports_++) + ";2R");
    }
    for (size_t at = bytes.find("\x1b[c"); at != std::string::npos;
         at = bytes.find("\x1b[c", at + 1)) {
      pty_.write("\x1b[?62;22c");
    }
  }

  Clock::time_point started_;
  PtyChild pty_;
  int reports_ = 0;
  std::string seen_;
};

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
      Session s({RECEDIT_PROGRAM, "SMALL"}, folder.string());
      openSmall.push_back(s.firstScreen("3 件"));
      peakSmall = std::max(peakSmall, s.endAndPeakKb());
    }
    {
      Session s({RECEDIT_PROGRAM, "BIG"}, folder.string());
      openBig.push_back(s.firstScreen(std::to_string(records) + " 件"));
      for (int i = 0; i < 20; ++i) roll.push_back(s.key(ROLL_DOWN));
      for (int i = 0; i < 3; ++i) {
        s.key(HOME);
        s.key(last);
        search.push_back(s.key("\r"));
      }
      peakBig = std::max(peakBig, s.endAndPeakKb());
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
