// The terminal frontend as a user meets it: the probe program in a real pseudo-terminal, its
// output read by a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/terminal/pty_session.h"
#include "tests/terminal/terminal_checks.h"

namespace {

constexpr Rgb BLACK{0, 0, 0}, BLUE{0, 0, 255}, RED{255, 0, 0}, WHITE{255, 255, 255},
    CYAN{0, 255, 255};

bool showsProbe(const VirtualTerminal& terminal) {
  return terminal.rowText(0).find("terminal probe") != std::string::npos &&
         terminal.rowText(4).find("ABC") != std::string::npos;
}

class TerminalFrontendTest : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  PtySession session{RPK_TERMINAL_PROBE, folder.path()};
};

TEST_F(TerminalFrontendTest, ShowsTheScreenAsTheProgramDrewIt) {
  ASSERT_TRUE(session.waitFor(showsProbe)) << session.terminal().rowText(0);
  session.settle();
  VirtualTerminal& t = session.terminal();
  EXPECT_TRUE(t.altScreen());

  const ShownCell title = t.cell(0, 2);
  EXPECT_EQ(title.text, "t");
  EXPECT_EQ(title.foreground, WHITE);
  EXPECT_EQ(title.background, BLUE);

  // The line of ● and … keeps every character on its columns: the bar after them stands where
  // the byte count puts it (column 6 + 26 bytes, 0-based 31).
  EXPECT_EQ(t.cell(4, 5).text, "●");
  EXPECT_EQ(t.cell(4, 7).text, "項");
  EXPECT_EQ(t.cell(4, 11).text, "…");
  EXPECT_EQ(t.cell(4, 13).text, "A");
  EXPECT_EQ(t.cell(4, 22).text, "漢");
  EXPECT_EQ(t.cell(4, 26).text, "①");
  EXPECT_EQ(t.cell(4, 28).text, "ｱ");
  EXPECT_EQ(t.cell(4, 31).text, "|");
  EXPECT_EQ(t.cell(4, 5).foreground, BLACK);
  EXPECT_EQ(t.cell(4, 5).background, WHITE);

  const ShownCell red = t.cell(6, 5);
  EXPECT_EQ(red.text, "r");
  EXPECT_EQ(red.foreground, RED);
  EXPECT_EQ(red.background, CYAN);

  const ShownCell reversed = t.cell(8, 5);
  EXPECT_EQ(reversed.text, "r");
  EXPECT_EQ(reversed.background, BLUE);
  EXPECT_EQ(reversed.foreground, WHITE);

  // The frames' one-pixel lines show through the empty cells.
  const ShownCell frame = t.cell(3, 20);
  EXPECT_NE(frame.text, " ");
  EXPECT_TRUE(frame.foreground == BLACK || frame.background == BLACK);

  EXPECT_TRUE(t.cursorVisible());
  EXPECT_EQ(t.cursorRow(), 19);
  EXPECT_EQ(t.cursorColumn(), 9);
}

TEST_F(TerminalFrontendTest, KeysArriveAsTheirCodes) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  struct Row {
    const char* bytes;
    const char* codes;
  } rows[] = {
      {"\x1b[A", "5"},
      {"\x1b[1;2A", "261"},
      {"\x1bOB", "24"},
      {"\x1b[D", "19"},
      {"\x1b[1;5C", "4100"},
      {"\x1b[5~", "30"},
      {"\x1b[6~", "31"},
      {"\x1b[2~", "22"},
      {"\x1b[3;2~", "127"},
      {"\x1b[H", "29"},
      {"\x1b[F", "28"},
      {"\r", "13"},
      {"\x1b[13;2u", "269"},
      {"\x1b[27;2;13~", "269"},
      {"\x1b[21~", "269"},
      {"\x1b\r", "2061"},
      {"\x1b[13;5u", "4109"},
      {"\x7f", "15"},
      {"\x08", "8"},
      {"\x13", "19"},
      {"\x0f", "15"},
      {"\t", "9"},
      {"x", "120"},
      {"\xe3\x81\x82", "130 160"},
      {"\xf0\x9f\x98\x80", ""},
  };
  std::string expected;
  for (const Row& row : rows) {
    session.send(row.bytes);
    if (*row.codes) expected += std::string(row.codes) + "\n";
  }
  // An escape sequence split across two reads.
  session.settle(20);
  session.send("\x1b[1;");
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  session.send("2B");
  expected += "280\n";
  for (char& c : expected) c = c == ' ' ? '\n' : c;
  // A lone ESC, after its quiet time, ends the program.
  session.settle(30);
  session.send("\x1b");
  expected += "27\n";
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(readFile(folder.file("keys.log")), expected);
  expectPutBack(session);
}

