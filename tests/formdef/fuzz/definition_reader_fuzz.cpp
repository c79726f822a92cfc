// libFuzzer target for the definition file reader. Whatever the bytes, the reader must stay
// within its slots and leave every string terminated, and what it read must come back
// unchanged through the writer and the reader again. (Whether a cut falls on a character
// boundary depends on the item that was cut; the reader's tests check it.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formdef/definition_text.h"

namespace {

FormDefinition readBytes(const void* data, size_t size) {
  FormDefinition definition;
  static char empty;
  std::FILE* file = fmemopen(size ? const_cast<void*>(data) : &empty, size, "rb");
  if (!file) std::abort();
  if (!readDefinitionText(file, definition)) std::abort();
  std::fclose(file);
  return definition;
}

template <size_t N>
void checkSlot(const char (&slot)[N]) {
  if (strnlen(slot, N) == N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FormDefinition definition = readBytes(data, size);
  for (const auto& name : definition.fieldName) checkSlot(name);
  for (const auto& message : definition.messageText) checkSlot(message);

  std::string text = formatDefinitionText(definition);
  FormDefinition again = readBytes(text.data(), text.size());
  if (formatDefinitionText(again) != text) std::abort();
  return 0;
}
