#include "rpk/records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "formdef/record_file.h"
#include "rpk/definition_check.h"

namespace {

// Beyond these, a broken file's fields are counted rather than listed one by one.
constexpr size_t FIELD_FINDINGS_SHOWN = 10;

}  // namespace

FileResult recordFileFindings(const std::string& path, const FormDefinition& definition,
                              std::vector<std::string>& findings) {
  findings.clear();
  int fd = -1;
  bool found = false;
  FileResult opened = openRegularFile(path, fd, found);
  if (!opened || !found) return opened ? FileResult::failureOf(ENOENT) : opened;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
  if (!file) {
    close(fd);
    return FileResult::failureOf(errno);
  }
  const size_t length = static_cast<size_t>(recordLength(definition));
  const RecordLayout layout = recordLayout(definition);
  // Read a record at a time, so that memory stays the same however many the file holds.
  std::string record(std::max<size_t>(length, 1), '\0');
  size_t size = 0;
  size_t more = 0;
  for (size_t number = 1;; ++number) {
    const size_t count = std::fread(record.data(), 1, record.size(), file.get());
    size += count;
    if (count == 0 || length == 0) {
      if (std::ferror(file.get())) return FileResult::failureOf(errno);
      break;
    }
    for (int field = 0; field < FIELD_COUNT; ++field) {
      size_t at = 0;
      const std::string_view bytes(record.data(), count);
      const FieldFault fault = fieldFault(fieldBytes(bytes, layout, field), at);
      if (fault == FieldFault::None) continue;
      if (findings.size() >= FIELD_FINDINGS_SHOWN) {
        ++more;
        continue;
      }
      findings.push_back("record " + std::to_string(number) + ", field " + std::to_string(field) +
                         (fault == FieldFault::NotShiftJis
                              ? ": the text is not Shift_JIS at byte "
                              : ": bytes other than 00h after the text's end, from byte ") +
                         std::to_string(at + 1));
    }
    if (count < record.size()) break;
  }
  if (more > 0) findings.push_back("and " + std::to_string(more) + " more broken fields");
  if (length == 0 ? size != 0 : size % length != 0) {
    struct stat status;
    const uintmax_t bytes = fstat(fileno(file.get()), &status) == 0 ? status.st_size : size;
    findings.insert(findings.begin(), "holds " + std::to_string(bytes) +
                                          " bytes, which is not a whole number of records of " +
                                          std::to_string(length));
  }
  return {};
}