struct WayOut {
  const char* name;
  std::function<void(PtySession&)> act;
  int status;
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class WaysOutTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOutTest, PutTheTerminalBack) {
  // The signals whose default action dumps a core leave none behind.
  rlimit noCore{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  TemporaryFolder folder;
  PtySession session(RPK_TERMINAL_PROBE, folder.path());
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle(30);
  // A failed assertion inside the way out ends the test here.
  ASSERT_NO_FATAL_FAILURE(GetParam().act(session));
  EXPECT_EQ(session.waitForExit(), GetParam().status);
  expectPutBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaysOutTest,
    ::testing::Values(WayOut{"NormalEnd", [](PtySession& s) { s.send("q"); }, 0},
                      WayOut{"Escape", [](PtySession& s) { s.send("\x1b"); }, 0},
                      WayOut{"FileErrorStop",
                             [](PtySession& s) {
                               s.send("f");
                               ASSERT_TRUE(s.waitForRowText(0, "FILE ERROR"));
                               s.send("x");
                             },
                             1},
                      // Ended from outside, the program ends by the same signal once the
                      // terminal is back, so that its caller sees it.
                      WayOut{"Sigterm", [](PtySession& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
                      WayOut{"Sighup", [](PtySession& s) { s.signal(SIGHUP); }, 128 + SIGHUP},
                      WayOut{"Sigint", [](PtySession& s) { s.signal(SIGINT); }, 128 + SIGINT},
                      WayOut{"Sigquit", [](PtySession& s) { s.signal(SIGQUIT); }, 128 + SIGQUIT},
                      // Signals the programs give no meaning end them as by default, the
                      // terminal put back first.
                      WayOut{"Sigusr1", [](PtySession& s) { s.signal(SIGUSR1); }, 128 + SIGUSR1},
                      WayOut{"Sigusr2", [](PtySession& s) { s.signal(SIGUSR2); }, 128 + SIGUSR2},
                      WayOut{"Sigpipe", [](PtySession& s) { s.signal(SIGPIPE); }, 128 + SIGPIPE},
                      WayOut{"Sigalrm", [](PtySession& s) { s.signal(SIGALRM); }, 128 + SIGALRM},
                      WayOut{"Sigvtalrm", [](PtySession& s) { s.signal(SIGVTALRM); },
                             128 + SIGVTALRM},
                      WayOut{"Sigprof", [](PtySession& s) { s.signal(SIGPROF); }, 128 + SIGPROF},
                      WayOut{"Sigxcpu", [](PtySession& s) { s.signal(SIGXCPU); }, 128 + SIGXCPU},
                      WayOut{"Sigsys", [](PtySession& s) { s.signal(SIGSYS); }, 128 + SIGSYS},
                      WayOut{"Sigtrap", [](PtySession& s) { s.signal(SIGTRAP); }, 128 + SIGTRAP},
                      WayOut{"Sigsegv", [](PtySession& s) { s.send("s"); }, 128 + SIGSEGV},
                      WayOut{"Sigabrt", [](PtySession& s) { s.send("a"); }, 128 + SIGABRT}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// In a terminal that shows pictures, every way out takes the pictures away and puts the modes
// back (expectPutBack checks both).
TEST(TerminalFrontendPixels, EveryWayOutTakesThePicturesAway) {
  struct Way {
    const char* name;
    std::function<void(PtySession&)> act;
    int status;
  };
  const Way ways[] = {
      {"ESC", [](PtySession& s) { s.send("\x1b"); }, 0},
      {"the file error stop",
       [](PtySession& s) {
         s.send("f");
         s.settle(100);
         s.send("x");
       },
       1},
      {"SIGTERM", [](PtySession& s) { s.signal(SIGTERM); }, 128 + SIGTERM},
      {"a crash", [](PtySession& s) { s.send("s"); }, 128 + SIGSEGV},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, TEXT_ROWS, TEXT_COLUMNS, false,
                       TerminalKind{KeyQueries::Kitty, true, true});
    ASSERT_TRUE(session.waitFor([&session](const VirtualTerminal&) {
      return session.output().find("\x1b_Ga=T,") != std::string::npos;
    })) << "no picture was sent";
    session.settle(30);
    way.act(session);
    EXPECT_EQ(session.waitForExit(), way.status);
    expectPutBack(session);
  }
}

// A paste arrives as many keys at once: the program works through them and draws the screen
// when they are done, not once for every key (each key changes the key code shown).
TEST_F(TerminalFrontendTest, APasteIsTakenWholeBeforeTheScreenIsDrawn) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle(30);
  constexpr int KEYS = 20000;
  std::string paste;
  for (int i = 0; i < KEYS; ++i) paste += i % 2 ? 'y' : 'x';
  const size_t before = session.output().size();
  session.send(paste);
  // The last key of the paste shows, once it has been taken.
  session.send("z");
  ASSERT_TRUE(session.waitFor(
      [](const VirtualTerminal& t) { return t.rowText(11).find("key   122") != std::string::npos; },
      30000))
      << session.terminal().rowText(11);
  session.settle(50);
  const size_t drawn = session.output().size() - before;
  // Drawing each key would take some ten bytes a key.
  EXPECT_LT(drawn, static_cast<size_t>(KEYS)) << "bytes written for the paste";
  session.send("q");
  EXPECT_EQ(session.waitForExit(), 0);
  // Every key reached the program, in order.
  std::string expected;
  for (int i = 0; i < KEYS; ++i) expected += i % 2 ? "121\n" : "120\n";
  EXPECT_EQ(readFile(folder.file("keys.log")), expected + "122\n113\n");
}

// A terminal that stops reading holds every write of the program back; an end asked for then
// is acted on all the same, and the terminal put back.
TEST(TerminalFrontendEnd, ASignalEndsTheProgramWhileItsOutputIsHeldBack) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path());
    ASSERT_TRUE(session.waitFor(showsProbe));
    session.settle(30);
    // Each Ctrl+L draws the whole screen again, into a terminal that reads none of it now.
    for (int i = 0; i < 300; ++i) {
      session.send("\x0c");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    session.signal(signal);
    // Nothing is read meanwhile: the program must end without the terminal reading on.
    bool ended = false;
    for (int wait = 0; wait < 300 && !ended; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ended = session.processState() == 'Z' || session.processState() == '?';
    }
    EXPECT_TRUE(ended) << "still running while its output is held back";
    EXPECT_EQ(session.waitForExit(), 128 + signal);
    expectPutBack(session);
  }
}

// Stopped from outside, the program gives the terminal back before it stops, and takes it again
// and draws the whole screen when it goes on.
TEST(TerminalFrontendJob, AStopGivesTheTerminalBackUntilTheProgramGoesOn) {
  TemporaryFolder folder;
  PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, TEXT_ROWS, TEXT_COLUMNS, true,
                     TerminalKind{KeyQueries::Kitty});
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle(30);
  const termios taken = session.settings();
  ASSERT_FALSE(taken.c_lflag & ICANON);
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) { return !t.altScreen(); }));
  for (int tries = 0; tries < 100 && session.processState() != 'T'; ++tries) session.settle(10);
  EXPECT_EQ(session.processState(), 'T');
  EXPECT_TRUE(session.terminal().cursorVisible());
  const termios stopped = session.settings();
  EXPECT_EQ(stopped.c_lflag, session.settingsAtStart().c_lflag);
  EXPECT_EQ(stopped.c_iflag, session.settingsAtStart().c_iflag);
  EXPECT_EQ(stopped.c_oflag, session.settingsAtStart().c_oflag);

  const size_t before = session.output().size();
  session.signal(SIGCONT);
  ASSERT_TRUE(
      session.waitFor([](const VirtualTerminal& t) { return t.altScreen() && showsProbe(t); }));
  session.settle(50);
  const std::string again = session.output().substr(before);
  EXPECT_NE(again.find("\x1b[>1u"), std::string::npos) << "keyboard modes not taken again";
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "screen not drawn anew";
  EXPECT_EQ(session.settings().c_lflag, taken.c_lflag);
  EXPECT_EQ(session.terminal().cell(4, 31).text, "|");
  // Keys are raw again: Ctrl+S reaches the program instead of stopping the output.
  session.send("\x13q");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(readFile(folder.file("keys.log")), "19\n113\n");
  expectPutBack(session);
}

