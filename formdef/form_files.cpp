#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "files/directory.h"
#include "files/safe_file.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "formdef/record_file.h"
#include "machine/program_end.h"

namespace {

std::string currentName() {
  const char* name = definitionFileName();
  return std::string(name, strnlen(name, DEFINITION_FILE_NAME_SIZE));
}

void rememberNameOnDisk(const std::string& name) {
  char* onDisk = formState().definitionFileNameOnDisk;
  std::memset(onDisk, 0, DEFINITION_FILE_NAME_ON_DISK_SIZE);
  if (name.size() < DEFINITION_FILE_NAME_ON_DISK_SIZE) {
    std::memcpy(onDisk, name.data(), name.size());
  }
}

bool exists(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

// The record data file lies beside the definition file under the same base name and the
// extension "rpb" in lower case; the base name is in upper case for a new file, as it is for
// the definition file.
std::string dataFileName() {
  std::string name = currentName();
  name.resize(std::min(name.find('.'), name.size()));
  return upperCaseName(name) + ".rpb";
}

// The name under which the definition file is read and written. A file that was found keeps
// the name it has on disk, so that saving never adds a second file that differs only in case;
// one renamed to another case since is found again under its new name. With dataNameOnDisk, the
// record data file's name on disk too (dataFileNameOnDisk), from the same reading of the folder.
std::string definitionNameOnDisk(std::string* dataNameOnDisk = nullptr) {
  std::string name = currentName();
  const std::string remembered = formState().definitionFileNameOnDisk;
  const bool rememberedMatches =
      !remembered.empty() && (sameNameIgnoringCase(remembered, name) ||
                              sameNameIgnoringCase(definitionFileNameShown(remembered), name));
  const bool known = rememberedMatches && exists(remembered);
  std::vector<std::string> wanted;
  if (!known) wanted.push_back(rememberedMatches ? remembered : name);
  if (dataNameOnDisk) wanted.push_back(dataFileName());
  std::vector<std::string> found = findFilesIgnoringCase(wanted);
  if (dataNameOnDisk) *dataNameOnDisk = found.back().empty() ? dataFileName() : found.back();
  if (known) return remembered;
  if (!found[0].empty()) {
    rememberNameOnDisk(found[0]);
    return found[0];
  }
  return rememberedMatches ? remembered : upperCaseName(name);
}

// Reads the definition file that fd reads (from its start) into definition. The file is read
// as it streams in, so memory stays the same whatever it holds.
FileResult readDefinitionFrom(int fd, FormDefinition& definition) {
  int own = dup(fd);
  if (own < 0) return FileResult::failureOf(errno);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(own, "rb"), std::fclose);
  if (!file) {
    close(own);
    return FileResult::failureOf(errno);
  }
  errno = 0;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 || !readDefinitionText(file.get(), definition)) {
    return FileResult::failureOf(errno);
  }
  return {};
}

// Reads the definition file name into definition; the reason for a failure in reason.
FileResult readDefinitionFile(const std::string& name, FormDefinition& definition, bool& found) {
  int fd = -1;
  FileResult opened = openRegularFile(name, fd, found);
  if (!opened || !found) return opened;
  FileResult read = readDefinitionFrom(fd, definition);
  close(fd);
  return read;
}

bool sameTexts(const char* a, const char* b, size_t count, size_t size) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strncmp(a + i * size, b + i * size, size) != 0) return false;
  }
  return true;
}

bool sameNamesSizesMessages(const FormDefinition& a, const FormDefinition& b) {
  return a.bytesRemaining == b.bytesRemaining &&
         sameTexts(a.fieldName[0], b.fieldName[0], FIELD_COUNT, sizeof a.fieldName[0]) &&
         std::memcmp(a.fieldSize, b.fieldSize, sizeof a.fieldSize) == 0 &&
         sameTexts(a.messageText[0], b.messageText[0], MESSAGE_COUNT, sizeof a.messageText[0]);
}

