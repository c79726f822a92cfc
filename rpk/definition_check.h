// What the editors make of a definition file: the same reading as theirs, and one finding for
// each fault: what they would silently change or lose, or what breaks the form's own rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formdef/form_definition.h"

// The 144 values in the file's order.
constexpr int DEFINITION_VALUE_COUNT =
    2 + 2 * FIELD_COUNT + MESSAGE_COUNT + 2 * FIELD_COUNT + 2 * MESSAGE_COUNT;

// An error: the editors would change or lose something, or the form breaks a rule that makes
// them misbehave. A warning: worth knowing, but the editors keep the form as it is.
enum class Severity { Error, Warning };

// Each kind of finding, with its severity and what it means in a few words, for the manual and
// --help.
struct FindingKind {
  const char* name;
  Severity severity;
  // Whether the editors' save would write the form without something the file holds, or with a
  // value other than the file wrote.
  bool lostOnSave;
  const char* summary;
};
extern const FindingKind FINDING_KINDS[];
extern const size_t FINDING_KIND_COUNT;
const FindingKind& findingKind(std::string_view name);
inline Severity severityOf(std::string_view kind) {
  return findingKind(kind).severity;
}
const char* severityName(Severity severity);

struct Finding {
  uint64_t line = 1;    // 1-based; a line end is LF, CR LF or a CR alone
  uint64_t column = 1;  // 1-based, in bytes
  std::string kind;     // one of FINDING_KINDS
  std::string message;
  std::string note;  // what follows from it, when something does
  int value = -1;    // the value (0 to 143) it is about, or -1
};

struct CheckResult {
  FormDefinition definition;  // what the editors read
  std::vector<Finding> findings;
  // The line and column of each of the 144 values, or 0 where the file had none left for it.
  uint64_t valueLine[DEFINITION_VALUE_COUNT] = {};
  uint64_t valueColumn[DEFINITION_VALUE_COUNT] = {};
  // The first value that is read from another value's item (a value that is no number stays to
  // be read as the next): the checks of this value and those after it would be wrong.
  int shiftedFrom = DEFINITION_VALUE_COUNT;
  // The values that read as other than the file wrote them (a number beyond 16 bits).
  bool wrapped[DEFINITION_VALUE_COUNT] = {};
  uint64_t lines = 1;       // the lines of the text
  bool readFailed = false;  // a read error stopped the reading
};

// The name of value i (0 to 143), as the findings and the JSON form call it: "lockFlag",
// "field 3 size", "message 2 row".
std::string valueName(int index);

// Reads the text as the editors read it (readDefinitionText) and notes what it finds, sorted by
// line. The reading keeps to a block of memory whatever the file holds.
CheckResult checkDefinitionText(std::FILE* file);

// Whether the checks may trust value i: read from its own item, as the file wrote it.
inline bool isReliableValue(const CheckResult& result, int index) {
  return index < result.shiftedFrom && !result.wrapped[index];
}

// The record file's expected length for the definition: what defedit writes beside it.
int recordLength(const FormDefinition& definition);

// Whether bytes are Shift_JIS (CP932) that convert to UTF-8 and back to the same bytes.
bool isRoundTripSjis(std::string_view bytes);
