#include "files/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "charset/sjis.h"
#include "files/folder_reading.h"

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool isLeadByte(char c) {
  return isSjisLeadByte(static_cast<uint8_t>(c));
}

// The name with fold applied to its single-byte characters.
std::string foldName(std::string_view name, char (*fold)(char)) {
  std::string folded(name);
  for (size_t i = 0; i < folded.size(); ++i) {
    if (isLeadByte(folded[i]) && i + 1 < folded.size()) {
      ++i;
    } else {
      folded[i] = fold(folded[i]);
    }
  }
  return folded;
}

bool isRegularFile(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// Calls visit with every non-hidden name of the open folder that wanted accepts and that may be
// a regular file: the type the folder gives is only a hint, and a link must be judged by what it
// points to, so the caller looks at the file itself. Takes the descriptor over; returns false
// when the folder cannot be read.
// A large folder is read in several stretches at once.
template <typename Wanted, typename Visit>
bool forEachPossibleFile(int fd, Wanted wanted, Visit visit) {
  const auto possible = [&](std::string_view name, unsigned char type) {
    return !name.empty() && name[0] != '.' &&
           (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) && wanted(name);
  };
  std::vector<std::string> names;
  if (fd >= 0 && readIndexedFolderInStretches(fd, possible, names)) {
    close(fd);
    for (const std::string& name : names) visit(name);
    return true;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> folder(fd >= 0 ? fdopendir(fd) : nullptr, closedir);
  if (!folder) {
    if (fd >= 0) close(fd);
    return false;
  }
  while (const dirent* entry = readdir(folder.get())) {
    if (possible(entry->d_name, entry->d_type)) visit(entry->d_name);
  }
  return true;
}

int openCurrentFolder() {
  return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Calls visit with every non-hidden name of the current folder that wanted accepts and that is
// a regular file. Returns false when the folder cannot be read.
template <typename Wanted, typename Visit>
bool forEachRegularFile(Wanted wanted, Visit visit) {
  return forEachPossibleFile(openCurrentFolder(), wanted, [&](std::string_view name) {
    if (isRegularFile(std::string(name).c_str())) visit(name);
  });
}

// Whether every change to a folder of this file system passes through this system, which then
// tells inotify of it. A network file system changes under other systems' hands as well, and a
// layered or user-space one under its layers'.
bool changesAreAllSeenHere(int fd) {
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Notices whose watch was removed. The system lets go of a watch a while after it is removed,
// and closing the notices before then would wait for it: they are closed when the next names
// are let go of, or by the end of the program.
int noticesToClose = -1;

}  // namespace

struct FolderNamesKept::Names {
  std::function<bool(std::string_view)> kept;
  int notices = -1;  // inotify, watching the folder since before it was read
  int watch = -1;
  // The reading in the background, until it is needed; nothing when the folder could not be read.
  std::future<std::optional<std::vector<std::string>>> reading;
  std::vector<std::string> names;
  bool standsForTheFolder = true;

  ~Names() {
    if (notices < 0) return;
    if (watch >= 0) inotify_rm_watch(notices, watch);
    if (noticesToClose >= 0) close(noticesToClose);
    noticesToClose = notices;
  }

  void add(std::string_view name) {
    if (name.empty() || name[0] == '.' || !kept(name)) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }

  // Takes in the names come since; false when the notices may have missed one.
  bool takeNotices() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t got = read(notices, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno == EAGAIN;
      if (got == 0) return true;
      for (ssize_t at = 0; at < got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
        if (notice->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          return false;
        }
        if (notice->len > 0) add(notice->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    }
  }

  // The names now, or nullptr when they can no longer stand for the folder's.
  const std::vector<std::string>* current() {
    if (standsForTheFolder && reading.valid()) {
      std::optional<std::vector<std::string>> read = reading.get();
      if (read) {
        for (std::string& name : *read) add(name);
      } else {
        standsForTheFolder = false;
      }
    }
    standsForTheFolder = standsForTheFolder && takeNotices();
    return standsForTheFolder ? &names : nullptr;
  }
};

namespace {

FolderNamesKept::Names* keptNames = nullptr;

// Calls visit with every regular file of the current folder whose name matches name but for
// case, from the kept names where they cover it. Returns false when the folder cannot be read.
template <typename Visit>
bool forEachNameMatching(std::string_view name, Visit visit) {
  if (keptNames && keptNames->kept(name)) {
    if (const std::vector<std::string>* names = keptNames->current()) {
      for (const std::string& candidate : *names) {
        if (sameNameIgnoringCase(candidate, name) && isRegularFile(candidate.c_str())) {
          visit(candidate);
        }
      }
      return true;
    }
  }
  return forEachRegularFile(
      [&](std::string_view candidate) { return sameNameIgnoringCase(candidate, name); }, visit);
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (isLeadByte(a[i]) && i + 1 < a.size()) {
      // Both halves must be the same bytes; the lead byte being equal keeps b in step.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (asciiLower(a[i]) != asciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string upperCaseName(std::string_view name) {
  return foldName(name, asciiUpper);
}

std::string findFileIgnoringCase(std::string_view name) {
  if (name.empty() || name[0] == '.') return {};
  const std::string exact(name);
  if (isRegularFile(exact.c_str())) return exact;
  // Capital letters come before small ones, so the name in upper case is the lowest spelling.
  const std::string upper = upperCaseName(name);
  if (isRegularFile(upper.c_str())) return upper;

  std::string found;
  bool listed = forEachNameMatching(name, [&](std::string_view candidate) {
    if (found.empty() || candidate < found) found = candidate;
  });
  if (listed) return found;

  // The folder could not be read, which does not make it empty: the spellings that can be
  // guessed are tried one by one, lowest first.
  const size_t stop = exact.rfind('.');
  const std::string lower = foldName(name, asciiLower);
  std::vector<std::string> spellings;
  if (stop != std::string::npos) {
    spellings.push_back(upper.substr(0, stop) + lower.substr(stop));
    spellings.push_back(lower.substr(0, stop) + upper.substr(stop));
  }
  spellings.push_back(lower);
  for (const std::string& spelling : spellings) {
    if (isRegularFile(spelling.c_str())) return spelling;
  }
  return {};
}

std::vector<std::string> listRegularFiles(const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  forEachRegularFile([&](std::string_view name) { return !wanted || wanted(name); },
                     [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

FolderNamesKept::FolderNamesKept(std::function<bool(std::string_view)> kept, long fromFolderSize)
    : names_(std::make_unique<Names>()) {
  names_->kept = std::move(kept);
  int folder = openCurrentFolder();
  if (folder < 0) return;
  struct stat status;
  if (fstat(folder, &status) == 0 && status.st_size >= fromFolderSize &&
      changesAreAllSeenHere(folder)) {
    names_->notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  // What comes into the folder from here on is told, so that reading it may take its time.
  if (names_->notices >= 0) {
    names_->watch = inotify_add_watch(
        names_->notices, ".", IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  }
  if (names_->watch < 0) {
    close(folder);
    return;
  }
  std::promise<std::optional<std::vector<std::string>>> promise;
  names_->reading = promise.get_future();
  try {
    // The reading owns all it uses, so the program may end before it does.
    std::thread([folder, kept = names_->kept, promise = std::move(promise)]() mutable {
      std::optional<std::vector<std::string>> names(std::in_place);
      try {
        if (!forEachPossibleFile(folder, kept,
                                 [&](std::string_view name) { names->emplace_back(name); })) {
          names.reset();
        }
      } catch (const std::bad_alloc&) {
        names.reset();
      }
      promise.set_value(std::move(names));
    }).detach();
  } catch (const std::system_error&) {
    // No thread to read it with: the lookups read the folder themselves.
    close(folder);
    return;
  }
  keptNames = names_.get();
}

FolderNamesKept::~FolderNamesKept() {
  if (keptNames == names_.get()) keptNames = nullptr;
}
