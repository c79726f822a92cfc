// rpk: checks, shows, converts and renders form definition files with the editors' own reader,
// writer and screens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/directory.h"
#include "files/safe_file.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "render/png_file.h"
#include "rpk/definition_check.h"
#include "rpk/definition_json.h"
#include "rpk/records.h"
#include "rpk/screens.h"
#include "rpk/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int STATUS_PROBLEMS = 1;
constexpr int STATUS_USAGE = 2;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a file to read, refusing what is no regular file (a folder, a device, a pipe) without
// blocking on it. On failure returns null with the reason.
File openInputFile(const std::string& path, std::string& reason, off_t* size = nullptr) {
  File none(nullptr, std::fclose);
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return none;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    reason = std::strerror(errno);
    close(descriptor);
    return none;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "is a folder, not a file" : "is not a regular file";
    close(descriptor);
    return none;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  if (size) *size = status.st_size;
  File file(fdopen(descriptor, "rb"), std::fclose);
  if (!file) {
    reason = std::strerror(errno);
    close(descriptor);
  }
  return file;
}

void printProblem(const std::string& path, uint64_t line, const std::string& message) {
  if (line) {
    std::fprintf(stderr, "%s:%llu: %s\n", path.c_str(), static_cast<unsigned long long>(line),
                 message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
  }
}

// Reads a definition file as the editors do. On failure prints the reason and returns false.
bool loadDefinition(const std::string& path, FormDefinition& definition) {
  std::string reason;
  File file = openInputFile(path, reason);
  if (!file) {
    printProblem(path, 0, "cannot be read: " + reason);
    return false;
  }
  if (!readDefinitionText(file.get(), definition)) {
    printProblem(path, 0, "cannot be read to its end: " + std::string(std::strerror(errno)));
    return false;
  }
  return true;
}

bool writeOutput(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "rpk: standard output cannot be written: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The record file beside a definition file as defedit names it: the base name up to the first
// full stop in upper case and ".rpb", found ignoring case.
fs::path recordFileBeside(const fs::path& definition, bool& found) {
  fs::path folder = definition.parent_path();
  std::string base = definition.filename().string();
  base = upperCase(base.substr(0, base.find('.'))) + ".rpb";
  found = false;
  std::error_code failure;
  std::string best;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, failure)) {
    std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (!sameNameIgnoringCase(name, base) || !entry.is_regular_file(ignored)) continue;
    if (best.empty() || name == base || (best != base && name < best)) best = name;
  }
  if (best.empty()) return folder / base;
  found = true;
  return folder / best;
}

// --- check

struct CheckOptions {
  std::vector<std::string> files;
  bool quiet = false;
  bool json = false;
};

// Adds the findings about the record file beside the definition file, if any: missing,
// unreadable, not a whole number of records, or with fields that are no Shift_JIS text.
void checkRecordFileBeside(const std::string& path, CheckResult& result) {
  std::vector<Finding>& findings = result.findings;
  bool found = false;
  fs::path record = recordFileBeside(path, found);
  if (!found) {
    findings.push_back({result.valueLine[1], "record-file",
                        "the record file " + record.filename().string() + " beside it is missing"});
    return;
  }
  std::vector<std::string> problems;
  FileResult read = recordFileFindings(record.string(), result.definition, problems);
  if (!read) {
    findings.push_back({0, "record-file",
                        "the record file " + record.string() + " cannot be read: " + read.reason});
    return;
  }
  for (const std::string& problem : problems) {
    findings.push_back({result.valueLine[1], "record-file",
                        "the record file " + record.filename().string() + " " + problem});
  }
}

// The findings of a check run: printed as they come, or gathered for the JSON report.
class CheckReport {
 public:
  explicit CheckReport(const CheckOptions& options) : options_(options) {}

  void note(const std::string& path, uint64_t line, const std::string& kind,
            const std::string& message) {
    status_ = STATUS_PROBLEMS;
    if (options_.quiet) return;
    if (!options_.json) {
      printProblem(path, line, message);
      return;
    }
    nlohmann::ordered_json finding;
    finding["file"] = path;
    finding["line"] = line;
    finding["kind"] = kind;
    finding["message"] = message;
    report_.push_back(finding);
  }

