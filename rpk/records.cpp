/*
 * Reads and writes a form's record file, a run of records of one fixed length whose fields lie
 * where the form's definition puts them. One entry point lists the broken fields of such a file;
 * the other runs the export to JSON, JSON lines, CSV or SQLite, or the import from JSON or CSV.
 * Both directions take the layout from recordLayout and the column names from columnsOf, which is
 * why exported names find their fields again on import. Each direction builds its whole result in
 * memory and writes it last, so an error found before that leaves the target as it was. The
 * command's options must be registered before the command line is parsed, and the run comes after
 * it.
 */
#include "rpk/records.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "files/directory.h"
#include "formdef/definition_text.h"
#include "formdef/record_file.h"
#include "rpk/definition_check.h"
#include "rpk/text.h"

namespace {

// Beyond these, a broken file's fields are counted rather than listed one by one.
constexpr size_t FIELD_FINDINGS_SHOWN = 10;

}  // namespace

// The result tells whether the file could be opened and read; faults in its contents go into
// findings and still count as success. A caller has to look at both.
FileResult recordFileFindings(const std::string& path, const FormDefinition& definition,
                              std::vector<std::string>& findings) {
  findings.clear();
  int fd = -1;
  bool found = false;
  FileResult opened = openRegularFile(path, fd, found);
  // A missing file is no failure to openRegularFile, which reports it through found; here it
  // becomes one, with ENOENT as its reason.
  if (!opened || !found) return opened ? FileResult::failureOf(ENOENT) : opened;
  // Once fdopen succeeds the stream owns the descriptor and fclose closes both. When it fails the
  // descriptor is still ours and has to be closed by hand.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
  if (!file) {
    close(fd);
    return FileResult::failureOf(errno);
  }
  const size_t length = static_cast<size_t>(recordLength(definition));
  const RecordLayout layout = recordLayout(definition);
  // Read a record at a time, so that memory stays the same however many the file holds.
  std::string record(std::max<size_t>(length, 1), '\0');
  size_t size = 0;
  size_t more = 0;
  // Records are numbered from 1, as the findings show them, while fields keep their numbers from
  // 0.
  for (size_t number = 1;; ++number) {
    const size_t count = std::fread(record.data(), 1, record.size(), file.get());
    size += count;
    // A form without sized fields has length 0. One byte is then read, just to tell an empty file
    // from one that holds something, and the loop ends at once.
    if (count == 0 || length == 0) {
      if (std::ferror(file.get())) return FileResult::failureOf(errno);
      break;
    }
    for (int field = 0; field < FIELD_COUNT; ++field) {
      size_t at = 0;
      // The view stops at the bytes just read. In a short last record the buffer still holds the
      // tail of the record before, which must not be judged again.
      const std::string_view bytes(record.data(), count);
      const FieldFault fault = fieldFault(fieldBytes(bytes, layout, field), at);
      if (fault == FieldFault::None) continue;
      // With 13 broken fields the first 10 are listed and more reaches 3, giving "and 3 more
      // broken fields" at the end.
      if (findings.size() >= FIELD_FINDINGS_SHOWN) {
        ++more;
        continue;
      }
      findings.push_back("record " + std::to_string(number) + ", field " + std::to_string(field) +
                         (fault == FieldFault::NotShiftJis
                              ? ": the text is not Shift_JIS at byte "
                              : ": bytes other than 00h after the text's end, from byte ") +
                         std::to_string(at + 1));
    }
    if (count < record.size()) break;
  }
  if (more > 0) findings.push_back("and " + std::to_string(more) + " more broken fields");
  // The test for length 0 comes first because a remainder by 0 is undefined; for such a form any
  // byte at all is wrong. Otherwise 250 bytes with records of 100 leave a remainder of 50 and are
  // reported.
  if (length == 0 ? size != 0 : size % length != 0) {
    struct stat status;
    // For length 0 no more than one byte was counted, so the true size is asked of the file, and
    // the count is used only if that fails.
    const uintmax_t bytes = fstat(fileno(file.get()), &status) == 0 ? status.st_size : size;
    // Put in front, so the wrong size is read before the field faults it may explain. The list can
    // thus grow to 12 lines: this one, ten fields and the count.
    findings.insert(findings.begin(), "holds " + std::to_string(bytes) +
                                          " bytes, which is not a whole number of records of " +
                                          std::to_string(length));
  }
  return {};
}

