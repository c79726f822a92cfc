// The two programs as a user starts them in a terminal, through a real pseudo-terminal, each
// figure printed beside its anchor measured in the same run:
//   - exec to the last byte of the first screen, and the peak memory (ru_maxrss), of defedit and
//     layedit against a plain ncurses program drawing a like screen, vim, and a program that
//     writes one byte (the floor);
//   - the first screen when the terminal never answers the start-up question;
//   - the processor time an idle program takes, from /proc/<pid>/schedstat (nanoseconds);
//   - a folder of many files: layedit's file list against `ls -f` of the same folder and against
//     reading it alone (every name, nothing else: the floor of any list of it), defedit's RETURN
//     on the prompt and its save there against a folder of one form; and a folder as large of
//     which half are form files, where defedit opens a form whose name is typed in another case.
// Rounds are interleaved, so that the machine's load falls on every subject alike; the load
// average is printed before and after.
//
//   bench/programs/programs_bench [rounds [files [idle-seconds]]]   (default 20 100000 5)
//   bench/programs/programs_bench arrows [rounds [other-defedit]]   (the arrow keys alone)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/support/screen_session.h"
#include "bench/support/timing.h"

namespace {

namespace fs = std::filesystem;

// The processor time a process has had so far, in nanoseconds.
double cpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds;
}

struct Series {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() const {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double low() const {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
  }
  double high() const {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  }
};

// One program to start: its command line, what ends it, and the folder it runs in.
struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> endKeys;  // each written after the screen it causes
  Series firstScreen, peakMb;
};

void startOnce(Subject& subject, const std::string& folder) {
  ScreenSession session(subject.argv, folder);
  subject.firstScreen.add(session.firstScreen());
  for (const std::string& key : subject.endKeys) session.key(key);
  double millis = 0;
  long peakKb = 0;
  if (session.waitForExit(millis, peakKb)) subject.peakMb.add(peakKb / 1024.0);
}

void printRow(const std::string& what, const Series& series, const char* unit,
              const Series* anchor = nullptr) {
  std::printf("%-44s median %8.2f %s (%.2f to %.2f)", what.c_str(), series.median(), unit,
              series.low(), series.high());
  if (anchor && anchor->median() > 0)
    std::printf("  = %.2f x anchor", series.median() / anchor->median());
  std::printf("\n");
}

// A folder of that many empty files and the sample form; with formFiles, so many of them are
// named as form files (.rpk and .RPK by turns), and the form is Zeta.rpk.
void makeFolderOf(const std::string& folder, int files, int formFiles = 0) {
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[32];
    const char* extension = i >= formFiles ? "DAT" : i % 2 ? "RPK" : "rpk";
    std::snprintf(name, sizeof name, "/F%06d.%s", i, extension);
    int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) close(fd);
  }
  fs::copy_file(SAMPLES_FOLDER "/MEIBO.RPK", folder + (formFiles ? "/Zeta.rpk" : "/MEIBO.RPK"),
                fs::copy_options::overwrite_existing);
}

