// rpk's command line: help, version, and the status 2 of every wrong use.
#include <gtest/gtest.h>

#include "tests/rpk/run_rpk.h"

namespace {

TEST(Usage, HelpAndVersion) {
  RpkRun version = runRpk({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rpk 1.0\n");
  RpkRun help = runRpk({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"check", "show", "export", "import", "render"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(help.out.find(command), std::string::npos) << help.out;
    RpkRun own = runRpk({command, "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_NE(own.out.find(std::string("rpk ") + command), std::string::npos) << own.out;
    EXPECT_EQ(own.err, "");
  }
}

TEST(Usage, WrongUseEndsWithStatusTwo) {
  const std::string sample = samplePath("MEIBO.RPK");
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"check"},
      {"check", "--frobnicate", sample},
      {"show"},
      {"show", sample, sample},
      {"export", sample, "--format", "xml"},
      {"export", sample, "--encoding", "latin-1"},
      {"export", sample, "--encoding", "cp932"},
      {"import", "form.json"},
      {"render", sample},
      {"render", sample, "--scale", "0"},
      {"render", sample, "--scale", "9"},
      {"render", sample, "--screen", "files", "-o", "x.png"},
      {"render", sample, "--terminal", "-o", "x.png"},
  };
  for (const auto& arguments : wrong) {
    std::string line;
    for (const std::string& argument : arguments) line += argument + " ";
    SCOPED_TRACE(line);
    RpkRun run = runRpk(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

}  // namespace
