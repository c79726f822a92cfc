#include "tests/window/replay.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "machine/machine.h"
#include "render/render.h"
#include "tests/support/program_run.h"

ComposedPair replay(MainFlow mainFlow, ScriptedFrontend& script, const std::string& folder,
                    int* exitStatus) {
  char previous[4096];
  if (!getcwd(previous, sizeof previous)) previous[0] = '\0';
  if (chdir(folder.c_str()) != 0) return {};
  auto run = std::make_unique<ProgramRun>();
  int status = runOnFrontend(script, run->machine, mainFlow);
  if (exitStatus) *exitStatus = status;
  if (previous[0] && chdir(previous) != 0) std::perror("chdir");
  ComposedPair pair;
  pair.on.resize(RGB_IMAGE_BYTES);
  pair.off.resize(RGB_IMAGE_BYTES);
  composeDisplay(run->machine.display, BlinkPhase::On, pair.on.data());
  composeDisplay(run->machine.display, BlinkPhase::Off, pair.off.data());
  return pair;
}
