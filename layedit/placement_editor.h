// The working screen of the layout editor: step through the ring of 28 fields and 10 messages,
// move one over the work area, put it down or take it off, then write the file or leave.
#pragma once

// Returns after ESC in list mode (nothing written) or after SHIFT+RETURN once the definition
// file has been rewritten.
void editPlacements();
