#include "render/png_file.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/render.h"

namespace {

void appendBigEndian(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

// One chunk: its length, its type, its data and the CRC of type and data.
void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBigEndian(png, static_cast<uint32_t>(data.size()));
  const size_t typeAt = png.size();
  png.append(type, 4);
  png += data;
  const auto* checked = reinterpret_cast<const Bytef*>(png.data() + typeAt);
  appendBigEndian(png,
                  static_cast<uint32_t>(crc32(0, checked, static_cast<uInt>(png.size() - typeAt))));
}

}  // namespace

bool writePng(const char* path, const uint8_t* rgb, int width, int height) {
  std::string png;
  if (path == nullptr || !encodePng(rgb, width, height, png)) return false;
  // Written beside the target and renamed into place, so that a failed write never leaves a
  // truncated picture under the name asked for.
  const std::string temporary = std::string(path) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The composed screens are few flat colours: each row unfiltered and the whole deflated at the
// highest level come out as small as a general encoder's adaptive filters make them.
bool encodePng(const uint8_t* rgb, int width, int height, std::string& png) {
  // The largest picture is the screen at rpk render's largest scale; a bound far above it keeps
  // every size below in range of zlib's 32-bit lengths.
  constexpr int LARGEST_SIDE = 16384;
  if (rgb == nullptr || width <= 0 || height <= 0 || width > LARGEST_SIDE ||
      height > LARGEST_SIDE) {
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::string rows;
  rows.reserve((rowBytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows += '\0';  // filter type None
    rows.append(reinterpret_cast<const char*>(rgb) + rowBytes * static_cast<size_t>(y), rowBytes);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  std::string header;
  appendBigEndian(header, static_cast<uint32_t>(width));
  appendBigEndian(header, static_cast<uint32_t>(height));
  header += '\x08';        // eight bits a sample
  header += '\x02';        // RGB
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  png.assign("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  return true;
}

bool writeDisplayPng(const DisplayState& display, const char* path) {
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  composeDisplay(display, BlinkPhase::On, rgb.data());
  return writePng(path, rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
}
