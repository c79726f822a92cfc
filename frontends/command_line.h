// The command line of the programs: --help (-h) and --version are answered at once, anything
// else is a usage error (but for one operand where the program takes one), and no argument at
// all runs the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's name and what it does in one sentence, for its usage text.
struct ProgramUsage {
  const char* name;
  const char* summary;
  const char* operand = nullptr;  // the one optional operand the program takes ("NAME"), if any
};

// Answers the arguments that end the program before its screen: the exit status once the usage
// or the version has been written (standard output) or a wrong argument named (standard error),
// or nothing when the program is to run. The terminal is never touched.
// An argument as it can be shown in a line: the bytes a terminal would act on as \xNN
// (escapedForTerminal).
std::string shownArgument(std::string_view argument);

// A program that takes an operand gets it in operand (empty when none was given).
std::optional<int> answerCommandLine(const ProgramUsage& usage, int argc, const char* const* argv,
                                     std::string* operand = nullptr);
