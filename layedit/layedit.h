// The layout editor: choose a form definition file, place its fields and messages on the
// 80 x 25 screen, and write the places back.
#pragma once

// The program's main flow, for runProgram.
void layeditMain();