bool samePlaces(const FormDefinition& a, const FormDefinition& b) {
  return std::memcmp(a.fieldColumn, b.fieldColumn, sizeof a.fieldColumn) == 0 &&
         std::memcmp(a.fieldRow, b.fieldRow, sizeof a.fieldRow) == 0 &&
         std::memcmp(a.messageColumn, b.messageColumn, sizeof a.messageColumn) == 0 &&
         std::memcmp(a.messageRow, b.messageRow, sizeof a.messageRow) == 0;
}

bool sameDefinition(const FormDefinition& a, const FormDefinition& b) {
  return a.lockFlag == b.lockFlag && sameNamesSizesMessages(a, b) && samePlaces(a, b);
}

void copyNamesSizesMessages(const FormDefinition& from, FormDefinition& to) {
  to.bytesRemaining = from.bytesRemaining;
  std::memcpy(to.fieldName, from.fieldName, sizeof to.fieldName);
  std::memcpy(to.fieldSize, from.fieldSize, sizeof to.fieldSize);
  std::memcpy(to.messageText, from.messageText, sizeof to.messageText);
}

void copyPlaces(const FormDefinition& from, FormDefinition& to) {
  std::memcpy(to.fieldColumn, from.fieldColumn, sizeof to.fieldColumn);
  std::memcpy(to.fieldRow, from.fieldRow, sizeof to.fieldRow);
  std::memcpy(to.messageColumn, from.messageColumn, sizeof to.messageColumn);
  std::memcpy(to.messageRow, from.messageRow, sizeof to.messageRow);
}

// The definition to write when the file on disk is no longer what was loaded: the file as it is
// now with this program's members on it. False when those members changed both here and there,
// to different values.
bool mergeWithFileOnDisk(const FormDefinition& loaded, const FormDefinition& edited,
                         const FormDefinition& onDisk, DefinitionMembers own,
                         FormDefinition& merged) {
  const auto same = own == DefinitionMembers::Places ? samePlaces : sameNamesSizesMessages;
  const auto copy = own == DefinitionMembers::Places ? copyPlaces : copyNamesSizesMessages;
  merged = onDisk;
  if (same(edited, loaded)) return true;
  if (!same(onDisk, loaded) && !same(onDisk, edited)) return false;
  copy(edited, merged);
  return true;
}

// The file error stop at a save: the form as it was being edited goes to a recovery file
// first, and the reason says where.
[[noreturn]] void stopSaving(const std::string& name, const std::string& reason) {
  std::string where;
  std::string refusal;
  FileResult kept = keepRecoveryCopy(name, formatDefinitionText(formDefinition()), where, &refusal);
  stopOnFileError(name + ": " + reason + "; the form being edited " +
                  (kept ? "was kept in " + where : "could not be kept either: " + kept.reason) +
                  (refusal.empty() ? "" : " (" + refusal + ", so it was not kept there)"));
}

}  // namespace

std::string definitionFileNameShown(std::string_view nameOnDisk) {
  std::string shown;
  bool beyondAscii = false;
  for (size_t i = 0; i < nameOnDisk.size();) {
    const Utf8Character character = decodeUtf8(nameOnDisk.substr(i));
    if (character.kind != Utf8Character::Kind::Complete) return std::string(nameOnDisk);
    const size_t length = character.length;
    if (length > 1) {
      beyondAscii = true;
      // Shift_JIS keeps no state from one character to the next, so each converts alone; one
      // that it lacks would be lost from the name.
      std::string character = utf8ToSjis(nameOnDisk.substr(i, length));
      if (character.empty()) return std::string(nameOnDisk);
      shown += character;
    } else {
      shown += nameOnDisk[i];
    }
    i += length;
  }
  return beyondAscii ? shown : std::string(nameOnDisk);
}