TEST_F(TerminalFrontendTest, EndsWhenTheTerminalCloses) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.hangUp();
  // By the hang-up's SIGHUP, or at the end of input when the program reads that first.
  const int status = session.waitForExit();
  EXPECT_TRUE(status == 128 + SIGHUP || status == 0) << status;
}

TEST_F(TerminalFrontendTest, AKeySendsOnlyWhatChanged) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle();
  const size_t before = session.output().size();
  session.send("x");
  ASSERT_TRUE(session.waitForRowText(11, "key   120"));
  session.settle(50);
  const std::string update = session.output().substr(before);
  // The new text, its colour, and the cursor's way back to where it waits.
  EXPECT_LT(update.size(), 60u) << ::testing::PrintToString(update);
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos);

  // Ctrl+L draws everything again.
  session.send("\x0c");
  session.settle(50);
  EXPECT_NE(session.output().find("\x1b[2J", before), std::string::npos);
  EXPECT_TRUE(showsProbe(session.terminal()));
}

// Ctrl+L while the program is busy draws the screen as the program has it then; once the
// program takes that change back and waits again, the screen is what it shows, not the picture
// Ctrl+L made.
TEST_F(TerminalFrontendTest, ARepaintWhileTheProgramIsBusyLeavesNothingBehind) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle();
  // The probe paints cells 5 to 12 of row 13 red while busy, white again after.
  auto painted = [](const VirtualTerminal& t, Rgb colour) {
    for (int column = 5; column <= 12; ++column) {
      if (t.cell(13, column).background != colour) return false;
    }
    return true;
  };
  ASSERT_TRUE(painted(session.terminal(), WHITE));
  session.send("p");
  session.settle(50);
  EXPECT_TRUE(painted(session.terminal(), WHITE));
  session.send("\x0c");
  ASSERT_TRUE(session.waitFor([&](const VirtualTerminal& t) { return painted(t, RED); }));
  // The next key's screen comes after the one that followed r.
  session.send("r");
  session.send("x");
  ASSERT_TRUE(session.waitForRowText(11, "key   120"));
  session.settle(50);
  EXPECT_TRUE(painted(session.terminal(), WHITE));
  EXPECT_TRUE(showsProbe(session.terminal()));
}