// --- rpk records export and import

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Both export and import return this for every failure, and main passes it on as the exit status.
constexpr int STATUS_FAILED = 1;
// The column of the SQLite table that keeps the records' order.
constexpr std::string_view RECORD_COLUMN = "record";

void complain(const std::string& where, size_t line, const std::string& message) {
  if (line > 0) {
    std::fprintf(stderr, "%s:%zu: %s\n", where.c_str(), line, message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
  }
}

// Prints the reason itself, so a caller only has to return its status on false.
bool readDefinition(const std::string& path, FormDefinition& definition) {
  int fd = -1;
  bool found = false;
  FileResult opened = openRegularFile(path, fd, found);
  if (opened && !found) opened = FileResult::failureOf(ENOENT);
  if (!opened) {
    complain(path, 0, "cannot be read: " + opened.reason);
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
  if (!file) close(fd);
  // The order matters: a null stream ends the test before readDefinitionText could be given it.
  if (!file || !readDefinitionText(file.get(), definition)) {
    complain(path, 0, "cannot be read to its end: " + std::string(std::strerror(errno)));
    return false;
  }
  return true;
}

// The record file beside a definition file, as defedit names it: the base name in upper case
// and ".rpb", found ignoring case where there is one.
std::string dataFileBeside(const std::string& definitionPath) {
  const fs::path path(definitionPath);
  const fs::path folder = path.parent_path();
  std::string base = path.filename().string();
  // The name is cut at its first dot, not its last: form.v2.rpk looks for FORM.rpb.
  base = upperCaseName(base.substr(0, base.find('.'))) + ".rpb";
  std::error_code failure;
  std::string best;
  // A bare file name has an empty parent path, which cannot be listed, so the current folder is
  // listed instead. If the folder cannot be opened the loop has no entries and the upper-case name
  // is used.
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, failure)) {
    const std::string name = entry.path().filename().string();
    if (!sameNameIgnoringCase(name, base)) continue;
    // An exact match wins over all others; failing that, the name first in byte order does, so the
    // choice does not hang on the order in which the folder lists its entries. Of Order.rpb and
    // order.rpb the first is taken.
    if (best.empty() || name == base || (best != base && name < best)) best = name;
  }
  // With no match the name defedit would give comes back: an import then creates that file, and an
  // export reports it as missing.
  return (folder / (best.empty() ? base : best)).string();
}

// The columns: each field of a size, named by its name in UTF-8; a name that is empty, repeats,
// or is taken already (by the SQLite table's record column) gets its number after "#".
struct Column {
  // The field's index in the definition, which is also its index in the layout. It differs from
  // the column's position as soon as an earlier field has no size.
  int field;
  std::string name;
};

// Import looks names up in this same list, so a change to the naming here makes files exported
// earlier fail to import.
std::vector<Column> columnsOf(const FormDefinition& definition) {
  std::vector<Column> columns;
  std::map<std::string, int> uses;
  for (int field = 0; field < FIELD_COUNT; ++field) {
    if (definition.fieldSize[field] <= 0) continue;
    const char* name = definition.fieldName[field];
    // A name that fills its whole array has no zero byte after it, so the length is bounded by
    // FIELD_NAME_MAX.
    columns.push_back({field, sjisToUtf8(std::string_view(name, strnlen(name, FIELD_NAME_MAX)))});
    ++uses[columns.back().name];
  }
  // A second pass, because a repeat is known only once every name is counted; this way the first
  // of the twins gets its number too. Fields 2 and 5 both named QTY become QTY#2 and QTY#5, and a
  // nameless field 7 becomes #7.
  for (Column& column : columns) {
    if (column.name.empty() || uses[column.name] > 1 || column.name == RECORD_COLUMN) {
      column.name += "#" + std::to_string(column.field);
    }
  }
  return columns;
}