  // Writes the JSON report where one was asked for; returns the exit status.
  int finish() {
    if (options_.json && !options_.quiet) {
      if (!writeOutput(report_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                       "\n")) {
        return STATUS_PROBLEMS;
      }
    }
    return status_;
  }

 private:
  const CheckOptions& options_;
  int status_ = 0;
  nlohmann::ordered_json report_ = nlohmann::ordered_json::array();
};

void checkFile(const std::string& path, CheckReport& report) {
  std::string reason;
  File file = openInputFile(path, reason);
  if (!file) {
    report.note(path, 0, "unreadable", "cannot be read: " + reason);
    return;
  }
  CheckResult result = checkDefinitionText(file.get());
  if (result.readFailed) {
    report.note(path, 0, "unreadable",
                "cannot be read to its end: " + std::string(std::strerror(errno)));
    return;
  }
  checkRecordFileBeside(path, result);
  std::vector<Finding>& findings = result.findings;
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (const Finding& finding : findings) {
    report.note(path, finding.line, finding.kind, finding.message);
  }
}

int runCheck(const CheckOptions& options) {
  CheckReport report(options);
  for (const std::string& path : options.files) checkFile(path, report);
  return report.finish();
}

// --- show

bool isUsedField(const FormDefinition& form, int i) {
  return form.fieldName[i][0] || form.fieldSize[i] || form.fieldColumn[i] || form.fieldRow[i];
}
bool isUsedMessage(const FormDefinition& form, int i) {
  return form.messageText[i][0] || form.messageColumn[i] || form.messageRow[i];
}

std::string number(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<size_t>(width) ? width - text.size() : 0, ' ') +
         text;
}

int runShow(const std::string& path, bool all) {
  FormDefinition form;
  if (!loadDefinition(path, form)) return STATUS_PROBLEMS;
  int sizes = 0;
  for (int16_t size : form.fieldSize) sizes += size;
  std::string out;
  out += printableText(fs::path(path).filename().string()) + "\n";
  out += "Lock flag  " + std::to_string(form.lockFlag) +
         (form.lockFlag == 1 ? " (closed: defedit does not open it)\n" : " (open)\n");
  out += "Budget     " + std::to_string(sizes) + " bytes in the fields, " +
         std::to_string(form.bytesRemaining) + " remaining, of 1600\n\n";
  out += "Fields\nNo.  Name              Size  Row  Column\n";
  for (int i = 0; i < FIELD_COUNT; ++i) {
    if (!all && !isUsedField(form, i)) continue;
    std::string name(form.fieldName[i], strnlen(form.fieldName[i], FIELD_NAME_MAX));
    out += number(i, 3) + "  " + paddedText(name, 16) + number(form.fieldSize[i], 6) +
           number(form.fieldRow[i], 5) + number(form.fieldColumn[i], 8) + "\n";
  }
  out += "\nMessages\nNo.  Text" + std::string(56, ' ') + "  Row  Column\n";
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    if (!all && !isUsedMessage(form, i)) continue;
    std::string text(form.messageText[i], strnlen(form.messageText[i], MESSAGE_MAX));
    out += number(i, 3) + "  " + paddedText(text, 60) + number(form.messageRow[i], 5) +
           number(form.messageColumn[i], 8) + "\n";
  }
  return writeOutput(out) ? 0 : STATUS_PROBLEMS;
}

// --- export and import

int runExport(const std::string& path, const std::string& format, const std::string& encoding) {
  if (format == "json" && encoding != "utf-8" && !encoding.empty()) {
    std::fprintf(stderr, "rpk export: JSON is always UTF-8; --encoding is for CSV\n");
    return STATUS_USAGE;
  }
  FormDefinition form;
  if (!loadDefinition(path, form)) return STATUS_PROBLEMS;
  std::string out;
  if (format == "json") {
    out = definitionToJson(form);
  } else {
    TextEncoding chosen = encoding == "utf-8"   ? TextEncoding::Utf8
                          : encoding == "cp932" ? TextEncoding::Cp932
                                                : TextEncoding::Utf8WithBom;
    out = definitionToCsv(form, chosen);
  }
  return writeOutput(out) ? 0 : STATUS_PROBLEMS;
}

