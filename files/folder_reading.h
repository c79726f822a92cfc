// Reading a large folder in several pieces at once. A hash-indexed folder hands out its entries
// in the order of their names' hashes, each entry's place in the folder being its hash, and can
// be read on from any hash: so stretches of hashes are read side by side, one thread each, and
// put together in the order one reading of the whole folder gives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names of the folder open as fd that keep accepts (given each name and the type the folder
// tells of it, called from several threads at once), in the folder's own order, read in
// stretches side by side: true, with the names appended. False, with names untouched, where the
// folder is not hash-indexed, too small to gain from it, or any stretch cannot be read as one:
// the caller reads the folder from its start instead. fd stays open and its own reading place
// is not moved. The number of stretches is chosen from the folder's size and the processors
// unless given.
bool readIndexedFolderInStretches(
    int fd, const std::function<bool(std::string_view name, unsigned char type)>& keep,
    std::vector<std::string>& names, long stretches = 0);
