// rpk's work on the records of a form: what check finds in a record data file, and the records
// subcommand that takes them to CSV, JSON and SQLite and back.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_file.h"
#include "formdef/form_definition.h"

// What is wrong with the record data file at path, of the given definition, one message each:
// a length that is not a whole number of records (of the length that bytesRemaining gives, as
// defedit writes them), and fields that are not Shift_JIS text padded with 00h, by record and
// field number (counted from 1 and 0, as the editors show them). Many broken fields are told
// as the first few and a count of the rest.
// The file is read a record at a time. A file that cannot be read gives the reason.
FileResult recordFileFindings(const std::string& path, const FormDefinition& definition,
                              std::vector<std::string>& findings);

// rpk records export NAME.RPK [--format json|jsonl|csv|sqlite] [-o FILE|-] [--no-bom] and
// rpk records import FILE --into NAME.RPK [--format csv|json]:
//   - export writes a row or object per record, a column per field of a size named by the field's
//     name in UTF-8 (a name that is empty or repeats gets "#" and its number); a field that is no
//     Shift_JIS text padded with 00h keeps its bytes (JSON: {"text", "bytes"}; SQLite: a BLOB)
//     and cannot go to CSV. The SQLite database has one table named after the form, a TEXT
//     column a field and the column "record", the record's number from 1.
//   - import writes NAME.rpb through the safe save from such a file; a text too long for its
//     field, one that Shift_JIS cannot hold, or a column that names no field is an error with
//     FILE:LINE, status 1, and nothing is written.
// Export then import gives NAME.rpb back byte for byte.
struct RecordsOptions {
  CLI::App* exportCommand = nullptr;
  CLI::App* importCommand = nullptr;
  std::string file;
  std::string format;
  std::string output = "-";
  std::string into;
  bool noBom = false;
};
CLI::App* addRecordsCommand(CLI::App& app, RecordsOptions& options);
int runRecords(const RecordsOptions& options);
