#include "layedit/layedit.h"
#include "platform/run.h"

int main() {
  return runProgram("layedit", layeditMain);
}
