// The definition as JSON and CSV, for version control, scripts and spreadsheets.
//
// The JSON form is an object:
//   {"format": "rpk-definition", "version": 1, "lockFlag": 0, "bytesRemaining": 1468,
//    "fields": [{"no": 0, "name": "氏名", "size": 20, "column": 5, "row": 6}, ... 28 of them],
//    "messages": [{"no": 0, "text": "社員名簿", "column": 30, "row": 3}, ... 10 of them]}
// Strings are UTF-8, what the editors show (5Ch the yen sign, 7Eh the overline, NEC's rows 9 to
// 13 as the PC-9801 draws them); an empty one is an empty slot. A string that does not convert
// back to the same bytes gets its bytes as well, in hexadecimal ("nameBytes", "textBytes"), and
// the bytes are what import writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formdef/form_definition.h"

std::string definitionToJson(const FormDefinition& definition);

// The largest JSON text that import reads; a form takes a few kilobytes.
constexpr size_t JSON_TEXT_MAX = 1024 * 1024;

// Reads the JSON form. Refuses, with one reason a problem in errors, what the editors could not
// hold: a count other than 28 fields and 10 messages, a number outside its 16-bit member, a name
// over 16 bytes or a message over 60 in Shift_JIS, a character that Shift_JIS lacks, white space,
// a zero byte or a 1Ah inside a string, the word "__null". A text that is no JSON (or holds a
// number no double holds) gives its line in line, where given; else line is 0. Returns whether
// definition was filled.
bool definitionFromJson(std::string_view json, FormDefinition& definition,
                        std::vector<std::string>& errors, uint64_t* line = nullptr);

enum class TextEncoding { Utf8, Utf8WithBom, Cp932 };

// One table of the fields and the messages, a row an item:
// kind,no,text,bytes,size,row,column with CR LF line ends, quoted where a value needs it. The
// text is what the editors show, control bytes as \xNN; where it cannot give the item's bytes
// back in the chosen encoding, bytes holds them in hexadecimal (else it is empty).
std::string definitionToCsv(const FormDefinition& definition, TextEncoding encoding);