// A field as text: its text when it is Shift_JIS padded with 00h that UTF-8 gives back byte for
// byte; otherwise false, and only its bytes keep it.
bool fieldAsText(std::string_view bytes, std::string& utf8) {
  // Only there because fieldFault needs somewhere to put the fault's position; the callers of this
  // function just need to know whether there is one.
  size_t at = 0;
  const std::string_view text = fieldText(bytes);
  // Both tests are needed: valid Shift_JIS may still come back from UTF-8 as other bytes, and such
  // a field would change silently in an export and import. On false utf8 is left as it was.
  if (fieldFault(bytes, at) != FieldFault::None || !isRoundTripSjis(text)) return false;
  utf8 = sjisToUtf8(text);
  return true;
}

// The form's name for the SQLite table: the definition file's base name.
std::string tableName(const std::string& definitionPath) {
  std::string base = fs::path(definitionPath).filename().string();
  return base.substr(0, base.find('.'));
}

// Table and column names cannot be bound as parameters, so they are written into the SQL as quoted
// identifiers with inner quotes doubled: a"b becomes "a""b".
std::string sqlName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// bytes has to hold exactly count times layout.length bytes; exportRecords pads it to that before
// any of the writers runs.
struct ExportedRecords {
  std::vector<Column> columns;
  RecordLayout layout;
  std::string bytes;
  size_t count = 0;
  // Counts from 0: with records of 100 bytes, record(2) is bytes 200 to 299. The view points into
  // bytes and goes stale when that string changes.
  std::string_view record(size_t n) const {
    return std::string_view(bytes).substr(n * static_cast<size_t>(layout.length),
                                          static_cast<size_t>(layout.length));
  }
};

// With lines set, each object ends in a line feed and there are no brackets; otherwise the same
// objects become the elements of one array.
std::string recordsAsJson(const ExportedRecords& records, bool lines) {
  std::string out = lines ? "" : "[";
  for (size_t n = 0; n < records.count; ++n) {
    Json object = Json::object();
    for (const Column& column : records.columns) {
      const std::string_view bytes = fieldBytes(records.record(n), records.layout, column.field);
      std::string text;
      if (fieldAsText(bytes, text)) {
        object[column.name] = text;
      } else {
        // The text here is for people to read and may have lost something; the hexadecimal bytes
        // are what an import restores the field from.
        object[column.name] = {{"text", sjisToUtf8(fieldText(bytes))}, {"bytes", hexOf(bytes)}};
      }
    }
    if (!lines) out += n == 0 ? "\n  " : ",\n  ";
    // The indent of -1 keeps each object on one line, which JSON lines depend on. Characters
    // beyond ASCII stay as UTF-8, and invalid UTF-8 is replaced where dump would otherwise throw.
    out += object.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (lines) out += "\n";
  }
  // Without records the opening bracket is closed at once, giving [] on a line of its own.
  if (!lines) out += records.count == 0 ? "]\n" : "\n]\n";
  return out;
}

