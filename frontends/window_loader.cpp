#include "frontends/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "frontends/window/window_module.h"

namespace {

constexpr const char* MODULE_NAME = "rpk-window.so";

// The folder of the running program, with its closing slash; empty when it cannot be told.
std::string programFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string folder(path, static_cast<size_t>(length));
  size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

void* openModule(std::string& error) {
  std::string folder = programFolder();
  std::string candidates[] = {
      // Beside the program: the build folder.
      folder.empty() ? std::string() : folder + MODULE_NAME,
      // The library folder of an installed tree, wherever it was moved to.
      folder.empty() ? std::string() : folder + RPK_WINDOW_MODULE_FROM_BINDIR "/" + MODULE_NAME,
      // The library folder it was configured to install into.
      std::string(RPK_WINDOW_MODULE_DIR "/") + MODULE_NAME,
  };
  for (const std::string& path : candidates) {
    if (path.empty() || access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) return module;
    // The module is there but cannot load: SDL or a library under it is missing.
    error = std::string("no window: ") + dlerror();
    return nullptr;
  }
  error = std::string("no window: ") + MODULE_NAME + " is not installed in " RPK_WINDOW_MODULE_DIR;
  return nullptr;
}

}  // namespace

std::unique_ptr<Frontend> openWindowFrontend(const char* title, std::string& error) {
  // The module stays loaded for the rest of the process: the frontend's code and SDL's exit
  // handlers live in it.
  static void* module = nullptr;
  if (!module) module = openModule(error);
  if (!module) return nullptr;
  auto open = reinterpret_cast<OpenWindowFrontendFunction>(dlsym(module, RPK_WINDOW_MODULE_ENTRY));
  if (!open) {
    error = std::string("no window: ") + MODULE_NAME + " is from another build";
    return nullptr;
  }
  return std::unique_ptr<Frontend>(open(title, &error));
}