TEST_F(TerminalFrontendTest, ATooSmallTerminalShowsANoticeUntilItGrows) {
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.resize(20, 60);
  ASSERT_TRUE(session.waitForRowText(0, "at least 80 x 25")) << session.terminal().rowText(0);
  EXPECT_TRUE(session.waitForRowText(1, "60 x 20"));
  session.send("y");  // not for a screen nobody sees
  session.settle(50);
  session.resize(25, 80);
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle(50);
  EXPECT_EQ(session.terminal().cell(4, 31).text, "|");
  // The notice hid the cursor; the screen shows it again where it stood.
  EXPECT_TRUE(session.terminal().cursorVisible());
  EXPECT_EQ(session.terminal().cursorRow(), 19);
  EXPECT_EQ(session.terminal().cursorColumn(), 9);
  session.send("x");
  ASSERT_TRUE(session.waitForRowText(11, "key   120"));
  session.send("q");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(readFile(folder.file("keys.log")), "120\n113\n");
}

// 80 x 24 is many terminals' first size: the notice says how to leave it, and ESC or Ctrl+C
// ends the program from it with nothing done.
TEST(TerminalFrontendTooSmall, EscapeOrControlCEndsTheProgramFromTheNotice) {
  for (const char* key : {"\x1b", "\x03"}) {
    SCOPED_TRACE(key[0] == 0x1b ? "ESC" : "Ctrl+C");
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, 24, 80);
    ASSERT_TRUE(session.waitForRowText(0, "at least 80 x 25")) << session.terminal().rowText(0);
    ASSERT_TRUE(session.waitForRowText(2, "ESC ends the program, saving nothing."));
    session.send("q");  // the probe's own end, which must not reach it
    session.send(key);
    EXPECT_EQ(session.waitForExit(), 0);
    expectPutBack(session);
    EXPECT_FALSE(std::filesystem::exists(folder.file("keys.log"))) << "a key reached the program";
  }
}