// Goes on after a field it cannot hold, so that one run reports them all. The false it returns at
// the end makes the caller drop out, whatever was put there.
bool recordsAsCsv(const ExportedRecords& records, const std::string& dataName, bool bom,
                  std::string& out) {
  out = bom ? "\xEF\xBB\xBF" : "";
  for (size_t i = 0; i < records.columns.size(); ++i) {
    out += (i ? "," : "") + csvValue(records.columns[i].name);
  }
  out += "\r\n";
  bool ok = true;
  for (size_t n = 0; n < records.count; ++n) {
    for (size_t i = 0; i < records.columns.size(); ++i) {
      const int field = records.columns[i].field;
      std::string text;
      if (!fieldAsText(fieldBytes(records.record(n), records.layout, field), text)) {
        complain(dataName, 0,
                 "record " + std::to_string(n + 1) + ", field " + std::to_string(field) +
                     ": its bytes are no Shift_JIS text that CSV can hold; --format json keeps "
                     "them");
        ok = false;
      }
      out += (i ? "," : "") + csvValue(text);
    }
    out += "\r\n";
  }
  return ok;
}

// The database is built in memory and handed back as the bytes of a database file, so it can go to
// standard output or a file just like the text formats.
bool recordsAsSqlite(const ExportedRecords& records, const std::string& table, std::string& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    // sqlite3_open usually gives a handle even when it fails, and that one must be closed too;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return false;
  }
  // Declared before the statement's owner, so it is destroyed after it: sqlite3_close refuses to
  // close a connection that still has an unfinalized statement.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close);
  std::string create =
      "CREATE TABLE " + sqlName(table) + " (" + sqlName(RECORD_COLUMN) + " INTEGER PRIMARY KEY";
  // The first parameter is the record number and each column adds one more, so two columns give
  // VALUES (?, ?, ?).
  std::string insert = "INSERT INTO " + sqlName(table) + " VALUES (?";
  for (const Column& column : records.columns) {
    create += ", " + sqlName(column.name) + " TEXT";
    insert += ", ?";
  }
  create += ")";
  insert += ")";
  // One transaction around all the inserts spares a commit for every row.
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finishing(statement, sqlite3_finalize);
  for (size_t n = 0; n < records.count; ++n) {
    // A statement that has been stepped must be reset before new values can be bound; on the first
    // round this does nothing.
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(n + 1));
    // SQLite numbers parameters from 1, and 1 is taken by the record number.
    int parameter = 2;
    for (const Column& column : records.columns) {
      const std::string_view bytes = fieldBytes(records.record(n), records.layout, column.field);
      std::string text;
      // A field that is no text keeps its bytes as a BLOB.
      if (fieldAsText(bytes, text)) {
        // SQLITE_TRANSIENT has SQLite copy the bytes. The string ends with this round of the loop,
        // before sqlite3_step reads the value.
        sqlite3_bind_text(statement, parameter++, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_blob(statement, parameter++, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(statement) != SQLITE_DONE) return false;
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_int64 size = 0;
  // The image is a copy allocated by SQLite, so it is freed with sqlite3_free after its bytes have
  // been taken over; null means it could not be made.
  unsigned char* image = sqlite3_serialize(db, "main", &size, 0);
  if (!image) return false;
  out.assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
  sqlite3_free(image);
  return true;
}

bool writeTo(const std::string& output, const std::string& bytes) {
  if (output == "-") {
    // The flush belongs to the test: small output sits in the buffer, and a full disk or closed
    // pipe shows only when it is written out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      complain("rpk records", 0,
               "standard output cannot be written: " + std::string(std::strerror(errno)));
      return false;
    }
    return true;
  }
  FileResult written = replaceFileContents(output, bytes);
  if (!written) complain(output, 0, "cannot be written: " + written.reason);
  return bool(written);
}

