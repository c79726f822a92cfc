// The files of the current folder as the programs see them: what stood for the MS-DOS directory
// search (regular, non-hidden files, names matched without regard to case).
#pragma once

#include <functional>
#include <memory>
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
// base name and the extension each in the other case. While a FolderNamesKept that accepts the
// name lives, its names stand for the folder's, and the folder is not read again.
std::string findFileIgnoringCase(std::string_view name);

// The names of the current folder that kept accepts, read once in the background from the moment
// it is made and kept up to date from the system's notices of every name that comes into the
// folder since, so that findFileIgnoringCase answers for such a name at the cost of looking at
// its candidates only, however large the folder. A name that goes is simply not found when it
// is looked at. Where those notices may miss a change (a folder shared over the network, one the
// system cannot watch, too many changes at once), nothing is kept and every lookup reads the
// folder as it is then; so too in a folder whose size is below fromFolderSize bytes, which is
// read in less time than it takes to start the reading in the background. One lives at a time;
// a new one takes the place of the one before.
class FolderNamesKept {
 public:
  // Some thousands of names: a folder that one look of the system reads in a millisecond or two.
  static constexpr long SMALL_FOLDER_SIZE = 65536;

  explicit FolderNamesKept(std::function<bool(std::string_view)> kept,
                           long fromFolderSize = SMALL_FOLDER_SIZE);
  ~FolderNamesKept();
  FolderNamesKept(const FolderNamesKept&) = delete;
  FolderNamesKept& operator=(const FolderNamesKept&) = delete;

  struct Names;

 private:
  std::unique_ptr<Names> names_;
};

// The names of the regular, non-hidden files of the current folder that wanted accepts (every
// one when it is empty), in the folder's own order. A name is tested before the file is looked
// at, so a large folder costs a look at its candidates only.
std::vector<std::string> listRegularFiles(
    const std::function<bool(std::string_view)>& wanted = nullptr);
