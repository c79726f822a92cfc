// The command line of both programs: --help (-h) and --version are answered at once, anything
// else is a usage error, and no argument at all runs the program.
#pragma once

#include <optional>

// The program's name and what it does in one sentence, for its usage text.
struct ProgramUsage {
  const char* name;
  const char* summary;
};

// Answers the arguments that end the program before its screen: the exit status once the usage
// or the version has been written (standard output) or a wrong argument named (standard error),
// or nothing when the program is to run. The terminal is never touched.
std::optional<int> answerCommandLine(const ProgramUsage& usage, int argc, const char* const* argv);
