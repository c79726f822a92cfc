// The window is a module that only a window run opens: a terminal run maps none of SDL and the
// display libraries (nor, where it is linked in, the shared C++ runtime, nor the C library's
// converter modules), and a program whose module or SDL is missing still
// starts and says "no window" when a window is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/terminal/pty_session.h"
#include "tests/window/desktop.h"

namespace {

std::string mapsOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

TEST(WindowModule, ATerminalRunMapsNoWindowLibraries) {
  for (const char* program : {RPK_DEFEDIT, RPK_LAYEDIT}) {
    SCOPED_TRACE(program);
    TemporaryFolder folder;
    PtySession session(program, folder.path());
    // Both programs' first screens have a frame on row 0.
    ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) { return !t.rowText(0).empty(); }));
    session.settle();
    const std::string maps = mapsOf(session.pid());
    ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
    // Besides the window's libraries: the C library's converter modules (CP932 converts through
    // the programs' own tables).
    std::vector<const char*> absent = {"rpk-window", "libSDL2", "libX11", "libwayland", "libasound",
                                       "libpulse",   "libpng",  "libdrm", "/gconv/"};
    // A build that links the C++ runtime in maps no shared one either.
    if (RPK_CXX_RUNTIME_LINKED_IN) absent.insert(absent.end(), {"libstdc++", "libgcc_s"});
    for (const char* library : absent) {
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " mapped:\n" << maps;
    }
    // ESC ends defedit; on layedit's empty list it opens nothing and waits for a key.
    session.send("\x1b");
    session.settle();
    session.send(" ");
    EXPECT_GE(session.waitForExit(), 0);
  }
}

// A copy of the program in a folder of its own, with whatever is beside it.
struct LoneProgram {
  TemporaryFolder folder;
  std::string path = folder.file("defedit");
  LoneProgram() { std::filesystem::copy_file(RPK_DEFEDIT, path); }
};

TEST(WindowModule, AMissingOrBrokenModuleMeansNoWindowNotAFailedStart) {
  // The module's installed place must be empty too, or the copy would find it there.
  if (std::filesystem::exists(RPK_INSTALLED_WINDOW_MODULE)) {
    GTEST_SKIP() << RPK_INSTALLED_WINDOW_MODULE << " is installed on this machine";
  }
  struct Case {
    const char* name;
    const char* moduleBytes;  // nullptr: no module at all
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, "rpk-window.so is not installed in"},
      // A module that cannot load stands for one whose SDL is not there: both fail in dlopen.
      {"unloadable", "not a shared object\n", "rpk-window.so: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoneProgram lone;
    if (c.moduleBytes) std::ofstream(lone.folder.file("rpk-window.so")) << c.moduleBytes;
    TemporaryFolder work;
    auto env = windowEnvironment(":0");
    ChildProcess child({lone.path}, env, work.path(), work.file("defedit"));
    EXPECT_EQ(child.waitForExit(Milliseconds(10000)), 1);
    const std::string error = child.standardError();
    EXPECT_EQ(error.rfind("defedit: no window: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

}  // namespace
