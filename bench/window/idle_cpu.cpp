// The processor time that a window costs while its program waits for a key: each program is
// started in a window on a private Xvfb desktop, left alone, and its CPU time read from /proc.
//
//   bench/window/window_idle_cpu [seconds]     (default 10)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/window/desktop.h"

namespace {

struct Subject {
  const char* what;
  const char* program;
  const char* title;
  const char* keys;  // typed before the idle time starts, or nullptr
};

bool measure(const Subject& subject, int seconds) {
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
  if (subject.keys && !desktop.keys(window, {subject.keys})) return false;
  // Start-up and the first pictures are not part of the idle time.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double before = processCpuSeconds(program.pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double spent = processCpuSeconds(program.pid()) - before;
  int width = 0, height = 0;
  desktop.windowSize(window, width, height);
  std::printf("| %s | %dx%d | %d s | %.2f s | %.2f %% |\n", subject.what, width, height, seconds,
              spent, 100.0 * spent / seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) seconds = 10;
  const Subject subjects[] = {
      {"defedit, file prompt (cursor blinking)", RPK_DEFEDIT, "defedit", nullptr},
      {"layedit, file list (cursor hidden: no blink timer)", RPK_LAYEDIT, "layedit", nullptr},
      {"layedit, layout screen (cursor hidden: no blink timer)", RPK_LAYEDIT, "layedit", "Return"},
  };
  std::printf("| Program and screen | Window | Idle time | CPU time | Share |\n");
  std::printf("|---|---|---|---|---|\n");
  bool ok = true;
  for (const Subject& subject : subjects) ok = measure(subject, seconds) && ok;
  return ok ? 0 : 1;
}
