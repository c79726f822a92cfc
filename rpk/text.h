// Shift_JIS text of a form as the terminal shows it: UTF-8, control bytes made visible, and
// widths in the editors' own cells (a double-byte character two, any other byte one).
#pragma once

#include <string>
#include <string_view>

// The text in UTF-8; a byte or pair that is no character shows as U+FFFD, and a control byte
// as \xNN, so that nothing printed can move the terminal's cursor or change its state.
std::string printableText(std::string_view sjis);

// The cells the text takes on the PC-9801's screen.
size_t sjisWidth(std::string_view sjis);

// printableText, filled with blanks to width cells (on the left when alignRight).
std::string paddedText(std::string_view sjis, size_t width, bool alignRight = false);