// In a larger terminal the screen stands centred (the spare rows and columns halved, rounded
// down), and the margin around it keeps the terminal's own background through a repaint and a
// resize; the cursor and the hint below the screen move with it.
TEST(TerminalFrontendLarger, TheScreenStandsCentredOnTheTerminalsOwnBackground) {
  TemporaryFolder folder;
  PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, 30, 100);
  auto expectCentred = [&](int top, int left) {
    const VirtualTerminal& t = session.terminal();
    EXPECT_EQ(t.cell(top, left + 2).text, "t");
    EXPECT_EQ(t.cell(top, left + 2).background, BLUE);
    EXPECT_EQ(t.cell(top + 4, left + 31).text, "|");
    EXPECT_EQ(t.cell(top + 6, left + 5).foreground, RED);
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorRow(), top + 19);
    EXPECT_EQ(t.cursorColumn(), left + 9);
    EXPECT_EQ(t.rowText(top + TEXT_ROWS).find("SHIFT+RETURN = F10"), static_cast<size_t>(left));
    int painted = 0;
    int marginOff = 0;
    for (int row = 0; row < t.rows(); ++row) {
      for (int column = 0; column < t.columns(); ++column) {
        const bool inside =
            row >= top && row < top + TEXT_ROWS && column >= left && column < left + TEXT_COLUMNS;
        const bool defaultBackground = t.cell(row, column).defaultBackground;
        // The emulator keeps no colour of its own for the right half of a wide character.
        if (inside && (!defaultBackground || t.cell(row, column).text.empty())) ++painted;
        if (!inside && !defaultBackground) ++marginOff;
      }
    }
    EXPECT_EQ(painted, TEXT_CELLS);
    EXPECT_EQ(marginOff, 0);
  };
  ASSERT_TRUE(session.waitForRowText(2, "terminal probe")) << session.terminal().rowText(0);
  session.settle();
  {
    SCOPED_TRACE("first paint");
    expectCentred(2, 10);
  }
  session.send("\x0c");
  session.settle(100);
  {
    SCOPED_TRACE("after Ctrl+L");
    expectCentred(2, 10);
  }
  session.send("x");
  ASSERT_TRUE(session.waitForRowText(2 + 11, "key   120"));
  EXPECT_EQ(session.terminal().cell(13, 15).text, "k");
  session.resize(33, 103);
  ASSERT_TRUE(session.waitForRowText(4, "terminal probe"));
  session.settle(100);
  {
    SCOPED_TRACE("after a resize");
    expectCentred(4, 11);
  }
  session.send("q");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(readFile(folder.file("keys.log")), "120\n113\n");
}

// A terminal that does not answer the start-up questions in time (kitty's first start): the
// first screen is still drawn, in block elements, with every character on its columns; the
// answers that come late are never taken as keys, and where they say that the terminal draws
// pictures, the screen turns to pixels then.
TEST(TerminalFrontendSlowTerminal, LateAnswersAreNoKeysAndAreTakenThen) {
  struct Case {
    const char* name;
    TerminalKind kind;
    bool pictures;
  };
  const Case cases[] = {
      {"a VT100", TerminalKind{}, false},
      {"kitty", TerminalKind{KeyQueries::Kitty, true, true}, true},
  };
  const std::string picture = "\x1b_Ga=T,";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, TEXT_ROWS, TEXT_COLUMNS, false,
                       c.kind);
    session.holdAnswers();
    ASSERT_TRUE(session.waitFor(showsProbe, 5000));
    session.settle();
    EXPECT_EQ(session.terminal().cell(4, 5).text, "●");
    EXPECT_EQ(session.terminal().cell(4, 11).text, "…");
    EXPECT_EQ(session.terminal().cell(4, 31).text, "|");
    EXPECT_EQ(session.output().find(picture), std::string::npos);
    const size_t before = session.output().size();
    session.sendHeldAnswers();
    if (c.pictures) {
      EXPECT_TRUE(session.waitFor([&session, &picture, before](const VirtualTerminal&) {
        return session.output().find(picture, before) != std::string::npos;
      })) << "the late answers did not turn the screen to pixels";
    } else {
      session.settle();
      EXPECT_EQ(session.output().find(picture), std::string::npos);
    }
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(readFile(folder.file("keys.log")), "113\n");
  }
}

