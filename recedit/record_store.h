// The records of NAME.rpb as recedit holds them while the user works: the file stays on disk and
// is read a piece at a time, so that a file of 100,000 records opens at once and memory stays
// far below its size; only records added or changed are held, each whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_file.h"
#include "formdef/record_file.h"

class RecordStore {
 public:
  RecordStore() = default;
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Opens the record file that name leads to, in the layout given (whose length is not 0). A
  // missing file holds no records, and so does defedit's one blank record: a file all 00h and
  // no longer than a record or a blank record of blankLength (the length its remaining count
  // gives).
  FileResult open(const std::string& name, const RecordLayout& layout, size_t blankLength);

  const RecordLayout& layout() const { return layout_; }
  size_t count() const { return order_.size(); }
  // The file was not a whole number of records: its last part is taken as a record padded with
  // 00h.
  bool partial() const { return partial_; }
  bool changed() const { return changed_; }

  // A record's bytes, the record length long (a record that cannot be read reads as blank and
  // is noted in readFailed).
  std::string record(size_t index) const;
  // The text of field 0 of a record, for the list.
  std::string listText(size_t index) const;

  void replace(size_t index, std::string bytes);
  // Adds a blank record at index (count() adds one at the end).
  void insertBlank(size_t index);
  void erase(size_t index);

  // The first record after from, going round past the last to the first and ending with from
  // itself, whose field 0 begins with prefix; count() when there is none.
  size_t findNext(size_t from, std::string_view prefix) const;

  // The whole new file.
  std::string contents() const;
  // The old file as it was (for a copy kept before a save that changes more than the records).
  FileResult oldContents(std::string& bytes) const;

  // Whether the file that fd reads (-1: none) is no longer the one opened: another process
  // saved or changed it, made it where there was none, or removed it.
  bool changedSinceOpened(int fd) const;
  bool existed() const { return existed_; }
  bool readFailed() const { return readFailed_; }

 private:
  // Reads the bytes of the file's records first to first + count - 1 into buffer_.
  bool readFileRecords(uint64_t first, size_t count) const;

  int fd_ = -1;
  bool existed_ = false;
  bool partial_ = false;
  bool changed_ = false;
  mutable bool readFailed_ = false;
  struct stat opened_ {};
  uint64_t fileRecords_ = 0;
  RecordLayout layout_;
  // Each record in order: n >= 0 is the file's record n, n < 0 the held record -n - 1.
  std::vector<int64_t> order_;
  std::vector<std::string> held_;
  // The file's records last read, first bufferFirst_ on.
  mutable std::string buffer_;
  mutable uint64_t bufferFirst_ = 0;
  mutable size_t bufferCount_ = 0;
};
