// defedit in a real mlterm on a private Xvfb desktop, in block mode, in UTF-8 and in Shift_JIS:
// every screen that the painter reaches by changes from the one before must look exactly as the
// same screen drawn whole (Ctrl+L), so that nothing of the screen before stays behind. mlterm
// keeps a row as its characters rather than as columns, and does not erase every kind of run of
// cells as xterm does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "render/png_file.h"
#include "tests/terminal/terminal_checks.h"
#include "tests/window/desktop.h"

namespace {

namespace fs = std::filesystem;

// The locale that mlterm and the program run in, made for the test where it is not UTF-8.
struct Code {
  const char* name;
  const char* charmap;  // for localedef, or null for the C library's own UTF-8 locale
  const char* locale;
};

void PrintTo(const Code& code, std::ostream* out) {
  *out << code.name;
}

class Mlterm : public ::testing::TestWithParam<Code> {
 protected:
  void start(const char* program) {
    ASSERT_TRUE(desktop_.ready()) << desktop_.failure();
    fs::copy_file(fs::path(RPK_SAMPLES) / "MEIBO.RPK", fs::path(folder_.path()) / "MEIBO.RPK");
    fs::copy_file(fs::path(RPK_SAMPLES) / "MEIBO.rpb", fs::path(folder_.path()) / "MEIBO.rpb");
    std::map<std::string, std::string> env = windowEnvironment(desktop_.name());
    env["RPK_DISPLAY"] = "terminal";
    env["RPK_GRAPHICS"] = "blocks";
    if (GetParam().charmap) {
      ASSERT_TRUE(makeLocale(locales_.path(), "ja_JP", GetParam().charmap, GetParam().locale))
          << "localedef cannot make " << GetParam().locale << " (the locales package is missing)";
      env["LOCPATH"] = locales_.path();
    }
    env["LANG"] = env["LC_ALL"] = GetParam().locale;
    // mlterm reads its settings under HOME: there Unifont (Debian: fonts-unifont), 8 x 16
    // cells, for every character.
    env["HOME"] = home_.path();
    fs::create_directory(fs::path(home_.path()) / ".mlterm");
    writeFile(home_.file(".mlterm/aafont"),
              "DEFAULT = Unifont\nISO10646_UCS4_1 = Unifont\nISO10646_UCS4_1_BIWIDTH = Unifont\n");
    const std::vector<std::string> argv = {
        "mlterm",          "--title=rpk-mlterm", "--geometry=80x25+0+0", "--border=0", "--sb=false",
        "--restart=false", "--logmsg=false",     "--blink=false",        "-e",         program};
    terminal_ = std::make_unique<ChildProcess>(argv, env, folder_.path(), output_.file("mlterm"));
    window_ = desktop_.findWindow("rpk-mlterm");
    if (window_ == 0) GTEST_SKIP() << "mlterm did not start: " << terminal_->standardError();
    ASSERT_TRUE(desktop_.focus(window_)) << desktop_.failure();
  }

  // The window once two screenshots a fifth of a second apart agree.
  Image settled() {
    Image last = desktop_.screenshot(window_);
    for (int tries = 0; tries < 50; ++tries) {
      std::this_thread::sleep_for(Milliseconds(200));
      Image shot = desktop_.screenshot(window_);
      if (shot.width > 0 && shot.rgb == last.rgb) return shot;
      last = std::move(shot);
    }
    ADD_FAILURE() << "mlterm's window never stood still";
    return last;
  }

  // The screen as the changes made it must be the screen drawn whole.
  void expectSameDrawnWhole(const char* moment) {
    const Image changed = settled();
    ASSERT_TRUE(desktop_.keys(window_, {"ctrl+l"})) << desktop_.failure();
    const Image whole = settled();
    const std::string difference = firstDifference(changed, whole);
    if (difference.empty()) return;
    const std::string stem = std::string("mlterm-") + GetParam().name + "-" + moment;
    writePng((stem + "-changed.png").c_str(), changed.rgb.data(), changed.width, changed.height);
    writePng((stem + "-whole.png").c_str(), whole.rgb.data(), whole.width, whole.height);
    ADD_FAILURE() << moment << ": the changes left the screen other than drawn whole ("
                  << difference << "); kept as " << (fs::current_path() / stem).string()
                  << "-{changed,whole}.png";
  }

  Desktop desktop_{1400, 900};
  TemporaryFolder folder_;
  TemporaryFolder output_;
  TemporaryFolder home_;
  TemporaryFolder locales_;
  std::unique_ptr<ChildProcess> terminal_;
  unsigned long window_ = 0;
};

TEST_P(Mlterm, ScreensReachedByChangesLookAsDrawnWhole) {
  start(RPK_DEFEDIT);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(desktop_.type(window_, "MEIBO"));
  ASSERT_TRUE(desktop_.keys(window_, {"Return"}));
  // Not drawn whole here: mlterm's fault shows over rows that changes wrote.
  settled();
  // F10 stands for SHIFT+RETURN: on to the messages, over the rows of the fields' Japanese names.
  ASSERT_TRUE(desktop_.keys(window_, {"F10"}));
  expectSameDrawnWhole("messages");
  ASSERT_TRUE(desktop_.keys(window_, {"Escape"}));
  EXPECT_TRUE(desktop_.terminalEnd(*terminal_, window_).has_value());
}

INSTANTIATE_TEST_SUITE_P(Codes, Mlterm,
                         ::testing::Values(Code{"UTF8", nullptr, "C.UTF-8"},
                                           Code{"ShiftJIS", "SHIFT_JIS", "ja_JP.SJIS"}),
                         [](const ::testing::TestParamInfo<Code>& info) {
                           return info.param.name;
                         });

}  // namespace