// The order is definition, layout, record file, conversion, output. Nothing is written until the
// conversion has succeeded.
int exportRecords(const RecordsOptions& options) {
  FormDefinition definition;
  if (!readDefinition(options.file, definition)) return STATUS_FAILED;
  ExportedRecords records;
  records.layout = recordLayout(definition);
  records.columns = columnsOf(definition);
  const std::string dataName = dataFileBeside(options.file);
  bool found = false;
  FileResult read = readWholeFile(dataName, records.bytes, found);
  if (read && !found) read = FileResult::failureOf(ENOENT);
  if (!read) {
    complain(dataName, 0, "cannot be read: " + read.reason);
    return STATUS_FAILED;
  }
  const size_t length = static_cast<size_t>(records.layout.length);
  // Has to come before the division below, for which a length of 0 would be undefined.
  if (length == 0) {
    complain(options.file, 0, "the form has no field with a size, so it holds no records");
    return STATUS_FAILED;
  }
  // Rounds up, so a partial record at the end counts: 250 bytes with records of 100 give (250 +
  // 99) / 100 = 3, and the bytes are then padded to 300.
  records.count = (records.bytes.size() + length - 1) / length;
  if (records.bytes.size() % length != 0) {
    complain(dataName, 0,
             "holds " + std::to_string(records.bytes.size()) +
                 " bytes, which is not a whole number of records of " + std::to_string(length) +
                 "; the last record is taken padded with 00h");
    records.bytes.resize(records.count * length, '\0');
  }
  std::string out;
  // No format given means json. The conditional yields a temporary string, which this reference
  // keeps alive to the end of the function.
  const std::string& format = options.format.empty() ? "json" : options.format;
  if (format == "json" || format == "jsonl") {
    out = recordsAsJson(records, format == "jsonl");
  } else if (format == "csv") {
    if (!recordsAsCsv(records, dataName, !options.noBom, out)) return STATUS_FAILED;
  } else if (!recordsAsSqlite(records, tableName(options.file), out)) {
    complain(options.output, 0, "the SQLite database could not be made");
    return STATUS_FAILED;
  }
  return writeTo(options.output, out) ? 0 : STATUS_FAILED;
}

// --- import

// One record as the file gives it: its line and its values by column.
struct ImportedRecord {
  // For CSV and arrays, the line the record starts on; a quoted value or an object may run on over
  // further lines.
  size_t line = 0;
  // Kept as a list in the file's order. Values from CSV are strings while those from JSON can be
  // of any type, and importRecords decides which it takes.
  std::vector<std::pair<std::string, Json>> values;
};

// The line on which each element of a JSON array starts (the array itself on line 1 or later):
// the JSON reader gives no places, and errors need them.
std::vector<size_t> arrayElementLines(std::string_view text) {
  std::vector<size_t> lines;
  size_t line = 1;
  int depth = 0;
  bool inString = false;
  bool expectElement = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (inString) {
      // Steps over the escaped character, so that \" does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // Tested before the depth changes, so the bracket or brace that opens an element is itself
    // seen at depth 1. A closing bracket is left out, or an empty array would seem to have an
    // element.
    if (depth == 1 && expectElement && c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
        c != ']') {
      lines.push_back(line);
      expectElement = false;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      ++depth;
      if (depth == 1) expectElement = true;
    }
    if (c == ']' || c == '}') --depth;
    // Commas deeper down separate the members of an element; only those at depth 1 announce a new
    // one.
    if (c == ',' && depth == 1) expectElement = true;
  }
  return lines;
}

size_t lineAt(std::string_view text, size_t byte) {
  return 1 + static_cast<size_t>(std::count(
                 text.begin(), text.begin() + static_cast<ptrdiff_t>(std::min(byte, text.size())),
                 '\n'));
}

// Only the shape is checked here; whether the names and values fit the form is left to
// importRecords.
bool objectAsRecord(const Json& object, size_t line, const std::string& file,
                    std::vector<ImportedRecord>& records) {
  if (!object.is_object()) {
    complain(file, line, "a record is a JSON object of the fields' texts");
    return false;
  }
  ImportedRecord record{line, {}};
  for (const auto& [key, value] : object.items()) record.values.emplace_back(key, value);
  records.push_back(std::move(record));
  return true;
}

