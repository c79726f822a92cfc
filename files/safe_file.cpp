#include "files/safe_file.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// More links than this in one name is a loop, as the system itself counts.
constexpr int LINKS_MAX = 40;

// A write past the process's file size limit raises SIGXFSZ, whose default action would end
// the program with the file half written. While the guard lives, the write fails with EFBIG
// instead, and the failure is handled like any other.
class FileSizeSignalGuard {
 public:
  FileSizeSignalGuard() { previous_ = std::signal(SIGXFSZ, SIG_IGN); }
  ~FileSizeSignalGuard() {
    if (previous_ != SIG_ERR) std::signal(SIGXFSZ, previous_);
  }
  FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
  FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

 private:
  void (*previous_)(int);
};

// Closes a descriptor at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now and says whether the close succeeded (a delayed write error shows here).
  bool closeChecked() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

bool readAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

mode_t currentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  return path.substr(folderOf(path).size());
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new name is in place by now; a folder that cannot be synced changes nothing about it.
  (void)fsync(fd);
  close(fd);
}

// Six letters and digits that nobody can guess, for a name that must not be taken already.
std::string randomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No random bytes: the time and the process still make a clash unlikely, and every use of
    // the name is exclusive, so a clash only costs another try.
    unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^
                         (static_cast<unsigned long>(getpid()) << 16) ^
                         static_cast<unsigned long>(clock());
    for (unsigned char& byte : random) {
      seed = seed * 6364136223846793005UL + 1442695040888963407UL;
      byte = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string suffix;
  for (unsigned char byte : random) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

// A hidden name beside path that keeps a file out of every file list while it is being made.
std::string hiddenNameBeside(const std::string& path) {
  return folderOf(path) + "." + baseOf(path) + "." + randomSuffix();
}

// The saves of one folder take turns while one of them holds the folder's lock, which the
// system lets go of when a process ends however it ends. Holding it, a save may give its new
// file a name known in advance, and a file of that name can only be left from a save that was
// cut short: the next save removes it. A folder that cannot be opened, or a lock that another
// process keeps for over two seconds, leaves the save to a name nobody can guess.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int attempt = 0; fd_.get() >= 0 && attempt < 200; ++attempt) {
      if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      usleep(10000);
    }
  }
  bool held() const { return held_; }

 private:
  Descriptor fd_;
  bool held_ = false;
};

// The name of a new file while it is being named over path, under the folder's lock.
std::string savingNameBeside(const std::string& path) {
  return folderOf(path) + "." + baseOf(path) + ".rpk-saving";
}

// Opens a path that resolveFile gave, which holds no link: one put in since is refused.
int openResolved(const std::string& path, int flags) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | O_NOCTTY);
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  if (fd >= 0 || errno != ENOSYS) return fd;
#endif
  // A system without openat2 still refuses a link in the last place.
  return open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
}

bool isOneOfMyGroups(gid_t group) {
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

// Whether a new file made by this process can take the old file's owner and group. Root can
// give a file to anyone (and the attempt shows whether this root may); anyone else only keeps
// a file of their own, in one of their groups.
bool ownerCanBeKept(const struct stat& old) {
  if (geteuid() == 0) return true;
  if (old.st_uid != geteuid()) return false;
  return old.st_gid == getegid() || isOneOfMyGroups(old.st_gid);
}

bool isPermissionError(int error) {
  return error == EACCES || error == EPERM;
}

// Gives the unnamed file of fd the name path; fails with EEXIST when path is taken.
int linkUnnamed(int fd, const std::string& path) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int error = errno;
  if (error == EEXIST) return error;
  // Without /proc, the privileged way.
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : error;
}

// Gives the file named temporary the name path, only when path is free.
int renameExclusive(const std::string& temporary, const std::string& path) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing can still add a second name.
  if (link(temporary.c_str(), path.c_str()) != 0) return errno;
  unlink(temporary.c_str());
  return 0;
}

const char* const MADE_MEANWHILE = "a file of this name was made by someone else meanwhile";

// Makes a new file of a name that nameForTheMoment gives, trying again while the name is
// taken; the descriptor (with temporary its name), or -1 with errno set.
template <class Naming>
int openNamedNewFile(const Naming& nameForTheMoment, std::string& temporary) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = nameForTheMoment();
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