double lsOnce(const std::string& folder) {
  const Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl("/bin/ls", "ls", "-f", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(child, nullptr, 0);
  return millisBetween(start, Clock::now());
}

// Every name of the folder read and nothing else done, in this process.
double readFolderOnce(const std::string& folder) {
  const Clock::time_point start = Clock::now();
  if (DIR* entries = opendir(folder.c_str())) {
    while (readdir(entries)) {
    }
    closedir(entries);
  }
  return millisBetween(start, Clock::now());
}

const std::string ESC = "\x1b", F10 = "\x1b[21~";

// defedit in the folder: a new form's name and RETURN (timed), then SHIFT+RETURN (as F10) on
// the field table and on the messages: the save and the end (timed to the exit).
void defeditSave(const std::string& folder, Series& enter, Series& save) {
  fs::remove(folder + "/NEWFORM.RPK");
  fs::remove(folder + "/NEWFORM.rpb");
  ScreenSession session({DEFEDIT_PROGRAM}, folder);
  session.firstScreen();
  for (char c : std::string("NEWFORM")) session.key(std::string(1, c));
  enter.add(session.key("\r"));
  session.key(F10);
  const Clock::time_point sent = Clock::now();
  session.write(F10);
  double millis = 0;
  long peakKb = 0;
  if (session.waitForExit(millis, peakKb)) save.add(millisBetween(sent, Clock::now()));
}

// defedit in the folder: ZETA and RETURN (timed), which opens Zeta.rpk, then ESC.
void defeditOpen(const std::string& folder, Series& enter) {
  ScreenSession session({DEFEDIT_PROGRAM}, folder);
  session.firstScreen();
  for (char c : std::string("ZETA")) session.key(std::string(1, c));
  enter.add(session.key("\r"));
  session.key(ESC);
  double millis = 0;
  long peakKb = 0;
  session.waitForExit(millis, peakKb);
}

void layeditList(const std::string& folder, Series& list, Series& peakMb) {
  ScreenSession session({LAYEDIT_PROGRAM}, folder);
  list.add(session.firstScreen("MEIBO"));
  session.key(ESC);
  session.key(" ");
  double millis = 0;
  long peakKb = 0;
  if (session.waitForExit(millis, peakKb)) peakMb.add(peakKb / 1024.0);
}

// The start and the peak memory, interleaved round by round; returns the subjects measured.
std::vector<Subject> measureStarts(int rounds, const std::string& small) {
  std::vector<Subject> subjects = {
      {"floor: a program that writes one byte", {"/usr/bin/printf", "x"}, {}, {}, {}},
      {"ncurses field-table program", {NCURSES_PROGRAM}, {"q"}, {}, {}},
      {"vim --clean", {"/usr/bin/vim", "--clean", "-n"}, {":qa!\r"}, {}, {}},
      {"defedit", {DEFEDIT_PROGRAM}, {ESC}, {}, {}},
      {"layedit (folder of one form)", {LAYEDIT_PROGRAM}, {ESC, " "}, {}, {}},
  };
  if (access("/usr/bin/vim", X_OK) != 0) subjects.erase(subjects.begin() + 2);
  for (int round = 0; round < rounds; ++round) {
    for (Subject& subject : subjects) startOnce(subject, small);
  }
  const Subject& ncurses = subjects[1];
  std::printf(
      "\nexec to the last byte of the first screen (%d rounds, a screen ends after %d ms "
      "without a byte):\n",
      rounds, ScreenSession::QUIET_MS);
  for (const Subject& s : subjects) printRow(s.name, s.firstScreen, "ms", &ncurses.firstScreen);
  std::printf("\npeak memory (ru_maxrss):\n");
  for (const Subject& s : subjects) printRow(s.name, s.peakMb, "MB", &ncurses.peakMb);
  return subjects;
}

// A terminal that never answers the start-up question. Its first screen comes after the
// questions' bytes and a silence longer than the quiet time that ends a screen: the screen is
// known by the title of defedit's prompt.
void measureUnanswered(int rounds, const std::string& small) {
  Series answered, unanswered;
  for (int round = 0; round < std::max(3, rounds / 4); ++round) {
    for (bool answers : {true, false}) {
      ScreenSession session({DEFEDIT_PROGRAM}, small, answers);
      (answers ? answered : unanswered).add(session.firstScreen("Version"));
    }
  }
  std::printf("\ndefedit's first screen, the terminal answering / never answering:\n");
  printRow("answered", answered, "ms");
  printRow("never answered", unanswered, "ms", &answered);
}

// Idle processor time in the terminal, of each subject that waits for a key.
void measureIdle(const std::vector<Subject>& subjects, int idleSeconds, const std::string& small) {
  std::printf("\nidle in the terminal, %d s each (processor time from schedstat):\n", idleSeconds);
  for (const Subject& s : subjects) {
    if (s.endKeys.empty()) continue;
    ScreenSession session(s.argv, small);
    session.firstScreen();
    const double before = cpuNanoseconds(session.pid());
    const Clock::time_point start = Clock::now();
    while (millisBetween(start, Clock::now()) < idleSeconds * 1000.0)
      session.readScreen(Clock::now());
    const double spent = cpuNanoseconds(session.pid()) - before;
    std::printf("%-44s %10.3f ms of CPU in %d s (%.4f %%)\n", s.name.c_str(), spent / 1e6,
                idleSeconds, 100.0 * spent / (idleSeconds * 1e9));
  }
}

// The processor time of an arrow key on the field table, from schedstat over keys keys, each
// read back to the end of its screen: defedit on the sample form against the ncurses program,
// round by round, and another defedit (a build before) by turns with them where one is given.
void measureArrowKeys(int rounds, int keys, const std::string& small,
                      const std::string& otherDefedit = "") {
  Series defedit, ncurses, other;
  std::vector<std::string> programs = {DEFEDIT_PROGRAM, NCURSES_PROGRAM};
  if (!otherDefedit.empty()) programs.push_back(otherDefedit);
  // As a terminal sends them: ncurses asks for the keypad's application mode (ESC O B), which
  // defedit does not (ESC [ B).
  for (int round = 0; round < std::max(3, rounds / 4); ++round) {
    for (const std::string& program : programs) {
      const bool ours = program != NCURSES_PROGRAM;
      ScreenSession session({program}, small);
      session.firstScreen();
      if (ours) {
        for (char c : std::string("MEIBO")) session.key(std::string(1, c));
        session.key("\r");
      }
      const double before = cpuNanoseconds(session.pid());
      const std::string down = ours ? "\x1b[B" : "\x1bOB", up = ours ? "\x1b[A" : "\x1bOA";
      for (int k = 0; k < keys; ++k) session.key(k % 28 < 14 ? down : up);
      Series& series = program == DEFEDIT_PROGRAM ? defedit : ours ? other : ncurses;
      series.add((cpuNanoseconds(session.pid()) - before) / keys / 1e3);
      session.key(ours ? ESC : "q");
      double millis = 0;
      long peakKb = 0;
      session.waitForExit(millis, peakKb);
    }
  }
  std::printf("\nprocessor time of an arrow key on the field table (%d keys a run):\n", keys);
  printRow("ncurses field-table program", ncurses, "us");
  printRow("defedit", defedit, "us", &ncurses);
  if (!otherDefedit.empty()) printRow(otherDefedit, other, "us", &ncurses);
}

// A folder of many files against a folder of the form alone.
void measureBigFolder(int rounds, int files, const std::string& small, const std::string& big,
                      const std::string& forms) {
  const Clock::time_point made = Clock::now();
  makeFolderOf(big, files);
  makeFolderOf(forms, files, files / 2);
  std::printf(
      "\na folder of %d files and one form, and one of as many of which %d are form files "
      "(made in %.0f ms), against a folder of the form alone:\n",
      files, files / 2, millisBetween(made, Clock::now()));
  Series ls, readAlone, listBig, listSmall, peakBig, peakSmall, enterBig, enterSmall, saveBig,
      saveSmall, lsForms, openForms;
  const int folderRounds = std::max(3, rounds / 4);
  for (int round = 0; round < folderRounds; ++round) {
    ls.add(lsOnce(big));
    readAlone.add(readFolderOnce(big));
    layeditList(big, listBig, peakBig);
    layeditList(small, listSmall, peakSmall);
    defeditSave(big, enterBig, saveBig);
    defeditSave(small, enterSmall, saveSmall);
    lsForms.add(lsOnce(forms));
    defeditOpen(forms, openForms);
  }
  printRow("ls -f of the big folder", ls, "ms");
  printRow("reading the big folder alone (readdir)", readAlone, "ms");
  printRow("layedit's list, big folder", listBig, "ms", &ls);
  printRow("layedit's list, small folder", listSmall, "ms");
  printRow("layedit's peak memory, big folder", peakBig, "MB");
  printRow("layedit's peak memory, small folder", peakSmall, "MB");
  printRow("defedit's RETURN on the prompt, big folder", enterBig, "ms");
  printRow("defedit's RETURN on the prompt, small folder", enterSmall, "ms");
  printRow("defedit's save to the exit, big folder", saveBig, "ms");
  printRow("defedit's save to the exit, small folder", saveSmall, "ms");
  printRow("ls -f of the folder of form files", lsForms, "ms");
  printRow("defedit's RETURN on ZETA for Zeta.rpk there", openForms, "ms", &lsForms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "arrows") {
    // The arrow keys alone, against another defedit if one is named.
    char pattern[] = "/tmp/rpk-programs-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string small = std::string(pattern) + "/small";
    makeFolderOf(small, 0);
    std::printf("load average before: %s\n", loadAverage().c_str());
    measureArrowKeys(argc > 2 ? std::max(1, std::atoi(argv[2])) * 4 : 40, 100, small,
                     argc > 3 ? argv[3] : "");
    std::printf("load average after: %s\n", loadAverage().c_str());
    fs::remove_all(pattern);
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int files = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100000;
  const int idleSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  char pattern[] = "/tmp/rpk-programs-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;
  const std::string small = root + "/small", big = root + "/big", forms = root + "/forms";
  makeFolderOf(small, 0);
  std::printf("load average before: %s\n", loadAverage().c_str());
  const std::vector<Subject> subjects = measureStarts(rounds, small);
  measureUnanswered(rounds, small);
  measureIdle(subjects, idleSeconds, small);
  measureArrowKeys(rounds, 100, small);
  if (files > 0) measureBigFolder(rounds, files, small, big, forms);
  std::printf("\nload average after: %s\n", loadAverage().c_str());
  fs::remove_all(root);
  return 0;
}
