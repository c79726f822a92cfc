// The form definition that both programs hold, its 144-line definition file, the record data
// file, and the stop that a file which cannot be opened leads to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The members each program edits: a save lays its own over the file as it is on disk when the
// other program saved in between.
enum class DefinitionMembers {
  NamesSizesMessages,  // defedit: the field names and sizes, bytesRemaining and the messages
  Places,              // layedit: the field and message columns and rows
};

// What the definition file held when the form was loaded or started new, for a save to tell
// whether someone else changed the file since.
struct LoadedDefinitionFile {
  bool known = false;    // a lookup or a load has happened
  bool existed = false;  // there was a file (else the form was started new)
  FormDefinition definition;
};

constexpr int DEFINITION_FILE_NAME_SIZE = 16;
// Any name a file of the folder can have (NAME_MAX bytes) and the terminator: a name in UTF-8
// takes up to three bytes for a character that Shift_JIS holds in two.
constexpr int DEFINITION_FILE_NAME_ON_DISK_SIZE = 256;

// The program's one definition and the files it lives in. A program's main owns it for the whole
// run and installs it with a FormStateScope, as a test does with a fresh one; formState()
// outside every scope stops the program loudly.
struct FormState {
  FormDefinition definition;
  // Base name, full stop and extension, at most 12 bytes and the terminator.
  char definitionFileName[DEFINITION_FILE_NAME_SIZE] = {};
  unsigned char blankRecord[RECORD_BUDGET] = {};
  // The name under which the definition file was found on disk: definitionFileName but for
  // the case of its letters, since the folder may tell upper from lower case, or a name in
  // UTF-8 whose Shift_JIS form (definitionFileNameShown) is definitionFileName. Empty until a
  // lookup finds the file; a name too long for it is never kept in part.
  char definitionFileNameOnDisk[DEFINITION_FILE_NAME_ON_DISK_SIZE] = {};
  LoadedDefinitionFile loaded;
};

FormState& formState();

// Installs a form state for the scope's lifetime and puts the previous one back afterwards.
class FormStateScope {
 public:
  explicit FormStateScope(FormState& state);
  ~FormStateScope();
  FormStateScope(const FormStateScope&) = delete;
  FormStateScope& operator=(const FormStateScope&) = delete;

 private:
  FormState* previous_;
};

// Shorthands for the two members every screen works on.
inline FormDefinition& formDefinition() {
  return formState().definition;
}
inline char* definitionFileName() {
  return formState().definitionFileName;
}

// The name under which a file of the folder is shown and asked for: a name in UTF-8 with
// characters beyond ASCII, every one of which Shift_JIS holds, in Shift_JIS; any other name
// (ASCII, or bytes that are no UTF-8, such as a name already in Shift_JIS) as its bytes.
std::string definitionFileNameShown(std::string_view nameOnDisk);

// Looks for the definition file named in definitionFileName among the regular files of the
// current folder, ignoring the case of its letters, and remembers the name it has on disk.
// Returns whether there is one; when there is none, the form starts new from the definition as
// it stands.
bool findDefinitionFile();

// The file operations work under the name remembered by findDefinitionFile when it matches
// definitionFileName but for case and is still there, else under the name of a file found now
// (one renamed to another case meanwhile), else (a new file) under definitionFileName in upper
// case. Every failure ends in stopOnFileError with the file's name and the reason, and a save
// that fails leaves the old file as it was and keeps the form in a recovery file first.
//
// A save compares the file with what was loaded: when someone else changed only the members
// that this program does not edit, this program's members are laid over the file as it is now;
// when both changed the same members, nothing is written.
void loadFormDefinition();
void saveFormDefinition(DefinitionMembers own);
void createDataFile();
// What defedit's save tells the user before it writes anything, when the records cannot simply
// take the new field sizes: text would be cut, or the file was not a whole number of records.
// The old file has been kept whole by then, in keptIn.
struct RecordsKeptNotice {
  std::string dataFile;
  std::string keptIn;
  bool notWholeRecords = false;  // else: text is cut
};

// defedit's save: its members into the definition file (saveFormDefinition), then the record
// data file, with both names looked up before either file is written. The records that NAME.rpb
// holds are kept, each written anew at the new field sizes (record_file.h); a file that is missing
// or one blank record becomes one blank record of the new length. Where the records would lose
// text, the old file is kept first (NAME.rpb~, else the recovery folder), tell says so and may stop
// the save (false: nothing is written and the program ends), and a line on standard error says it
// again after the screen.
void saveDefinitionAndDataFile(const std::function<bool(const RecordsKeptNotice&)>& tell = {});

// The file error stop: FILE ERROR and HIT ANY KEY on a cleared screen, a key, and the end with
// EXIT_STATUS_FAILED. Once the screen is gone, the reason is said on standard error: the given
// line ("no form definition file chosen"), or the file's name and the system's text for error
// (an errno value), "ABC.RPK: Permission denied".
[[noreturn]] void stopOnFileError(const std::string& reason);
[[noreturn]] void stopOnFileError(const std::string& fileName, int error);