// Gives the new file fd what the old file at path (of status old) is: its owner and group, its
// mode with the ACL (whose mask the group bits of the mode stand for), and its extended
// attributes, from the old file as it is. 0, or the error that stopped it.
int takeOverWhatTheFileIs(int fd, const std::string& path, const struct stat& old) {
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    return errno;
  }
  Descriptor source(openResolved(path, O_RDONLY | O_NONBLOCK));
  if (source.get() < 0) return errno;
  if (perm_copy_fd(path.c_str(), source.get(), path.c_str(), fd, nullptr) != 0 ||
      attr_copy_fd(path.c_str(), source.get(), path.c_str(), fd, nullptr, nullptr) != 0) {
    return errno;
  }
  return 0;
}

// A new file being made to replace a file: its descriptor, and its name for the moment where
// it has one.
struct NewFile {
  Descriptor fd;
  bool unnamed = true;
  std::string temporary;

  // Gives the new file up, for the error that stopped it.
  FileResult fail(int error, bool refused, bool& permissionRefused) {
    fd.reset();
    if (!temporary.empty()) unlink(temporary.c_str());
    permissionRefused = refused;
    return FileResult::failureOf(error);
  }
};

// Gives the written new file the name path: an unnamed one by a link (over an old file by a link
// under a name for the moment and a rename), a named one by a rename.
template <class Naming>
FileResult nameNewFile(NewFile& file, const std::string& path, bool replacing,
                       const Naming& nameForTheMoment, bool& permissionRefused) {
  if (!file.unnamed) {
    if (!file.fd.closeChecked()) return file.fail(errno, false, permissionRefused);
    int error = replacing ? (rename(file.temporary.c_str(), path.c_str()) == 0 ? 0 : errno)
                          : renameExclusive(file.temporary, path);
    if (error == EEXIST && !replacing) {
      unlink(file.temporary.c_str());
      return FileResult::failure(MADE_MEANWHILE);
    }
    if (error != 0) return file.fail(error, isPermissionError(error), permissionRefused);
    return {};
  }
  if (!replacing) {
    int error = linkUnnamed(file.fd.get(), path);
    if (error == EEXIST) return FileResult::failure(MADE_MEANWHILE);
    if (error != 0) return file.fail(error, isPermissionError(error), permissionRefused);
  } else {
    // A link cannot replace a name; a hidden one is given for the moment of the rename.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      file.temporary = nameForTheMoment();
      error = linkUnnamed(file.fd.get(), file.temporary);
    }
    if (error != 0) {
      file.temporary.clear();
      return file.fail(error, isPermissionError(error), permissionRefused);
    }
    if (rename(file.temporary.c_str(), path.c_str()) != 0)
      return file.fail(errno, isPermissionError(errno), permissionRefused);
  }
  if (!file.fd.closeChecked()) return FileResult::failureOf(errno);
  return {};
}

