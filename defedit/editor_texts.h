// Texts and rules that the editor screens share.
#pragma once

#include <cstddef>
#include <cstdint>

// The framed editor screen's fixed texts, in the order the screen writes them: the title, the
// file name, the help lines on rows 23 and 24, and the note on row 22.
void writeEditorScreenTexts();

// Writes definitionFileName on the given row, centred about column 41.
void writeCentredFileName(int16_t row);

// Column at which a name of n bytes starts when centred about column 41.
int16_t centredColumn(size_t length);

// Stores a typed line into a slot of capacity bytes plus the terminator. The definition file
// separates its items with white space, so an ASCII blank or TAB is stored as the ideographic
// space, and bytes that are no character (a control byte, a lead byte with no trail byte) are
// left out; the line is then cut to the capacity at a character boundary. A line that leaves
// nothing to store keeps the slot as it was. Returns whether the slot was changed.
bool storeTypedText(const char* line, char* slot, size_t capacity);
