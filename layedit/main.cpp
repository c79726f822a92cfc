#include "formdef/form_definition.h"
#include "frontends/command_line.h"
#include "frontends/run.h"
#include "layedit/layedit.h"

int main(int argc, char** argv) {
  const ProgramUsage usage = {
      "layedit",
      "The layout editor: places the fields and messages of a form on the 80 x 25 screen and\n"
      "writes their places back into the form's NAME.RPK, chosen from a list."};
  if (auto status = answerCommandLine(usage, argc, argv)) return *status;
  // The form the program works on, for the whole run.
  FormState form;
  FormStateScope formScope(form);
  return runProgram("layedit", layeditMain);
}
