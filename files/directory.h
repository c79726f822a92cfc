// The files of the current folder as the programs see them: what stood for the MS-DOS directory
// search (regular, non-hidden files, names matched without regard to case).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Whether two names are the same but for the case of ASCII letters; other bytes must be equal.
// A double-byte Shift_JIS character is stepped over whole: its second byte may fall on a letter
// (ア is 83h 41h) and is no letter there.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The name with its ASCII letters in upper case, double-byte characters stepped over whole.
std::string upperCaseName(std::string_view name);

// The name on disk of the regular file of the current folder called name, ignoring the case of
// ASCII letters, or "" when there is none. Folders and other non-regular entries do not count,
// nor do hidden names (a leading full stop); a link counts as what it points to. When several
// names differ only in case, the one spelt exactly as asked wins, else the lowest in byte order.
// The exact spelling and the one in upper case (the lowest of all) are tried before the folder
// is read, and only names that match are looked at further. A folder that may be searched but
// not read still finds the spellings that can be tried: exact, upper case, lower case, and the
// base name and the extension each in the other case.
std::string findFileIgnoringCase(std::string_view name);

// findFileIgnoringCase of each name, with the folder read once for all that must be looked for.
std::vector<std::string> findFilesIgnoringCase(const std::vector<std::string>& names);

// The names of the regular, non-hidden files of the current folder that wanted accepts (every
// one when it is empty), in the folder's own order. A name is tested before the file is looked
// at, so a large folder costs a look at its candidates only.
std::vector<std::string> listRegularFiles(
    const std::function<bool(std::string_view)>& wanted = nullptr);
