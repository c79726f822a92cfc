// rpk: checks, shows, converts and renders form definition files with the editors' own reader,
// writer and screens.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rpk/commands.h"
#include "rpk/completions.h"
#include "rpk/input.h"
#include "rpk/records.h"
#include "rpk/text.h"

namespace {

const char* const VERSION = "rpk " RPK_VERSION;
const char* const RECURSIVE_HELP =
    "a FILE that is a folder stands for the forms (NAME.RPK in any case) in it and its folders";

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& check) {
  CLI::App* command = app.add_subcommand(
      "check",
      "Report what the editors would change or lose in each file, or what breaks the form's "
      "rules, one finding a fault");
  command->add_option("FILE", check.files, "definition files; - for standard input");
  command
      ->add_option_function<std::string>(
          "--format",
          [&check](const std::string& name) {
            check.format = name == "gcc"     ? FindingFormat::Gcc
                           : name == "json"  ? FindingFormat::Json
                           : name == "jsonl" ? FindingFormat::JsonLines
                                             : FindingFormat::Text;
          },
          "text (FILE:LINE: error: message, the default), gcc (FILE:LINE:COLUMN: error: "
          "message [kind]), json (an array) or jsonl (an object a line)")
      ->check(CLI::IsMember({"text", "gcc", "json", "jsonl"}));
  command->add_flag_callback(
      "--json", [&check] { check.format = FindingFormat::Json; }, "the same as --format json");
  command->add_flag("-q,--quiet", check.quiet, "print nothing; only the exit status tells");
  command->add_flag("--strict", check.strict, "warnings too give status 1");
  command->add_flag("-r,--recursive", check.recursive, RECURSIVE_HELP);
  command
      ->add_option("--max-per-kind", check.maxPerKind,
                   "list at most N findings of a kind for each file (all when not given)")
      ->check(CLI::PositiveNumber);
  return command;
}

CLI::App* addShowCommand(CLI::App& app, ShowOptions& show) {
  CLI::App* command = app.add_subcommand(
      "show", "The form for a person: name, lock flag, budget, fields, messages");
  command->add_option("FILE", show.files, "definition files; - for standard input");
  command->add_flag("-a,--all", show.all, "list the unused fields and messages too");
  command->add_flag("-r,--recursive", show.recursive, RECURSIVE_HELP);
  return command;
}

