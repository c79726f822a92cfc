#include "platform/window/window_frontend.h"

std::unique_ptr<Frontend> openWindowFrontend(const char*, std::string& error) {
  error = "the window frontend is not built yet";
  return nullptr;
}
