// Says how many fields of the definition file given have a name.
#include <cstdio>

#include "formdef/definition_text.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  FormDefinition definition;
  if (!file || !readDefinitionText(file, definition)) return 1;
  std::fclose(file);
  int named = 0;
  for (const auto& name : definition.fieldName) named += name[0] != '\0';
  std::printf("%d\n", named);
  return 0;
}
