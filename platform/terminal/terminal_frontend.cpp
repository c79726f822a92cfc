#include "platform/terminal/terminal_frontend.h"

std::unique_ptr<Frontend> openTerminalFrontend(std::string& error) {
  error = "the terminal frontend is not built yet";
  return nullptr;
}
