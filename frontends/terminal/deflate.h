// zlib's compression, opened from its shared library at run time: a terminal run maps zlib only
// once it sends its first kitty picture, and where zlib cannot be opened the pictures go
// uncompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Deflate {
 public:
  // zlib from the shared library of that name; none when it cannot be opened or lacks the two
  // functions. The library stays open for the rest of the process.
  explicit Deflate(const char* library);

  // The zlib of the system, opened on the first call.
  static const Deflate& zlib();

  bool ok() const { return compress_ != nullptr; }

  // The bytes as a zlib stream in packed; false, and packed left empty, without zlib or when it
  // fails.
  bool compress(const uint8_t* data, size_t size, std::vector<uint8_t>& packed) const;

 private:
  using BoundFunction = unsigned long (*)(unsigned long);
  using CompressFunction = int (*)(unsigned char*, unsigned long*, const unsigned char*,
                                   unsigned long, int);
  BoundFunction bound_ = nullptr;
  CompressFunction compress_ = nullptr;
};
