// What the PC-9801 showed for the codes whose look is its own, as the tests expect it: the
// one-byte 5Ch and 7Eh, and samples of every part of NEC's rows 9 to 12 (Shift_JIS 8540h to
// 86FCh), with the Unicode character of the same shape; and what typing a character gives.
#pragma once

#include <string>
#include <vector>

// How a terminal draws the shown character: one column in every terminal, one or two (East
// Asian ambiguous), or two in every terminal.
enum class ShownWidth { Narrow, Ambiguous, Wide };

struct ShownCharacter {
  std::string sjis;   // the bytes, as the files keep them
  std::string shown;  // UTF-8; empty for a code that shows no character
  ShownWidth width;
};

inline const std::vector<ShownCharacter>& pc98ShownCharacters() {
  static const std::vector<ShownCharacter> table = {
      // One-byte codes: JIS X 0201's yen sign and overline where ASCII has \ and ~.
      {"\x5C", "¥", ShownWidth::Narrow},
      {"\x7E", "‾", ShownWidth::Ambiguous},
      {"A", "A", ShownWidth::Narrow},
      {"\xB1", "ｱ", ShownWidth::Narrow},
      // Row 9: the half-width Roman set, yen sign and overline included.
      {"\x85\x40", "!", ShownWidth::Narrow},
      {"\x85\x60", "A", ShownWidth::Narrow},
      {"\x85\x7B", "¥", ShownWidth::Narrow},
      {"\x85\x9E", "‾", ShownWidth::Ambiguous},
      // Row 10: the half-width katakana, then those that Unicode has only at full width.
      {"\x85\x9F", "｡", ShownWidth::Narrow},
      {"\x85\xAF", "ｱ", ShownWidth::Narrow},
      {"\x85\xDD", "ﾟ", ShownWidth::Narrow},
      {"\x85\xDE", "ヰ", ShownWidth::Wide},
      {"\x85\xE3", "ヴ", ShownWidth::Wide},
      {"\x85\xE4", "ガ", ShownWidth::Wide},
      {"\x85\xFC", "ポ", ShownWidth::Wide},
      // Row 11: half-width quotation marks, box-drawing pieces and brackets.
      {"\x86\x40", " ", ShownWidth::Narrow},
      {"\x86\x41", "”", ShownWidth::Ambiguous},
      {"\x86\x43", "─", ShownWidth::Ambiguous},
      {"\x86\x45", "│", ShownWidth::Ambiguous},
      {"\x86\x7E", "┻", ShownWidth::Ambiguous},
      {"\x86\x80", "┼", ShownWidth::Ambiguous},
      {"\x86\x8F", "╋", ShownWidth::Ambiguous},
      {"\x86\x90", "’", ShownWidth::Ambiguous},
      {"\x86\x94", "〔", ShownWidth::Wide},
      {"\x86\x9E", "‒", ShownWidth::Narrow},
      // Row 12: full-width box-drawing pieces; its first three cells and its end are empty.
      {"\x86\x9F", "", ShownWidth::Wide},
      {"\x86\xA2", "─", ShownWidth::Ambiguous},
      {"\x86\xA4", "│", ShownWidth::Ambiguous},
      {"\x86\xAE", "┌", ShownWidth::Ambiguous},
      {"\x86\xED", "╋", ShownWidth::Ambiguous},
      {"\x86\xEE", "", ShownWidth::Wide},
  };
  return table;
}

struct TypedCharacter {
  std::string utf8;  // what the keyboard sends
  std::string sjis;  // what the program receives
};

inline const std::vector<TypedCharacter>& pc98TypedCharacters() {
  static const std::vector<TypedCharacter> table = {
      {"¥", "\x5C"},
      {"‾", "\x7E"},
      {"\\", "\x5C"},
      {"~", "\x7E"},
      // A box-drawing piece is typed as the one of JIS X 0208's row 8, which CP932 holds.
      {"─", "\x84\x9F"},
      {"ｱ", "\xB1"},
      {"①", "\x87\x40"},
  };
  return table;
}
