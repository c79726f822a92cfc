#include <cstdio>
#include <cstring>
#include <string>

#include "files/directory.h"
#include "formdef/form_definition.h"
#include "frontends/command_line.h"
#include "frontends/run.h"
#include "machine/program_end.h"
#include "recedit/recedit.h"

namespace {

constexpr size_t BASE_NAME_MAX = 8;

// NAME or NAME.RPK (in any case) as the definition file name the program opens: a base name of
// 1 to 8 bytes, no full stop, folder or control byte in it, as the list of forms would show it.
// Empty when it is no such name.
std::string formFileName(std::string name) {
  if (name.size() > 4 &&
      sameNameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".rpk")) {
    name.resize(name.size() - 4);
  }
  if (name.empty() || name.size() > BASE_NAME_MAX) return "";
  for (char c : name) {
    if (c == '.' || c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "";
  }
  return name + ".RPK";
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramUsage usage = {
      "recedit",
      "The record editor: lists, adds, changes, finds and deletes the records of a form's\n"
      "NAME.rpb, the form chosen from a list or named as NAME or NAME.RPK.",
      "NAME"};
  std::string operand;
  if (auto status = answerCommandLine(usage, argc, argv, &operand)) return *status;
  const std::string name = operand.empty() ? "" : formFileName(operand);
  if (!operand.empty() && name.empty()) {
    std::fprintf(stderr, "recedit: '%s' is no form's name: NAME or NAME.RPK, 1 to 8 characters\n",
                 shownArgument(operand).c_str());
    return EXIT_STATUS_USAGE;
  }
  // The form the program works on, for the whole run.
  FormState form;
  FormStateScope formScope(form);
  std::memcpy(form.definitionFileName, name.data(), name.size());
  return runProgram("recedit", receditMain);
}
