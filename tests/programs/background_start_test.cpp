// A program started as a background job of a shell with job control: it must not touch the
// terminal until the shell brings it to the foreground, and a signal that asks for the end while
// it waits for that ends it, with nothing sent to the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/files.h"
#include "tests/terminal/pty_session.h"
#include "tests/terminal/terminal_checks.h"

namespace {

struct Case {
  const char* name;
  // What the shell does with the stopped job (its number in $job).
  const char* then;
  // How the shell reports the job's end.
  const char* ended;
  // Keys that the test sends once the job's screen shows, or nullptr when it never does.
  const char* keys;
};

TEST(BackgroundStart, TheTerminalIsTouchedOnlyInTheForeground) {
  const Case cases[] = {
      // timeout's way: SIGTERM, then SIGCONT so that a stopped job sees it.
      {"ended while stopped",
       "kill -TERM $job; kill -CONT $job\n"
       "for i in $(seq 100); do kill -0 $job 2>/dev/null || break; sleep 0.05; done",
       "Terminated", nullptr},
      // ESC ends defedit; layedit goes on to its FILE ERROR stop, which a key ends.
      {"brought to the foreground", "fg %1 >/dev/null", "ENDED", "\x1b"},
  };
  for (const std::string program : {RPK_DEFEDIT, RPK_LAYEDIT}) {
    for (const Case& c : cases) {
      TemporaryFolder folder;
      const std::string script = folder.path() + "/job.sh";
      {
        std::ofstream out(script);
        // The job's state once it has stopped, or after five seconds (a loaded machine, a
        // sanitized build).
        out << "#!/bin/bash\nset -m\n'" << program << "' &\njob=$!\n"
            << "for i in $(seq 100); do state=$(ps -o stat= -p $job | cut -c1)\n"
            << "  [ \"$state\" = T ] && break; sleep 0.05; done\n"
            << "echo \"STATE $state\"\n"
            << c.then << "\necho \"ENDED $?\"\nsleep 0.2\n";
      }
      chmod(script.c_str(), 0755);
      PtySession session(script, folder.path());
      // Read in the output, not on the screen: brought to the foreground, the program soon
      // covers the line with its own screen.
      ASSERT_TRUE(session.waitFor([&session](const VirtualTerminal&) {
        return session.output().find("STATE ") != std::string::npos;
      })) << c.name
          << "\n"
          << session.output();
      EXPECT_NE(session.output().find("STATE T"), std::string::npos) << c.name << ": not stopped";
      // What came before the shell's line was written while the job was in the background.
      const std::string background = session.output().substr(0, session.output().find("STATE "));
      EXPECT_EQ(background.find('\x1b'), std::string::npos)
          << c.name << ": the background job wrote to the terminal";
      if (c.keys) {
        ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) { return t.altScreen(); }))
            << c.name;
        session.settle(300);
        session.send(c.keys);
        session.settle(300);
        session.send("x");
      }
      EXPECT_EQ(session.waitForExit(), 0) << c.name;
      EXPECT_NE(session.output().find(c.ended), std::string::npos) << c.name << "\n"
                                                                   << session.output();
      if (c.keys) {
        expectPutBack(session);
      } else {
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << c.name;
      }
    }
  }
}

}  // namespace