bool readJsonRecords(std::string_view text, const std::string& file,
                     std::vector<ImportedRecord>& records) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  // The first character that is not white space decides: [ means one array, anything else an
  // object a line. An object spread over several lines is therefore refused, and empty text gives
  // no records and counts as success.
  if (start != std::string_view::npos && text[start] == '[') {
    Json array;
    try {
      array = Json::parse(text);
    } catch (const Json::parse_error& error) {
      // The reader counts bytes from 1, so one is taken off to get an offset; 0 is kept from
      // wrapping round.
      complain(file, lineAt(text, error.byte > 0 ? error.byte - 1 : 0), error.what());
      return false;
    }
    const std::vector<size_t> lines = arrayElementLines(text);
    bool ok = true;
    for (size_t i = 0; i < array.size(); ++i) {
      // The call stands before "&& ok" on purpose: the other way round, the first bad element
      // would keep the rest from being read and reported.
      ok = objectAsRecord(array[i], i < lines.size() ? lines[i] : 1, file, records) && ok;
    }
    return ok;
  }
  // JSON lines: an object a line.
  bool ok = true;
  size_t line = 0;
  for (size_t at = 0; at < text.size();) {
    // Without a further line feed find gives npos, which min turns into the text's end; at then
    // passes the size and the loop stops.
    size_t end = std::min(text.find('\n', at), text.size());
    ++line;
    const std::string_view one = text.substr(at, end - at);
    at = end + 1;
    // Blank lines hold no record but have been counted, so later line numbers stay right.
    if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    try {
      ok = objectAsRecord(Json::parse(one), line, file, records) && ok;
    } catch (const Json::parse_error& error) {
      complain(file, line, error.what());
      ok = false;
    }
  }
  return ok;
}

// RFC 4180 rows: quoted values may hold commas, quotes doubled and line ends; rows end in CR LF
// or LF. Gives each row with the line it starts on.
bool readCsvRows(std::string_view text, const std::string& file,
                 std::vector<std::pair<size_t, std::vector<std::string>>>& rows) {
  // Export starts its CSV with this mark unless told not to; left in, it would become part of the
  // first column's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t line = 1;
  size_t i = 0;
  // A line end that closes the text starts no further row, since nothing is left to read. An empty
  // line in between does give a row, of one empty value.
  while (i < text.size()) {
    const size_t rowLine = line;
    std::vector<std::string> row;
    for (;;) {
      std::string value;
      // A quote is special only as the first character of a value; later in an unquoted value it
      // is kept like any other.
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            complain(file, rowLine, "a quoted value that never ends");
            return false;
          }
          if (text[i] == '"') {
            // A doubled quote stands for one and the value goes on: "a""b" is read as a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Line ends inside quotes belong to the value but still count, so the rows after it keep
          // their right line.
          if (text[i] == '\n') ++line;
          value += text[i++];
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          value += text[i++];
        }
      }
      row.push_back(std::move(value));
      // After a comma another value always follows, even at the end of the text: a row of "a," has
      // two values, the second empty.
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // The CR is optional, and after it only a line feed or the end of the text is accepted.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
        ++line;
      } else if (i < text.size()) {
        complain(file, line, "a quoted value has more after its closing quote");
        return false;
      }
      break;
    }
    rows.emplace_back(rowLine, std::move(row));
  }
  return true;
}

bool readCsvRecords(std::string_view text, const std::string& file,
                    std::vector<ImportedRecord>& records) {
  std::vector<std::pair<size_t, std::vector<std::string>>> rows;
  if (!readCsvRows(text, file, rows)) return false;
  if (rows.empty()) {
    complain(file, 0, "no header row naming the fields");
    return false;
  }
  // The first row gives the names, and each later row is matched to them by position.
  const std::vector<std::string>& header = rows[0].second;
  bool ok = true;
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto& [line, row] = rows[r];
    // A row of the wrong length is left out and the reading goes on, so that all such rows are
    // reported in one run.
    if (row.size() != header.size()) {
      complain(file, line,
               std::to_string(row.size()) + " values where the header names " +
                   std::to_string(header.size()));
      ok = false;
      continue;
    }
    ImportedRecord record{line, {}};
    // The text is wrapped as a JSON string, so importRecords treats records from CSV and JSON
    // alike.
    for (size_t i = 0; i < row.size(); ++i) record.values.emplace_back(header[i], Json(row[i]));
    records.push_back(std::move(record));
  }
  return ok;
}

