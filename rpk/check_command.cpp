// rpk check: the findings of each file, in the form asked for, and the record file beside each,
// every folder read once however many of its files are checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/directory.h"
#include "rpk/commands.h"
#include "rpk/definition_check.h"
#include "rpk/input.h"
#include "rpk/records.h"
#include "rpk/text.h"

namespace {

bool endsWithRecordExtension(std::string_view name) {
  return name.size() > 4 && sameNameIgnoringCase(name.substr(name.size() - 4), ".rpb");
}

// The record files of the folders met, each folder read once: checking a thousand forms of a
// folder of many thousand files reads it once, not a thousand times.
class RecordFolders {
 public:
  struct Found {
    bool exists = false;
    std::string path;  // the record file, or where it is missing
  };

  // The record file beside a definition file as defedit names it: the base name up to the first
  // full stop in upper case and ".rpb", found as the editors find it, ignoring case; of names
  // that differ only in case, the one spelt so, else the lowest.
  Found beside(const std::string& definition) {
    size_t slash = definition.rfind('/');
    std::string folder = slash == std::string::npos ? "" : definition.substr(0, slash + 1);
    std::string base = definition.substr(folder.size());
    base = upperCaseName(base.substr(0, base.find('.'))) + ".rpb";
    const Folder& names = read(folder);
    Found found;
    std::string best;
    for (const std::string& name : names.records) {
      if (!sameNameIgnoringCase(name, base)) continue;
      struct stat status;
      if (fstatat(names.descriptor, name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)) {
        continue;
      }
      if (best.empty() || name == base || (best != base && name < best)) best = name;
    }
    found.exists = !best.empty();
    found.path = folder + (found.exists ? best : base);
    return found;
  }

  ~RecordFolders() {
    for (auto& [name, folder] : folders_) {
      if (folder.descriptor >= 0) close(folder.descriptor);
    }
  }

 private:
  struct Folder {
    int descriptor = -1;
    std::vector<std::string> records;
  };

  const Folder& read(const std::string& name) {
    auto [at, added] = folders_.try_emplace(name);
    Folder& folder = at->second;
    if (!added) return folder;
    folder.descriptor = open(name.empty() ? "." : name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.descriptor < 0) return folder;
    int listing = dup(folder.descriptor);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
      if (listing >= 0) close(listing);
      return folder;
    }
    while (const dirent* entry = readdir(entries)) {
      std::string_view entryName = entry->d_name;
      if (entryName[0] == '.' || !endsWithRecordExtension(entryName)) continue;
      folder.records.emplace_back(entryName);
    }
    closedir(entries);
    return folder;
  }

  std::map<std::string, Folder> folders_;
};

// Adds the findings about the record file beside the definition file: missing, unreadable, not a
// whole number of records, or with fields that are no Shift_JIS text.
void checkRecordFileBeside(const std::string& path, RecordFolders& folders, CheckResult& result) {
  RecordFolders::Found record = folders.beside(path);
  uint64_t line = result.valueLine[1] ? result.valueLine[1] : 1;
  uint64_t column = result.valueLine[1] ? result.valueColumn[1] : 1;
  std::string shown = printableName(record.path.substr(record.path.rfind('/') + 1));
  if (!record.exists) {
    result.findings.push_back({line,
                               column,
                               "record-missing",
                               "the record file " + shown + " beside it is missing",
                               {},
                               -1});
    return;
  }
  // The record's length follows bytesRemaining; a wrapped or shifted one says nothing of it.
  if (!isReliableValue(result, 1)) return;
  std::vector<std::string> problems;
  FileResult read = recordFileFindings(record.path, result.definition, problems);
  if (!read) {
    result.findings.push_back({line,
                               column,
                               "record-file",
                               "the record file " + shown + " cannot be read: " + read.reason,
                               {},
                               1});
    return;
  }
  for (const std::string& problem : problems) {
    result.findings.push_back(
        {line, column, "record-file", "the record file " + shown + " " + problem, {}, 1});
  }
}

