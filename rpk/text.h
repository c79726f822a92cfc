// Shift_JIS text of a form as the editors show it, made safe and measured for a terminal, and
// the names of files as a terminal may be given them.
#pragma once

#include <string>
#include <string_view>

// The text in UTF-8 as the editors' screens show it: 5Ch as the yen sign, 7Eh as the overline,
// NEC's rows 9 to 12 by the PC-9801's own table, every other pair through CP932 (NEC's row 13
// included). A byte or pair that shows no character becomes U+FFFD; control bytes stay as
// they are.
std::string editorsText(std::string_view sjis);

// Whether every byte or pair of the text shows a character in the editors (control bytes
// count as characters).
bool showsWhole(std::string_view sjis);

// editorsText with each control character as \xNN, so that nothing printed can move the
// terminal's cursor or change its state.
std::string printableText(std::string_view sjis);

// The columns that printed UTF-8 text takes in a terminal: two for the characters every terminal
// draws two columns wide, one for the others.
size_t terminalWidth(std::string_view utf8);

// printableText, filled with blanks to width columns (on the left when alignRight).
std::string paddedText(std::string_view sjis, size_t width, bool alignRight = false);

// A file's name or path for a terminal, as the editors' own messages show names: each byte a
// terminal would act on as \xNN (escapedForTerminal).
std::string printableName(std::string_view name);

// Bytes as lower-case hexadecimal digits, two a byte, for the exports that keep bytes no text
// gives back; bytesOfHex reads them back (either case), false for anything but pairs of digits.
std::string hexOf(std::string_view bytes);
bool bytesOfHex(std::string_view hex, std::string& bytes);

// A CSV field: the text as it is, or in double quotes (each one in it doubled) where it holds a
// comma, a quote or a line end.
std::string csvValue(const std::string& text);
