// How the programs end, run from a shell in a real terminal on real folders: the file error stop
// says which file failed and why on standard error once the terminal is put back, each end has
// its status, and a terminal that cannot hold the screen is never taken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/programs/shell_line.h"
#include "tests/terminal/terminal_checks.h"

namespace {

const std::string DEFEDIT = RPK_DEFEDIT;
const std::string LAYEDIT = RPK_LAYEDIT;

bool shows(const VirtualTerminal& terminal, const std::string& text) {
  for (int row = 0; row < terminal.rows(); ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool waitToSee(ShellLine& shell, const std::string& text) {
  return shell.session().waitFor([&](const VirtualTerminal& t) { return shows(t, text); });
}

// The end of a session that reached the file error stop: its screen, a key, the terminal put
// back, and then the one line that says why (after a failed save, it goes on to say where the
// work was kept).
void expectFileErrorStop(ShellLine& shell, const std::string& said, bool atASave = false) {
  ASSERT_TRUE(waitToSee(shell, "HIT ANY KEY")) << shell.session().terminal().rowText(0);
  EXPECT_EQ(shell.session().terminal().rowText(0).substr(0, 10), "FILE ERROR");
  EXPECT_EQ(shell.standardError(), "") << "said before the screen was gone";
  shell.session().send("x");
  EXPECT_EQ(shell.status(), 1);
  expectPutBack(shell.session());
  if (atASave) {
    const std::string line = shell.standardError();
    EXPECT_EQ(line.rfind(said + "; the form being edited was kept in /", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    const size_t path = line.find(" kept in ");
    if (path != std::string::npos) {
      const std::string kept = line.substr(path + 9, line.size() - path - 10);
      EXPECT_TRUE(std::filesystem::is_regular_file(kept)) << kept;
      std::filesystem::remove(kept);
    }
  } else {
    EXPECT_EQ(shell.standardError(), said + "\n");
  }
  const std::string output = shell.terminalOutput();
  EXPECT_GT(output.find("STDERR: " + said), output.rfind("\x1b[?1049l")) << "said on the screen";
}

// defedit up to the save of a new form ABC: the name, the field table, the messages.
void saveNewForm(ShellLine& shell) {
  ASSERT_TRUE(waitToSee(shell, "ファイル名を入力してください。"));
  shell.session().send("ABC\r");
  ASSERT_TRUE(waitToSee(shell, "第０項目が一覧表示の対象になります。"));
  shell.session().send("\x1b[13;2u");
  ASSERT_TRUE(waitToSee(shell, "埋め込みメッセージを製作します。"));
  shell.session().send("\x1b[13;2u");
}

TEST(FileErrorStop, ARefusedFolderSaysPermissionDenied) {
  TemporaryFolder folder;
  Words words = asOrdinaryUser();
  // The folder may be entered and listed but not written: by nobody when the tests run as root
  // (who may write anywhere), else by the user.
  if (!words.empty() && access("/usr/bin/setpriv", X_OK) != 0 &&
      access("/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running as root without setpriv to drop to an ordinary user";
  }
  ShellLine shell(folder.path(), [&] {
    words.push_back(DEFEDIT);
    return words;
  }());
  ASSERT_EQ(chmod(folder.path().c_str(), words.size() > 1 ? 0755 : 0555), 0);
  saveNewForm(shell);
  expectFileErrorStop(shell, "defedit: ABC.RPK: Permission denied", true);
  chmod(folder.path().c_str(), 0700);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/ABC.RPK"));
}

TEST(FileErrorStop, AFolderGoneBeforeTheSaveSaysNoSuchFile) {
  TemporaryFolder outer;
  const std::string inner = outer.path() + "/work";
  std::filesystem::create_directory(inner);
  ShellLine shell(outer.path(), {"sh", "-c", "cd work && exec \"$0\"", DEFEDIT});
  ASSERT_TRUE(waitToSee(shell, "ファイル名を入力してください。"));
  std::filesystem::remove_all(inner);
  saveNewForm(shell);
  expectFileErrorStop(shell, "defedit: ABC.RPK: No such file or directory", true);
}

TEST(FileErrorStop, AChosenFileGoneBeforeItIsReadIsNamed) {
  TemporaryFolder folder;
  std::filesystem::copy_file(std::string(RPK_SAMPLES) + "/MEIBO.RPK", folder.path() + "/MEIBO.RPK");
  ShellLine shell(folder.path(), {LAYEDIT});
  ASSERT_TRUE(waitToSee(shell, "MEIBO.RPK"));
  std::filesystem::remove(folder.path() + "/MEIBO.RPK");
  shell.session().send("\r");
  expectFileErrorStop(shell, "layedit: MEIBO.RPK: No such file or directory");
}

// Another user's link whose name holds escape sequences: the line shows them written out, so
// that they neither set the terminal's title nor clear its screen.
TEST(FileErrorStop, AnotherUsersNameIsShownWithItsEscapesWrittenOut) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  TemporaryFolder folder;
  const std::string hostile = "\x1b]2;PWNED\x07\x1b[2J";
  const std::string link = folder.path() + "/" + hostile;
  ASSERT_EQ(symlink("/etc/passwd", link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 61001, 61001), 0);
  ASSERT_EQ(symlink(hostile.c_str(), (folder.path() + "/ABC.RPK").c_str()), 0);
  ShellLine shell(folder.path(), {DEFEDIT});
  ASSERT_TRUE(waitToSee(shell, "ファイル名を入力してください。"));
  shell.session().send("ABC\r");
  expectFileErrorStop(shell,
                      "defedit: ABC.RPK: the link \\x1B]2;PWNED\\x07\\x1B[2J is not followed: it "
                      "belongs neither to you nor to the owner of what it leads to");
}

TEST(FileErrorStop, LayeditsEmptyChoiceSaysNothingWasChosen) {
  for (const char* key : {"\r", "\x1b"}) {
    TemporaryFolder folder;
    ShellLine shell(folder.path(), {LAYEDIT});
    ASSERT_TRUE(waitToSee(shell, "[return]"));
    shell.session().settle(30);
    shell.session().send(key);
    expectFileErrorStop(shell, "layedit: no form definition file chosen");
  }
}

TEST(ProgramEnds, EscapeAndANormalEndSayNothingAndEndWithZero) {
  TemporaryFolder folder;
  {
    ShellLine shell(folder.path(), {DEFEDIT});
    ASSERT_TRUE(waitToSee(shell, "ファイル名を入力してください。"));
    shell.session().send("\x1b");
    EXPECT_EQ(shell.status(), 0);
    EXPECT_EQ(shell.standardError(), "");
  }
  {
    ShellLine shell(folder.path(), {DEFEDIT});
    saveNewForm(shell);
    EXPECT_EQ(shell.status(), 0);
    EXPECT_EQ(shell.standardError(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() + "/ABC.RPK"));
  }
}

// A terminal that cannot hold a full screen, or a way of drawing in it that names none, is not
// taken: one line, status 1, nothing sent to it.
TEST(UnfitTerminal, DumbTerminalOrAnUnknownGraphicsSettingIsRefusedWithOneLine) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string said;
  };
  const Case cases[] = {
      {{{"TERM", "dumb"}}, "the terminal (TERM=dumb) cannot show a full screen"},
      // Without a display either, the line says why neither serves.
      {{{"TERM", "dumb"}, {"RPK_DISPLAY", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       "the terminal (TERM=dumb) cannot show a full screen, and no display for a window"},
      {{{"RPK_GRAPHICS", "bogus"}},
       "RPK_GRAPHICS must be \"auto\", \"kitty\", \"sixel\" or \"blocks\", not \"bogus\""},
  };
  for (const std::string& program : {DEFEDIT, LAYEDIT}) {
    const std::string name = std::filesystem::path(program).filename();
    for (const Case& c : cases) {
      TemporaryFolder folder;
      ShellLine shell(folder.path(), {program}, c.environment);
      EXPECT_EQ(shell.status(), 1) << name;
      const std::string error = shell.standardError();
      EXPECT_EQ(error.substr(0, name.size() + 2 + c.said.size()), name + ": " + c.said) << error;
      EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
      EXPECT_EQ(shell.terminalOutput().find('\x1b'), std::string::npos) << name;
    }
  }
}

// The Linux console draws no Japanese: the programs say so before they take it and again after.
TEST(UnfitTerminal, LinuxConsoleIsToldAboutBeforeAndAfter) {
  TemporaryFolder folder;
  ShellLine shell(folder.path(), {DEFEDIT}, {{"TERM", "linux"}});
  ASSERT_TRUE(waitToSee(shell, "ファイル名を入力してください。"));
  shell.session().send("\x1b");
  EXPECT_EQ(shell.status(), 0);
  const std::string note =
      "defedit: the Linux console has no Japanese glyphs: Japanese text needs a terminal "
      "emulator or RPK_DISPLAY=window\n";
  EXPECT_EQ(shell.standardError(), note + note);
  // The marked lines pass through a pipe, so only the second one's place is sure: once the
  // program has put the terminal back, nothing of it remains to come after.
  const std::string output = shell.terminalOutput();
  EXPECT_GT(output.rfind("STDERR: defedit: the Linux console"), output.rfind("\x1b[?1049l"));
}

}  // namespace
