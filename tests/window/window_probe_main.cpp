#include "frontends/run.h"
#include "tests/window/window_probe.h"

int main() {
  return runProgram(WINDOW_PROBE_TITLE, windowProbeMain);
}