int runImport(const std::string& path, const std::string& output) {
  std::string reason;
  off_t size = 0;
  File file = openInputFile(path, reason, &size);
  if (!file) {
    printProblem(path, 0, "cannot be read: " + reason);
    return STATUS_PROBLEMS;
  }
  if (static_cast<uint64_t>(size) > JSON_TEXT_MAX) {
    printProblem(path, 0,
                 std::to_string(size) + " bytes is more than a form's JSON can be (at most " +
                     std::to_string(JSON_TEXT_MAX) + ")");
    return STATUS_PROBLEMS;
  }
  std::string text(JSON_TEXT_MAX + 1, '\0');
  size_t length = std::fread(text.data(), 1, text.size(), file.get());
  if (std::ferror(file.get())) {
    printProblem(path, 0, "cannot be read to its end: " + std::string(std::strerror(errno)));
    return STATUS_PROBLEMS;
  }
  if (length > JSON_TEXT_MAX) {
    printProblem(path, 0, "is more than a form's JSON can be");
    return STATUS_PROBLEMS;
  }
  text.resize(length);
  FormDefinition form;
  std::vector<std::string> errors;
  if (!definitionFromJson(text, form, errors)) {
    for (const std::string& error : errors) printProblem(path, 0, error);
    return STATUS_PROBLEMS;
  }
  if (FileResult written = replaceFileContents(output, formatDefinitionText(form)); !written) {
    printProblem(output, 0, "cannot be written: " + written.reason);
    return STATUS_PROBLEMS;
  }
  // The blank record beside it, as defedit writes it for a new form; records that are there
  // already stay as they are.
  bool found = false;
  fs::path record = recordFileBeside(output, found);
  if (found) {
    std::fprintf(stderr, "rpk import: %s was left as it is\n", record.string().c_str());
    return 0;
  }
  std::string blank(static_cast<size_t>(recordLength(form)), '\0');
  if (FileResult written = replaceFileContents(record.string(), blank, true); !written) {
    printProblem(record.string(), 0, "cannot be written: " + written.reason);
    return STATUS_PROBLEMS;
  }
  std::fprintf(stderr, "rpk import: %s written with one blank record of %zu bytes\n",
               record.string().c_str(), blank.size());
  return 0;
}

// --- render

struct RenderOptions {
  std::string file;
  std::string output;
  std::string screen = "layout";
  int scale = 1;
  bool terminal = false;
};

int runRender(const RenderOptions& options) {
  bool toTerminal = options.terminal || (options.output.empty() && isatty(STDOUT_FILENO));
  if (options.terminal && !options.output.empty()) {
    std::fprintf(stderr, "rpk render: give either -o or --terminal\n");
    return STATUS_USAGE;
  }
  if (!toTerminal && options.output.empty()) {
    std::fprintf(stderr,
                 "rpk render: standard output is no terminal: give -o OUT.png (or -o - for the "
                 "PNG on standard output)\n");
    return STATUS_USAGE;
  }
  FormDefinition form;
  if (!loadDefinition(options.file, form)) return STATUS_PROBLEMS;
  FormScreen screen = options.screen == "fields"     ? FormScreen::Fields
                      : options.screen == "messages" ? FormScreen::Messages
                                                     : FormScreen::Layout;
  if (screen != FormScreen::Layout && form.lockFlag == 1) {
    printProblem(options.file, 1,
                 "the form is closed to editing (lock flag 1): defedit does not "
                 "open it");
    return STATUS_PROBLEMS;
  }
  auto display = std::make_unique<DisplayState>();
  std::string error;
  if (!drawFormScreen(options.file, screen, *display, error)) {
    printProblem(options.file, 0, error);
    return STATUS_PROBLEMS;
  }
  if (toTerminal) return writeOutput(terminalPicture(*display)) ? 0 : STATUS_PROBLEMS;
  std::string rgb = composeScaled(*display, options.scale);
  std::string png;
  if (!encodePng(reinterpret_cast<const uint8_t*>(rgb.data()), SCREEN_WIDTH * options.scale,
                 SCREEN_HEIGHT * options.scale, png)) {
    std::fprintf(stderr, "rpk render: the picture cannot be encoded\n");
    return STATUS_PROBLEMS;
  }
  if (options.output == "-") return writeOutput(png) ? 0 : STATUS_PROBLEMS;
  if (FileResult written = replaceFileContents(options.output, png); !written) {
    printProblem(options.output, 0, "cannot be written: " + written.reason);
    return STATUS_PROBLEMS;
  }
  return 0;
}

