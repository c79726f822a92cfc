// The files of the current folder as the programs see them: what stood for the MS-DOS directory
// search (regular, non-hidden files, names matched without regard to case), and replacing a
// file's contents so that a failure never costs the old contents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether two names are the same but for the case of ASCII letters; other bytes must be equal.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The name on disk of the regular file of the current folder called name, ignoring the case of
// ASCII letters, or "" when there is none. Folders and other non-regular entries do not count,
// nor do hidden names (a leading full stop); a link counts as what it points to. When several
// names differ only in case, the one spelt exactly as asked wins, else the lowest in byte order.
std::string findFileIgnoringCase(std::string_view name);

// The names of the regular, non-hidden files of the current folder, in the folder's own order.
std::vector<std::string> listRegularFiles();

// Replaces the contents of the file called name, creating it when it is missing: the bytes go
// to a new hidden file beside it, are synced to the disk and renamed over the old one, so that
// the name holds either all the old contents or all the new at every moment. An existing file
// keeps its permission bits (and, where allowed, its owner); a link is followed and its target
// replaced. An existing file that this process may not write is not replaced. Returns false
// when any step fails, a full disk or a file size limit included; then the old file is as it
// was, no temporary file is left and errno says why (0 when no system call did).
bool replaceFileContents(const std::string& name, std::string_view bytes);