bool findDefinitionFile() {
  std::string found = findFileIgnoringCase(currentName());
  rememberNameOnDisk(found);
  const std::string name = found.empty() ? upperCaseName(currentName()) : found;
  // A name that a save could not write (a pipe, a folder, a link to one, to nowhere or not to be
  // followed) stops the program here, before anything is typed for it.
  if (found.empty()) {
    if (FileResult usable = checkFileToSave(name); !usable)
      stopOnFileError(name + ": " + usable.reason);
  }
  clearLeftoverOfSave(name);
  // A form started new is saved only where no file has come meanwhile, or over one that holds
  // nothing of this program's own (see saveFormDefinition).
  LoadedDefinitionFile& loaded = formState().loaded;
  loaded = LoadedDefinitionFile{true, false, formDefinition()};
  return !found.empty();
}

void loadFormDefinition() {
  std::string name = definitionNameOnDisk();
  clearLeftoverOfSave(name);
  bool found = false;
  FileResult read = readDefinitionFile(name, formDefinition(), found);
  // A file that cannot be read to its end leaves a definition that is part the file and part
  // what came before; the stop keeps a save from ever writing it.
  if (!read) stopOnFileError(name + ": " + read.reason);
  if (!found) stopOnFileError(name + ": " + FileResult::failureOf(ENOENT).reason);
  formState().loaded = LoadedDefinitionFile{true, true, formDefinition()};
}

namespace {

void saveDefinitionAs(const std::string& name, DefinitionMembers own) {
  FormState& state = formState();
  LoadedDefinitionFile& loaded = state.loaded;
  // The file as it is once this save has the folder to itself, so that no other save comes
  // between the comparison and the new file.
  const auto contents = [&](int fd, std::string& bytes) -> FileResult {
    if (loaded.known && fd >= 0) {
      // What the file holds now, read over what was loaded, so that what it lacks reads alike.
      FormDefinition onDisk = loaded.definition;
      if (FileResult read = readDefinitionFrom(fd, onDisk); !read) return read;
      // One that is not what was loaded is someone else's save, which this one must not undo.
      if (!loaded.existed || !sameDefinition(onDisk, loaded.definition)) {
        FormDefinition merged;
        if (!mergeWithFileOnDisk(loaded.definition, state.definition, onDisk, own, merged)) {
          return FileResult::failure("the file was changed by someone else since it was loaded");
        }
        state.definition = merged;
      }
    }
    // A file deleted since it was loaded is written anew, where no other file has come by then.
    bytes = formatDefinitionText(state.definition);
    return {};
  };
  // The reader ignores blanks after the last value.
  FileResult written = replaceFileContentsFrom(name, contents, true);
  if (!written) stopSaving(name, written.reason);
  loaded = LoadedDefinitionFile{true, true, state.definition};
}

// The name on disk of the record data file, or the name of a new one.
std::string dataFileNameOnDisk() {
  std::string name = dataFileName();
  std::string found = findFileIgnoringCase(name);
  return found.empty() ? name : found;
}

// The blank record's length: a loaded bytesRemaining is never corrected, so the record length it
// gives is held within the blank record here.
size_t blankRecordLength(const FormDefinition& definition) {
  return static_cast<size_t>(
      std::clamp(RECORD_BUDGET - definition.bytesRemaining, 0, RECORD_BUDGET));
}

void writeDataFile(const std::string& name, std::string_view bytes) {
  FileResult written = replaceFileContents(name, bytes);
  if (!written) {
    stopOnFileError(name + ": " + written.reason + " (the form definition was saved)");
  }
}

std::string_view blankRecord() {
  const FormState& state = formState();
  return std::string_view(reinterpret_cast<const char*>(state.blankRecord),
                          blankRecordLength(state.definition));
}

// The records that NAME.rpb holds when defedit saves, and the layout they were written in: that
// of the definition file as it is on disk, or, where there is none, of the form as it was loaded
// or started.
struct OldRecords {
  bool read = false;
  std::string why;  // the reason they could not be read
  std::string bytes;
  RecordLayout layout;
  bool none = true;  // missing, or one blank record: the save writes one blank record
};

OldRecords readOldRecords(const std::string& definitionName, const std::string& dataName) {
  OldRecords old;
  bool found = false;
  FileResult read = readWholeFile(dataName, old.bytes, found);
  if (!read) {
    old.why = read.reason;
    old.none = false;
    return old;
  }
  old.read = true;
  FormDefinition definition = formState().loaded.definition;
  bool definitionFound = false;
  if (found && !readDefinitionFile(definitionName, definition, definitionFound)) {
    definition = formState().loaded.definition;
  }
  old.layout = recordLayout(definition);
  old.none = !found || holdsNoRecords(old.bytes, std::max(static_cast<size_t>(old.layout.length),
                                                          blankRecordLength(definition)));
  return old;
}

// Keeps the old record file whole before a save that would change more than its layout:
// beside it as NAME.rpb~ where no such file is yet, else in the recovery folder. Gives where.
FileResult keepOldRecords(const std::string& dataName, const std::string& bytes,
                          std::string& where) {
  where = dataName + "~";
  if (replaceFileContents(where, bytes, true)) return {};
  return keepRecoveryCopy(dataName, bytes, where);
}

std::string recordsNotice(const std::string& dataName, const RelaidRecords& relaid,
                          const std::string& where) {
  std::string what = relaid.partial ? "was not a whole number of records"
                                    : "held text that the new field sizes cut";
  return dataName + ": " + what + "; the records were kept at the new sizes and the old file in " +
         where;
}

}  // namespace

