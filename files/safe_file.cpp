#include "files/safe_file.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// Holds back every signal that can be held while a file changes, so that a signal which ends
// the program (SIGTERM, SIGPIPE, SIGALRM, SIGUSR1 ...) ends it before or after the change, never
// in its middle. Those that a fault of the program itself raises stay as they are.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
      sigdelset(&held, fault);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Closes a descriptor at the end of its scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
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
  int fd_ = -1;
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
  for (off_t offset = 0;;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

mode_t currentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

bool isPermissionError(int error) {
  return error == EACCES || error == EPERM;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A name made of prefix, base and suffix that a folder can hold: base is cut short where the
// whole would pass NAME_MAX bytes, before a UTF-8 character rather than inside one.
std::string fittedName(std::string_view prefix, std::string_view base, std::string_view suffix) {
  const size_t room = NAME_MAX - std::min<size_t>(NAME_MAX, prefix.size() + suffix.size());
  if (base.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base = base.substr(0, cut);
  }
  return std::string(prefix) + std::string(base) + std::string(suffix);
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

// ---- The walk to the file ----------------------------------------------------------------------

// What is left of a name to walk: a part of it, or the end of a link that the user running the
// program does not own, where what the walk has come to must have the link's owner.
struct PathPart {
  std::string name;
  bool endOfLink = false;
  uid_t linkOwner = 0;
  std::string linkShown;
};

// Puts the parts of path on pending to be walked next, the first of them last.
void pushPathParts(const std::string& path, std::vector<PathPart>& pending) {
  std::vector<PathPart> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = std::min(path.find('/', start), path.size());
    PathPart part;
    part.name = path.substr(start, slash - start);
    parts.push_back(std::move(part));
    start = slash + 1;
  }
  pending.insert(pending.end(), std::make_move_iterator(parts.rbegin()),
                 std::make_move_iterator(parts.rend()));
}

// Whether the parts still to walk name nothing further (ends of links, empty parts and ".").
bool onlyHereLeft(const std::vector<PathPart>& pending) {
  for (const PathPart& rest : pending) {
    if (!rest.endOfLink && !rest.name.empty() && rest.name != ".") return false;
  }
  return true;
}

// Takes shown (a path with no link in it) up to its folder.
void goUp(std::string& shown) {
  size_t slash = shown.rfind('/');
  std::string last = slash == std::string::npos ? shown : shown.substr(slash + 1);
  if (shown.empty() || last == "..") {
    shown += shown.empty() ? ".." : "/..";
  } else if (shown != "/") {
    shown.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
  }
}

// The file a name leads to, as the walk checked it: the folder that holds it, open once and
// used for every step after, and its name there.
struct ResolvedFile {
  Descriptor folder;  // O_PATH: a place to work from, never a name looked up again
  std::string base;
  std::string shown;  // the path walked, with no link in it, for messages
  bool exists = false;
  bool throughLink = false;
  struct stat status {};
};

// Reads the text of the link that fd (O_PATH, the link itself) is.
FileResult readLink(int fd, const struct stat& status, std::string& to) {
  to.assign(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
  ssize_t length = readlinkat(fd, "", to.data(), to.size());
  if (length < 0) return FileResult::failureOf(errno);
  if (static_cast<size_t>(length) >= to.size()) return FileResult::failureOf(ENAMETOOLONG);
  to.resize(static_cast<size_t>(length));
  if (to.empty()) return FileResult::failureOf(ENOENT);
  return {};
}

// Walks name part by part from a descriptor of the folder reached so far: each part is opened
// (O_PATH, O_NOFOLLOW) and looked at on that descriptor, so that what is checked is what is
// used. A link's owner and its text come from one descriptor of the link itself, so a link
// swapped for another meanwhile is seen as one or the other, never as the owner of one and the
// text of the other; a link that the user running the program does not own is followed only
// when what it leads to, once reached, has its owner.
FileResult resolveFile(const std::string& name, ResolvedFile& file) {
  file = ResolvedFile{};
  if (name.empty()) return FileResult::failureOf(ENOENT);
  const bool fromRoot = name[0] == '/';
  Descriptor folder(open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return FileResult::failureOf(errno);
  std::string shown = fromRoot ? "/" : "";
  Descriptor entry;
  struct stat entryStatus {};
  bool missing = false;
  std::vector<PathPart> pending;
  pushPathParts(name, pending);
  int links = 0;
  while (!pending.empty()) {
    PathPart part = std::move(pending.back());
    pending.pop_back();
    if (part.endOfLink) {
      struct stat end;
      const bool leadsSomewhere =
          !missing && fstat(entry.get() >= 0 ? entry.get() : folder.get(), &end) == 0;
      if (!leadsSomewhere || end.st_uid != part.linkOwner) {
        return FileResult::failure("the link " + part.linkShown +
                                   " is not followed: it belongs neither to you nor to the "
                                   "owner of what it leads to");
      }
      continue;
    }
    if (part.name.empty() || part.name == ".") continue;
    // Only a folder holds more names.
    if (entry.get() >= 0) return FileResult::failureOf(ENOTDIR);
    if (part.name == "..") {
      folder.reset(openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() < 0) return FileResult::failureOf(errno);
      goUp(shown);
      continue;
    }
    std::string candidate =
        shown.empty() ? part.name : (shown == "/" ? "/" + part.name : shown + "/" + part.name);
    Descriptor next(openat(folder.get(), part.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (next.get() < 0 || fstat(next.get(), &status) != 0) {
      int error = errno;
      if (error == ENOENT && onlyHereLeft(pending)) {
        missing = true;
        file.base = part.name;
        shown = std::move(candidate);
        continue;
      }
      return FileResult::failureOf(error);
    }
    if (S_ISLNK(status.st_mode)) {
      if (++links > LINKS_MAX) return FileResult::failureOf(ELOOP);
      std::string to;
      if (FileResult read = readLink(next.get(), status, to); !read) return read;
      if (status.st_uid != geteuid()) {
        PathPart end;
        end.endOfLink = true;
        end.linkOwner = status.st_uid;
        end.linkShown = candidate;
        pending.push_back(std::move(end));
      }
      file.throughLink = true;
      if (to[0] == '/') {
        folder.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return FileResult::failureOf(errno);
        shown = "/";
      }
      pushPathParts(to, pending);
      continue;
    }
    shown = std::move(candidate);
    if (S_ISDIR(status.st_mode)) {
      folder = std::move(next);
    } else {
      entry = std::move(next);
      entryStatus = status;
      file.base = part.name;
    }
  }
  file.folder = std::move(folder);
  file.shown = shown.empty() ? "." : shown;
  if (missing) return {};
  if (entry.get() < 0) return FileResult::failureOf(EISDIR);
  file.exists = true;
  file.status = entryStatus;
  if (!S_ISREG(entryStatus.st_mode)) return FileResult::failure("not a regular file");
  return {};
}

// The error for a file that is no longer the one the walk checked.
constexpr int CHANGED_MEANWHILE = ESTALE;

// Opens the file that the walk checked, by its name in the folder it was found in; refuses
// (CHANGED_MEANWHILE) another that has taken the name since.
int openChecked(const ResolvedFile& file, int flags) {
  Descriptor fd(openat(file.folder.get(), file.base.c_str(),
                       flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOENT) errno = CHANGED_MEANWHILE;
    return -1;
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode) || !sameFile(status, file.status)) {
    errno = CHANGED_MEANWHILE;
    return -1;
  }
  // Reading and writing a regular file never block; the flag goes, so that they need no care.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd.release();
}

// A folder's descriptor that may be read, locked and synced (O_PATH may not), or -1: "." of
// the folder itself, never its name again.
int openFolderItself(int folder) {
  return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void syncFolder(int folder) {
  Descriptor fd(openFolderItself(folder));
  // The new name is in place by now; a folder that cannot be synced changes nothing about it.
  if (fd.get() >= 0) (void)fsync(fd.get());
}

// The saves of one folder take turns while one of them holds the folder's lock, from the moment
// it reads the file as it is to the moment its new contents have the file's name; the system
// lets go of the lock when a process ends however it ends. Holding it, a save may give its new
// file a name known in advance, and a file of that name can only be left from a save that was
// cut short: the next one removes it. A folder that cannot be read (d-wx), or a lock that
// another process keeps for over two seconds, leaves the save without its turn, and its new
// file to a name nobody can guess.
class FolderLock {
 public:
  FolderLock(int folder, bool wait) : fd_(openFolderItself(folder)) {
    for (int attempt = 0; fd_.get() >= 0 && attempt < (wait ? 200 : 1); ++attempt) {
      if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (wait) usleep(10000);
    }
  }
  bool held() const { return held_; }

 private:
  Descriptor fd_;
  bool held_ = false;
};

// The name a new file has for the moment before it takes the file's, under the folder's lock.
std::string savingName(const std::string& base) {
  return fittedName(".", base, ".rpk-saving");
}

// Removes a file of the saving name that a save cut short left, under the folder's lock. Only
// this user's own is removed: a file of that name that someone else made stays, and this save
// takes a name nobody can guess instead. Returns whether the name is free.
bool clearSavingName(int folder, const std::string& base) {
  const std::string saving = savingName(base);
  struct stat status;
  if (fstatat(folder, saving.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (status.st_uid != geteuid() || !S_ISREG(status.st_mode)) return false;
  return unlinkat(folder, saving.c_str(), 0) == 0 || errno == ENOENT;
}

// Gives the unnamed file of fd the name name in folder; fails with EEXIST when it is taken.
int linkUnnamed(int fd, int folder, const std::string& name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, procPath, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int error = errno;
  if (error == EEXIST) return error;
  // Without /proc, the privileged way.
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : error;
}

// Gives the file named temporary the name name, only when name is free.
int renameExclusive(int folder, const std::string& temporary, const std::string& name) {
  if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing can still add a second name.
  if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return errno;
  unlinkat(folder, temporary.c_str(), 0);
  return 0;
}

const char* const MADE_MEANWHILE = "a file of this name was made by someone else meanwhile";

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

// Gives the new file fd what the old file (source, its descriptor) is: its owner and group, its
// mode with the ACL (whose mask the group bits of the mode stand for), and its extended
// attributes. 0, or the error that stopped it.
int takeOverWhatTheFileIs(int fd, int source, const ResolvedFile& old) {
  if ((old.status.st_uid != geteuid() || old.status.st_gid != getegid()) &&
      fchown(fd, old.status.st_uid, old.status.st_gid) != 0) {
    return errno;
  }
  const char* shown = old.shown.c_str();
  if (perm_copy_fd(shown, source, shown, fd, nullptr) != 0 ||
      attr_copy_fd(shown, source, shown, fd, nullptr, nullptr) != 0) {
    return errno;
  }
  return 0;
}

// A new file being made to replace a file: its descriptor, and its name in the folder for the
// moment where it has one.
struct NewFile {
  int folder = -1;
  Descriptor fd;
  bool unnamed = true;
  std::string temporary;

  // Gives the new file up, for the error that stopped it.
  FileResult fail(int error, bool refused, bool& permissionRefused) {
    fd.reset();
    if (!temporary.empty()) unlinkat(folder, temporary.c_str(), 0);
    permissionRefused = refused;
    return FileResult::failureOf(error);
  }
};

// Makes a new file in folder under a name that nameForTheMoment gives, trying again while the
// name is taken; the descriptor (with temporary its name), or -1 with errno set.
template <class Naming>
int openNamedNewFile(int folder, const Naming& nameForTheMoment, std::string& temporary) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = nameForTheMoment();
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) temporary.clear();
  return fd;
}

// Gives the written new file the file's name: an unnamed one by a link (over an old file by a
// link under a name for the moment and a rename), a named one by a rename.
template <class Naming>
FileResult nameNewFile(NewFile& file, const std::string& base, bool replacing,
                       const Naming& nameForTheMoment, bool& permissionRefused) {
  const int folder = file.folder;
  if (!file.unnamed) {
    if (!file.fd.closeChecked()) return file.fail(errno, false, permissionRefused);
    int error =
        replacing
            ? (renameat(folder, file.temporary.c_str(), folder, base.c_str()) == 0 ? 0 : errno)
            : renameExclusive(folder, file.temporary, base);
    if (error == EEXIST && !replacing) {
      unlinkat(folder, file.temporary.c_str(), 0);
      return FileResult::failure(MADE_MEANWHILE);
    }
    if (error != 0) return file.fail(error, isPermissionError(error), permissionRefused);
    return {};
  }
  if (!replacing) {
    int error = linkUnnamed(file.fd.get(), folder, base);
    if (error == EEXIST) return FileResult::failure(MADE_MEANWHILE);
    if (error != 0) return file.fail(error, isPermissionError(error), permissionRefused);
  } else {
    // A link cannot replace a name; a hidden one is given for the moment of the rename.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      file.temporary = nameForTheMoment();
      error = linkUnnamed(file.fd.get(), folder, file.temporary);
    }
    if (error != 0) {
      file.temporary.clear();
      return file.fail(error, isPermissionError(error), permissionRefused);
    }
    if (renameat(folder, file.temporary.c_str(), folder, base.c_str()) != 0) {
      return file.fail(errno, isPermissionError(errno), permissionRefused);
    }
  }
  if (!file.fd.closeChecked()) return FileResult::failureOf(errno);
  return {};
}

// Makes the new contents in a new file of the folder and names it as the file. current is the
// old file's descriptor (-1 for a new file). permissionRefused tells when the way itself was
// refused (no new file in the folder, no old owner, no rename over the old file), which writing
// in place may still get round.
FileResult replaceByNewFile(const ResolvedFile& target, int current, const FolderLock& lock,
                            std::string_view bytes, bool& permissionRefused) {
  permissionRefused = false;
  const int folder = target.folder.get();
  const bool fixedName = lock.held() && clearSavingName(folder, target.base);
  const auto nameForTheMoment = [&] {
    return fixedName ? savingName(target.base) : fittedName(".", target.base, "." + randomSuffix());
  };
  // First without a name, so that a crash on the way leaves nothing behind.
  NewFile file;
  file.folder = folder;
  file.fd.reset(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (file.fd.get() < 0) {
    // The file system may not offer it; and where the folder refuses a new file, the way with a
    // name says why in the words of that refusal (a folder removed meanwhile gives EPERM here).
    file.unnamed = false;
    file.fd.reset(openNamedNewFile(folder, nameForTheMoment, file.temporary));
    if (file.fd.get() < 0) {
      permissionRefused = isPermissionError(errno);
      return FileResult::failureOf(errno);
    }
  }
  if (current >= 0) {
    if (int error = takeOverWhatTheFileIs(file.fd.get(), current, target)) {
      return file.fail(error, true, permissionRefused);
    }
  } else if (!file.unnamed && fchmod(file.fd.get(), 0666 & ~currentUmask()) != 0) {
    return file.fail(errno, false, permissionRefused);
  }
  if (!writeAll(file.fd.get(), bytes, 0) || fsync(file.fd.get()) != 0) {
    return file.fail(errno, false, permissionRefused);
  }
  {
    // The name for the moment and the rename go together.
    SignalsHeld held;
    FileResult named =
        nameNewFile(file, target.base, current >= 0, nameForTheMoment, permissionRefused);
    if (!named) return named;
  }
  syncFolder(folder);
  return {};
}

// ---- Recovery files ----------------------------------------------------------------------------

// A file kept in a recovery folder: where it is, and the private folder made for it, if any,
// which goes with it when the copy is removed.
struct KeptFile {
  Descriptor folder;
  std::string name;
  std::string path;
  std::string folderMade;

  void remove() {
    if (folder.get() >= 0 && !name.empty()) unlinkat(folder.get(), name.c_str(), 0);
    if (!folderMade.empty()) rmdir(folderMade.c_str());
    folder.reset();
  }
};

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder && folder[0] == '/') return folder;
  return "/tmp";
}

// Opens the user's recovery folder, made when missing: $XDG_STATE_HOME/rpk, by default
// ~/.local/state/rpk. Like ~/.ssh, it is used only when it is a folder (not a link) of this
// user's that nobody else may enter, since the work in it would be theirs to read or take;
// refusal then says why it is not used. -1 also where there is no such folder to be had.
int openUserRecoveryFolder(std::string& path, std::string& refusal) {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state && state[0] == '/') {
    base = state;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return -1;
  }
  path = base + "/rpk";
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = path.find('/', slash + 1);
    std::string step = path.substr(0, slash);
    if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (fd.get() < 0 || fstat(fd.get(), &status) != 0) {
    if (errno == ELOOP || errno == ENOTDIR) refusal = path + " is not a folder of its own";
    return -1;
  }
  if (status.st_uid != geteuid()) {
    refusal = path + " belongs to another user";
    return -1;
  }
  if ((status.st_mode & 077) != 0) {
    refusal = path + " is open to other users";
    return -1;
  }
  return fd.release();
}

// Makes a private folder (mode 700, a name nobody can guess or take) under the system's
// temporary folder; its descriptor, or -1.
int makePrivateTemporaryFolder(std::string& path) {
  std::string pattern = temporaryFolder() + "/rpk-XXXXXX";
  if (!mkdtemp(pattern.data())) return -1;
  // In a temporary folder that is not sticky, someone else could put another folder in its
  // place before it is opened: the one opened must be the private one made.
  Descriptor fd(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (fd.get() < 0 || fstat(fd.get(), &status) != 0 || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0) {
    if (fd.get() >= 0) errno = EPERM;
    return -1;
  }
  path = std::move(pattern);
  return fd.release();
}

// Writes bytes to a new file named after base and the time in the open folder; never over a
// file that is there.
FileResult writeNewFileIn(int folder, const std::string& base, std::string_view bytes,
                          std::string& name) {
  char stamp[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix =
        std::string(".") + stamp + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    name = fittedName("", base, suffix);
    Descriptor fd(openat(folder, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return FileResult::failureOf(errno);
    }
    if (!writeAll(fd.get(), bytes, 0) || fsync(fd.get()) != 0 || !fd.closeChecked()) {
      int error = errno;
      unlinkat(folder, name.c_str(), 0);
      return FileResult::failureOf(error);
    }
    syncFolder(folder);
    return {};
  }
  return FileResult::failureOf(EEXIST);
}

FileResult keepFile(const std::string& name, std::string_view bytes, KeptFile& kept,
                    std::string& refusal) {
  kept = KeptFile{};
  size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  FileSizeSignalGuard guard;
  std::string path;
  kept.folder.reset(openUserRecoveryFolder(path, refusal));
  FileResult result = FileResult::failure("no folder to keep it in");
  if (kept.folder.get() >= 0) {
    result = writeNewFileIn(kept.folder.get(), base, bytes, kept.name);
    if (result) {
      kept.path = path + "/" + kept.name;
      return result;
    }
  }
  kept.folder.reset(makePrivateTemporaryFolder(path));
  if (kept.folder.get() < 0) return result.ok ? FileResult::failureOf(errno) : result;
  kept.folderMade = path;
  result = writeNewFileIn(kept.folder.get(), base, bytes, kept.name);
  if (!result) {
    kept.name.clear();
    kept.remove();
    return result;
  }
  kept.path = path + "/" + kept.name;
  return result;
}

// ---- Writing in place --------------------------------------------------------------------------

// Writes the new contents over the old ones in the file itself (fd, open for reading and
// writing), which keeps everything the file is. A copy of the old contents stays in the recovery
// folder until the new ones are synced; the space for them is taken before the first byte
// changes, so that a full disk changes nothing. The catchable signals wait until the file is
// whole again; against a kill, the text is written in one go (a definition file is far smaller
// than a page, which the system copies whole), and a shorter one first as long as the old with
// blanks at its end where the reader ignores them, so that the file reads as the old or the new
// at every moment before it is cut to the new length.
FileResult replaceInPlace(const ResolvedFile& target, int fd, std::string_view bytes,
                          bool blanksAtEndIgnored) {
  std::string old;
  if (!readAll(fd, old)) return FileResult::failureOf(errno);
  // From the copy to its removal: a signal that ends the program leaves no copy behind.
  SignalsHeld held;
  KeptFile copy;
  std::string refusal;
  FileResult kept = keepFile(target.base + ".before-save", old, copy, refusal);
  if (!kept) {
    return FileResult::failure("no copy of the old contents could be kept: " + kept.reason);
  }
  if (bytes.size() > old.size() &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP) {
    int error = errno;
    copy.remove();
    return FileResult::failureOf(error);
  }
  std::string padded;
  std::string_view written = bytes;
  if (blanksAtEndIgnored && bytes.size() < old.size()) {
    padded.assign(bytes);
    padded.resize(old.size(), ' ');
    written = padded;
  }
  if (writeAll(fd, written, 0) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
      fsync(fd) == 0) {
    copy.remove();
    return {};
  }
  int error = errno;
  // The old contents go back; only when that fails too does the copy stay, and the reason says
  // where it is.
  if (writeAll(fd, old, 0) && ftruncate(fd, static_cast<off_t>(old.size())) == 0 &&
      fsync(fd) == 0) {
    copy.remove();
    return FileResult::failureOf(error);
  }
  return FileResult::failure(std::string(std::strerror(error)) + "; its old contents are in " +
                             copy.path);
}

// How often a save looks again for a file that another save renamed over it between the walk
// and the save's turn.
constexpr int TURNS_MAX = 5;

}  // namespace

FileResult FileResult::failureOf(int error) {
  if (error == CHANGED_MEANWHILE) return failure("the file was replaced by another meanwhile");
  return failure(error != 0 ? std::strerror(error) : "cannot be read or written");
}

FileResult openRegularFile(const std::string& name, int& fd, bool& exists) {
  fd = -1;
  exists = false;
  for (int turn = 0;; ++turn) {
    ResolvedFile file;
    FileResult resolved = resolveFile(name, file);
    if (!resolved) return resolved;
    if (!file.exists) {
      if (file.throughLink) return FileResult::failure("the link leads to no file");
      return {};
    }
    fd = openChecked(file, O_RDONLY);
    if (fd >= 0) {
      exists = true;
      return {};
    }
    if (errno != CHANGED_MEANWHILE || turn + 1 == TURNS_MAX) return FileResult::failureOf(errno);
  }
}

FileResult checkFileToSave(const std::string& name) {
  ResolvedFile file;
  FileResult resolved = resolveFile(name, file);
  if (resolved && !file.exists && file.throughLink) {
    return FileResult::failure("the link leads to no file");
  }
  return resolved;
}

FileResult replaceFileContentsFrom(const std::string& name, const ContentsFromFile& contents,
                                   bool blanksAtEndIgnored) {
  for (int turn = 0;; ++turn) {
    const bool lastTurn = turn + 1 == TURNS_MAX;
    ResolvedFile file;
    FileResult resolved = resolveFile(name, file);
    if (!resolved) return resolved;
    if (!file.exists && file.throughLink) return FileResult::failure("the link leads to no file");
    FolderLock lock(file.folder.get(), true);
    // Under the lock, the file must still be the one the walk checked: else another save
    // renamed its file over it meanwhile, and the walk goes again.
    Descriptor current;
    if (file.exists) {
      current.reset(openChecked(file, O_RDONLY));
      if (current.get() < 0) {
        if (errno == CHANGED_MEANWHILE && !lastTurn) continue;
        return FileResult::failureOf(errno);
      }
    } else {
      struct stat status;
      if (fstatat(file.folder.get(), file.base.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!lastTurn) continue;
        return FileResult::failure(MADE_MEANWHILE);
      }
    }
    std::string bytes;
    if (FileResult made = contents(current.get(), bytes); !made) return made;

    // A file that may not be written keeps its contents, though the folder would let a new file
    // be renamed over it.
    if (file.exists && faccessat(file.folder.get(), file.base.c_str(), W_OK,
                                 AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      return FileResult::failureOf(errno);
    }
    FileSizeSignalGuard guard;
    bool permissionRefused = false;
    if (!file.exists) return replaceByNewFile(file, -1, lock, bytes, permissionRefused);
    // A new file would split a file of several names, and could not keep another user's file
    // theirs.
    if (file.status.st_nlink == 1 && ownerCanBeKept(file.status)) {
      FileResult replaced = replaceByNewFile(file, current.get(), lock, bytes, permissionRefused);
      if (replaced || !permissionRefused) return replaced;
    }
    Descriptor writable(openChecked(file, O_RDWR));
    if (writable.get() < 0) return FileResult::failureOf(errno);
    return replaceInPlace(file, writable.get(), bytes, blanksAtEndIgnored);
  }
}

FileResult replaceFileContents(const std::string& name, std::string_view bytes, bool mustBeNew) {
  return replaceFileContentsFrom(name, [&](int fd, std::string& contents) {
    if (fd >= 0 && mustBeNew) return FileResult::failure(MADE_MEANWHILE);
    contents.assign(bytes);
    return FileResult{};
  });
}

void clearLeftoverOfSave(const std::string& name) {
  ResolvedFile file;
  if (!resolveFile(name, file) || file.base.empty()) return;
  FolderLock lock(file.folder.get(), false);
  if (lock.held()) clearSavingName(file.folder.get(), file.base);
}

FileResult keepRecoveryCopy(const std::string& name, std::string_view bytes, std::string& where,
                            std::string* refusal) {
  KeptFile kept;
  std::string refused;
  FileResult result = keepFile(name, bytes, kept, refused);
  where = kept.path;
  if (refusal) *refusal = refused;
  return result;
}
