// One conversion of the C library's iconv from one character set to another, closed when it
// goes. Header-only, so that the build-time tool that makes the programs' Shift_JIS texts uses
// it without a library that is itself built from those texts.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (ok()) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Whether the C library has the conversion.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Appends one whole character (or a few) to out; false, with out as it was, when the target
  // set lacks it or the bytes are not whole characters of the source set.
  bool convertCharacter(std::string_view in, std::string& out) const {
    char buffer[16];
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    reset();
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return false;
    }
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
  }

  // One step of iconv on a running text: converts what it can, moving the pointers and counts
  // on; false at a byte that starts no character or a character cut off (errno tells which).
  bool convert(char*& in, size_t& inLeft, char*& out, size_t& outLeft) const {
    return iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
  }

  // Puts the conversion back into its first state.
  void reset() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};
