#include "frontends/window/window_module.h"

#include "frontends/window/window_frontend.h"

extern "C" __attribute__((visibility("default"))) Frontend* rpkOpenWindowFrontend1(
    const char* title, std::string* error) {
  return openWindowFrontend(title, *error).release();
}
