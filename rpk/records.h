// rpk's work on the records of a form: what check finds in a record data file, and the records
// subcommand that takes them to CSV, JSON and SQLite and back.
#pragma once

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