// UTF-8 text as Shift_JIS, a character at a time, so that one Shift_JIS lacks is told rather
// than dropped; false with the character's place when it cannot be.
bool sjisOfText(std::string_view utf8, std::string& sjis, std::string& why) {
  sjis.clear();
  // Steps by the length of each UTF-8 character, not by what it becomes: a hiragana takes 3 bytes
  // here and 2 in Shift_JIS.
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = decodeUtf8(utf8.substr(i));
    if (character.kind != Utf8Character::Kind::Complete) {
      why = "is no UTF-8 text";
      return false;
    }
    const std::string_view one = utf8.substr(i, character.length);
    const std::string converted = utf8ToSjis(one);
    // An empty conversion is taken as a character that Shift_JIS lacks. The zero byte is refused
    // separately, since in the record it would read as the padding after the text.
    if (character.codepoint == 0 || converted.empty()) {
      why = character.codepoint == 0 ? "holds a zero byte, which would end the text"
                                     : "holds " + std::string(one) + ", which Shift_JIS lacks";
      return false;
    }
    sjis += converted;
    i += character.length;
  }
  return true;
}

// Builds the complete new record file in memory and replaces the old one only if no problem was
// found. Records are not merged with those already there.
int importRecords(const RecordsOptions& options) {
  FormDefinition definition;
  if (!readDefinition(options.into, definition)) return STATUS_FAILED;
  const RecordLayout layout = recordLayout(definition);
  if (layout.length == 0) {
    complain(options.into, 0, "the form has no field with a size, so it holds no records");
    return STATUS_FAILED;
  }
  std::string text;
  bool found = false;
  FileResult read = readWholeFile(options.file, text, found);
  if (read && !found) read = FileResult::failureOf(ENOENT);
  if (!read) {
    complain(options.file, 0, "cannot be read: " + read.reason);
    return STATUS_FAILED;
  }
  std::string format = options.format;
  if (format.empty()) {
    const std::string extension = fs::path(options.file).extension().string();
    // Anything that does not end in .csv is read as JSON, whose reader tells arrays and JSON lines
    // apart by itself.
    format = sameNameIgnoringCase(extension, ".csv") ? "csv" : "json";
  }
  std::vector<ImportedRecord> imported;
  // When the reading fails in part, the records that were read are still checked below, so one run
  // shows as many problems as it can.
  bool ok = format == "csv" ? readCsvRecords(text, options.file, imported)
                            : readJsonRecords(text, options.file, imported);
  std::map<std::string, int> fieldOfColumn;
  for (const Column& column : columnsOf(definition)) fieldOfColumn[column.name] = column.field;
  const size_t length = static_cast<size_t>(layout.length);
  // Starts as all zero bytes, so a column the record lacks, and the rest of a field after a short
  // text, are already padded with 00h.
  std::string bytes(imported.size() * length, '\0');
  for (size_t n = 0; n < imported.size(); ++n) {
    const ImportedRecord& record = imported[n];
    for (const auto& [name, value] : record.values) {
      const auto at = fieldOfColumn.find(name);
      // A name must match exactly, number suffix included: where two fields are called QTY, plain
      // QTY names neither.
      if (at == fieldOfColumn.end()) {
        complain(options.file, record.line, "the column \"" + name + "\" names no field");
        ok = false;
        continue;
      }
      const int field = at->second;
      const size_t size = static_cast<size_t>(layout.size[field]);
      std::string sjis;
      std::string why;
      if (value.is_string()) {
        if (!sjisOfText(value.get<std::string>(), sjis, why)) {
          complain(options.file, record.line, "\"" + name + "\" " + why);
          ok = false;
          continue;
        }
      } else if (value.is_object() && value.contains("bytes") && value["bytes"].is_string()) {
        // The form export gives to fields that are no text. Only the bytes are used, and a "text"
        // beside them is ignored.
        if (!bytesOfHex(value["bytes"].get<std::string>(), sjis)) {
          complain(options.file, record.line, "\"" + name + "\": bytes that are no hexadecimal");
          ok = false;
          continue;
        }
      } else {
        // Numbers, true, false and null end here too: a quantity has to be given as "12", not 12.
        complain(options.file, record.line,
                 "\"" + name + "\": a text, or an object with the field's \"bytes\"");
        ok = false;
        continue;
      }
      // Keeps the copy below inside its field. A text may fill the field to the last byte, as no
      // zero byte has to follow it: 10 bytes fit a field of 10, and 11 are refused.
      if (sjis.size() > size) {
        complain(options.file, record.line,
                 "\"" + name + "\" takes " + std::to_string(sjis.size()) +
                     " bytes in Shift_JIS; field " + std::to_string(field) + " holds " +
                     std::to_string(size));
        ok = false;
        continue;
      }
      // The place is the record's start plus the field's offset: record 2, counted from 0, with
      // records of 100 and an offset of 30 starts at byte 230.
      std::memcpy(bytes.data() + n * length + static_cast<size_t>(layout.offset[field]),
                  sjis.data(), sjis.size());
    }
  }
  if (!ok) return STATUS_FAILED;
  // An existing file is replaced under the spelling it has; otherwise the upper-case name is
  // created.
  const std::string dataName = dataFileBeside(options.into);
  FileResult written = replaceFileContents(dataName, bytes);
  if (!written) {
    complain(dataName, 0, "cannot be written: " + written.reason);
    return STATUS_FAILED;
  }
  return 0;
}

}  // namespace

