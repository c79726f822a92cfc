// The record editor: choose a form (or take the one named on the command line), then list, add,
// change, find and delete the records of its NAME.rpb, and write them back.
#pragma once

#include <cstddef>
#include <string>

// The program's main flow, for runProgram. A definitionFileName already set (the command line's
// NAME) opens that form at once; an empty one starts with the folder's list of forms.
void receditMain();

// The record screen of one record: its fields typed at their places until SHIFT+RETURN (the
// changes kept in record, returns true) or ESC (returns false, record as it was).
bool editRecord(std::string& record, size_t number);
