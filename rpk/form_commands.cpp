// rpk show, export, import, render, new and fmt: each reads its files with the editors' reader
// and writes through the editors' safe save.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/directory.h"
#include "files/safe_file.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "frontends/terminal/terminal_frontend.h"
#include "render/png_file.h"
#include "rpk/commands.h"
#include "rpk/definition_check.h"
#include "rpk/definition_json.h"
#include "rpk/input.h"
#include "rpk/screens.h"
#include "rpk/text.h"

namespace {

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The name of the file of folder that is name but for case, or "" when there is none.
std::string existingIgnoringCase(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string name = baseName(path);
  DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
  if (!entries) return "";
  std::string found;
  while (const dirent* entry = readdir(entries)) {
    if (sameNameIgnoringCase(entry->d_name, name)) {
      found = folder + entry->d_name;
      break;
    }
  }
  closedir(entries);
  return found;
}

// The record file beside a definition file as defedit names it: the base name up to the first
// full stop in upper case and ".rpb".
std::string recordNameBeside(const std::string& definition) {
  std::string base = baseName(definition);
  return folderOf(definition) + upperCaseName(base.substr(0, base.find('.'))) + ".rpb";
}

// Reads a definition file as the editors do. On failure says why and returns false.
bool loadDefinition(const std::string& path, FormDefinition& definition) {
  std::string reason;
  Input input;
  if (!openInput(path, input, reason)) {
    printProblem(path, 0, "cannot be read: " + reason);
    return false;
  }
  if (!readDefinitionText(input.file.get(), definition)) {
    printProblem(path, 0, "cannot be read to its end: " + std::string(std::strerror(errno)));
    return false;
  }
  return true;
}

// Where the output for one of several files goes: the file's base name up to its first full
// stop, with the extension, in the folder.
std::string outputBeside(const std::string& folder, const std::string& file,
                         const char* extension) {
  std::string base = baseName(file);
  base = base == STANDARD_STREAM ? "stdin" : base.substr(0, base.find('.'));
  return (folder.empty() ? "" : folder + "/") + base + extension;
}

// The outputs of a run that names them after its files: two files of one name in different
// folders would give the same output, and the second is refused rather than written over the
// first.
class OutputNames {
 public:
  bool take(const std::string& output, const std::string& file) {
    if (output == STANDARD_STREAM || taken_.insert(output).second) return true;
    printProblem(file, 0,
                 "not written: " + printableName(output) +
                     " is the output of another file of that name already");
    return false;
  }

 private:
  std::set<std::string> taken_;
};

bool writeOutput(const std::string& path, const std::string& bytes) {
  if (path == STANDARD_STREAM) return writeStandardOutput(bytes);
  if (FileResult written = replaceFileContents(path, bytes); !written) {
    printProblem(path, 0, "cannot be written: " + written.reason);
    return false;
  }
  return true;
}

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

std::string showForm(const std::string& path, const FormDefinition& form, bool all) {
  int sizes = 0;
  for (int16_t size : form.fieldSize) sizes += size;
  std::string out;
  out += printableName(baseName(path)) + "\n";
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
  return out;
}

// A copy of what a stream holds in a file of its own, removed at the end.
class TemporaryCopy {
 public:
  // Leaves path as it is for a regular file (or one that cannot be opened, for the reading
  // after to say why); for a stream, makes the copy and sets path to it. False when the copy
  // cannot be made, with the reason said.
  bool ofStream(const std::string& name, std::string& path) {
    std::string reason;
    Input input;
    if (!openInput(name, input, reason) || input.regular) return true;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rpk-stream-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int descriptor = mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
      printProblem(name, 0, "cannot be copied to be drawn: " + std::string(std::strerror(errno)));
      return false;
    }
    path_ = buffer.data();
    // A form takes a few kilobytes; a stream far beyond any is not copied to the disk whole.
    constexpr size_t COPY_MAX = 64 << 20;
    char block[64 * 1024];
    size_t copied = 0;
    for (size_t count; (count = std::fread(block, 1, sizeof block, input.file.get())) > 0;) {
      copied += count;
      if (copied > COPY_MAX) {
        printProblem(name, 0, "holds more than 64 MiB, more than a form from a pipe is drawn from");
        close(descriptor);
        return false;
      }
      if (write(descriptor, block, count) != static_cast<ssize_t>(count)) {
        printProblem(name, 0, "cannot be copied to be drawn: " + std::string(std::strerror(errno)));
        close(descriptor);
        return false;
      }
    }
    close(descriptor);
    path = path_;
    return true;
  }
  ~TemporaryCopy() {
    if (!path_.empty()) unlink(path_.c_str());
  }

