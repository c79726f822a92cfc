// The line-edit session that the field table and the message editor share.
#pragma once

#include <cstddef>
#include <cstdint>

// Types a slot on its line: a black bar behind the slot's cells (one a byte of capacity, from
// the 1-based column on, reaching one pixel row into the next text row) and white text with the
// cursor shown while the console reads the line; the line, unless it leaves nothing to store,
// goes into the slot (storeTypedText). Then the bar turns white again, the cursor is hidden, and
// since the echo and the console's line editing may have left anything on the text plane, the
// plane is cleared and rewriteTexts writes the screen's text again over the graphics, which stay
// as they are.
void editSlotOnBar(int16_t row, int16_t column, char* slot, size_t capacity,
                   void (*rewriteTexts)());
