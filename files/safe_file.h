// Reading and replacing the files of a form so that neither a link nor a failure can cost a user
// data: links are followed only where their owners allow it, a file is replaced whole or not at
// all and keeps what it is (owner, group, mode, ACL, extended attributes, its other names), and
// the work of a save that cannot be done is kept in a recovery file.
#pragma once

#include <sys/stat.h>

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

// The file that a name leads to, with every link on the way followed. A link is followed only
// when the user running the program owns it, or when it has the same owner as what it leads to;
// at its end there must be a regular file or nothing.
struct ResolvedFile {
  std::string path;  // with no link left in it
  bool exists = false;
  bool throughLink = false;
  struct stat status {};
};
FileResult resolveFile(const std::string& name, ResolvedFile& file);

// Opens for reading the regular file that name leads to (resolveFile) and gives its descriptor in
// fd, which the caller closes. A missing file is no failure: exists says so and fd is -1. The
// file is opened without blocking, so that a pipe or a device put in its place is refused
// instead of waited on.
FileResult openRegularFile(const std::string& name, int& fd, bool& exists);

// Replaces the contents of the file that name leads to, creating it when it is missing (and
// failing when mustBeNew and a file is there by then). The name holds either all the old contents
// or all the new at every moment: the new file is made without a name (where the file system
// allows, else under a hidden one), synced, and named over the old one. Where naming a new file
// would change the old one's owner, group or other names, or the folder allows no new file, the
// file is written in place instead, with a copy of the old contents kept in the recovery folder
// until the new ones are synced. An existing file that this process may not write is not
// replaced. On failure the old file is as it was and no temporary file is left.
FileResult replaceFileContents(const std::string& name, std::string_view bytes,
                               bool mustBeNew = false);

// The folder where work that could not be saved is kept: $XDG_STATE_HOME/rpk (by default
// ~/.local/state/rpk), made when missing.
std::string recoveryFolder();

// Writes bytes to a new file named after name (and the time) in the recovery folder, or in the
// system's temporary folder when that cannot be written; never over an existing file. Gives the
// path written in where.
FileResult keepRecoveryCopy(const std::string& name, std::string_view bytes, std::string& where);