 private:
  std::string path_;
};

}  // namespace

int runShow(const ShowOptions& options) {
  int status = 0;
  bool first = true;
  for (const std::string& path : options.files) {
    FormDefinition form;
    if (!loadDefinition(path, form)) {
      status = STATUS_TROUBLE;
      continue;
    }
    if (!writeStandardOutput((first ? "" : "\n") + showForm(path, form, options.all))) {
      return STATUS_TROUBLE;
    }
    first = false;
  }
  return status;
}

int runExport(const ExportOptions& options) {
  const bool json = options.format == "json";
  if (json && !options.encoding.empty() && options.encoding != "utf-8") {
    std::fprintf(stderr, "rpk export: JSON is always UTF-8; --encoding is for CSV\n");
    return STATUS_TROUBLE;
  }
  if (options.files.size() > 1 && options.outputFolder.empty()) {
    std::fprintf(stderr, "rpk export: give --output-dir for more than one file\n");
    return STATUS_TROUBLE;
  }
  TextEncoding encoding = options.encoding == "utf-8"   ? TextEncoding::Utf8
                          : options.encoding == "cp932" ? TextEncoding::Cp932
                                                        : TextEncoding::Utf8WithBom;
  int status = 0;
  OutputNames outputs;
  for (const std::string& path : options.files) {
    FormDefinition form;
    if (!loadDefinition(path, form)) {
      status = STATUS_TROUBLE;
      continue;
    }
    std::string out = json ? definitionToJson(form) : definitionToCsv(form, encoding);
    std::string target = options.outputFolder.empty()
                             ? std::string(STANDARD_STREAM)
                             : outputBeside(options.outputFolder, path, json ? ".json" : ".csv");
    if (!outputs.take(target, path) || !writeOutput(target, out)) status = STATUS_FINDINGS;
  }
  return status;
}

int runImport(const ImportOptions& options) {
  std::string reason;
  Input input;
  if (!openInput(options.file, input, reason)) {
    printProblem(options.file, 0, "cannot be read: " + reason);
    return STATUS_TROUBLE;
  }
  auto tooLarge = [&] {
    printProblem(
        options.file, 0,
        "is more than a form's JSON can be (at most " + std::to_string(JSON_TEXT_MAX) + " bytes)");
    return STATUS_FINDINGS;
  };
  if (static_cast<uint64_t>(input.size) > JSON_TEXT_MAX) return tooLarge();
  // A pipe says nothing of its length: at most one byte more than a form's JSON is read.
  std::string text(JSON_TEXT_MAX + 1, '\0');
  size_t length = std::fread(text.data(), 1, text.size(), input.file.get());
  if (std::ferror(input.file.get())) {
    printProblem(options.file, 0,
                 "cannot be read to its end: " + std::string(std::strerror(errno)));
    return STATUS_TROUBLE;
  }
  if (length > JSON_TEXT_MAX) return tooLarge();
  text.resize(length);
  FormDefinition form;
  std::vector<std::string> errors;
  uint64_t line = 0;
  if (!definitionFromJson(text, form, errors, &line)) {
    for (const std::string& error : errors) printProblem(options.file, line, error);
    return STATUS_FINDINGS;
  }
  if (!writeOutput(options.output, formatDefinitionText(form))) return STATUS_FINDINGS;
  if (options.output == STANDARD_STREAM) return 0;
  // The blank record beside it, as defedit writes it for a new form; records that are there
  // already stay as they are.
  std::string record = existingIgnoringCase(recordNameBeside(options.output));
  if (!record.empty()) {
    std::fprintf(stderr, "rpk import: %s was left as it is\n", printableName(record).c_str());
    return 0;
  }
  record = recordNameBeside(options.output);
  std::string blank(static_cast<size_t>(recordLength(form)), '\0');
  if (FileResult written = replaceFileContents(record, blank, true); !written) {
    printProblem(record, 0, "cannot be written: " + written.reason);
    return STATUS_FINDINGS;
  }
  std::fprintf(stderr, "rpk import: %s written with one blank record of %zu bytes\n",
               printableName(record).c_str(), blank.size());
  return 0;
}

