// The definition as JSON and CSV, for version control, scripts and spreadsheets.
//
// The JSON form is an object:
//   {"format": "rpk-definition", "version": 1, "lockFlag": 0, "bytesRemaining": 1468,
//    "fields": [{"no": 0, "name": "氏名", "size": 20, "column": 5, "row": 6}, ... 28 of them],
//    "messages": [{"no": 0, "text": "社員名簿", "column": 30, "row": 3}, ... 10 of them]}
// Strings are UTF-8; an empty one is an empty slot. A string whose bytes are not Shift_JIS that
// converts to UTF-8 and back unchanged gets its bytes as well, in hexadecimal ("nameBytes",
// "textBytes"), and the bytes are what import writes.
#pragma once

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
// a zero byte or a 1Ah inside a string, the word "__null". Returns whether definition was filled.
bool definitionFromJson(std::string_view json, FormDefinition& definition,
                        std::vector<std::string>& errors);

enum class TextEncoding { Utf8, Utf8WithBom, Cp932 };

// One table of the fields and the messages, a row an item:
// kind,no,text,size,row,column with CR LF line ends, quoted where a value needs it.
std::string definitionToCsv(const FormDefinition& definition, TextEncoding encoding);
