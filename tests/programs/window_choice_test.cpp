// Where a terminal cannot hold the screen but a display is there, the programs open their window
// instead, titled with the folder they work in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/programs/shell_line.h"
#include "tests/window/desktop.h"

namespace {

// The leak check of a sanitized build is off in the window, as windowEnvironment says why.
std::pair<std::string, std::string> sanitizerSettings(const Desktop& desktop) {
  return {"ASAN_OPTIONS", windowEnvironment(desktop.name())["ASAN_OPTIONS"]};
}

TEST(WindowChoice, ADumbTerminalWithADisplayOpensTheWindowTitledWithTheFolder) {
  Desktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  for (const std::string program : {RPK_DEFEDIT, RPK_LAYEDIT}) {
    const std::string name = std::filesystem::path(program).filename();
    TemporaryFolder folder;
    ShellLine shell(folder.path(), {program},
                    {{"TERM", "dumb"},
                     {"RPK_DISPLAY", ""},
                     {"DISPLAY", desktop.name()},
                     {"WAYLAND_DISPLAY", ""},
                     {"HOME", "/nonexistent"},
                     sanitizerSettings(desktop)});
    const unsigned long window = desktop.findWindow(name + " - " + folder.path());
    ASSERT_NE(window, 0u) << name << ": " << shell.standardError();
    // The terminal was left alone: not a byte of the screen went to it.
    EXPECT_EQ(shell.terminalOutput().find('\x1b'), std::string::npos) << name;
    desktop.requestClose(window);
    EXPECT_EQ(shell.status(), 0) << name;
    EXPECT_EQ(shell.standardError(), "") << name;
  }
}

// The home folder is shown as ~, as a shell's prompt shows it.
TEST(WindowChoice, TheHomeFolderIsShownAsATilde) {
  Desktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  TemporaryFolder home;
  std::filesystem::create_directory(home.path() + "/forms");
  ShellLine shell(home.path(), {"sh", "-c", "cd forms && exec \"$0\"", RPK_DEFEDIT},
                  {{"RPK_DISPLAY", "window"},
                   {"DISPLAY", desktop.name()},
                   {"HOME", home.path()},
                   sanitizerSettings(desktop)});
  const unsigned long window = desktop.findWindow("defedit - ~/forms");
  ASSERT_NE(window, 0u) << shell.standardError();
  desktop.requestClose(window);
  EXPECT_EQ(shell.status(), 0);
}

}  // namespace