int runRender(const RenderOptions& options) {
  const bool many = options.files.size() > 1 || !options.outputFolder.empty();
  bool toTerminal = options.terminal || (options.output.empty() && !many && isatty(STDOUT_FILENO));
  if (options.terminal && (!options.output.empty() || !options.outputFolder.empty())) {
    std::fprintf(stderr, "rpk render: give either -o (or --output-dir) or --terminal\n");
    return STATUS_TROUBLE;
  }
  if (options.files.size() > 1 && !options.terminal && options.outputFolder.empty()) {
    std::fprintf(stderr, "rpk render: give --output-dir (or --terminal) for more than one file\n");
    return STATUS_TROUBLE;
  }
  if (!toTerminal && options.output.empty() && options.outputFolder.empty()) {
    std::fprintf(stderr,
                 "rpk render: standard output is no terminal: give -o OUT.png (or -o - for the "
                 "PNG on standard output)\n");
    return STATUS_TROUBLE;
  }
  if (options.output == STANDARD_STREAM && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "rpk render: the PNG is not written to a terminal: redirect standard output, "
                 "or give --terminal to see the screen\n");
    return STATUS_TROUBLE;
  }
  FormScreen screen = options.screen == "fields"     ? FormScreen::Fields
                      : options.screen == "messages" ? FormScreen::Messages
                                                     : FormScreen::Layout;
  // The terminal is asked once what it shows, before any screen is drawn.
  ScrollbackPictures pictures;
  if (std::string error; toTerminal && !pictures.open(error)) {
    std::fprintf(stderr, "rpk render: %s\n", error.c_str());
    return STATUS_TROUBLE;
  }
  int status = 0;
  OutputNames outputs;
  for (const std::string& given : options.files) {
    // The editors open files by name: a stream is drawn from a copy of what it holds.
    std::string path = given;
    TemporaryCopy copy;
    if (!copy.ofStream(given, path)) {
      status = STATUS_TROUBLE;
      continue;
    }
    FormDefinition form;
    if (!loadDefinition(path, form)) {
      status = STATUS_TROUBLE;
      continue;
    }
    if (screen != FormScreen::Layout && form.lockFlag == 1) {
      printProblem(path, 1,
                   "the form is closed to editing (lock flag 1): defedit does not open it");
      status = std::max(status, STATUS_FINDINGS);
      continue;
    }
    auto display = std::make_unique<DisplayState>();
    std::string error;
    const std::string shownName = path == given ? baseName(given) : "";
    if (!drawFormScreen(path, shownName, screen, *display, error)) {
      printProblem(path, 0, error);
      status = std::max(status, STATUS_FINDINGS);
      continue;
    }
    if (toTerminal) {
      if (!writeStandardOutput(pictures.picture(*display))) return STATUS_TROUBLE;
      continue;
    }
    std::string rgb = composeScaled(*display, options.scale);
    std::string png;
    if (!encodePng(reinterpret_cast<const uint8_t*>(rgb.data()), SCREEN_WIDTH * options.scale,
                   SCREEN_HEIGHT * options.scale, png)) {
      std::fprintf(stderr, "rpk render: the picture cannot be encoded\n");
      return STATUS_FINDINGS;
    }
    std::string target = options.outputFolder.empty()
                             ? options.output
                             : outputBeside(options.outputFolder, path, ".png");
    if (!writeOutput(target, png)) status = std::max(status, STATUS_FINDINGS);
  }
  return status;
}

