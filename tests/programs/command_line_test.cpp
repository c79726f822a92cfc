// The arguments of both programs, typed into a shell in a real terminal: what each answers, on
// which stream, with which status, and that none of them takes the terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/programs/shell_line.h"
#include "tests/terminal/terminal_checks.h"

namespace {

struct ArgumentLine {
  Words words;
  std::string outputStart;  // what standard output starts with
  std::string error;        // standard error, exactly
  int status;
};

std::string usageStart(const std::string& program) {
  return "Usage: " + program + " [--help | --version]\n";
}

std::string wrong(const std::string& program, const std::string& shown) {
  return program + ": unknown argument '" + shown + "' (see '" + program + " --help')\n";
}

const std::string DEFEDIT = RPK_DEFEDIT;
const std::string LAYEDIT = RPK_LAYEDIT;
const std::string RECEDIT = RPK_RECEDIT;

std::string notAForm(const std::string& shown) {
  return "recedit: '" + shown + "' is no form's name: NAME or NAME.RPK, 1 to 8 characters\n";
}

const ArgumentLine ARGUMENT_LINES[] = {
    {{DEFEDIT, "--help"}, usageStart("defedit"), "", 0},
    {{DEFEDIT, "-h"}, usageStart("defedit"), "", 0},
    {{DEFEDIT, "--version"}, "defedit " RPK_VERSION "\n", "", 0},
    {{LAYEDIT, "--help"}, usageStart("layedit"), "", 0},
    {{LAYEDIT, "-h"}, usageStart("layedit"), "", 0},
    {{LAYEDIT, "--version"}, "layedit " RPK_VERSION "\n", "", 0},
    // The first answer asked for is the one given.
    {{DEFEDIT, "--version", "--help"}, "defedit " RPK_VERSION "\n", "", 0},
    // Anything else is named, whatever else the line holds.
    {{DEFEDIT, "MEIBO.RPK"}, "", wrong("defedit", "MEIBO.RPK"), 2},
    {{DEFEDIT, "--helpme"}, "", wrong("defedit", "--helpme"), 2},
    {{DEFEDIT, "--help=all"}, "", wrong("defedit", "--help=all"), 2},
    {{LAYEDIT, "--help", "-v"}, "", wrong("layedit", "-v"), 2},
    {{LAYEDIT, "--"}, "", wrong("layedit", "--"), 2},
    {{LAYEDIT, ""}, "", wrong("layedit", ""), 2},
    // recedit takes the name of one form besides.
    {{RECEDIT, "--help"}, "Usage: recedit [NAME | --help | --version]\n", "", 0},
    {{RECEDIT, "--version"}, "recedit " RPK_VERSION "\n", "", 0},
    {{RECEDIT, "MEIBO", "--version"}, "recedit " RPK_VERSION "\n", "", 0},
    {{RECEDIT, "MEIBO", "ABC"}, "", wrong("recedit", "ABC"), 2},
    {{RECEDIT, "-x"}, "", wrong("recedit", "-x"), 2},
    {{RECEDIT, "../MEIBO"}, "", notAForm("../MEIBO"), 2},
    {{RECEDIT, "MEIBO.RPB"}, "", notAForm("MEIBO.RPB"), 2},
    {{RECEDIT, "NINECHARS.RPK"}, "", notAForm("NINECHARS.RPK"), 2},
    {{RECEDIT, "A\x1b[2J"}, "", notAForm("A\\x1B[2J"), 2},
    // A control byte in an argument is shown, not sent to the terminal.
    {{DEFEDIT, "\x1b[2J"}, "", wrong("defedit", "\\x1B[2J"), 2},
};

TEST(CommandLine, EachArgumentLineAnswersOnItsStreamWithItsStatus) {
  for (const ArgumentLine& line : ARGUMENT_LINES) {
    std::string shown;
    for (const std::string& word : line.words) shown += "[" + word + "]";
    TemporaryFolder folder;
    ShellLine shell(folder.path(), line.words);
    EXPECT_EQ(shell.status(), line.status) << shown;
    const std::string output = shell.standardOutput();
    EXPECT_EQ(output.substr(0, line.outputStart.size()), line.outputStart) << shown;
    if (line.outputStart.empty()) {
      EXPECT_EQ(output, "") << shown;
    }
    EXPECT_EQ(shell.standardError(), line.error) << shown;
    // The terminal was never taken: no control sequence reached it, its settings are untouched.
    EXPECT_EQ(shell.terminalOutput().find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shell.session().settings().c_lflag, shell.session().settingsAtStart().c_lflag)
        << shown;
  }
}

TEST(CommandLine, TheUsageSaysWhatTheStatusesMean) {
  for (const std::string& program : {DEFEDIT, LAYEDIT}) {
    TemporaryFolder folder;
    ShellLine shell(folder.path(), {program, "--help"});
    ASSERT_EQ(shell.status(), 0);
    const std::string usage = shell.standardOutput();
    for (const char* text : {"--version", "RPK_DISPLAY", "RPK_GRAPHICS", "Exit status: 0",
                             "1 a file error", "2 a wrong argument", "(1)."}) {
      EXPECT_NE(usage.find(text), std::string::npos) << program << ": " << text << "\n" << usage;
    }
  }
}

}  // namespace
