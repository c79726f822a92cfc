// What the tests of programs in a pseudo-terminal share: a folder to run in, and the check that
// the terminal is as it was once a program has ended.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/files.h"  // TemporaryFolder, readFile
#include "tests/terminal/pty_session.h"

// After the program has ended, nothing of ours is left in the terminal: the normal screen, the
// cursor shown, the settings as they were, and every mode switched on switched off again (the key
// modes are switched on only in a terminal that answered for them), every picture taken away.
inline void expectPutBack(PtySession& session) {
  EXPECT_FALSE(session.terminal().altScreen());
  EXPECT_TRUE(session.terminal().cursorVisible());
  const termios now = session.settings();
  const termios& before = session.settingsAtStart();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  const std::string& out = session.output();
  auto after = [&](const char* off, const char* on, bool mustBeOn = true) {
    const size_t lastOn = out.rfind(on);
    const size_t lastOff = out.rfind(off);
    if (lastOn == std::string::npos) return !mustBeOn;
    return lastOff != std::string::npos && lastOff > lastOn;
  };
  EXPECT_TRUE(after("\x1b[<u", "\x1b[>1u", false)) << "kitty keyboard mode left on";
  EXPECT_TRUE(after("\x1b[>4;0m", "\x1b[>4;1m", false)) << "modifyOtherKeys left on";
  EXPECT_TRUE(after("\x1b_Ga=d,d=A", "\x1b_Ga=T", false)) << "a kitty image left on the screen";
  EXPECT_TRUE(after("\x1b[?80l", "\x1b[?80h", false)) << "sixel display mode left on";
  EXPECT_TRUE(after("\x1b[?7h", "\x1b[?7l")) << "automatic wrap left off";
  EXPECT_TRUE(after("\x1b[0 q", "\x1b[3 q")) << "cursor shape left as ours";
  EXPECT_TRUE(after("\x1b[0m", "\x1b[0;", false)) << "colours left set";
}

// Makes the locale name (source's data in charmap) in folder, for LOCPATH=folder; false when
// this system cannot (no locale sources). localedef warns that Shift_JIS is not ASCII
// compatible and exits non-zero, but writes the locale all the same.
inline bool makeLocale(const std::string& folder, const char* source, const char* charmap,
                       const char* name) {
  const std::string command = std::string("localedef -i ") + source + " -f " + charmap + " '" +
                              folder + "/" + name + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  (void)status;
  return std::filesystem::exists(folder + "/" + name + "/LC_CTYPE");
}