struct ShowOptions {
  std::string file;
  bool all = false;
};

struct ExportOptions {
  std::string file;
  std::string format = "json";
  std::string encoding;
};

struct ImportOptions {
  std::string file;
  std::string output;
};

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& check) {
  CLI::App* command = app.add_subcommand(
      "check",
      "Report what the editors would silently change in each file, or what breaks the "
      "form's rules, as FILE:LINE: message");
  command->add_option("FILE", check.files, "definition files")->required();
  command->add_flag("-q,--quiet", check.quiet, "print nothing; only the exit status tells");
  command->add_flag("--json", check.json, "the findings as a JSON array on standard output");
  return command;
}

CLI::App* addShowCommand(CLI::App& app, ShowOptions& show) {
  CLI::App* command = app.add_subcommand(
      "show", "The form for a person: name, lock flag, budget, fields, messages");
  command->add_option("FILE", show.file, "definition file")->required();
  command->add_flag("-a,--all", show.all, "list the unused fields and messages too");
  return command;
}

CLI::App* addExportCommand(CLI::App& app, ExportOptions& exported) {
  CLI::App* command =
      app.add_subcommand("export", "The definition as JSON, or its fields and messages as CSV");
  command->add_option("FILE", exported.file, "definition file")->required();
  command->add_option("-f,--format", exported.format, "json (the default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
  command
      ->add_option("-e,--encoding", exported.encoding,
                   "for CSV: utf-8-bom (the default), utf-8 or cp932")
      ->check(CLI::IsMember({"utf-8", "utf-8-bom", "cp932"}));
  return command;
}

CLI::App* addImportCommand(CLI::App& app, ImportOptions& imported) {
  CLI::App* command = app.add_subcommand(
      "import", "Write a definition file (and its blank record file) from the JSON form");
  command->add_option("JSONFILE", imported.file, "the JSON form, as export writes it")->required();
  command->add_option("-o,--output", imported.output, "the definition file to write, NAME.RPK")
      ->required();
  return command;
}

CLI::App* addRenderCommand(CLI::App& app, RenderOptions& render) {
  CLI::App* command = app.add_subcommand(
      "render", "The picture of layedit's layout screen or defedit's field table or messages");
  command->add_option("FILE", render.file, "definition file")->required();
  command->add_option("-o,--output", render.output,
                      "the PNG file to write; - for standard "
                      "output");
  command->add_option("-s,--screen", render.screen, "layout (the default), fields or messages")
      ->check(CLI::IsMember({"layout", "fields", "messages"}));
  command->add_option("--scale", render.scale, "each pixel made N x N (1 to 8)")
      ->check(CLI::Range(1, 8));
  command->add_flag("-t,--terminal", render.terminal,
                    "print the screen to the terminal, as the editors show it there");
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Checks, shows, converts and renders the form definition files (NAME.RPK) of "
      "defedit and layedit.",
      "rpk"};
  app.set_version_flag("--version", "rpk " RPK_VERSION);
  app.require_subcommand(1, 1);
  app.footer("Exit status: 0 all well, 1 a file has problems, 2 wrong usage.");

  CheckOptions check;
  ShowOptions show;
  ExportOptions exported;
  ImportOptions imported;
  RenderOptions render;
  CLI::App* checkCommand = addCheckCommand(app, check);
  CLI::App* showCommand = addShowCommand(app, show);
  CLI::App* exportCommand = addExportCommand(app, exported);
  CLI::App* importCommand = addImportCommand(app, imported);
  addRenderCommand(app, render);
  RecordsOptions records;
  CLI::App* recordsCommand = addRecordsCommand(app, records);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& failure) {
    if (failure.get_exit_code() == 0) return app.exit(failure);
    std::fprintf(stderr, "rpk: %s\nRun with --help for more information.\n", failure.what());
    return STATUS_USAGE;
  }
  if (*checkCommand) return runCheck(check);
  if (*showCommand) return runShow(show.file, show.all);
  if (*exportCommand) return runExport(exported.file, exported.format, exported.encoding);
  if (*importCommand) return runImport(imported.file, imported.output);
  if (*recordsCommand) return runRecords(records);
  return runRender(render);
}
