#include "frontends/window/window_module.h"

#include "frontends/window/window_frontend.h"

extern "C" __attribute__((visibility("default"))) Frontend* rpkOpenWindowFrontend1(
    const char* title, std::string* error) noexcept {
  // The module may carry a C++ runtime of its own, so no exception crosses into the program; the
  // frontend's own functions are noexcept for the same reason.
  try {
    return openWindowFrontend(title, *error).release();
  } catch (...) {
    try {
      *error = "cannot open a window: out of memory";
    } catch (...) {
      error->clear();
    }
    return nullptr;
  }
}
