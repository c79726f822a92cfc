#include "defedit/defedit.h"
#include "platform/run.h"

int main() {
  return runProgram("defedit", defeditMain);
}
