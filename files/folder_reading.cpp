#include "files/folder_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

namespace {

// No more threads than this: beyond it the system's own locking of the folder gains little.
constexpr long MOST_STRETCHES = 8;
// Some ten thousand names to a stretch: a folder of fewer than two reads alone in a few
// milliseconds.
constexpr long STRETCH_BYTES = 262144;
// Entries read at a time, on each thread's own stack: the threads take no memory of their own
// beyond it and the names they keep.
constexpr size_t ENTRIES_BYTES = 16384;
// The place after the last entry, and above every hash.
constexpr uint64_t FOLDER_END = std::numeric_limits<int64_t>::max();

// One stretch of hashes, [from, to), and what its reading found. The first entry read from a
// place is the first whose hash is at least that place, which may already lie beyond the
// stretch: it is known to be the stretch's own only when the next entry's place is below the
// end, or when it is not the first entry of the stretch after.
struct Stretch {
  uint64_t from = 0;
  uint64_t to = 0;
  bool read = false;
  std::vector<std::string> names;
  bool sawAny = false;
  std::string firstName;
  bool firstKept = false;
  bool firstMayLieBeyond = false;

  void readFrom(int folder,
                const std::function<bool(std::string_view, unsigned char)>& keep) noexcept {
    const int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return;
    try {
      read = readOwn(own, keep);
    } catch (const std::bad_alloc&) {
      read = false;
    }
    close(own);
  }

 private:
  bool readOwn(int own, const std::function<bool(std::string_view, unsigned char)>& keep) {
    if (lseek(own, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) return false;
    alignas(dirent64) char buffer[ENTRIES_BYTES];
    uint64_t place = from;  // at least the place of the entry at hand
    for (;;) {
      const ssize_t got = getdents64(own, buffer, sizeof buffer);
      if (got < 0) return false;
      if (got == 0) return true;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        // The places must rise as the hashes do, or the folder is no hash-ordered one.
        const uint64_t next = static_cast<uint64_t>(entry->d_off);
        if (next < place) return false;
        if (sawAny && place >= to) return true;
        const bool kept = keep(entry->d_name, entry->d_type);
        if (kept) names.emplace_back(entry->d_name);
        if (!sawAny) {
          sawAny = true;
          firstName = entry->d_name;
          firstKept = kept;
          firstMayLieBeyond = next >= to;
        }
        place = next;
      }
    }
  }
};

// ext4 (ext2 and ext3 too) is the file system known here to hand out the entries of a
// hash-indexed folder in the order of their hashes, and to read on from any hash.
bool isIndexedFolder(int fd) {
  struct statfs system;
  if (fstatfs(fd, &system) != 0 || system.f_type != EXT4_SUPER_MAGIC) return false;
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
}

}  // namespace

bool readIndexedFolderInStretches(
    int fd, const std::function<bool(std::string_view name, unsigned char type)>& keep,
    std::vector<std::string>& names, long count) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  if (count <= 0) {
    const long processors = std::max(1u, std::thread::hardware_concurrency());
    count = std::min({MOST_STRETCHES, processors, status.st_size / STRETCH_BYTES});
  }
  if (count < 2 || !isIndexedFolder(fd)) return false;

  std::vector<Stretch> stretches(static_cast<size_t>(count));
  for (long k = 0; k < count; ++k) {
    stretches[k].from = FOLDER_END / count * k;
    stretches[k].to = k + 1 == count ? FOLDER_END : FOLDER_END / count * (k + 1);
  }
  std::vector<std::thread> threads;
  try {
    for (long k = 1; k < count; ++k) {
      threads.emplace_back([&, k] { stretches[k].readFrom(fd, keep); });
    }
  } catch (const std::system_error&) {
    for (std::thread& thread : threads) thread.join();
    return false;
  }
  stretches[0].readFrom(fd, keep);
  for (std::thread& thread : threads) thread.join();

  if (!std::all_of(stretches.begin(), stretches.end(), [](const Stretch& s) { return s.read; })) {
    return false;
  }
  for (size_t k = 0; k < stretches.size(); ++k) {
    Stretch& stretch = stretches[k];
    const bool nextBeginsWithIt = k + 1 < stretches.size() && stretches[k + 1].sawAny &&
                                  stretches[k + 1].firstName == stretch.firstName;
    const bool firstIsAnothers = stretch.firstMayLieBeyond && nextBeginsWithIt;
    auto from = stretch.names.begin() + (firstIsAnothers && stretch.firstKept ? 1 : 0);
    names.insert(names.end(), std::make_move_iterator(from),
                 std::make_move_iterator(stretch.names.end()));
  }
  return true;
}
