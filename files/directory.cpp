#include "files/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool isRegularFile(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// Calls visit with every non-hidden name of the current folder that is a regular file.
template <typename Visit>
void forEachRegularFile(Visit visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("."), closedir);
  if (!folder) return;
  while (const dirent* entry = readdir(folder.get())) {
    if (entry->d_name[0] == '.') continue;
    // d_type is only a hint, and a link must be judged by what it points to.
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    if (!isRegularFile(entry->d_name)) continue;
    visit(std::string_view(entry->d_name));
  }
}

mode_t currentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// A write past the process's file size limit raises SIGXFSZ, whose default action would end
// the program with the temporary file half written. While the guard lives, the write fails with
// EFBIG instead, and the failure is handled like any other.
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

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The file that a save must replace: a link is followed to its target, so that the link stays.
std::string replacementTarget(const std::string& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
  std::unique_ptr<char, void (*)(void*)> resolved(realpath(name.c_str(), nullptr), std::free);
  return resolved ? std::string(resolved.get()) : name;
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened by now; a folder that cannot be synced changes nothing about it.
  (void)fsync(fd);
  close(fd);
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string findFileIgnoringCase(std::string_view name) {
  if (name.empty() || name[0] == '.') return {};
  std::string found;
  bool exact = false;
  forEachRegularFile([&](std::string_view candidate) {
    if (exact || !sameNameIgnoringCase(candidate, name)) return;
    if (candidate == name) {
      exact = true;
      found = candidate;
    } else if (found.empty() || candidate < found) {
      found = candidate;
    }
  });
  return found;
}

std::vector<std::string> listRegularFiles() {
  std::vector<std::string> names;
  forEachRegularFile([&](std::string_view name) { names.emplace_back(name); });
  return names;
}

bool replaceFileContents(const std::string& name, std::string_view bytes) {
  if (name.empty()) return false;
  const std::string target = replacementTarget(name);
  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : 0;
    return false;
  }
  if (!exists && errno != ENOENT) return false;
  // A file that may not be written keeps its contents, though the folder would let a new file
  // be renamed over it.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = target.substr(folder.size());
  if (base.empty()) return false;
  // A hidden name keeps the temporary file out of every file list, and mkstemp makes it unique,
  // so that two runs saving at once never write into the same temporary file.
  std::string temporary = folder + "." + base + ".XXXXXX";

  FileSizeSignalGuard guard;
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  auto fail = [&](bool open) {
    // The caller says why the save failed: the step's errno, not the clean-up's.
    const int error = errno;
    if (open) close(fd);
    unlink(temporary.c_str());
    errno = error;
    return false;
  };
  if (exists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Only a privileged user can hand the file back to its owner; anyone else makes it theirs,
    // as writing a new file would.
    (void)!fchown(fd, old.st_uid, old.st_gid);
  }
  // mkstemp gives 0600; the file takes the old file's bits, or those a new file would get.
  mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
  if (fchmod(fd, mode) != 0) return fail(true);
  if (!writeAll(fd, bytes)) return fail(true);
  if (fsync(fd) != 0) return fail(true);
  if (close(fd) != 0) return fail(false);
  if (rename(temporary.c_str(), target.c_str()) != 0) return fail(false);
  syncFolder(folder.empty() ? "." : folder);
  return true;
}
