#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "frontends/command_line.h"
#include "frontends/run.h"

int main(int argc, char** argv) {
  const ProgramUsage usage = {
      "defedit",
      "The form definition editor: names and sizes the 28 fields of a form, writes its 10\n"
      "messages, and saves the form as NAME.RPK beside a blank record in NAME.rpb."};
  if (auto status = answerCommandLine(usage, argc, argv)) return *status;
  // The form the program works on, for the whole run.
  FormState form;
  FormStateScope formScope(form);
  return runProgram("defedit", defeditMain);
}
