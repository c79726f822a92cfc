#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "files/directory.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"

namespace {

std::string currentName() {
  const char* name = definitionFileName();
  return std::string(name, strnlen(name, DEFINITION_FILE_NAME_SIZE));
}

std::string upperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return name;
}

void rememberNameOnDisk(const std::string& name) {
  char* onDisk = formState().definitionFileNameOnDisk;
  std::memset(onDisk, 0, DEFINITION_FILE_NAME_ON_DISK_SIZE);
  if (name.size() < DEFINITION_FILE_NAME_ON_DISK_SIZE) {
    std::memcpy(onDisk, name.data(), name.size());
  }
}

// The name under which the definition file is read and written. A file that was found keeps
// the name it has on disk, so that saving never adds a second file that differs only in case.
std::string definitionNameOnDisk() {
  std::string name = currentName();
  const char* remembered = formState().definitionFileNameOnDisk;
  if (remembered[0] && (sameNameIgnoringCase(remembered, name) ||
                        sameNameIgnoringCase(definitionFileNameShown(remembered), name))) {
    return remembered;
  }
  std::string found = findFileIgnoringCase(name);
  if (!found.empty()) {
    rememberNameOnDisk(found);
    return found;
  }
  return upperCase(name);
}

// The record data file lies beside the definition file under the same base name and the
// extension "rpb" in lower case; the base name is in upper case for a new file, as it is for
// the definition file.
std::string dataFileName() {
  std::string name = currentName();
  name.resize(std::min(name.find('.'), name.size()));
  return upperCase(name) + ".rpb";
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
  return !found.empty();
}

void loadFormDefinition() {
  std::string name = definitionNameOnDisk();
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
  if (!file) stopOnFileError(name, errno);
  // A folder opens for reading too, but holds no definition.
  struct stat status;
  if (fstat(fileno(file.get()), &status) != 0) stopOnFileError(name, errno);
  if (S_ISDIR(status.st_mode)) stopOnFileError(name, EISDIR);
  if (!S_ISREG(status.st_mode)) stopOnFileError(name + ": not a regular file");
  // A file that cannot be read to its end would leave a definition that is part the file and
  // part what came before; saving that would overwrite the file with it.
  errno = 0;
  if (!readDefinitionText(file.get(), formDefinition())) stopOnFileError(name, errno);
}

void saveFormDefinition() {
  const std::string name = definitionNameOnDisk();
  errno = 0;
  if (!replaceFileContents(name, formatDefinitionText(formDefinition()))) {
    stopOnFileError(name, errno);
  }
}

void createDataFile() {
  std::string name = dataFileName();
  std::string found = findFileIgnoringCase(name);
  if (!found.empty()) name = found;
  // A loaded bytesRemaining is never corrected, so the record length it gives is held within
  // the blank record here.
  const FormState& state = formState();
  int length = std::clamp(RECORD_BUDGET - state.definition.bytesRemaining, 0, RECORD_BUDGET);
  std::string_view record(reinterpret_cast<const char*>(state.blankRecord),
                          static_cast<size_t>(length));
  errno = 0;
  if (!replaceFileContents(name, record)) stopOnFileError(name, errno);
}
