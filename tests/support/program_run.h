// What one run of a program owns: its machine and its form. The form is installed for as long
// as the run object lives, so that a test can look at it after the run; runOnFrontend installs
// the machine while the flow runs. Make a new one for each run (after the old one is gone, as
// the scopes nest).
#pragma once

#include "formdef/form_definition.h"
#include "machine/machine.h"

struct ProgramRun {
  Machine machine;
  FormState form;
  FormStateScope formScope{form};
};
