#include "rpk/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/directory.h"
#include "rpk/text.h"

namespace {

namespace fs = std::filesystem;

// Waits until a FIFO or pipe opened without blocking has a writer that wrote or went away, then
// makes its reads block again, so that it reads to its end as a file does.
bool awaitWriter(int descriptor, std::string& reason) {
  struct pollfd wait = {descriptor, POLLIN, 0};
  while (poll(&wait, 1, -1) < 0) {
    if (errno != EINTR) {
      reason = std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

bool openInput(const std::string& name, Input& input, std::string& reason) {
  const bool standard = name == STANDARD_STREAM;
  // Without blocking, so that neither a FIFO without a writer nor a device waits the open out.
  int descriptor = standard ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                            : open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  auto fail = [&](const std::string& why) {
    reason = why;
    close(descriptor);
    return false;
  };
  struct stat status;
  if (fstat(descriptor, &status) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return fail("is a folder, not a file");
  const bool stream = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
  if (!standard && !S_ISREG(status.st_mode) && !stream) return fail("is a device, not a file");
  if (!standard && S_ISFIFO(status.st_mode) && !awaitWriter(descriptor, reason)) {
    return fail(reason);
  }
  if (!standard) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  input.regular = S_ISREG(status.st_mode);
  input.size = input.regular ? status.st_size : 0;
  input.file.reset(fdopen(descriptor, "rb"));
  if (!input.file) return fail(std::strerror(errno));
  return true;
}

std::vector<std::string> formFilesOf(const std::vector<std::string>& names, bool recursive) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    std::error_code failure;
    if (!recursive || name == STANDARD_STREAM || !fs::is_directory(name, failure)) {
      files.push_back(name);
      continue;
    }
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator entry(name, failure), end; !failure && entry != end;
         entry.increment(failure)) {
      std::string base = entry->path().filename().string();
      std::error_code ignored;
      if (base.size() > 4 && sameNameIgnoringCase(base.substr(base.size() - 4), ".rpk") &&
          entry->is_regular_file(ignored)) {
        found.push_back(entry->path().string());
      }
    }
    if (failure) {
      // The folder said why it cannot be read: the name stays, for its reading to say so.
      files.push_back(name);
      continue;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

bool writeStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "rpk: standard output cannot be written: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

void printProblem(std::string_view name, uint64_t line, const std::string& message) {
  const std::string shown = printableName(name);
  if (line) {
    std::fprintf(stderr, "%s:%llu: %s\n", shown.c_str(), static_cast<unsigned long long>(line),
                 message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", shown.c_str(), message.c_str());
  }
}
