// Reading and replacing the files of a form so that neither a link, another user of the machine
// nor a failure can cost a user data: links are followed only where their owners allow it, every
// step after that check works on what was checked (the folder's descriptor, never the name looked
// up again), a file is replaced whole or not at all and keeps what it is (owner, group, mode,
// ACL, extended attributes, its other names), and the work of a save that cannot be done is kept
// in a recovery file that nobody else can take.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// What a file operation gives back: success, or the reason for standard error in a few words
// ("No space left on device").
struct FileResult {
  bool ok = true;
  std::string reason;

  static FileResult failure(std::string why) { return {false, std::move(why)}; }
  // The system's text for an errno value.
  static FileResult failureOf(int error);
  explicit operator bool() const { return ok; }
};

// Opens for reading the regular file that name leads to and gives its descriptor in fd, which
// the caller closes. Every link on the way is followed only when the user running the program
// owns it, or when it has the same owner as what it leads to. A missing file is no failure:
// exists says so and fd is -1 (but a link that leads nowhere is refused). The file is opened
// without blocking, so that a pipe or a device put in its place is refused instead of waited on.
FileResult openRegularFile(const std::string& name, int& fd, bool& exists);

// Whether a save could write name: a regular file or nothing at its end, by links that may be
// followed; the reason it could not otherwise ("not a regular file").
FileResult checkFileToSave(const std::string& name);

// What a save writes, made from the file as it is once the save has its folder to itself (the
// saves of one folder take turns from the reading to the renaming): fd reads the file as it is
// then, or is -1 when there is none. A failure ends the save with nothing written.
using ContentsFromFile = std::function<FileResult(int fd, std::string& bytes)>;

// Replaces the contents of the file that name leads to, creating it when it is missing. The
// name holds either all the old contents or all the new at every moment: the new file is made
// without a name (where the file system allows, else under a hidden one), synced, and named over
// the old one. Where naming a new file would change the old one's owner, group or other names,
// or the folder allows no new file, the file is written in place instead, with a copy of the old
// contents kept in the recovery folder until the new ones are synced; blanksAtEndIgnored says
// that the reader of the file ignores blanks at its end, which lets a shorter text be written
// over a longer one so that a kill at any moment leaves a file that reads as one of the two.
// An existing file that this process may not write is not replaced. On failure the old file is
// as it was and no temporary file is left.
FileResult replaceFileContentsFrom(const std::string& name, const ContentsFromFile& contents,
                                   bool blanksAtEndIgnored = false);

// The same with the contents given (failing when mustBeNew and a file is there).
FileResult replaceFileContents(const std::string& name, std::string_view bytes,
                               bool mustBeNew = false);

// Removes what a save of name that was killed may have left beside it: the one hidden name its
// new file has for the moment before it takes the file's (only a file of this user's, and only
// while no other save of the folder is going on).
void clearLeftoverOfSave(const std::string& name);

// Writes bytes to a new file named after name (and the time) in the recovery folder,
// $XDG_STATE_HOME/rpk (by default ~/.local/state/rpk), made when missing and used only when it
// belongs to this user and nobody else may enter it; else (refusal says why that folder was not
// used, when it was refused) in a private folder made for it under the system's temporary
// folder. Never over an existing file. Gives the path written in where.
FileResult keepRecoveryCopy(const std::string& name, std::string_view bytes, std::string& where,
                            std::string* refusal = nullptr);