// RPK_GRAPHICS names a protocol; where the terminal's answers say that it lacks that one, the
// screen shows in block elements instead of a black screen. A terminal that answers nothing is
// taken at the setting's word.
TEST(TerminalFrontendPixels, AProtocolAskedForThatTheTerminalLacksShowsBlocks) {
  struct Case {
    const char* name;
    const char* setting;
    TerminalKind kind;
    const char* picture;  // what starts a picture of the protocol asked for
    bool pictures;
  };
  // Answers the graphics query and the cell size, but not the device attributes.
  TerminalKind unsaid{KeyQueries::Kitty, true, true};
  unsaid.deviceAttributes = false;
  const Case cases[] = {
      {"sixel in kitty", "sixel", TerminalKind{KeyQueries::Kitty, true, true}, "\x1bP0;1;0q",
       false},
      {"kitty in kitty", "kitty", TerminalKind{KeyQueries::Kitty, true, true}, "\x1b_Ga=T,", true},
      {"sixel in a terminal that does not say", "sixel", unsaid, "\x1bP0;1;0q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    // A row to spare, which a sixel picture needs so as not to scroll the screen.
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {{"RPK_GRAPHICS", c.setting}},
                       TEXT_ROWS + 1, TEXT_COLUMNS, false, c.kind);
    if (c.pictures) {
      EXPECT_TRUE(session.waitFor([&](const VirtualTerminal&) {
        return session.output().find(c.picture) != std::string::npos;
      }));
    } else {
      ASSERT_TRUE(session.waitFor(showsProbe));
      session.settle();
      EXPECT_EQ(session.output().find(c.picture), std::string::npos);
    }
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

// Pixel mode takes the cell size that the terminal answers only from 4 x 4 to 64 x 128 pixels:
// beyond, the pictures would take gigabytes, and the screen shows in block elements.
TEST(TerminalFrontendPixels, ACellSizeBeyondTheBoundShowsBlocks) {
  struct Case {
    int width, height;
    bool pictures;
  };
  const Case cases[] = {{8, 16, true},   {4, 4, true},       {3, 16, false},       {65, 16, false},
                        {8, 129, false}, {1000, 500, false}, {65535, 65535, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TemporaryFolder folder;
    TerminalKind kind{KeyQueries::Kitty, true, true};
    kind.cellWidth = c.width;
    kind.cellHeight = c.height;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, TEXT_ROWS, TEXT_COLUMNS, false, kind);
    if (c.pictures) {
      EXPECT_TRUE(session.waitFor([&session](const VirtualTerminal&) {
        return session.output().find("\x1b_Ga=T,") != std::string::npos;
      }));
    } else {
      ASSERT_TRUE(session.waitFor(showsProbe));
      session.settle();
      EXPECT_EQ(session.output().find("\x1b_Ga=T,"), std::string::npos);
    }
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

// A terminal that answers the cursor reports but not the device attributes starts as soon as
// one that answers nothing, not after the longer wait for a terminal that has begun to answer.
TEST(TerminalFrontendStartup, ATerminalThatAnswersOnlyTheCursorReportsIsNotWaitedFor) {
  TemporaryFolder folder;
  TerminalKind kind;
  kind.deviceAttributes = false;
  const auto start = std::chrono::steady_clock::now();
  PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, TEXT_ROWS, TEXT_COLUMNS, false, kind);
  ASSERT_TRUE(session.waitFor(showsProbe));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(800));
  EXPECT_EQ(session.output().find("\x1b[?4m"), std::string::npos) << "a second round was asked";
  session.send("q");
  EXPECT_EQ(session.waitForExit(), 0);
}

// Inside tmux or screen no string goes to the terminal: tmux shows an application program
// command as the pane's title, and passes no query of that kind on.
TEST(TerminalFrontendStartup, InsideAMultiplexerNoStringQueryIsSent) {
  for (const char* variable : {"TMUX", "STY"}) {
    SCOPED_TRACE(variable);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {{variable, "/tmp/rpk-none,1,0"}},
                       TEXT_ROWS, TEXT_COLUMNS, false, TerminalKind{KeyQueries::None, true, true});
    ASSERT_TRUE(session.waitFor(showsProbe));
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
    for (const char* introducer : {"\x1b_", "\x1bP", "\x1b]", "\x1b^", "\x1bX"}) {
      EXPECT_EQ(session.output().find(introducer), std::string::npos) << introducer + 1;
    }
  }
}

// A terminal in UTF-8 behind luit in an EUC-JP locale draws the ambiguous characters one
// column wide: the width probes, sent in EUC-JP, measure that, and every character of the
// probe's row stays on its columns (the bar at column 32).
TEST(TerminalFrontendStartup, BehindLuitTheCharactersKeepToTheirColumns) {
  TemporaryFolder locales;
  ASSERT_TRUE(makeLocale(locales.path(), "ja_JP", "EUC-JP", "ja_JP.eucJP"))
      << "localedef cannot make ja_JP.eucJP (the locales package is missing)";
  TemporaryFolder folder;
  TerminalKind luit;
  luit.code = "EUC-JP";
  PtySession session(RPK_TERMINAL_PROBE, folder.path(),
                     {{"LOCPATH", locales.path()}, {"LC_ALL", "ja_JP.eucJP"}}, TEXT_ROWS,
                     TEXT_COLUMNS, false, luit);
  ASSERT_TRUE(session.waitFor(showsProbe));
  session.settle();
  EXPECT_EQ(session.terminal().cell(4, 5).text, "●");
  EXPECT_EQ(session.terminal().cell(4, 11).text, "…");
  EXPECT_EQ(session.terminal().cell(4, 31).text, "|") << session.terminal().rowText(4);
  session.send("q");
  EXPECT_EQ(session.waitForExit(), 0);
}

// What the terminal answers decides which key mode it is sent (each only to a terminal that
// answered its query; kitty is never asked about modifyOtherKeys, which it takes for an error),
// and, where neither answered, a hint below the screen says that F10 stands for SHIFT+RETURN.
TEST(TerminalFrontendStartup, TheAnswersDecideTheKeyModesAndTheHint) {
  struct Case {
    const char* name;
    KeyQueries queries;
    int rows;
    int columns;
    bool kittyMode;
    bool modifyOtherKeys;
    const char* hint;  // where the hint stands: row and column (0-based), or nothing
    int hintRow;
    int hintColumn;
    int screenLeft;  // the screen stands left of centre where the hint needs the columns
  };
  const Case cases[] = {
      {"kitty", KeyQueries::Kitty, 26, 80, true, false, nullptr, 0, 0, 0},
      {"xterm", KeyQueries::ModifyOtherKeys, 26, 80, false, true, nullptr, 0, 0, 0},
      {"neither, a row to spare", KeyQueries::None, 26, 80, false, false, "SHIFT+RETURN = F10", 25,
       0, 0},
      {"neither, columns to spare", KeyQueries::None, 25, 100, false, false, "SHIFT+RETURN = F10",
       24, 82, 1},
      {"neither, no room", KeyQueries::None, 25, 80, false, false, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), {}, c.rows, c.columns, false,
                       TerminalKind{c.queries});
    ASSERT_TRUE(session.waitFor(showsProbe));
    session.settle(50);
    const std::string& out = session.output();
    EXPECT_EQ(out.find("\x1b[>1u") != std::string::npos, c.kittyMode);
    EXPECT_EQ(out.find("\x1b[>4;1m") != std::string::npos, c.modifyOtherKeys);
    EXPECT_EQ(out.find("\x1b[?4m") != std::string::npos, c.queries != KeyQueries::Kitty);
    std::string shown;
    for (int row = 0; row < c.rows; ++row) {
      if (session.terminal().rowText(row).find("SHIFT+RETURN") != std::string::npos) {
        shown = session.terminal().rowText(row);
        EXPECT_EQ(row, c.hintRow);
        EXPECT_EQ(shown.find("SHIFT+RETURN"), static_cast<size_t>(c.hintColumn));
      }
    }
    EXPECT_EQ(!shown.empty(), c.hint != nullptr) << shown;
    // The cursor stays where the probe waits for a key, row 20, column 10.
    EXPECT_EQ(session.terminal().cursorRow(), 19);
    EXPECT_EQ(session.terminal().cursorColumn(), 9 + c.screenLeft);
    // The hint stays through a repaint.
    session.send("\x0c");
    session.settle(50);
    if (c.hint) {
      EXPECT_NE(session.terminal().rowText(c.hintRow).find(c.hint), std::string::npos);
    }
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
    expectPutBack(session);
  }
}

