#include "recedit/record_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace {

// How much of the file one read takes: enough that a search over 100,000 records makes few
// calls, little enough to stay out of the way of the memory the file would take.
constexpr size_t READ_PIECE = 1 << 20;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

RecordStore::~RecordStore() {
  if (fd_ >= 0) close(fd_);
}

FileResult RecordStore::open(const std::string& name, const RecordLayout& layout,
                             size_t blankLength) {
  layout_ = layout;
  FileResult opened = openRegularFile(name, fd_, existed_);
  if (!opened) return opened;
  if (!existed_) return {};
  if (fstat(fd_, &opened_) != 0) return FileResult::failureOf(errno);
  const uint64_t size = static_cast<uint64_t>(opened_.st_size);
  const uint64_t length = static_cast<uint64_t>(layout_.length);
  fileRecords_ = (size + length - 1) / length;
  partial_ = size % length != 0;
  if (size <= std::max<uint64_t>(length, blankLength) && size > 0) {
    // defedit's one blank record, whatever length its remaining count gave it.
    if (!readFileRecords(0, static_cast<size_t>(fileRecords_))) {
      return FileResult::failureOf(errno);
    }
    if (holdsNoRecords(std::string_view(buffer_).substr(0, size), std::max<size_t>(size, 1))) {
      // It stands for no records yet, as it does for defedit's save.
      partial_ = false;
      fileRecords_ = 0;
      return {};
    }
  }
  order_.resize(static_cast<size_t>(fileRecords_));
  std::iota(order_.begin(), order_.end(), int64_t{0});
  return {};
}

bool RecordStore::readFileRecords(uint64_t first, size_t count) const {
  const size_t length = static_cast<size_t>(layout_.length);
  buffer_.assign(count * length, '\0');
  bufferFirst_ = first;
  bufferCount_ = 0;
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t got = pread(fd_, buffer_.data() + done, buffer_.size() - done,
                              static_cast<off_t>(first * length + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      readFailed_ = true;
      buffer_.assign(count * length, '\0');
      return false;
    }
    if (got == 0) break;  // the end of the file: the rest stays 00h
    done += static_cast<size_t>(got);
  }
  bufferCount_ = count;
  return true;
}

std::string RecordStore::record(size_t index) const {
  const int64_t entry = order_[index];
  if (entry < 0) return held_[static_cast<size_t>(-entry - 1)];
  const uint64_t n = static_cast<uint64_t>(entry);
  const size_t length = static_cast<size_t>(layout_.length);
  if (n < bufferFirst_ || n >= bufferFirst_ + bufferCount_) {
    const size_t piece = std::max<size_t>(1, READ_PIECE / length);
    readFileRecords(n, static_cast<size_t>(std::min<uint64_t>(piece, fileRecords_ - n)));
  }
  if (n < bufferFirst_ || n >= bufferFirst_ + bufferCount_) return std::string(length, '\0');
  return buffer_.substr(static_cast<size_t>(n - bufferFirst_) * length, length);
}

std::string RecordStore::listText(size_t index) const {
  return std::string(fieldText(fieldBytes(record(index), layout_, 0)));
}

void RecordStore::replace(size_t index, std::string bytes) {
  bytes.resize(static_cast<size_t>(layout_.length), '\0');
  const int64_t entry = order_[index];
  if (entry < 0) {
    held_[static_cast<size_t>(-entry - 1)] = std::move(bytes);
  } else {
    held_.push_back(std::move(bytes));
    order_[index] = -static_cast<int64_t>(held_.size());
  }
  changed_ = true;
}

void RecordStore::insertBlank(size_t index) {
  held_.push_back(std::string(static_cast<size_t>(layout_.length), '\0'));
  order_.insert(order_.begin() + static_cast<ptrdiff_t>(index),
                -static_cast<int64_t>(held_.size()));
  changed_ = true;
}

void RecordStore::erase(size_t index) {
  order_.erase(order_.begin() + static_cast<ptrdiff_t>(index));
  changed_ = true;
}

size_t RecordStore::findNext(size_t from, std::string_view prefix) const {
  const size_t total = count();
  const size_t offset = static_cast<size_t>(layout_.offset[0]);
  const size_t size = static_cast<size_t>(layout_.size[0]);
  if (prefix.size() > size || total == 0) return total;
  for (size_t step = 1; step <= total; ++step) {
    const size_t index = (from + step) % total;
    const int64_t entry = order_[index];
    std::string_view bytes;
    if (entry < 0) {
      bytes = held_[static_cast<size_t>(-entry - 1)];
    } else {
      const uint64_t n = static_cast<uint64_t>(entry);
      if (n < bufferFirst_ || n >= bufferFirst_ + bufferCount_) record(index);
      if (n < bufferFirst_ || n >= bufferFirst_ + bufferCount_) continue;
      bytes = std::string_view(buffer_).substr(static_cast<size_t>(n - bufferFirst_) *
                                               static_cast<size_t>(layout_.length));
    }
    // Text and prefix both start at a character's start, so bytes that match are characters
    // that match; a 00h in the field ends its text before the prefix could.
    if (bytes.compare(offset, prefix.size(), prefix) == 0) return index;
  }
  return total;
}

std::string RecordStore::contents() const {
  std::string bytes;
  bytes.reserve(count() * static_cast<size_t>(layout_.length));
  for (size_t index = 0; index < count(); ++index) bytes += record(index);
  return bytes;
}

FileResult RecordStore::oldContents(std::string& bytes) const {
  bytes.clear();
  if (!existed_) return {};
  char piece[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd_, piece, sizeof piece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileResult::failureOf(errno);
    if (got == 0) return {};
    bytes.append(piece, static_cast<size_t>(got));
    at += got;
  }
}

bool RecordStore::changedSinceOpened(int fd) const {
  if (fd < 0 || !existed_) return existed_ != (fd >= 0);
  struct stat now;
  return fstat(fd, &now) != 0 || !sameFile(now, opened_);
}
