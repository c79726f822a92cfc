#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "layedit/layedit.h"

int main() {
  // The form the program works on, for the whole run.
  FormState form;
  FormStateScope formScope(form);
  return runProgram("layedit", layeditMain);
}