// The findings of a check run, printed as they come (the JSON array at the end), and the exit
// status they make.
class CheckReport {
 public:
  explicit CheckReport(const CheckOptions& options) : options_(options) {}

  void unreadable(const std::string& path, const std::string& message) {
    status_ = STATUS_TROUBLE;
    if (!options_.quiet) printProblem(path, 0, message);
  }

  void file(const std::string& path, const std::vector<Finding>& findings) {
    std::map<std::string, int> perKind;
    std::map<std::string, int> left;
    for (const Finding& finding : findings) {
      Severity severity = severityOf(finding.kind);
      if (severity == Severity::Error || options_.strict) {
        status_ = std::max(status_, STATUS_FINDINGS);
      }
      if (options_.maxPerKind > 0 && perKind[finding.kind]++ >= options_.maxPerKind) {
        ++left[finding.kind];
        continue;
      }
      if (!options_.quiet) print(path, finding, severity);
    }
    if (options_.quiet) return;
    for (const auto& [kind, count] : left) {
      std::fprintf(stderr, "rpk check: %s: %d more %s findings not shown (--max-per-kind %d)\n",
                   printableName(path).c_str(), count, kind.c_str(), options_.maxPerKind);
    }
  }

  // Ends the JSON array where one is written; returns the exit status.
  int finish() {
    if (options_.format == FindingFormat::Json && !options_.quiet) {
      std::string text = array_.empty() ? "[]\n" : array_ + "\n]\n";
      if (!writeStandardOutput(text)) return STATUS_TROUBLE;
    }
    return std::fflush(stdout) == 0 ? status_ : STATUS_TROUBLE;
  }

 private:
  void print(const std::string& path, const Finding& finding, Severity severity) {
    const std::string name = printableName(path);
    const char* level = severityName(severity);
    auto place = [&](bool withColumn) {
      std::string text = name + ":" + std::to_string(finding.line) + ":";
      if (withColumn) text += std::to_string(finding.column) + ":";
      return text;
    };
    switch (options_.format) {
      case FindingFormat::Text:
      case FindingFormat::Gcc: {
        bool gcc = options_.format == FindingFormat::Gcc;
        std::string kind = gcc ? " [" + finding.kind + "]" : "";
        std::string out = place(gcc) + " " + level + ": " + finding.message + kind + "\n";
        if (!finding.note.empty()) out += place(gcc) + " note: " + finding.note + kind + "\n";
        std::fputs(out.c_str(), stdout);
        return;
      }
      case FindingFormat::Json:
      case FindingFormat::JsonLines: {
        nlohmann::ordered_json object;
        object["file"] = path;
        object["line"] = finding.line;
        object["column"] = finding.column;
        object["severity"] = level;
        object["kind"] = finding.kind;
        object["message"] = finding.message;
        if (!finding.note.empty()) object["note"] = finding.note;
        std::string line =
            object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (options_.format == FindingFormat::JsonLines) {
          std::fputs((line + "\n").c_str(), stdout);
        } else {
          array_ += (array_.empty() ? "[\n  " : ",\n  ") + line;
        }
        return;
      }
    }
  }

  const CheckOptions& options_;
  int status_ = 0;
  std::string array_;
};

void checkFile(const std::string& path, RecordFolders& folders, CheckReport& report) {
  std::string reason;
  Input input;
  if (!openInput(path, input, reason)) return report.unreadable(path, "cannot be read: " + reason);
  CheckResult result = checkDefinitionText(input.file.get());
  if (result.readFailed) {
    return report.unreadable(path,
                             "cannot be read to its end: " + std::string(std::strerror(errno)));
  }
  // A stream has no folder to hold a record file.
  if (input.regular) {
    checkRecordFileBeside(path, folders, result);
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding& a, const Finding& b) {
                       return std::tie(a.line, a.column) < std::tie(b.line, b.column);
                     });
  }
  report.file(path, result.findings);
}

}  // namespace

int runCheck(const CheckOptions& options) {
  CheckReport report(options);
  RecordFolders folders;
  for (const std::string& path : options.files) checkFile(path, folders, report);
  return report.finish();
}
