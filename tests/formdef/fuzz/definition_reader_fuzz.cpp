// libFuzzer target for the definition file reader. Whatever the bytes, the reader must stay
// within its slots, leave every string terminated and whole in its characters, and what it
// read must come back unchanged through the writer and the reader again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formdef/definition_text.h"
#include "platform/sjis.h"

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
  size_t length = strnlen(slot, N);
  if (length == N) std::abort();
  for (size_t i = 0; i < length; ++i) {
    if (isSjisLeadByte(static_cast<uint8_t>(slot[i]))) {
      if (i + 1 == length) std::abort();
      ++i;
    }
  }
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
