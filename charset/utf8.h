// UTF-8, the one encoder and the one strict decoder that every part of the programs uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 form of a Unicode scalar value. A surrogate or a value past U+10FFFF has
// none: nothing is appended and the result is false.
bool appendUtf8(uint32_t codepoint, std::string& out);

// The UTF-8 form of a scalar value; empty for a surrogate or a value past U+10FFFF.
std::string utf8Of(uint32_t codepoint);

// What stands at the start of a text: a well-formed character (no overlong form, no surrogate,
// nothing past U+10FFFF) with its length, the beginning of one that the text cuts short, or
// neither.
struct Utf8Character {
  enum class Kind { Complete, Incomplete, Invalid };
  Kind kind = Kind::Invalid;
  uint32_t codepoint = 0;  // for a complete character
  size_t length = 0;       // for a complete character: its bytes
};
Utf8Character decodeUtf8(std::string_view text);

// The one character that the whole text is, or nothing when it is empty, malformed or longer.
bool decodeSingleUtf8(std::string_view text, uint32_t& codepoint);

// The text as it can be shown in a line of a terminal: every byte that a terminal would act on
// instead of showing, the C0 controls, DEL and the C1 controls in UTF-8 (C2h 80h to C2h 9Fh),
// written as \xNN, so that a name with escape sequences in it cannot set the title, clear the
// screen or move the cursor. Every other byte passes as it is.
std::string escapedForTerminal(std::string_view text);
