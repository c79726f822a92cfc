// libFuzzer target for rpk's check and for its JSON reader. Whatever the bytes:
// - check reads the text to the very definition that the editors' reader makes, and names no
//   line past the end of the text;
// - the JSON reader refuses or accepts without a fault, and a definition it accepts comes back
//   unchanged through the JSON writer and the reader again;
// - the definition the bytes give as a definition file comes back through JSON unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formdef/definition_text.h"
#include "rpk/definition_check.h"
#include "rpk/definition_json.h"

namespace {

std::FILE* openBytes(const void* data, size_t size) {
  static char empty;
  std::FILE* file = fmemopen(size ? const_cast<void*>(data) : &empty, size, "rb");
  if (!file) std::abort();
  return file;
}

void throughJson(const FormDefinition& definition) {
  FormDefinition again;
  std::vector<std::string> errors;
  if (!definitionFromJson(definitionToJson(definition), again, errors)) std::abort();
  if (formatDefinitionText(again) != formatDefinitionText(definition)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FormDefinition read;
  std::FILE* file = openBytes(data, size);
  if (!readDefinitionText(file, read)) std::abort();
  std::fclose(file);

  file = openBytes(data, size);
  CheckResult checked = checkDefinitionText(file);
  std::fclose(file);
  if (checked.readFailed) std::abort();
  if (std::memcmp(&checked.definition, &read, sizeof read) != 0) std::abort();
  const void* stop = std::memchr(data, 0x1A, size);
  size_t textSize = stop ? static_cast<size_t>(static_cast<const uint8_t*>(stop) - data) : size;
  // LF, CR LF and a CR alone each end a line.
  uint64_t lines = 1;
  for (size_t i = 0; i < textSize; ++i) {
    lines += data[i] == '\r' || (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'));
  }
  for (const Finding& finding : checked.findings) {
    if (finding.line < 1 || finding.line > lines || finding.message.empty()) std::abort();
  }

  // A definition that the definition file holds (the writer's text reads back to it: not one
  // whose slot reads "__null" from an item with a zero byte) comes back through JSON too.
  std::string written = formatDefinitionText(read);
  FormDefinition reread;
  file = openBytes(written.data(), written.size());
  if (!readDefinitionText(file, reread)) std::abort();
  std::fclose(file);
  if (std::memcmp(&reread, &read, sizeof read) == 0) throughJson(read);

  std::string text(reinterpret_cast<const char*>(data), size);
  FormDefinition imported;
  std::vector<std::string> errors;
  if (definitionFromJson(text, imported, errors)) {
    if (!errors.empty()) std::abort();
    throughJson(imported);
  } else if (errors.empty()) {
    std::abort();
  }
  return 0;
}