// Where neither key protocol answered and the hint has no room beside the screen (exactly
// 80 x 25), the first RETURN keeps one line for standard error, said once the terminal is put
// back: F10 stands for SHIFT+RETURN. A SHIFT+RETURN that arrives (F10, or from tmux with its
// extended keys on) takes it back: the user has it.
TEST(TerminalFrontendStartup, WithoutRoomForTheHintF10IsToldAfterTheEnd) {
  struct Case {
    const char* name;
    KeyQueries queries;
    std::vector<std::pair<std::string, std::string>> environment;
    int rows;
    int columns;
    const char* keys;  // before q ends the probe
    bool told;
  };
  const std::pair<std::string, std::string> tmux{"TMUX", "/tmp/rpk-none,1,0"};
  const Case cases[] = {
      {"kitty", KeyQueries::Kitty, {}, 25, 80, "\r", false},
      {"xterm", KeyQueries::ModifyOtherKeys, {}, 25, 80, "\r", false},
      {"neither (mlterm)", KeyQueries::None, {}, 25, 80, "\r", true},
      {"the Linux console", KeyQueries::None, {{"TERM", "linux"}}, 25, 80, "\r", true},
      {"tmux without extended keys", KeyQueries::None, {tmux}, 25, 80, "\r\r", true},
      {"tmux with extended keys", KeyQueries::None, {tmux}, 25, 80, "\r\x1b[27;2;13~", false},
      {"neither, F10 after RETURN", KeyQueries::None, {}, 25, 80, "\r\x1b[21~\r", false},
      {"neither, no RETURN", KeyQueries::None, {}, 25, 80, "x", false},
      {"neither, a row for the hint", KeyQueries::None, {}, 26, 80, "\r", false},
      {"neither, columns for the hint", KeyQueries::None, {}, 25, 100, "\r", false},
  };
  const std::string note =
      "terminal_probe: this terminal may send the same for Return and Shift+Return: press F10 "
      "for SHIFT+RETURN\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(), c.environment, c.rows, c.columns, false,
                       TerminalKind{c.queries});
    ASSERT_TRUE(session.waitFor(showsProbe));
    session.send(c.keys);
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
    expectPutBack(session);
    const std::string& out = session.output();
    const size_t putBack = out.rfind("\x1b[?1049l");
    ASSERT_NE(putBack, std::string::npos);
    const std::string after = out.substr(putBack);
    const size_t told = after.find(note);
    EXPECT_EQ(told != std::string::npos, c.told) << after;
    if (told != std::string::npos) {
      EXPECT_EQ(after.find(note, told + 1), std::string::npos) << "told more than once";
    }
  }
}

