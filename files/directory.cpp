#include "files/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "charset/sjis.h"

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

// Calls visit with every non-hidden name of the current folder that wanted accepts and that is
// a regular file; wanted sees each name before anything else is done with it, so that a large
// folder costs a look at its candidates only. Returns false when the folder cannot be read.
template <typename Wanted, typename Visit>
bool forEachRegularFile(Wanted wanted, Visit visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("."), closedir);
  if (!folder) return false;
  while (const dirent* entry = readdir(folder.get())) {
    const std::string_view name(entry->d_name);
    if (name[0] == '.') continue;
    // The type the folder gives is only a hint, and a link must be judged by what it points to.
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    if (wanted(name) && isRegularFile(entry->d_name)) visit(name);
  }
  return true;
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

namespace {

// The spelling of name found where the folder may be searched but not read, or "".
std::string guessedSpelling(const std::string& name) {
  const size_t stop = name.rfind('.');
  const std::string upper = upperCaseName(name);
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

}  // namespace

std::vector<std::string> findFilesIgnoringCase(const std::vector<std::string>& names) {
  std::vector<std::string> found(names.size());
  // The names that no spelling tried found, for one reading of the folder.
  std::vector<size_t> unfound;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || name[0] == '.') continue;
    // Capital letters come before small ones, so the name in upper case is the lowest spelling.
    const std::string upper = upperCaseName(name);
    if (isRegularFile(name.c_str())) {
      found[i] = name;
    } else if (isRegularFile(upper.c_str())) {
      found[i] = upper;
    } else {
      unfound.push_back(i);
    }
  }
  if (unfound.empty()) return found;

  const auto matches = [&](std::string_view candidate, size_t i) {
    return sameNameIgnoringCase(candidate, names[i]);
  };
  bool listed = forEachRegularFile(
      [&](std::string_view candidate) {
        return std::any_of(unfound.begin(), unfound.end(),
                           [&](size_t i) { return matches(candidate, i); });
      },
      [&](std::string_view candidate) {
        for (size_t i : unfound) {
          if (matches(candidate, i) && (found[i].empty() || candidate < found[i]))
            found[i] = candidate;
        }
      });
  // The folder could not be read, which does not make it empty: the spellings that can be
  // guessed are tried one by one, lowest first.
  if (!listed) {
    for (size_t i : unfound) found[i] = guessedSpelling(names[i]);
  }
  return found;
}

std::string findFileIgnoringCase(std::string_view name) {
  return findFilesIgnoringCase({std::string(name)})[0];
}

std::vector<std::string> listRegularFiles(const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  forEachRegularFile([&](std::string_view name) { return !wanted || wanted(name); },
                     [&](std::string_view name) { names.emplace_back(name); });
  return names;
}
