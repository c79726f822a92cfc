#include "frontends/run.h"
#include "layedit/layedit.h"

int main() {
  return runProgram("layedit", layeditMain);
}