// A terminal that takes each byte for a character (the probe's ¢ moves the cursor two columns),
// in a locale of no Japanese code: a notice in place of the screen, and ESC ends the program.
TEST(TerminalFrontendStartup, ATerminalNotInUtf8GetsANoticeThatEscEnds) {
  struct Case {
    const char* what;
    const char* source;  // the locale made for the case, or null for the C locale
    const char* charmap;
    const char* name;
  };
  const Case cases[] = {{"the C locale", nullptr, nullptr, "C"},
                        {"a Latin-1 locale", "de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder locales;
    if (c.source && !makeLocale(locales.path(), c.source, c.charmap, c.name)) {
      ADD_FAILURE() << "localedef cannot make " << c.name << " (the locales package is missing)";
      continue;
    }
    TemporaryFolder folder;
    PtySession session(RPK_TERMINAL_PROBE, folder.path(),
                       {{"LOCPATH", locales.path()}, {"LC_ALL", c.name}, {"LANG", c.name}},
                       TEXT_ROWS, TEXT_COLUMNS, false, TerminalKind{KeyQueries::None, false});
    ASSERT_TRUE(session.waitForRowText(0, "The terminal must use UTF-8"))
        << session.terminal().rowText(0);
    EXPECT_NE(session.terminal().rowText(1).find("RPK_DISPLAY=window"), std::string::npos);
    session.send("x");
    session.settle(50);
    EXPECT_FALSE(std::filesystem::exists(folder.file("keys.log"))) << "a key reached the program";
    session.send("\x1b");
    EXPECT_NE(session.waitForExit(), -1);
    expectPutBack(session);
  }
}

}  // namespace