// Makes the new contents in a new file of the folder and names it path. old is the file being
// replaced (nullptr for a new one). permissionRefused tells when the way itself was refused
// (no new file in the folder, no old owner, no rename over the old file), which writing in place
// may still get round.
FileResult replaceByNewFile(const std::string& path, const struct stat* old, std::string_view bytes,
                            bool& permissionRefused) {
  permissionRefused = false;
  const std::string folder = folderOf(path);
  FolderLock lock(folder);
  const auto nameForTheMoment = [&] {
    return lock.held() ? savingNameBeside(path) : hiddenNameBeside(path);
  };
  // Left from a save that was cut short (the lock was let go when it ended).
  if (lock.held()) unlink(savingNameBeside(path).c_str());
  // First without a name, so that a crash on the way leaves nothing behind.
  NewFile file;
  file.fd.reset(
      open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (file.fd.get() < 0) {
    // The file system may not offer it; and where the folder refuses a new file, the way with a
    // name says why in the words of that refusal (a folder removed meanwhile gives EPERM here).
    file.unnamed = false;
    file.fd.reset(openNamedNewFile(nameForTheMoment, file.temporary));
    if (file.fd.get() < 0) {
      permissionRefused = isPermissionError(errno);
      return FileResult::failureOf(errno);
    }
  }
  if (old) {
    if (int error = takeOverWhatTheFileIs(file.fd.get(), path, *old)) {
      return file.fail(error, true, permissionRefused);
    }
  } else if (!file.unnamed && fchmod(file.fd.get(), 0666 & ~currentUmask()) != 0) {
    return file.fail(errno, false, permissionRefused);
  }
  if (!writeAll(file.fd.get(), bytes, 0) || fsync(file.fd.get()) != 0) {
    return file.fail(errno, false, permissionRefused);
  }
  FileResult named = nameNewFile(file, path, old != nullptr, nameForTheMoment, permissionRefused);
  if (!named) return named;
  syncFolder(folder);
  return {};
}

// Writes the new contents over the old ones in the file itself, which keeps everything the file
// is. A copy of the old contents stays in the recovery folder until the new ones are synced; the
// space for them is taken before the first byte changes, so that a full disk changes nothing.
FileResult replaceInPlace(const std::string& path, const struct stat& expected,
                          std::string_view bytes) {
  Descriptor fd(openResolved(path, O_RDWR | O_NONBLOCK));
  if (fd.get() < 0) return FileResult::failureOf(errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return FileResult::failureOf(errno);
  if (!S_ISREG(status.st_mode) || status.st_dev != expected.st_dev ||
      status.st_ino != expected.st_ino) {
    return FileResult::failure("the file was replaced by another while it was being saved");
  }
  std::string old;
  if (!readAll(fd.get(), old)) return FileResult::failureOf(errno);
  std::string copy;
  FileResult kept = keepRecoveryCopy(baseOf(path) + ".before-save", old, copy);
  if (!kept)
    return FileResult::failure("no copy of the old contents could be kept: " + kept.reason);

  if (bytes.size() > old.size() &&
      fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP) {
    int error = errno;
    unlink(copy.c_str());
    return FileResult::failureOf(error);
  }
  if (writeAll(fd.get(), bytes, 0) && ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
      fsync(fd.get()) == 0) {
    unlink(copy.c_str());
    return {};
  }
  int error = errno;
  // The old contents go back; only when that fails too does the copy stay, and the reason says
  // where it is.
  if (writeAll(fd.get(), old, 0) && ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0 &&
      fsync(fd.get()) == 0) {
    unlink(copy.c_str());
    return FileResult::failureOf(error);
  }
  return FileResult::failure(std::string(std::strerror(error)) + "; its old contents are in " +
                             copy);
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder && folder[0] == '/') return folder;
  return "/tmp";
}

// Puts the parts of path on pending to be walked next, the first of them last.
void pushPathParts(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Takes resolved up to its folder. What resolved names holds no link, so going up is going to
// the folder it names.
void goUp(std::string& resolved) {
  size_t slash = resolved.rfind('/');
  std::string last = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (resolved.empty() || last == "..") {
    resolved += resolved.empty() ? ".." : "/..";
  } else if (resolved != "/") {
    resolved.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
  }
}

// Whether the parts still to walk name nothing further (empty parts and "." only).
bool onlyHereLeft(const std::vector<std::string>& pending) {
  for (const std::string& rest : pending) {
    if (!rest.empty() && rest != ".") return false;
  }
  return true;
}

// Reads where the link at path (its lstat status) leads into to, when it may be followed: the
// user owns it, or it has the owner of what it leads to.
FileResult linkToFollow(const std::string& path, const struct stat& status, std::string& to) {
  struct stat target;
  bool leadsSomewhere = stat(path.c_str(), &target) == 0;
  if (status.st_uid != geteuid() && !(leadsSomewhere && target.st_uid == status.st_uid)) {
    return FileResult::failure("the link " + path +
                               " is not followed: it belongs neither to you nor to the owner "
                               "of what it leads to");
  }
  to.assign(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
  ssize_t length = readlink(path.c_str(), to.data(), to.size());
  if (length < 0) return FileResult::failureOf(errno);
  if (static_cast<size_t>(length) >= to.size()) return FileResult::failureOf(ENAMETOOLONG);
  to.resize(static_cast<size_t>(length));
  if (to.empty()) return FileResult::failureOf(ENOENT);
  return {};
}

}  // namespace

FileResult FileResult::failureOf(int error) {
  return failure(error != 0 ? std::strerror(error) : "cannot be read or written");
}

FileResult resolveFile(const std::string& name, ResolvedFile& file) {
  file = ResolvedFile{};
  if (name.empty()) return FileResult::failureOf(ENOENT);
  // The parts still to walk, the next one last.
  std::vector<std::string> pending;
  std::string resolved = name[0] == '/' ? "/" : "";
  pushPathParts(name, pending);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      goUp(resolved);
      continue;
    }
    std::string candidate =
        resolved.empty() ? part : (resolved == "/" ? "/" + part : resolved + "/" + part);
    struct stat status;
    if (lstat(candidate.c_str(), &status) != 0) {
      int error = errno;
      if (error == ENOENT && onlyHereLeft(pending)) {
        file.path = candidate;
        return {};
      }
      return FileResult::failureOf(error);
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = std::move(candidate);
      continue;
    }
    if (++links > LINKS_MAX) return FileResult::failureOf(ELOOP);
    std::string to;
    if (FileResult followed = linkToFollow(candidate, status, to); !followed) return followed;
    file.throughLink = true;
    if (to[0] == '/') resolved = "/";
    pushPathParts(to, pending);
  }
  file.path = resolved.empty() ? "." : resolved;
  if (lstat(file.path.c_str(), &file.status) != 0) return FileResult::failureOf(errno);
  file.exists = true;
  if (S_ISDIR(file.status.st_mode)) return FileResult::failureOf(EISDIR);
  if (!S_ISREG(file.status.st_mode)) return FileResult::failure("not a regular file");
  return {};
}