void saveFormDefinition(DefinitionMembers own) {
  saveDefinitionAs(definitionNameOnDisk(), own);
}

void createDataFile() {
  writeDataFile(dataFileNameOnDisk(), blankRecord());
}

void saveDefinitionAndDataFile(const std::function<bool(const RecordsKeptNotice&)>& tell) {
  std::string data;
  const std::string definition = definitionNameOnDisk(&data);
  // The records go to the new sizes; only a save that would cut text or take a broken file
  // apart keeps the old file first, and says so before anything is written.
  OldRecords old = readOldRecords(definition, data);
  std::string keptIn;
  if (old.read && !old.none) {
    RelaidRecords planned = relayRecords(old.bytes, old.layout, recordLayout(formDefinition()));
    if (planned.lost || planned.partial) {
      FileResult kept = keepOldRecords(data, old.bytes, keptIn);
      if (!kept)
        stopSaving(definition, "the old records of " + data + " could not be kept: " + kept.reason);
      if (tell && !tell({data, keptIn, planned.partial})) {
        sayAfterScreen(data + ": nothing was saved; a copy of the old records is in " + keptIn);
        endProgram(EXIT_STATUS_DONE);
      }
    }
  }
  saveDefinitionAs(definition, DefinitionMembers::NamesSizesMessages);
  if (!old.read) {
    stopOnFileError(data + ": " + old.why +
                    " (the form definition was saved; the records were left as they were)");
  }
  if (old.none) {
    writeDataFile(data, blankRecord());
    return;
  }
  // The sizes written may be another defedit's, laid over this one's in the save.
  RelaidRecords relaid = relayRecords(old.bytes, old.layout, recordLayout(formDefinition()));
  if ((relaid.lost || relaid.partial) && keptIn.empty()) {
    FileResult kept = keepOldRecords(data, old.bytes, keptIn);
    if (!kept) {
      stopOnFileError(data + ": the old records could not be kept: " + kept.reason +
                      " (the form definition was saved; the records were left as they were)");
    }
  }
  // The definition holds the new sizes by now: records that cannot be written at them are kept
  // in the recovery folder, for the user to put in place of the old file.
  FileResult written = replaceFileContents(data, relaid.bytes);
  if (!written) {
    std::string where;
    FileResult kept = keepRecoveryCopy(data, relaid.bytes, where);
    stopOnFileError(data + ": " + written.reason +
                    " (the form definition was saved; the file still holds the records at the old "
                    "sizes, and " +
                    (kept ? "the records at the new sizes were kept in " + where
                          : "the records at the new sizes could not be kept: " + kept.reason) +
                    ")");
  }
  if (!keptIn.empty()) sayAfterScreen(recordsNotice(data, relaid, keptIn));
}
