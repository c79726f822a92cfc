#include "defedit/defedit.h"
#include "frontends/run.h"

int main() {
  return runProgram("defedit", defeditMain);
}
