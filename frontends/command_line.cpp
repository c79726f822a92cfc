#include "frontends/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "charset/utf8.h"
#include "machine/program_end.h"

namespace {

void printUsage(const ProgramUsage& usage) {
  const std::string operand = usage.operand ? std::string(usage.operand) + " | " : "";
  std::printf(
      "Usage: %s [%s--help | --version]\n"
      "%s\n"
      "It works on the files of the current folder, full-screen in the terminal or in a window.\n"
      "\n"
      "  -h, --help     show this text and end\n"
      "      --version  show the name and version and end\n"
      "\n"
      "Environment: RPK_DISPLAY=terminal or RPK_DISPLAY=window chooses where it shows;\n"
      "without it, the terminal when started in one, else a window. In a terminal,\n"
      "RPK_GRAPHICS=auto, kitty, sixel or blocks chooses how the screen is drawn.\n"
      "Exit status: 0 a normal end or ESC, 1 a file error or no terminal or window to run in,\n"
      "2 a wrong argument. See %s(1).\n",
      usage.name, operand.c_str(), usage.summary, usage.name);
}

}  // namespace

std::string shownArgument(std::string_view argument) {
  return escapedForTerminal(argument);
}

std::optional<int> answerCommandLine(const ProgramUsage& usage, int argc, const char* const* argv,
                                     std::string* operand) {
  std::string_view answer;
  bool operandGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help" || argument == "--version") {
      if (answer.empty()) answer = argument;
      continue;
    }
    if (usage.operand && operand && !operandGiven && !argument.empty() && argument[0] != '-') {
      *operand = argument;
      operandGiven = true;
      continue;
    }
    std::fprintf(stderr, "%s: unknown argument '%s' (see '%s --help')\n", usage.name,
                 shownArgument(argument).c_str(), usage.name);
    return EXIT_STATUS_USAGE;
  }
  if (answer.empty()) return std::nullopt;
  if (answer == "--version") {
    std::printf("%s %s\n", usage.name, RPK_VERSION);
  } else {
    printUsage(usage);
  }
  // Output that cannot be written (a closed or full standard output) is not an answer given.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return EXIT_STATUS_FAILED;
  return EXIT_STATUS_DONE;
}