FileResult openRegularFile(const std::string& name, int& fd, bool& exists) {
  fd = -1;
  exists = false;
  ResolvedFile file;
  FileResult resolved = resolveFile(name, file);
  if (!resolved) return resolved;
  if (!file.exists) {
    if (file.throughLink) return FileResult::failure("the link leads to no file");
    return {};
  }
  Descriptor opened(openResolved(file.path, O_RDONLY | O_NONBLOCK));
  if (opened.get() < 0) return FileResult::failureOf(errno);
  struct stat status;
  if (fstat(opened.get(), &status) != 0) return FileResult::failureOf(errno);
  if (!S_ISREG(status.st_mode)) return FileResult::failure("not a regular file");
  // Reading a regular file never blocks; the flag goes, so that the reading needs no care.
  fcntl(opened.get(), F_SETFL, fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
  fd = opened.release();
  exists = true;
  return {};
}

FileResult replaceFileContents(const std::string& name, std::string_view bytes, bool mustBeNew) {
  ResolvedFile file;
  FileResult resolved = resolveFile(name, file);
  if (!resolved) return resolved;
  if (file.exists && mustBeNew) return FileResult::failure(MADE_MEANWHILE);
  if (!file.exists && file.throughLink) return FileResult::failure("the link leads to no file");
  // A file that may not be written keeps its contents, though the folder would let a new file
  // be renamed over it.
  if (file.exists && faccessat(AT_FDCWD, file.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return FileResult::failureOf(errno);
  }
  FileSizeSignalGuard guard;
  bool permissionRefused = false;
  if (!file.exists) return replaceByNewFile(file.path, nullptr, bytes, permissionRefused);
  // A new file would split a file of several names, and could not keep another user's file
  // theirs.
  if (file.status.st_nlink == 1 && ownerCanBeKept(file.status)) {
    FileResult replaced = replaceByNewFile(file.path, &file.status, bytes, permissionRefused);
    if (replaced || !permissionRefused) return replaced;
  }
  return replaceInPlace(file.path, file.status, bytes);
}

std::string recoveryFolder() {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state && state[0] == '/') {
    base = state;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return "";
  }
  std::string folder = base + "/rpk";
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    std::string step = folder.substr(0, slash);
    if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return "";
  }
  return folder;
}

FileResult keepRecoveryCopy(const std::string& name, std::string_view bytes, std::string& where) {
  where.clear();
  char stamp[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = baseOf(name);
  FileResult result = FileResult::failure("no folder to keep it in");
  FileSizeSignalGuard guard;
  const std::string folders[] = {recoveryFolder(), temporaryFolder()};
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    // In the shared temporary folder the name says whose program left it.
    const std::string stem =
        folder + "/" + (&folder == &folders[1] ? "rpk-" : "") + base + "." + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
      Descriptor fd(open(path.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
      if (fd.get() < 0) {
        if (errno == EEXIST) continue;
        result = FileResult::failureOf(errno);
        break;
      }
      if (!writeAll(fd.get(), bytes, 0) || fsync(fd.get()) != 0 || !fd.closeChecked()) {
        result = FileResult::failureOf(errno);
        unlink(path.c_str());
        break;
      }
      syncFolder(folder);
      where = path;
      return {};
    }
  }
  return result;
}