CLI::App* addExportCommand(CLI::App& app, ExportOptions& exported) {
  CLI::App* command =
      app.add_subcommand("export", "The definition as JSON, or its fields and messages as CSV");
  command->add_option("FILE", exported.files, "definition files; - for standard input");
  command->add_option("-f,--format", exported.format, "json (the default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
  command
      ->add_option("-e,--encoding", exported.encoding,
                   "for CSV: utf-8-bom (the default), utf-8 or cp932")
      ->check(CLI::IsMember({"utf-8", "utf-8-bom", "cp932"}));
  command->add_option("--output-dir", exported.outputFolder,
                      "write NAME.json (or NAME.csv) there for each FILE");
  command->add_flag("-r,--recursive", exported.recursive, RECURSIVE_HELP);
  return command;
}

CLI::App* addImportCommand(CLI::App& app, ImportOptions& imported) {
  CLI::App* command = app.add_subcommand(
      "import", "Write a definition file (and its blank record file) from the JSON form");
  command->add_option("JSONFILE", imported.file,
                      "the JSON form, as export writes it; - for standard input");
  command
      ->add_option("-o,--output", imported.output,
                   "the definition file to write, NAME.RPK; - for standard output")
      ->required();
  return command;
}

CLI::App* addRenderCommand(CLI::App& app, RenderOptions& render) {
  CLI::App* command = app.add_subcommand(
      "render", "The picture of layedit's layout screen or defedit's field table or messages");
  command->add_option("FILE", render.files, "definition files; - for standard input");
  command->add_option("-o,--output", render.output, "the PNG file to write; - for standard output");
  command->add_option("--output-dir", render.outputFolder, "write NAME.png there for each FILE");
  command->add_flag("-r,--recursive", render.recursive, RECURSIVE_HELP);
  command->add_option("-s,--screen", render.screen, "layout (the default), fields or messages")
      ->check(CLI::IsMember({"layout", "fields", "messages"}));
  command->add_option("--scale", render.scale, "each pixel made N x N (1 to 8)")
      ->check(CLI::Range(1, 8));
  command->add_flag("-t,--terminal", render.terminal,
                    "print the screen to the terminal, as the editors show it there");
  return command;
}

CLI::App* addNewCommand(CLI::App& app, NewOptions& made) {
  CLI::App* command = app.add_subcommand(
      "new",
      "Make an empty form, NAME.RPK, and its record file, as defedit saves a new form; "
      "never over a file that is there");
  command->add_option("NAME", made.names, "the form's name (NAME or NAME.RPK)");
  return command;
}

CLI::App* addFormatCommand(CLI::App& app, FormatOptions& format) {
  CLI::App* command = app.add_subcommand(
      "fmt",
      "Rewrite each file as the editors save it, unless the save would change what it "
      "holds");
  command->add_option("FILE", format.files,
                      "definition files; - to read standard input and write standard output");
  command->add_flag("--check", format.check,
                    "rewrite nothing: list the files that would change, status 1 if any");
  command->add_flag("-r,--recursive", format.recursive, RECURSIVE_HELP);
  return command;
}

// The arguments of a sub-command after "--": file names, whatever they look like.
std::vector<std::string> takeOperands(std::vector<std::string>& arguments) {
  auto end = std::find(arguments.begin(), arguments.end(), "--");
  if (end == arguments.end()) return {};
  std::vector<std::string> operands(end + 1, arguments.end());
  arguments.erase(end, arguments.end());
  return operands;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "rpk: %s\nRun 'rpk --help' for more information.\n", message.c_str());
  return STATUS_TROUBLE;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Checks, shows, converts and renders the form definition files (NAME.RPK) of "
      "defedit and layedit.",
      "rpk"};
  app.set_version_flag("--version", VERSION);
  app.require_subcommand(1, 1);
  app.footer(
      "Exit status: 0 all well, 1 findings (or a file refused), 2 a file that cannot be read or a "
      "wrong use. 'rpk help SUB-COMMAND' or 'rpk SUB-COMMAND --help' tells more.");

  CheckOptions check;
  ShowOptions show;
  ExportOptions exported;
  ImportOptions imported;
  RenderOptions render;
  NewOptions made;
  FormatOptions format;
  CLI::App* checkCommand = addCheckCommand(app, check);
  CLI::App* showCommand = addShowCommand(app, show);
  CLI::App* exportCommand = addExportCommand(app, exported);
  CLI::App* importCommand = addImportCommand(app, imported);
  CLI::App* renderCommand = addRenderCommand(app, render);
  CLI::App* newCommand = addNewCommand(app, made);
  CLI::App* formatCommand = addFormatCommand(app, format);
  RecordsOptions records;
  CLI::App* recordsCommand = addRecordsCommand(app, records);
  std::string shell;
  CLI::App* completionsCommand = app.add_subcommand(
      "completions", "The completion script of rpk's command line for bash, zsh or fish");
  completionsCommand->add_option("SHELL", shell, "bash, zsh or fish")
      ->required()
      ->check(CLI::IsMember({"bash", "zsh", "fish"}));
  for (CLI::App* command : app.get_subcommands({})) command->set_version_flag("--version", VERSION);

  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Before the sub-command only the program's own options; the first other word names it.
  auto named = std::find_if(arguments.begin(), arguments.end(),
                            [](const std::string& a) { return a.empty() || a[0] != '-'; });
  for (auto option = arguments.begin(); option != named; ++option) {
    if (*option != "-h" && *option != "--help" && *option != "--version") {
      return usageError("unknown option '" + printableName(*option) + "'");
    }
  }
  if (named != arguments.end() && *named == "help") {
    // rpk help [SUB-COMMAND]: the usage of the program or of the sub-command.
    std::vector<std::string> asked(named + 1, arguments.end());
    if (asked.size() > 1) return usageError("'rpk help' takes one sub-command at most");
    if (asked.empty()) {
      std::fputs(app.help().c_str(), stdout);
      return 0;
    }
    CLI::App* command = nullptr;
    try {
      command = app.get_subcommand(asked[0]);
    } catch (const CLI::OptionNotFound&) {
      return usageError("unknown sub-command '" + printableName(asked[0]) + "'");
    }
    std::fputs(command->help("rpk").c_str(), stdout);
    return 0;
  }
  if (named != arguments.end()) {
    bool known = false;
    for (CLI::App* command : app.get_subcommands({})) known |= command->get_name() == *named;
    if (!known) return usageError("unknown sub-command '" + printableName(*named) + "'");
  }
  std::vector<std::string> operands = takeOperands(arguments);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());

  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& failure) {
    if (failure.get_exit_code() == 0) return app.exit(failure);
    return usageError(failure.what());
  }
  // Each sub-command's files, with those after "--".
  struct Files {
    CLI::App* command;
    std::vector<std::string>* files;
    const char* what;
  };
  for (const Files& given :
       {Files{checkCommand, &check.files, "FILE"}, Files{showCommand, &show.files, "FILE"},
        Files{exportCommand, &exported.files, "FILE"}, Files{renderCommand, &render.files, "FILE"},
        Files{newCommand, &made.names, "NAME"}, Files{formatCommand, &format.files, "FILE"}}) {
    if (!*given.command) continue;
    given.files->insert(given.files->end(), operands.begin(), operands.end());
    if (given.files->empty()) {
      return usageError(given.command->get_name() + ": give at least one " + given.what);
    }
  }
  if (!operands.empty() && (*recordsCommand || *completionsCommand)) {
    return usageError("the words after '--' are file names, which this sub-command takes none of");
  }
  if (*importCommand) {
    if (!operands.empty()) {
      if (!imported.file.empty() || operands.size() > 1) {
        return usageError("import: give one JSONFILE");
      }
      imported.file = operands[0];
    }
    if (imported.file.empty()) return usageError("import: give the JSONFILE");
  }
  check.files = formFilesOf(check.files, check.recursive);
  show.files = formFilesOf(show.files, show.recursive);
  exported.files = formFilesOf(exported.files, exported.recursive);
  render.files = formFilesOf(render.files, render.recursive);
  format.files = formFilesOf(format.files, format.recursive);
  if (*checkCommand) return runCheck(check);
  if (*showCommand) return runShow(show);
  if (*exportCommand) return runExport(exported);
  if (*importCommand) return runImport(imported);
  if (*newCommand) return runNew(made);
  if (*formatCommand) return runFormat(format);
  if (*recordsCommand) return runRecords(records);
  if (*completionsCommand) {
    return writeStandardOutput(completionScript(app, shell)) ? 0 : STATUS_TROUBLE;
  }
  return runRender(render);
}
