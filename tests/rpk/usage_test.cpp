// rpk's command line: help, version, the status 2 of every wrong use and the words that say it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "rpk/definition_check.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const char* const COMMANDS[] = {"check", "show", "export", "import", "render", "new", "fmt"};

TEST(Usage, HelpAndVersion) {
  RpkRun version = runRpk({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rpk 1.0\n");
  RpkRun help = runRpk({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(runRpk({"help"}).out, help.out);
  for (const char* command : COMMANDS) {
    SCOPED_TRACE(command);
    EXPECT_NE(help.out.find(command), std::string::npos) << help.out;
    RpkRun own = runRpk({command, "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_NE(own.out.find(std::string("rpk ") + command), std::string::npos) << own.out;
    EXPECT_EQ(own.err, "");
    EXPECT_EQ(runRpk({"help", command}).out, own.out);
    RpkRun ownVersion = runRpk({command, "--version"});
    EXPECT_EQ(ownVersion.status, 0);
    EXPECT_EQ(ownVersion.out, "rpk 1.0\n");
  }
}

TEST(Usage, WrongUseEndsWithStatusTwo) {
  const std::string sample = samplePath("MEIBO.RPK");
  struct Row {
    std::vector<std::string> arguments;
    std::string err;  // what standard error begins with, when it matters
  };
  const Row rows[] = {
      {{}, "rpk: A subcommand is required"},
      {{"chek", "x"}, "rpk: unknown sub-command 'chek'\n"},
      {{"-V"}, "rpk: unknown option '-V'\n"},
      {{"--frobnicate"}, "rpk: unknown option '--frobnicate'\n"},
      {{"help", "chek"}, "rpk: unknown sub-command 'chek'\n"},
      {{"\x1b[2J"}, "rpk: unknown sub-command '\\x1B[2J'\n"},
      {{"check"}, "rpk: check: give at least one FILE\n"},
      {{"check", "--"}, "rpk: check: give at least one FILE\n"},
      {{"check", "--frobnicate", sample}, ""},
      {{"check", "--format", "xml", sample}, ""},
      {{"check", "--max-per-kind", "0", sample}, ""},
      {{"show"}, ""},
      {{"export", sample, "--format", "xml"}, ""},
      {{"export", sample, "--encoding", "latin-1"}, ""},
      {{"export", sample, "--encoding", "cp932"}, ""},
      {{"export", sample, sample}, "rpk export: give --output-dir for more than one file\n"},
      {{"import", "form.json"}, ""},
      {{"import", "-o", "X.RPK"}, "rpk: import: give the JSONFILE\n"},
      {{"render", sample}, ""},
      {{"render", sample, "--scale", "0"}, ""},
      {{"render", sample, "--scale", "9"}, ""},
      {{"render", sample, "--screen", "files", "-o", "x.png"}, ""},
      {{"render", sample, "--terminal", "-o", "x.png"}, ""},
      {{"render", sample, sample, "-o", "x.png"}, ""},
      {{"new"}, ""},
      {{"fmt"}, ""},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& argument : row.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    RpkRun run = runRpk(row.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.err.substr(0, row.err.size()), row.err);
  }
}

// After "--" every argument is a file, whatever it looks like.
TEST(Usage, FileNamesAfterTwoDashes) {
  TemporaryFolder folder("rpk-usage");
  fs::copy_file(samplePath("MEIBO.RPK"), folder.file("-x.RPK"));
  fs::copy_file(samplePath("MEIBO.rpb"), folder.file("-X.rpb"));
  fs::copy_file(samplePath("MEIBO.RPK"), folder.file("a.RPK"));
  fs::copy_file(samplePath("MEIBO.rpb"), folder.file("A.rpb"));
  RpkRun run = runRpk({"check", "a.RPK", "--", "-x.RPK"}, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  RpkRun shown = runRpk({"show", "--", "-x.RPK"}, folder.path());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.substr(0, 7), "-x.RPK\n");
}

// The completions come from the command line itself: bash completes the sub-commands, their
// options and the values of an option from its list; zsh and fish are given every sub-command.
TEST(Usage, CompletionsForTheShells) {
  TemporaryFolder folder("rpk-completions");
  RpkRun bash = runRpk({"completions", "bash"});
  ASSERT_EQ(bash.status, 0) << bash.err;
  writeFile(folder.file("rpk.bash"), bash.out);
  writeFile(folder.file("MEIBO.RPK"), "");
  struct Row {
    std::string line;  // what is typed, the word being completed last
    std::string replies;
  };
  const Row rows[] = {
      {"rpk ch", "check"},
      {"rpk check --fo", "--format"},
      {"rpk check --format ", "text gcc json jsonl"},
      {"rpk export -e ", "utf-8 utf-8-bom cp932"},
      {"rpk render --screen m", "messages"},
      {"rpk check ME", "MEIBO.RPK"},
      {"rpk records ", "-h --help --version export import"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::string script =
        "cd '" + folder.path() + "' && source rpk.bash && read -ra COMP_WORDS <<< '" + row.line +
        "'; " + (row.line.back() == ' ' ? "COMP_WORDS+=(''); " : "") +
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _rpk; echo \"${COMPREPLY[*]}\" > out";
    writeFile(folder.file("complete.sh"), script);
    ASSERT_EQ(std::system(("bash '" + folder.file("complete.sh") + "'").c_str()), 0);
    EXPECT_EQ(readFile(folder.file("out")), row.replies + "\n");
  }
  for (const char* shell : {"zsh", "fish"}) {
    SCOPED_TRACE(shell);
    RpkRun script = runRpk({"completions", shell});
    EXPECT_EQ(script.status, 0);
    for (const char* command : COMMANDS) EXPECT_NE(script.out.find(command), std::string::npos);
    writeFile(folder.file(std::string("rpk.") + shell), script.out);
    std::string syntax = std::string("command -v ") + shell + " >/dev/null || exit 0; " + shell +
                         " -n '" + folder.file(std::string("rpk.") + shell) + "'";
    EXPECT_EQ(std::system(("sh -c \"" + syntax + "\"").c_str()), 0);
  }
}

// The manual lists every kind of finding with its severity, and every member of the JSON form's
// schema.
TEST(Usage, TheManualNamesEveryKindAndMember) {
  const std::string manual = readFile(RPK_MAN_PAGE);
  for (size_t i = 0; i < FINDING_KIND_COUNT; ++i) {
    const FindingKind& kind = FINDING_KINDS[i];
    std::string row = std::string("|  ") + kind.name + "\n:  " + severityName(kind.severity) + "\n";
    EXPECT_NE(manual.find(row), std::string::npos) << row;
  }
  const nlohmann::json schema = nlohmann::json::parse(readFile(RPK_SCHEMA));
  std::vector<const nlohmann::json*> objects = {&schema};
  for (const char* list : {"fields", "messages"}) {
    objects.push_back(&schema["properties"][list]["items"]);
  }
  for (const nlohmann::json* object : objects) {
    for (const auto& [member, ignored] : (*object)["properties"].items()) {
      EXPECT_NE(manual.find("*" + member + "*"), std::string::npos) << member;
    }
  }
}

}  // namespace
