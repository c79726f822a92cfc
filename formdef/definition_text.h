// The definition file's text: 144 values, one a line, each line the value, one blank and CR LF.
// The reader takes the text as a run of items, not lines, so that files with LF line ends or
// several values a line read the same as the ones the writer makes.
#pragma once

#include <cstdio>
#include <string>

#include "formdef/form_definition.h"

// The 144 lines of a definition: lockFlag, bytesRemaining, each field's name and size, the
// messages, then the field columns and rows and the message columns and rows. A number is
// written in decimal, an empty string as the word "__null".
std::string formatDefinitionText(const FormDefinition& definition);

// Reads the 144 values in the writer's order from file into definition. Items are separated by
// white space (09h-0Dh and 20h), and a byte 1Ah ends the text as the end of the file does.
//
// A number is an optionally signed decimal integer. It is taken modulo 65536 into the 16-bit
// member, as the 16-bit scanf that wrote the stored files wrapped it: 65535 reads as -1, 32768
// as -32768. Digits are read as long as they run, and whatever follows them in the same item
// is the next item. An item that does not start with a number (a sign without a digit
// included) leaves the member as it was and stays to be read as the next value.
//
// A string item "__null" makes its slot empty; any other item goes into its slot as it stands,
// cut to the slot on a character boundary when it is too long, so that the cut never parts a
// Shift_JIS lead byte from its trail byte. An item that fits is kept byte for byte, even one
// that ends in a lead byte, so that loading and saving never change it. A slot or member for
// which the file has no item left keeps its value. Nothing else is checked: not the counts, ranges
// or the record budget.
//
// The text is read in blocks, so memory stays the same whatever the file holds. Returns false
// when reading fails (the members read so far keep what they got), true otherwise.
bool readDefinitionText(std::FILE* file, FormDefinition& definition);

// The reader's block. The fuzz build makes it tiny, so that every item and every look-ahead
// crosses the end of a block somewhere.
#ifndef RPK_DEFINITION_READ_BLOCK_SIZE
#define RPK_DEFINITION_READ_BLOCK_SIZE (16 * 1024)
#endif
constexpr size_t DEFINITION_READ_BLOCK_SIZE = RPK_DEFINITION_READ_BLOCK_SIZE;
static_assert(DEFINITION_READ_BLOCK_SIZE >= 2, "a sign and its first digit must fit a block");
