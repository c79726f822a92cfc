// The window frontend in a real window on a private Xvfb desktop, driven by the small probe
// program: the picture against the renderer, the scale, the blink, the keys, closing, and the
// choice of frontend.
#include "tests/window/window_probe.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/keyboard.h"
#include "tests/window/desktop.h"
#include "tests/window/replay.h"

namespace {

using std::chrono::steady_clock;

class ProbeWindow : public ::testing::Test {
 protected:
  void startProbe(Desktop& desktop) {
    ASSERT_TRUE(desktop.ready()) << desktop.failure();
    std::remove(folder_.file("keys.log").c_str());
    probe_ = std::make_unique<ChildProcess>(std::vector<std::string>{RPK_WINDOW_PROBE},
                                            windowEnvironment(desktop.name()), folder_.path(),
                                            folder_.file("probe"));
    window_ = desktop.findWindow(WINDOW_PROBE_TITLE);
    ASSERT_NE(window_, 0u) << "no window appeared; the probe said: " << probe_->standardError();
    // The window takes the keyboard, and one key makes sure the program has seen it take it:
    // SDL learns the modifiers held when the focus arrives, and a key typed on its heels could
    // be read with the modifiers of the key after it.
    ASSERT_TRUE(desktop.focus(window_)) << desktop.failure();
    ASSERT_TRUE(desktop.keys(window_, {"Right"})) << desktop.failure();
    ASSERT_EQ(waitForLog(0), std::vector<std::string>{}) << "the first key did not arrive";
  }

  // A script that starts as the window's input did, with the one key of startProbe.
  static ScriptedFrontend script() {
    ScriptedFrontend script;
    script.press(PhysicalKey::Right);
    return script;
  }

  // What the probe shows after the keys of script: the same flow in this process.
  ComposedPair expected(ScriptedFrontend& script) {
    return replay(windowProbeMain, script, replayFolder_.path());
  }

  void expectPicture(Desktop& desktop, const ComposedPair& pictures) {
    std::string difference;
    int shown = desktop.waitForPicture(window_, pictures.both(), difference);
    EXPECT_GE(shown, 0) << "the window never showed the composed screen: " << difference << "\n"
                        << keepPictures(desktop.screenshot(window_), pictures.on);
  }

