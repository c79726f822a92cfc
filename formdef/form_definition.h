// The form definition that both programs hold, its 144-line definition file, the record data
// file, and the stop that a file which cannot be opened leads to.
#pragma once

#include <cstdint>

constexpr int FIELD_COUNT = 28;
constexpr int MESSAGE_COUNT = 10;
constexpr int RECORD_BUDGET = 1600;
constexpr int FIELD_SIZE_MAX = 60;
constexpr int FIELD_NAME_MAX = 16;
constexpr int MESSAGE_MAX = 60;

struct FormDefinition {
  int16_t lockFlag = 0;
  int16_t bytesRemaining = RECORD_BUDGET;
  char fieldName[FIELD_COUNT][FIELD_NAME_MAX + 1] = {};
  int16_t fieldSize[FIELD_COUNT] = {};
  char messageText[MESSAGE_COUNT][MESSAGE_MAX + 1] = {};
  int16_t fieldColumn[FIELD_COUNT] = {};
  int16_t fieldRow[FIELD_COUNT] = {};
  int16_t messageColumn[MESSAGE_COUNT] = {};
  int16_t messageRow[MESSAGE_COUNT] = {};
};

constexpr int DEFINITION_FILE_NAME_SIZE = 16;

// The program's one definition and the files it lives in, in static storage for the whole run.
struct FormState {
  FormDefinition definition;
  // Base name, full stop and extension, at most 12 bytes and the terminator.
  char definitionFileName[DEFINITION_FILE_NAME_SIZE] = {};
  unsigned char blankRecord[RECORD_BUDGET] = {};
};

FormState& formState();

// Shorthands for the two members every screen works on.
inline FormDefinition& formDefinition() { return formState().definition; }
inline char* definitionFileName() { return formState().definitionFileName; }

void loadFormDefinition();
void saveFormDefinition();
void createDataFile();
[[noreturn]] void stopOnFileError();
