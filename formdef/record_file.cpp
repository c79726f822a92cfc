#include "formdef/record_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "charset/sjis.h"

RecordLayout recordLayout(const FormDefinition& definition) {
  RecordLayout layout;
  for (int field = 0; field < FIELD_COUNT; ++field) {
    layout.offset[field] = layout.length;
    layout.size[field] = std::clamp<int>(definition.fieldSize[field], 0, RECORD_BUDGET);
    layout.length += layout.size[field];
  }
  return layout;
}

std::string_view fieldBytes(std::string_view record, const RecordLayout& layout, int field) {
  const size_t offset = static_cast<size_t>(layout.offset[field]);
  if (offset >= record.size()) return {};
  return record.substr(offset, static_cast<size_t>(layout.size[field]));
}

std::string_view fieldText(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

size_t fittingLength(std::string_view text, size_t size) {
  if (text.size() <= size) return text.size();
  size_t length = 0;
  while (length < size) {
    const bool pair = isSjisLeadByte(static_cast<uint8_t>(text[length])) &&
                      length + 1 < text.size() &&
                      isSjisTrailByte(static_cast<uint8_t>(text[length + 1]));
    const size_t width = pair ? 2 : 1;
    if (length + width > size) break;
    length += width;
  }
  return length;
}

bool putFieldText(std::string_view text, char* to, size_t size) {
  // An empty text or a field of no size may come without a place at all (an empty view, the
  // data of an empty record), which the C library's copies must not be given.
  const size_t length = fittingLength(text, size);
  if (length > 0) std::memcpy(to, text.data(), length);
  if (size > length) std::memset(to + length, 0, size - length);
  return length == text.size();
}

FieldFault fieldFault(std::string_view bytes, size_t& at) {
  const std::string_view text = fieldText(bytes);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    at = i;
    if (isSjisLeadByte(byte)) {
      if (i + 1 >= text.size() || !isSjisTrailByte(static_cast<uint8_t>(text[i + 1]))) {
        return FieldFault::NotShiftJis;
      }
      ++i;
    } else if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD) {
      return FieldFault::NotShiftJis;
    }
  }
  for (size_t i = text.size(); i < bytes.size(); ++i) {
    at = i;
    if (bytes[i] != 0) return FieldFault::NotPadded;
  }
  at = 0;
  return FieldFault::None;
}

RelaidRecords relayRecords(std::string_view file, const RecordLayout& from,
                           const RecordLayout& to) {
  RelaidRecords relaid;
  if (from.length == 0) {
    // Records of no bytes: nothing can be told apart in the file, which is kept as one blank
    // record of the new length when it holds anything.
    relaid.lost = !file.empty() && file.find_first_not_of('\0') != std::string_view::npos;
    relaid.partial = !file.empty();
    relaid.records = 1;
    relaid.bytes.assign(static_cast<size_t>(to.length), '\0');
    return relaid;
  }
  const size_t oldLength = static_cast<size_t>(from.length);
  const size_t newLength = static_cast<size_t>(to.length);
  relaid.records = (file.size() + oldLength - 1) / oldLength;
  relaid.partial = file.size() % oldLength != 0;
  relaid.bytes.assign(relaid.records * newLength, '\0');
  std::string last;
  for (size_t record = 0; record < relaid.records; ++record) {
    std::string_view old = file.substr(record * oldLength, oldLength);
    if (old.size() < oldLength) {
      last.assign(old);
      last.resize(oldLength, '\0');
      old = last;
    }
    char* out = relaid.bytes.data() + record * newLength;
    for (int field = 0; field < FIELD_COUNT; ++field) {
      const std::string_view bytes = fieldBytes(old, from, field);
      const std::string_view text = fieldText(bytes);
      const size_t size = static_cast<size_t>(to.size[field]);
      if (!putFieldText(text, out + to.offset[field], size)) relaid.lost = true;
      if (bytes.find_first_not_of('\0', text.size()) != std::string_view::npos) relaid.lost = true;
    }
  }
  return relaid;
}

bool holdsNoRecords(std::string_view file, size_t recordLength) {
  return file.size() <= std::max<size_t>(recordLength, 1) &&
         file.find_first_not_of('\0') == std::string_view::npos;
}

FileResult readWholeFile(const std::string& name, std::string& bytes, bool& found) {
  bytes.clear();
  int fd = -1;
  FileResult opened = openRegularFile(name, fd, found);
  if (!opened || !found) return opened;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      close(fd);
      return FileResult::failureOf(error);
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  return {};
}