  // The lines the probe logged after startProbe's key; nullopt before that one.
  std::optional<std::vector<std::string>> loggedLines() {
    std::ifstream in(folder_.file("keys.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return std::nullopt;
    if (lines.front() != "4") return std::vector<std::string>{"first key logged as " + lines[0]};
    lines.erase(lines.begin());
    return lines;
  }

  // Waits until the probe has logged count lines after startProbe's key.
  std::vector<std::string> waitForLog(size_t count) {
    auto end = steady_clock::now() + Milliseconds(10000);
    auto lines = loggedLines();
    while ((!lines || lines->size() < count) && steady_clock::now() < end) {
      std::this_thread::sleep_for(Milliseconds(50));
      lines = loggedLines();
    }
    return lines ? *lines : std::vector<std::string>{"nothing logged"};
  }

  TemporaryFolder folder_;
  TemporaryFolder replayFolder_;
  std::unique_ptr<ChildProcess> probe_;
  unsigned long window_ = 0;
};

TEST_F(ProbeWindow, OpensAtTheLargestWholeScaleThatFitsTheDesktop) {
  struct Case {
    int desktopWidth, desktopHeight, scale;
  };
  for (Case c :
       {Case{1400, 900, 2}, Case{1000, 700, 1}, Case{1920, 1250, 3}, Case{1300, 1200, 2}}) {
    SCOPED_TRACE(std::to_string(c.desktopWidth) + "x" + std::to_string(c.desktopHeight));
    Desktop desktop(c.desktopWidth, c.desktopHeight);
    startProbe(desktop);
    int width = 0, height = 0;
    ASSERT_TRUE(desktop.windowSize(window_, width, height));
    EXPECT_EQ(width, 640 * c.scale);
    EXPECT_EQ(height, 400 * c.scale);
    ScriptedFrontend none = script();
    expectPicture(desktop, expected(none));
    probe_.reset();
  }
}

TEST_F(ProbeWindow, CursorAndBlinkingCellsAlternateAboutTwiceASecond) {
  Desktop desktop;
  startProbe(desktop);
  ScriptedFrontend none = script();
  ComposedPair pictures = expected(none);
  ASSERT_NE(pictures.on, pictures.off) << "the probe's screen has nothing that blinks";
  expectPicture(desktop, pictures);

  // Every screenshot over two seconds is one of the two phases, and the phase keeps changing.
  int changes = 0, last = -1;
  auto end = steady_clock::now() + Milliseconds(2000);
  while (steady_clock::now() < end) {
    std::string difference;
    int shown = desktop.waitForPicture(window_, pictures.both(), difference, Milliseconds(0));
    ASSERT_GE(shown, 0) << "a screenshot was neither blink phase: " << difference;
    if (last >= 0 && shown != last) ++changes;
    last = shown;
    std::this_thread::sleep_for(Milliseconds(10));
  }
  // Four phase changes a second. A loaded machine takes screenshots slowly enough to miss some,
  // so the lower bound asks only that the phases alternate; seeing more than twelve would mean
  // a blink well above twice a second.
  EXPECT_GE(changes, 2);
  EXPECT_LE(changes, 12);
}

TEST_F(ProbeWindow, ResizedWindowKeepsAWholeScaleCentredOnBlack) {
  Desktop desktop(2400, 1500);
  startProbe(desktop);
  ScriptedFrontend none = script();
  ComposedPair pictures = expected(none);
  struct Case {
    int width, height, scale, left, top;
  };
  for (Case c :
       {Case{1500, 1000, 2, 110, 100}, Case{700, 450, 1, 30, 25}, Case{2000, 1210, 3, 40, 5}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(desktop.resize(window_, c.width, c.height)) << desktop.failure();
    expectPicture(desktop, pictures);
    Image shot = desktop.screenshot(window_);
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    // Black up to the picture's corner; the probe's white body 112 rows down, scaled.
    EXPECT_TRUE(shot.isColour(c.left - 1, c.top - 1, 0, 0, 0));
    EXPECT_TRUE(shot.isColour(c.left + 640 * c.scale, c.top + 400 * c.scale, 0, 0, 0));
    EXPECT_TRUE(shot.isColour(c.left + 100 * c.scale, c.top + 200 * c.scale, 255, 255, 255));
    EXPECT_TRUE(shot.isColour(c.left + 100 * c.scale - 1, c.top + 200 * c.scale, 255, 255, 255));
  }
}

// The keys pressed on the desktop, what the window makes of them, and the key code read.
struct KeyCase {
  const char* xKey;
  PhysicalKey key;
  uint8_t shiftState;
  KeyCode code;
};
const KeyCase KEY_CASES[] = {
    {"Up", PhysicalKey::Up, 0, KEY_UP},
    {"shift+Up", PhysicalKey::Up, SHIFT_STATE_SHIFT, KEY_UP + KEYMOD_SHIFT},
    {"ctrl+Down", PhysicalKey::Down, SHIFT_STATE_CTRL, KEY_DOWN + KEYMOD_CTRL},
    {"alt+Left", PhysicalKey::Left, SHIFT_STATE_GRPH, KEY_LEFT + KEYMOD_GRPH},
    {"Right", PhysicalKey::Right, 0, KEY_RIGHT},
    {"Prior", PhysicalKey::RollUp, 0, KEY_ROLL_UP},
    {"Next", PhysicalKey::RollDown, 0, KEY_ROLL_DOWN},
    {"Insert", PhysicalKey::Insert, 0, KEY_INS},
    {"shift+Delete", PhysicalKey::Delete, SHIFT_STATE_SHIFT, KEY_DEL},
    {"Home", PhysicalKey::HomeClr, 0, KEY_HOME_CLR},
    {"End", PhysicalKey::Help, 0, KEY_HELP},
    {"BackSpace", PhysicalKey::Backspace, 0, KEY_BS},
    {"Return", PhysicalKey::Return, 0, KEY_RETURN},
    {"KP_Enter", PhysicalKey::Return, 0, KEY_RETURN},
    {"shift+Return", PhysicalKey::Return, SHIFT_STATE_SHIFT, KEY_SHIFT_RETURN},
    {"ctrl+Return", PhysicalKey::Return, SHIFT_STATE_CTRL, KEY_RETURN + KEYMOD_CTRL},
    {"alt+Return", PhysicalKey::Return, SHIFT_STATE_GRPH, KEY_RETURN + KEYMOD_GRPH},
    {"shift+ctrl+Return", PhysicalKey::Return, SHIFT_STATE_SHIFT | SHIFT_STATE_CTRL,
     KEY_RETURN + KEYMOD_SHIFT + KEYMOD_CTRL},
};
// CTRL with a letter types its control byte: H is 8, not BS; O is 15 like BS; E is 5 like up,
// without flags, since no editing key was pressed.
struct ControlKey {
  const char* xKey;
  uint8_t byte;
  KeyCode code;
};
const ControlKey CONTROL_KEYS[] = {{"ctrl+h", 8, 8}, {"ctrl+o", 15, 15}, {"ctrl+e", 5, 5}};

TEST_F(ProbeWindow, KeysArriveAsTheConsoleKeyCodesWithTheirModifiers) {
  Desktop desktop;
  startProbe(desktop);
  std::vector<std::string> xKeys;
  std::vector<std::string> codes;
  ScriptedFrontend keys = script();
  for (const KeyCase& c : KEY_CASES) {
    xKeys.push_back(c.xKey);
    codes.push_back(std::to_string(c.code));
    keys.press(c.key, c.shiftState);
  }
  // A function key gives no byte at all: nothing reaches the program between these two.
  xKeys.push_back("F1");
  keys.press(PhysicalKey::Function);
  for (const ControlKey& c : CONTROL_KEYS) {
    xKeys.push_back(c.xKey);
    codes.push_back(std::to_string(c.code));
    keys.add(characterEvent(c.byte, 0, SHIFT_STATE_CTRL));
  }
  ASSERT_TRUE(desktop.keys(window_, xKeys)) << desktop.failure();
  std::vector<std::string> lines = waitForLog(codes.size());
  ASSERT_EQ(lines.size(), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(lines[i], codes[i]) << "key "
                                  << (i < std::size(KEY_CASES) ? KEY_CASES[i].xKey : "ctrl");
  }
  expectPicture(desktop, expected(keys));

  ASSERT_TRUE(desktop.keys(window_, {"Escape"})) << desktop.failure();
  EXPECT_EQ(probe_->waitForExit(Milliseconds(5000)), std::optional<int>(0));
}

TEST_F(ProbeWindow, TypedTextArrivesAsShiftJisBytes) {
  Desktop desktop;
  startProbe(desktop);
  // Letters keep their case; あ is 82h A0h, two key codes, lead byte first; the half-width ｱ one.
  ASSERT_TRUE(desktop.type(window_, "aZ1あｱ")) << desktop.failure();
  std::vector<std::string> lines = waitForLog(6);
  EXPECT_EQ(lines, (std::vector<std::string>{"97", "90", "49", "130", "160", "177"}));

  // The same text through the console's line input, echoed on the screen.
  ASSERT_TRUE(desktop.keys(window_, {"Tab"})) << desktop.failure();
  ASSERT_TRUE(desktop.type(window_, "ab漢字")) << desktop.failure();
  ASSERT_TRUE(desktop.keys(window_, {"Return"})) << desktop.failure();
  lines = waitForLog(7);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6], "line 61 62 8A BF 8E 9A");

  ScriptedFrontend typed = script();
  typed.type("aZ1あｱ").press(PhysicalKey::Tab).type("ab漢字").press(PhysicalKey::Return);
  expectPicture(desktop, expected(typed));
}

TEST_F(ProbeWindow, ClosingTheWindowEndsTheProgramAtOnce) {
  Desktop desktop;
  startProbe(desktop);
  // Closed while the program waits in the middle of a line of input.
  ASSERT_TRUE(desktop.keys(window_, {"Tab", "a", "b"})) << desktop.failure();
  desktop.requestClose(window_);
  EXPECT_EQ(probe_->waitForExit(Milliseconds(3000)), std::optional<int>(0));
  EXPECT_EQ(probe_->standardError(), "");
  // The half-typed line never reached the program.
  EXPECT_EQ(waitForLog(0), std::vector<std::string>{});
}

TEST_F(ProbeWindow, AnInterruptOrATerminationEndsTheProgramAtOnce) {
  // The probe's blinking cells time its wait for keys; layedit's layout screen has none, and the
  // programs' test ends it so.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Desktop desktop;
    startProbe(desktop);
    ASSERT_EQ(kill(probe_->pid(), signal), 0);
    EXPECT_EQ(probe_->waitForExit(Milliseconds(3000)), std::optional<int>(0));
    EXPECT_EQ(probe_->standardError(), "");
  }
}

// Which frontend runs is the platform's setting, RPK_DISPLAY, or else what is at hand.
TEST(FrontendChoice, FallsBackToAWindowAndFailsWithOneLineWhenNothingCanShow) {
  TemporaryFolder folder;
  std::map<std::string, std::string> bare = windowEnvironment("");
  bare.erase("DISPLAY");
  bare.erase("RPK_DISPLAY");
  struct Case {
    const char* what;
    const char* setting;  // RPK_DISPLAY, or nullptr for none
    const char* display;  // DISPLAY, or nullptr for none
    const char* mustSay;
  };
  for (Case c : {Case{"no setting, no terminal, no display", nullptr, nullptr, "DISPLAY"},
                 Case{"a window asked for, no display", "window", nullptr, "DISPLAY"},
                 Case{"a display that is not there", nullptr, ":64999", ":64999"},
                 Case{"a setting that means nothing", "paper", nullptr, "paper"}}) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> env = bare;
    if (c.setting) env["RPK_DISPLAY"] = c.setting;
    if (c.display) env["DISPLAY"] = c.display;
    ChildProcess probe({RPK_WINDOW_PROBE}, env, folder.path(), folder.file("probe"));
    EXPECT_EQ(probe.waitForExit(Milliseconds(10000)), std::optional<int>(1));
    std::string error = probe.standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.rfind(std::string(WINDOW_PROBE_TITLE) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.mustSay), std::string::npos) << error;
  }

  // With a display and no terminal, and no setting, the window opens.
  Desktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  std::map<std::string, std::string> env = bare;
  env["DISPLAY"] = desktop.name();
  ChildProcess probe({RPK_WINDOW_PROBE}, env, folder.path(), folder.file("probe"));
  EXPECT_NE(desktop.findWindow(WINDOW_PROBE_TITLE), 0u) << probe.standardError();
}

}  // namespace
