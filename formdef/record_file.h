// The record data file NAME.rpb: a run of records, each the record length long, and in each record
// the fields one after another in field-number order (docs/RECORDS.md). The editors and rpk read
// and write records only through these, so that all of them split a record alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/safe_file.h"
#include "formdef/form_definition.h"

// Where each field lies in a record: field i takes size[i] bytes from offset[i], right after the
// fields before it; length is the record length, the sum of the sizes. A size that a loaded
// definition gives below 0 takes no bytes.
struct RecordLayout {
  int offset[FIELD_COUNT] = {};
  int size[FIELD_COUNT] = {};
  int length = 0;
};
RecordLayout recordLayout(const FormDefinition& definition);

// The bytes of a field in a record of the layout's length (a shorter record gives what it holds).
std::string_view fieldBytes(std::string_view record, const RecordLayout& layout, int field);

// The text those bytes hold: up to the first 00h.
std::string_view fieldText(std::string_view bytes);

// How many bytes of text fit into size bytes without cutting a double-byte character: all of it
// when it fits, else up to the end of the last whole character within size. A lead byte with no
// trail byte after it counts as a character of one byte.
size_t fittingLength(std::string_view text, size_t size);

// Writes text into a field of size bytes at to: cut as fittingLength says, padded with 00h.
// Returns whether all of the text fit.
bool putFieldText(std::string_view text, char* to, size_t size);

// What may be wrong with a field's bytes: text that is not Shift_JIS (a byte that starts no
// character, a lead byte without its trail byte), or bytes other than 00h after the 00h that ends
// the text. Gives the offset within the field of the first wrong byte in at.
enum class FieldFault { None, NotShiftJis, NotPadded };
FieldFault fieldFault(std::string_view bytes, size_t& at);

// A record file taken from one layout to another: each record's fields are written anew at
// their new sizes, field by field by field number, a smaller one keeping its text cut at a
// character boundary and a larger one padded with 00h.
struct RelaidRecords {
  std::string bytes;
  size_t records = 0;
  // Some byte other than 00h did not make it into the new file: text that was cut, or bytes
  // after a text's end.
  bool lost = false;
  // The file was not a whole number of records; its last part was taken as a record padded
  // with 00h.
  bool partial = false;
};
RelaidRecords relayRecords(std::string_view file, const RecordLayout& from, const RecordLayout& to);

// Whether a record file's bytes are missing or one blank record: nothing, or all 00h and no
// longer than one record of the given length.
bool holdsNoRecords(std::string_view file, size_t recordLength);

// Reads the whole regular file that name leads to (openRegularFile) into bytes; a missing file is
// no failure and gives found false.
FileResult readWholeFile(const std::string& name, std::string& bytes, bool& found);
