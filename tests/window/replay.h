// The pictures a window should show: the same flow run in this process on a scripted keyboard,
// composed by the renderer in both blink phases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/run.h"
#include "tests/support/scripted_frontend.h"

struct ComposedPair {
  std::vector<uint8_t> on;
  std::vector<uint8_t> off;
  std::vector<const std::vector<uint8_t>*> both() const { return {&on, &off}; }
};

// Runs mainFlow in folder until the script runs out, then composes what it left on the screen.
// exitStatus, when given, receives the flow's exit status.
ComposedPair replay(MainFlow mainFlow, ScriptedFrontend& script, const std::string& folder,
                    int* exitStatus = nullptr);
