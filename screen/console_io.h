// The console as the programs' standard output and standard input: formatted text written at the
// text position in the text colour, and a line typed with echo.
#pragma once

#include <cstddef>

// Formatted output, as printf, into the text cells. A double-byte character fills two cells; a
// line feed goes to column 1 of the next row; the screen scrolls up below row 25.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes length bytes of Shift_JIS text the same way.
void consoleWrite(const char* text, size_t length);

constexpr size_t LINE_INPUT_MAX = 255;

// Reads one line typed at the console, echoed at the text position in the text colour, into
// buffer (at most 255 bytes and the terminator; RETURN ends it and is not kept). BS (or DEL) takes
// back a whole character, ESC the whole line. Returns false, with an empty buffer, at end of input.
bool readInputLine(char (&buffer)[LINE_INPUT_MAX + 1]);
