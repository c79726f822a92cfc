// The screens a user sees in the definition editor's field table, one for each key of a fixed
// script: the frames the terminal benchmarks replay.
#pragma once

#include <vector>

#include "machine/display_state.h"

std::vector<DisplayState> fieldTableFrames();
