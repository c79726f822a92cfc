// The processor time that a window costs while its program waits for a key, and for each arrow
// key: each program is started in a window on a private Xvfb desktop, left alone, then given
// arrow keys; its CPU time is read from /proc/<pid>/schedstat, in nanoseconds.
//
//   bench/window/window_idle_cpu [seconds [keys]]     (default 10 40)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/desktop.h"

namespace {

struct Subject {
  const char* what;
  const char* program;
  const char* title;
  std::vector<std::string> keys;    // typed before the idle time starts
  std::vector<std::string> arrows;  // then each of these, one at a time, in turn
};

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds / 1e9;
}

bool measure(const Subject& subject, int seconds, int arrowKeys) {
  Desktop desktop;
  if (!desktop.ready()) {
    std::fprintf(stderr, "%s\n", desktop.failure().c_str());
    return false;
  }
  TemporaryFolder folder;
  std::filesystem::copy_file(std::string(RPK_SAMPLES) + "/MEIBO.RPK", folder.file("MEIBO.RPK"));
  ChildProcess program({subject.program}, windowEnvironment(desktop.name()), folder.path(),
                       folder.file("program"));
  unsigned long window = desktop.findWindow(subject.title);
  if (!window) {
    std::fprintf(stderr, "%s: no window\n", subject.title);
    return false;
  }
  if (!subject.keys.empty() && !desktop.keys(window, subject.keys)) return false;
  // Start-up and the first pictures are not part of the idle time.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double before = cpuSeconds(program.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double spent = cpuSeconds(program.pid()) - before;
  // The keys, each on its own, and a second for the last of them to be drawn.
  double perKey = 0;
  if (!subject.arrows.empty() && arrowKeys > 0) {
    double keysBefore = cpuSeconds(program.pid());
    auto keysStart = std::chrono::steady_clock::now();
    for (int i = 0; i < arrowKeys; ++i) {
      if (!desktop.keys(window, {subject.arrows[i % subject.arrows.size()]})) return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double keysSpent = cpuSeconds(program.pid()) - keysBefore;
    double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - keysStart).count();
    // Less what the same span costs idle (the blink timer).
    perKey = (keysSpent - spent * span / seconds) / arrowKeys;
  }
  int width = 0, height = 0;
  desktop.windowSize(window, width, height);
  std::printf("| %s | %dx%d | %d s | %.3f ms | %.4f %% |", subject.what, width, height, seconds,
              spent * 1e3, 100.0 * spent / seconds);
  if (perKey > 0) {
    std::printf(" %.3f ms |\n", perKey * 1e3);
  } else {
    std::printf(" |\n");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) seconds = 10;
  int arrowKeys = argc > 2 ? std::atoi(argv[2]) : 40;
  const Subject subjects[] = {
      {"defedit, file prompt (cursor blinking)", RPK_DEFEDIT, "defedit", {}, {}},
      {"defedit, field table (↓ and ↑ choose a field)",
       RPK_DEFEDIT,
       "defedit",
       {"a", "b", "Return"},
       {"Down", "Down", "Down", "Up", "Up", "Up"}},
      {"layedit, file list (cursor hidden: no blink timer)", RPK_LAYEDIT, "layedit", {}, {}},
      {"layedit, layout screen (↓ and ↑ choose an item)",
       RPK_LAYEDIT,
       "layedit",
       {"Return"},
       {"Down", "Down", "Up", "Up"}},
  };
  std::printf(
      "| Program and screen | Window | Idle time | CPU time idle | Share | CPU per arrow key |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const Subject& subject : subjects) ok = measure(subject, seconds, arrowKeys) && ok;
  return ok ? 0 : 1;
}