// Keeps the two inner commands in options, since runRecords has only that to tell which one was
// given. They share the file and format fields, which cannot clash because a command line holds
// just one of them.
CLI::App* addRecordsCommand(CLI::App& app, RecordsOptions& options) {
  CLI::App* command = app.add_subcommand(
      "records", "The records of a form's NAME.rpb to CSV, JSON or SQLite, and back");
  command->require_subcommand(1, 1);
  options.exportCommand = command->add_subcommand(
      "export", "The records as CSV, JSON, JSON lines or a SQLite database");
  options.exportCommand->add_option("FILE", options.file, "definition file, NAME.RPK")->required();
  options.exportCommand
      ->add_option("-f,--format", options.format,
                   "json (the default, an array of objects), jsonl, csv or sqlite")
      ->check(CLI::IsMember({"json", "jsonl", "csv", "sqlite"}));
  options.exportCommand->add_option("-o,--output", options.output,
                                    "the file to write; - (the default) for standard output");
  options.exportCommand->add_flag("--no-bom", options.noBom, "CSV without the byte-order mark");
  options.importCommand = command->add_subcommand(
      "import", "Write NAME.rpb from records as export writes them (CSV or JSON)");
  options.importCommand->add_option("FILE", options.file, "the records, CSV or JSON")->required();
  options.importCommand->add_option("--into", options.into, "definition file, NAME.RPK")
      ->required();
  // The list is shorter than export's: sqlite cannot be read back, and JSON lines come under json.
  options.importCommand
      ->add_option("-f,--format", options.format,
                   "csv or json (JSON lines too); by default from FILE's extension")
      ->check(CLI::IsMember({"json", "csv"}));
  return command;
}

// Call it only after a parse that chose records. One inner command is required there, so whatever
// is not export is import.
int runRecords(const RecordsOptions& options) {
  if (*options.exportCommand) return exportRecords(options);
  return importRecords(options);
}