int runNew(const NewOptions& options) {
  int status = 0;
  for (std::string name : options.names) {
    if (baseName(name).find('.') == std::string::npos) name += ".RPK";
    const std::string record = recordNameBeside(name);
    std::string there = existingIgnoringCase(name);
    if (there.empty()) there = existingIgnoringCase(record);
    if (!there.empty()) {
      printProblem(there, 0, "is there already; rpk new makes only new forms");
      status = STATUS_FINDINGS;
      continue;
    }
    // What defedit saves for a form started new and left empty: its definition and a record of
    // no bytes.
    FormDefinition form;
    for (const auto& [path, bytes] :
         {std::pair{name, formatDefinitionText(form)}, std::pair{record, std::string()}}) {
      if (FileResult written = replaceFileContents(path, bytes, true); !written) {
        printProblem(path, 0, "cannot be written: " + written.reason);
        status = STATUS_FINDINGS;
        break;
      }
    }
  }
  return status;
}

int runFormat(const FormatOptions& options) {
  int status = 0;
  for (const std::string& path : options.files) {
    std::string reason;
    Input input;
    if (!openInput(path, input, reason)) {
      printProblem(path, 0, "cannot be read: " + reason);
      status = STATUS_TROUBLE;
      continue;
    }
    // The text is read twice: by the check, for what a save would lose, and as bytes, to compare
    // with what the save writes. A form is a few kilobytes; more is no form fmt rewrites.
    constexpr size_t TEXT_MAX = 1024 * 1024;
    std::string text(TEXT_MAX + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), input.file.get()));
    if (std::ferror(input.file.get())) {
      printProblem(path, 0, "cannot be read to its end: " + std::string(std::strerror(errno)));
      status = STATUS_TROUBLE;
      continue;
    }
    if (text.size() > TEXT_MAX) {
      printProblem(path, 0, "is larger than any form the editors write; it is left as it is");
      status = std::max(status, STATUS_FINDINGS);
      continue;
    }
    File bytes(fmemopen(text.data(), text.size(), "rb"), std::fclose);
    if (!bytes) {
      printProblem(path, 0, "cannot be read: " + std::string(std::strerror(errno)));
      status = STATUS_TROUBLE;
      continue;
    }
    CheckResult checked = checkDefinitionText(bytes.get());
    auto lost = std::find_if(checked.findings.begin(), checked.findings.end(),
                             [](const Finding& f) { return findingKind(f.kind).lostOnSave; });
    if (lost != checked.findings.end()) {
      printProblem(path, lost->line,
                   "not rewritten: the editors' save would change what the file holds (" +
                       lost->kind + "; rpk check says more)");
      status = std::max(status, STATUS_FINDINGS);
      continue;
    }
    std::string formatted = formatDefinitionText(checked.definition);
    if (options.check) {
      if (formatted != text) {
        if (!writeStandardOutput(printableName(path) + "\n")) return STATUS_TROUBLE;
        status = std::max(status, STATUS_FINDINGS);
      }
      continue;
    }
    if (path == STANDARD_STREAM) {
      if (!writeStandardOutput(formatted)) return STATUS_TROUBLE;
    } else if (formatted != text && !writeOutput(path, formatted)) {
      status = std::max(status, STATUS_FINDINGS);
    }
  }
  return status;
}
