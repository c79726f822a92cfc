// What the editors make of a definition file, line by line: the same reading as theirs, and a
// finding for everything that they would silently change or that breaks the form's own rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formdef/form_definition.h"

// The 144 values in the file's order.
constexpr int DEFINITION_VALUE_COUNT =
    2 + 2 * FIELD_COUNT + MESSAGE_COUNT + 2 * FIELD_COUNT + 2 * MESSAGE_COUNT;

struct Finding {
  uint64_t line = 0;  // 1-based; 0 for the file as a whole
  std::string kind;   // a short fixed word, for --json and the tests
  std::string message;
};

struct CheckResult {
  FormDefinition definition;  // what the editors read
  std::vector<Finding> findings;
  // The line of each of the 144 values, or 0 where the file had none left for it.
  uint64_t valueLine[DEFINITION_VALUE_COUNT] = {};
  bool readFailed = false;  // a read error stopped the reading
};

// The name of value i (0 to 143), as the findings and the JSON form call it: "lockFlag",
// "field 3 size", "message 2 row".
std::string valueName(int index);

// Reads the text as the editors read it (readDefinitionText) and notes what it finds. At most
// FINDINGS_PER_KIND findings of one kind are listed; one more line then counts the rest. The
// reading keeps to a block of memory whatever the file holds.
constexpr int FINDINGS_PER_KIND = 10;
CheckResult checkDefinitionText(std::FILE* file);

// The checks of the form's own rules on a definition alone, with the line of each value when
// known (from checkDefinitionText), else 0. checkDefinitionText runs them too.
void checkDefinitionRules(const FormDefinition& definition, const uint64_t* valueLine,
                          std::vector<Finding>& findings);

// The record file's expected length for the definition: what defedit writes beside it.
int recordLength(const FormDefinition& definition);

// Whether bytes are Shift_JIS (CP932) that convert to UTF-8 and back to the same bytes.
bool isRoundTripSjis(std::string_view bytes);
// Whether bytes are Shift_JIS in which every byte or pair is a character.
bool isValidSjis(std::string_view bytes);
